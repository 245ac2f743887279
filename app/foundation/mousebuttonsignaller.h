#pragma once

#include "eventfiltersignaller.h"

#include <functional>

class QWidget;
class QMouseEvent;
// Reports mouse button presses and releases (not double-clicks) of the
// watched widget.
class MouseButtonSignaller : public EventFilterSignaller
{
    Q_OBJECT
public:
    using Callback = std::function<void(QWidget *, QMouseEvent *)>;

    MouseButtonSignaller(QObject *receiver, const QByteArray &slotName, QObject *parent);
    MouseButtonSignaller(Callback callback, QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Callback m_callback;
};
