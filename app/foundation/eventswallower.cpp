/*
 * Consumes the events that the subclass picks and passes the rest to QObject's filter.
 */
#include "eventswallower.h"

#include <QEvent>

EventSwallower::EventSwallower(QObject *parent) : QObject(parent) {}

bool EventSwallower::eventFilter(QObject *watched, QEvent *event)
{
    if (swallows(event)) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
