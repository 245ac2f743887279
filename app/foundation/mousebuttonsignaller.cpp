/*
 * Turns a watched object's button presses and releases into notifications, first to the named slot
 * through the base class and then to the callback if one was given. The event itself is not
 * consumed here: the base class filter decides that.
 */
#include "mousebuttonsignaller.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

MouseButtonSignaller::MouseButtonSignaller(QObject *receiver, const QByteArray &slotName, QObject *parent)
    : EventFilterSignaller(receiver, slotName, parent)
{
}

MouseButtonSignaller::MouseButtonSignaller(Callback callback, QObject *parent)
    : EventFilterSignaller(parent), m_callback(std::move(callback))
{
}

bool MouseButtonSignaller::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        // The cast gives null for a watched object that is not a widget.
        QWidget *widget = qobject_cast<QWidget *>(watched);
        auto *mouseEvent = static_cast<QMouseEvent *>(event);
        invokeSlot(Q_ARG(QWidget *, widget), Q_ARG(QMouseEvent *, mouseEvent));
        if (m_callback)
            m_callback(widget, mouseEvent);
    }
    return EventFilterSignaller::eventFilter(watched, event);
}
