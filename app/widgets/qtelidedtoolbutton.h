#pragma once

#include <QToolButton>

// A tool button that shows its text shortened with an ellipsis at the right
// to fit its width; text() is still the full text. Layouts may make it
// narrow.
class QtElidedToolButton : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;

    void setText(const QString &text);
    QString text() const { return m_fullText; }
    void updateElidedText();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_fullText;
};
