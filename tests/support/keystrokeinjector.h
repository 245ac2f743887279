#pragma once

// The user's keyboard on the simulated desktop: key presses and releases go
// into the system-wide event stream, where keystroke interception (the
// event taps) may take them before any application sees them. Header only:
// usable by every test executable that links q_platform.

#include "platform.h"
#include "simulateddesktop.h"

#include <QCoreApplication>

class KeystrokeInjector
{
public:
    explicit KeystrokeInjector(SimulatedDesktop &desktop) : m_desktop(desktop) {}

    // Presses and releases the key with the modifiers held, then lets the
    // main thread take what interception handed it. True when the press
    // reached the applications, false when it was intercepted.
    bool type(int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const bool reached = send(kCGEventKeyDown, keyCode, modifiers);
        send(kCGEventKeyUp, keyCode, modifiers);
        m_desktop.waitForEventTaps();
        QCoreApplication::processEvents();
        return reached;
    }

private:
    bool send(int type, int keyCode, Qt::KeyboardModifiers modifiers)
    {
        TapEvent event;
        event.type = type;
        event.keyCode = keyCode;
        event.flags = getNativeModifiers(modifiers);
        return m_desktop.deliverSystemEvent(event);
    }

    SimulatedDesktop &m_desktop;
};
