/*
 * Paints through the helper instead of the base class. initStyleOption is protected in QComboBox,
 * so the helper reaches it through a lambda.
 */
#include "qtadjustedcombobox.h"

#include <QStylePainter>

const QMarginsF QtAdjustedComboBox::nonRetinaAdjustment(-1, 0, 0, 0);
const QMarginsF QtAdjustedComboBox::retinaAdjustment(-0.5, 0, 0.5, 0);

void QtAdjustedComboBox::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    m_helper.paintComboBox(
        this, nonRetinaAdjustment, retinaAdjustment, [this](QStyleOptionComboBox *option) { initStyleOption(option); },
        [this](QStylePainter *painter) { painter->setPen(currentTextColor(this)); });
}
