#pragma once

#include <QFrame>

// A label that wraps its text and elides the last line that fits, telling
// when the text no longer shows in full.
class QtElidedLabel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool isElided READ isElided)
public:
    explicit QtElidedLabel(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTextElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode textElideMode() const { return m_elideMode; }
    bool isElided() const { return m_elided; }

    QSize sizeHint() const override;

signals:
    void elisionChanged(bool elided);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    bool m_elided = false;
};
