/*
 * An event filter that turns show and hide events into a slot call, a callback, or both, and then
 * leaves the event to the base class.
 */
#include "visibilitysignaller.h"

#include <QEvent>
#include <QWidget>

VisibilitySignaller::VisibilitySignaller(QObject *receiver, const QByteArray &slotName, QObject *parent)
    : EventFilterSignaller(receiver, slotName, parent)
{
}

VisibilitySignaller::VisibilitySignaller(Callback callback, QObject *parent)
    : EventFilterSignaller(parent), m_callback(std::move(callback))
{
}

bool VisibilitySignaller::eventFilter(QObject *watched, QEvent *event)
{
    // Runs before the widget handles the event. The widget passed on is null if the watched object
    // is not one.
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide) {
        QWidget *widget = qobject_cast<QWidget *>(watched);
        const bool visible = type == QEvent::Show;
        invokeSlot(Q_ARG(QWidget *, widget), Q_ARG(bool, visible));
        if (m_callback)
            m_callback(widget, visible);
    }
    return EventFilterSignaller::eventFilter(watched, event);
}
