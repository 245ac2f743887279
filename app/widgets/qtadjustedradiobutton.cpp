/*
 * Draws the radio button straight onto the widget, without a pixmap, in a shifted option
 * rectangle.
 */
#include "qtadjustedradiobutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

const QMarginsF QtAdjustedRadioButton::nonRetinaAdjustment(-1, 0, 1, 0);
const QMarginsF QtAdjustedRadioButton::retinaAdjustment(-1, 0, 1, 0);

void QtAdjustedRadioButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QMarginsF m = AdjustedWidgetHelper::adjustmentFor(this, nonRetinaAdjustment, retinaAdjustment);
    const QRect r = option.rect;
    // The margins (-1, 0, 1, 0) turn (0, 0, 100, 20) into (1, 0, 100, 20): one to the right, same
    // width.
    option.rect = QRect(qRound(r.x() - m.left()), qRound(r.y() - m.top()),
                        qRound(r.width() + m.left() + m.right()), qRound(r.height() + m.top() + m.bottom()));
    painter.drawControl(QStyle::CE_RadioButton, option);
}
