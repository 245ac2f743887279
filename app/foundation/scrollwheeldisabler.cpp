/*
 * Decides by event type alone, whatever the wheel's direction or modifier keys.
 */
#include "scrollwheeldisabler.h"

#include <QEvent>

ScrollWheelDisabler::ScrollWheelDisabler(QObject *parent) : EventSwallower(parent) {}

bool ScrollWheelDisabler::swallows(const QEvent *event) const
{
    return event->type() == QEvent::Wheel;
}
