#pragma once

#include <QByteArray>
#include <QGenericArgument>
#include <QObject>

// Base of the event-filter signallers: reports a watched event to a
// receiver's slot, named as text, and leaves the callback to the subclass.
// The signaller is a child of its parent (normally the watched object); its
// creator installs it as an event filter.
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
    QObject *m_receiver = nullptr;
    QByteArray m_slotName;
};
