#pragma once

#include <QObject>

// Base of the event swallowers: an event that the subclass picks is marked
// ignored and consumed, so the watched widget never sees it and Qt offers it
// to the parent widget instead.
class EventSwallower : public QObject
{
    Q_OBJECT
public:
    bool eventFilter(QObject *watched, QEvent *event) final;

protected:
    explicit EventSwallower(QObject *parent);

    virtual bool swallows(const QEvent *event) const = 0;
};
