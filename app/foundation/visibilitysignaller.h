#pragma once

#include "eventfiltersignaller.h"

#include <functional>

class QWidget;

// Reports showing (true) and hiding (false) of the watched widget.
class VisibilitySignaller : public EventFilterSignaller
{
    Q_OBJECT
public:
    using Callback = std::function<void(QWidget *, bool)>;

    VisibilitySignaller(QObject *receiver, const QByteArray &slotName, QObject *parent);
    VisibilitySignaller(Callback callback, QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Callback m_callback;
};
