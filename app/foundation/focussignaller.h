#pragma once

#include "eventfiltersignaller.h"

#include <functional>

class QWidget;

// Reports focus in (true) and out (false) of the watched widget, to the slot,
// the callback and then the focusChanged signal.
class FocusSignaller : public EventFilterSignaller
{
    Q_OBJECT
public:
    using Callback = std::function<void(QWidget *, bool)>;

    FocusSignaller(QObject *receiver, const QByteArray &slotName, QObject *parent);
    FocusSignaller(Callback callback, QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void focusChanged(QWidget *widget, bool hasFocus);

private:
    Callback m_callback;
};
