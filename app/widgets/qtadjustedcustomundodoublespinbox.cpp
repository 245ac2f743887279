/*
 * Paints through the helper instead of the base class, with margins that widen both sides by 1, or
 * by 1.5 on Retina screens.
 */
#include "qtadjustedcustomundodoublespinbox.h"

#include <QStyleOptionSpinBox>

const QMarginsF QtAdjustedCustomUndoDoubleSpinBox::nonRetinaAdjustment(1, 0, 1, 0);
const QMarginsF QtAdjustedCustomUndoDoubleSpinBox::retinaAdjustment(1.5, 0, 1.5, 0);

void QtAdjustedCustomUndoDoubleSpinBox::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    m_helper.paintSpinBox(this, nonRetinaAdjustment, retinaAdjustment,
                          [this](QStyleOptionSpinBox *option) { initStyleOption(option); });
}
