/*
 * Paints a combo box in two steps, the frame first and the label second, so that the label can
 * take on a placeholder's look while no entry is current. The setters store a value and schedule a
 * repaint. The next paintEvent picks them up along two routes: text and palette through the style
 * option, pen and font through the painter.
 */
#include "qtcustomizablecombobox.h"

#include "adjustedwidgethelper.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

QtCustomizableComboBox::QtCustomizableComboBox(QWidget *parent)
    : QComboBox(parent)
{
}

void QtCustomizableComboBox::setInvalidItemText(const QString &text)
{
    m_invalidItemText = text;
    update();
}

void QtCustomizableComboBox::setInvalidItemColor(QColor color)
{
    m_invalidItemColor = color;
    update();
}

void QtCustomizableComboBox::setInvalidItemFont(QFont font)
{
    m_invalidItemFont = font;
    update();
}

void QtCustomizableComboBox::initStyleOption(QStyleOptionComboBox *option) const
{
    QComboBox::initStyleOption(option);
    if (currentIndex() == -1) {
        // Only the copy in the option changes: currentText() and the entries themselves stay as
        // they are.
        option->currentText = m_invalidItemText;
        // Styles that draw the label in a palette colour, not the pen's.
        if (m_invalidItemColor.isValid()) {
            option->palette.setColor(QPalette::Text, m_invalidItemColor);
            option->palette.setColor(QPalette::ButtonText, m_invalidItemColor);
        }
    }
}

void QtCustomizableComboBox::initStylePainter(QStylePainter *painter)
{
    if (currentIndex() == -1) {
        painter->setPen(m_invalidItemColor);
        painter->setFont(m_invalidItemFont);
    } else {
        painter->setPen(currentTextColor(this));
    }
}

void QtCustomizableComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    initStylePainter(&painter);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Some styles leave the painter's pen changed: the label's is set again.
    initStylePainter(&painter);
    // The label is drawn after the frame, which would otherwise paint over it.
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
