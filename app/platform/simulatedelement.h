#pragma once

#include "platformbackend.h"

#include <QRectF>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <optional>

// An element of the simulated desktop's accessibility trees. Owned by the
// desktop for its whole life, so that references held elsewhere stay safe
// after the element's application has gone (the element is then invalid).
struct PlatformElement
{
    struct Action
    {
        QString name;
        QString description;
        QVariantMap sets;      // attribute values the action sets
        QString closes;        // id of a window the action closes
    };

    QString id;
    int pid = 0;
    bool systemWide = false;
    std::atomic<bool> valid{true};   // read on any thread, made false once
    quint64 windowNumber = 0;
    QVariantMap attributes;    // element values as {"__element": id} / {"__elements": [ids]}
    QStringList unreadable;    // attributes that cannot be read; "*" for all
    QList<Action> actions;
    PlatformElement *parent = nullptr;
    QList<PlatformElement *> children;
    std::optional<QRectF> frame;
    std::atomic<int> references{0};
    std::atomic<int> requests{0};   // accessibility requests that reached it
    std::atomic<double> messagingTimeout{0};   // seconds; 0 the backend's own
    QString knownRole;   // a backend's platform role learnt without asking the element

    QString role() const { return attributes.value(QStringLiteral("AXRole")).toString(); }
    bool isUnreadable(const QString &attribute) const
    {
        return unreadable.contains(attribute) || unreadable.contains(QStringLiteral("*"));
    }
};
