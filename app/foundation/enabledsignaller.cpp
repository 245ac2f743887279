/*
 * Turns a widget's EnabledChange event into a report of its new state, then leaves the event's
 * fate to the base filter.
 */
#include "enabledsignaller.h"

#include <QEvent>
#include <QWidget>

EnabledSignaller::EnabledSignaller(QObject *receiver, const QByteArray &slotName, QObject *parent)
    : EventFilterSignaller(receiver, slotName, parent)
{
}

EnabledSignaller::EnabledSignaller(Callback callback, QObject *parent)
    : EventFilterSignaller(parent), m_callback(std::move(callback))
{
}

bool EnabledSignaller::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *widget = watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
    if (widget && event->type() == QEvent::EnabledChange) {
        // Qt sends the event after the switch, so the attribute is already current.
        const bool enabled = !widget->testAttribute(Qt::WA_Disabled);
        invokeSlot(Q_ARG(QWidget *, widget), Q_ARG(bool, enabled));
        // Empty when built with a slot name; calling it would throw.
        if (m_callback)
            m_callback(widget, enabled);
    }
    return EventFilterSignaller::eventFilter(watched, event);
}
