/*
 * Tells a slot and, where one was given, a callback about each resize event, before the base
 * class's filter runs and its answer decides whether the event goes on.
 */
#include "geometrychangesignaller.h"

#include <QEvent>

GeometryChangeSignaller::GeometryChangeSignaller(QObject *receiver, const QByteArray &slotName, QObject *parent)
    : EventFilterSignaller(receiver, slotName, parent)
{
}

GeometryChangeSignaller::GeometryChangeSignaller(Callback callback, QObject *parent)
    : EventFilterSignaller(parent), m_callback(std::move(callback))
{
}

bool GeometryChangeSignaller::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        invokeSlot();
        if (m_callback)
            m_callback();
    }
    return EventFilterSignaller::eventFilter(watched, event);
}
