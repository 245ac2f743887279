#pragma once

// One simulated desktop for a whole test executable, with keystroke
// interception running on it: the interception's thread starts once per
// process, so editors that intercept keystrokes share the desktop. Header
// only: usable by every test executable that links q_platform.

#include "eventfiltering.h"
#include "platform.h"
#include "simulateddesktop.h"

#include <QCoreApplication>

#include <functional>

// The desktop, made on the first call after `prepare` (which may load
// applications into it), and installed as the platform backend.
inline SimulatedDesktop *sharedSimulatedDesktop(const std::function<void(SimulatedDesktop &)> &prepare = {})
{
    static SimulatedDesktop *desktop = nullptr;
    if (!desktop) {
        desktop = new SimulatedDesktop;
        if (prepare)
            prepare(*desktop);
        setPlatformBackend(desktop);
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
        initializeEventFiltering();
    }
    setPlatformBackend(desktop);
    return desktop;
}
