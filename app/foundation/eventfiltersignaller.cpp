/*
 * Calls a receiver's slot by name; the constructor without a receiver leaves it null, so
 * invokeSlot does nothing there.
 */
#include "eventfiltersignaller.h"

#include <QMetaObject>

EventFilterSignaller::EventFilterSignaller(QObject *receiver, const QByteArray &slotName,
                                           QObject *parent)
    : QObject(parent)
    , m_receiver(receiver)
    , m_receiverClass(receiver ? receiver->metaObject() : nullptr)
    , m_slotName(slotName)
{
}

EventFilterSignaller::EventFilterSignaller(QObject *parent) : QObject(parent) {}

void EventFilterSignaller::invokeSlot(QGenericArgument first, QGenericArgument second) const
{
    // As the receiver is destroyed, metaObject() falls back to a base class before the QPointer
    // turns null.
    if (!m_receiver || m_slotName.isEmpty() || !m_receiver->metaObject()->inherits(m_receiverClass))
        return;
    QMetaObject::invokeMethod(m_receiver, m_slotName.constData(), Qt::AutoConnection, first, second);
}
