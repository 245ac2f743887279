/*
 * Paints through the helper instead of the base class, which supplies the style option and the
 * painter setup through the two lambdas.
 */
#include "qtadjustedcustomizablecombobox.h"

const QMarginsF QtAdjustedCustomizableComboBox::nonRetinaAdjustment(-1, 0, 0, 0);
const QMarginsF QtAdjustedCustomizableComboBox::retinaAdjustment(-0.5, 0, 0.5, 0);

void QtAdjustedCustomizableComboBox::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    m_helper.paintComboBox(
        this, nonRetinaAdjustment, retinaAdjustment, [this](QStyleOptionComboBox *option) { initStyleOption(option); },
        [this](QStylePainter *painter) { initStylePainter(painter); });
}
