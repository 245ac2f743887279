/*
 * Reports focus changes of the watched object and passes every event on, consuming none itself.
 */
#include "focussignaller.h"

#include <QEvent>
#include <QWidget>

FocusSignaller::FocusSignaller(QObject *receiver, const QByteArray &slotName, QObject *parent)
    : EventFilterSignaller(receiver, slotName, parent)
{
}

// No receiver is set here, so just the callback and the signal report.
FocusSignaller::FocusSignaller(Callback callback, QObject *parent)
    : EventFilterSignaller(parent), m_callback(std::move(callback))
{
}

bool FocusSignaller::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        // Null when the watched object is no widget.
        QWidget *widget = qobject_cast<QWidget *>(watched);
        const bool hasFocus = type == QEvent::FocusIn;
        // The slot is matched by these type names, QWidget * and bool.
        invokeSlot(Q_ARG(QWidget *, widget), Q_ARG(bool, hasFocus));
        if (m_callback)
            m_callback(widget, hasFocus);
        emit focusChanged(widget, hasFocus);
    }
    return EventFilterSignaller::eventFilter(watched, event);
}
