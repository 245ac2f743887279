#pragma once

#include "eventfiltersignaller.h"

#include <functional>


// Reports resizes (not moves) of the watched object; no arguments.
class GeometryChangeSignaller : public EventFilterSignaller
{
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    GeometryChangeSignaller(QObject *receiver, const QByteArray &slotName, QObject *parent);
    GeometryChangeSignaller(Callback callback, QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Callback m_callback;
};
