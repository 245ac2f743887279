/*
 * Paints through the helper instead of the base class, with both sides widened by 1, or 1.5 on
 * Retina screens.
 */
#include "qtadjustedcustomundospinbox.h"

#include <QStyleOptionSpinBox>

const QMarginsF QtAdjustedCustomUndoSpinBox::nonRetinaAdjustment(1, 0, 1, 0);
const QMarginsF QtAdjustedCustomUndoSpinBox::retinaAdjustment(1.5, 0, 1.5, 0);

void QtAdjustedCustomUndoSpinBox::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    m_helper.paintSpinBox(this, nonRetinaAdjustment, retinaAdjustment,
                          [this](QStyleOptionSpinBox *option) { initStyleOption(option); });
}
