#pragma once

#include "eventfiltersignaller.h"

#include <functional>

class QWidget;

// Reports changes of a watched widget's enabled state; other objects are
// ignored.
class EnabledSignaller : public EventFilterSignaller
{
    Q_OBJECT
public:
    using Callback = std::function<void(QWidget *, bool)>;

    EnabledSignaller(QObject *receiver, const QByteArray &slotName, QObject *parent);
    EnabledSignaller(Callback callback, QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Callback m_callback;
};
