#pragma once

// A private X server for tests: Xvfb on a display number it picks itself
// (-displayfd), and optionally a window manager (openbox) on it. Both stop
// with the object. Waits are bounded; failures are reported as text.

#include <QString>

#include <sys/types.h>

class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts Xvfb with one 1920x1080x24 screen; sets DISPLAY on success.
    bool start(QString *error = nullptr);
    void stop();
    QString displayName() const { return m_display; }

private:
    pid_t m_pid = 0;
    QString m_display;
};

// A window manager on the current DISPLAY, running once it has announced
// itself on the root window (_NET_SUPPORTING_WM_CHECK).
class WindowManager
{
public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    bool start(QString *error = nullptr);
    void stop();

private:
    pid_t m_pid = 0;
};
