#pragma once

#include <QByteArray>
#include <QGenericArgument>
#include <QObject>
#include <QPointer>

// Base of the event-filter signallers: reports a watched event to a
// receiver's slot, named as text, and leaves the callback to the subclass.
// The signaller is a child of its parent (normally the watched object); its
// creator installs it as an event filter. A receiver that is being destroyed
// (no longer of the class it had when it was named) is not called: the
// focus that its children lose as they go, for one, reaches nothing.
class EventFilterSignaller : public QObject
{
    Q_OBJECT
public:
    ~EventFilterSignaller() override = default;

protected:
    EventFilterSignaller(QObject *receiver, const QByteArray &slotName, QObject *parent);
    explicit EventFilterSignaller(QObject *parent);

    void invokeSlot(QGenericArgument first = QGenericArgument(),
                    QGenericArgument second = QGenericArgument()) const;

private:
    QPointer<QObject> m_receiver;
    const QMetaObject *m_receiverClass = nullptr;
    QByteArray m_slotName;
};
