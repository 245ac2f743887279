#pragma once

#include <QPushButton>

// A push button whose text is shortened with an ellipsis (in the middle by
// default) to the space beside its menu indicator.
class QtElidedButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_elideMode; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_lastText;
    QRect m_lastContentRect;
    QString m_elidedText;
    Qt::TextElideMode m_elideMode = Qt::ElideMiddle;
    bool m_elideModeChanged = false;
};
