/*
 * Keeps the full text aside and hands the base class a shortened copy, cut again at each setText()
 * and resize.
 */
#include "qtelidedtoolbutton.h"

#include <QFontMetrics>

void QtElidedToolButton::setText(const QString &text)
{
    m_fullText = text;
    updateElidedText();
}

void QtElidedToolButton::updateElidedText()
{
    // A button 100 pixels wide leaves 84 for the text.
    QToolButton::setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, width() - 16));
}

QSize QtElidedToolButton::sizeHint() const
{
    return {16, QToolButton::sizeHint().height()};
}

void QtElidedToolButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    updateElidedText();
}
