/*
 * Draws the button with a shortened copy of its text, which is kept between paints and measured
 * again when the text, the content rectangle or the elide mode has changed. text() keeps returning
 * the full text, as only the style option gets the short one.
 */
#include "qtelidedbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

void QtElidedButton::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_elideMode)
        return;
    m_elideMode = mode;
    m_elideModeChanged = true;
    repaint();
}

void QtElidedButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The indicator's width is taken off whether or not the button has a menu.
    content.setRight(content.right() - style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this));
    if (content != m_lastContentRect || text() != m_lastText || m_elideModeChanged) {
        m_lastContentRect = content;
        m_lastText = text();
        m_elideModeChanged = false;
        // With this flag an ampersand that marks a shortcut key takes up no width.
        m_elidedText = fontMetrics().elidedText(m_lastText, m_elideMode, content.width(), Qt::TextShowMnemonic);
    }
    option.text = m_elidedText;
    painter.drawControl(QStyle::CE_PushButton, option);
}
