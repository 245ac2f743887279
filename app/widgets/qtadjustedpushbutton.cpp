/*
 * Draws the button through the helper's pixmap, without the base class, widened by half a unit on
 * both sides on Retina screens.
 */
#include "qtadjustedpushbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

const QMarginsF QtAdjustedPushButton::nonRetinaAdjustment(0, 0, 0, 0);
const QMarginsF QtAdjustedPushButton::retinaAdjustment(0.5, 0, 0.5, 0);

void QtAdjustedPushButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    m_helper.paintThroughPixmap(this, nonRetinaAdjustment, retinaAdjustment,
                                [this](QStylePainter &painter, const QRect &rect) {
                                    QStyleOptionButton option;
                                    initStyleOption(&option);
                                    // initStyleOption has filled in the widget's own rectangle;
                                    // the helper's rectangle must replace it afterwards.
                                    option.rect = rect;
                                    painter.setPen(option.palette.color(QPalette::Text));
                                    painter.drawControl(QStyle::CE_PushButton, option);
                                });
}
