/*
 * Computes the size hint from the measured text, the extra padding and the maximum each time it is
 * asked for.
 */
#include "qtautosizinglineedit.h"

#include <QFontMetrics>

QtAutosizingLineEdit::QtAutosizingLineEdit(const QString &text, QWidget *parent)
    : QLineEdit(text, parent)
{
    setTextMargins(2, 0, 0, 0);
}

QtAutosizingLineEdit::QtAutosizingLineEdit(QWidget *parent)
    : QtAutosizingLineEdit(QString(), parent)
{
}

// Like setMaximumSizeHint it just stores the value; a layout sees it when it next asks for the
// hint.
void QtAutosizingLineEdit::setExtraPadding(QMargins padding)
{
    m_extraPadding = padding;
}

void QtAutosizingLineEdit::setMaximumSizeHint(QSize size)
{
    m_maximumSizeHint = size;
}

QSize QtAutosizingLineEdit::sizeHint() const
{
    const QString measured = text().isEmpty() ? placeholderText() : text();
    // The minimum size hint's height keeps an empty field from collapsing.
    const int textWidth = qMax(fontMetrics().horizontalAdvance(measured), minimumSizeHint().height());
    // The maximum applies after the padding: 80 of text with 5 on both sides and a maximum of 60
    // gives 60.
    const int width = qMin(textWidth + m_extraPadding.left() + m_extraPadding.right(), m_maximumSizeHint.width());
    const int height = qMin(QLineEdit::sizeHint().height() + m_extraPadding.top() + m_extraPadding.bottom(),
                            m_maximumSizeHint.height());
    return {width, height};
}
