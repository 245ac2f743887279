#pragma once

// The desktop of a real X server as the program runs on it: a window
// manager, the X11 backend and the keycode translation that follows its
// keyboard layout. stop() undoes them; the window manager ends with the
// session.

#include "backendselection.h"
#include "platform.h"
#include "xserver.h"

#include <QCoreApplication>

#include <memory>

class X11DesktopSession
{
public:
    bool start(QString *error)
    {
        if (!windowManager.start(error))
            return false;
        backend = installPlatformBackendForWindowSystem();
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
        return true;
    }

    void stop()
    {
        deinitializeKeycodeTranslation();
        backend.reset();
        setPlatformBackend(nullptr);
    }

private:
    WindowManager windowManager;
    std::unique_ptr<PlatformBackend> backend;
};
