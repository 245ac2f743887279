#pragma once

// Private servers for tests: Xvfb on a display number it picks itself
// (-displayfd), optionally a window manager (openbox or metacity) on it, a Wayland
// session with XWayland inside it (weston), and a D-Bus session of their own
// (where the AT-SPI bus is started on demand). Each stops with its object.
// Waits are bounded; failures are reported as text.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

#include <sys/types.h>

typedef struct _XDisplay Display;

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

// A window manager on the current DISPLAY. start() returns once it manages:
// it has announced itself on the root window (_NET_SUPPORTING_WM_CHECK),
// owns the screen's WM_S selection, redirects the root's children, and has
// taken in and let go a window of its own. openbox by default; metacity
// gives dialogs states of its own (_NET_WM_STATE_FOCUSED, _SKIP_TASKBAR),
// which openbox does not.
class WindowManager
{
public:
    enum class Kind { Openbox, Metacity };
    explicit WindowManager(Kind kind = Kind::Openbox) : m_kind(kind) {}
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    // Holds it still (SIGSTOP) until resume(), as a busy machine may: what
    // the server sends it meanwhile waits.
    void pause();
    void resume();

private:
    Kind m_kind;
    pid_t m_pid = 0;
};

// A Wayland session in a window of the current DISPLAY: weston on its X11
// backend, with XWayland and weston's X window manager on it, its socket in
// a runtime folder of its own. start() returns once XWayland serves its
// display and weston manages it. Programs started with environment() are
// clients of the session: Wayland ones where their toolkit is asked for
// Wayland (GDK_BACKEND=wayland), else X11 ones on XWayland. weston's output
// is `width` by `height`, at the top left of the X screen; of its shell only
// the background shows (no panel, no screen lock).
class WestonSession
{
public:
    WestonSession();
    ~WestonSession();
    WestonSession(const WestonSession &) = delete;
    WestonSession &operator=(const WestonSession &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    // XWayland's display (":N").
    QString xDisplay() const { return m_xDisplay; }
    QProcessEnvironment environment() const;

    static constexpr int width = 1280;
    static constexpr int height = 800;

private:
    struct Runtime;
    std::unique_ptr<Runtime> m_runtime;
    pid_t m_pid = 0;
    QString m_xDisplay;
};

// A D-Bus session bus of the test's own, named by DBUS_SESSION_BUS_ADDRESS
// while it runs. Services it starts on demand (the AT-SPI bus launcher and
// registry) end with it.
class DBusSession
{
public:
    DBusSession() = default;
    ~DBusSession();
    DBusSession(const DBusSession &) = delete;
    DBusSession &operator=(const DBusSession &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    QString address() const { return m_address; }

private:
    pid_t m_pid = 0;
    QString m_address;
    QByteArray m_previousAddress;
};

// The window that the window manager has made active (_NET_ACTIVE_WINDOW);
// 0 when none.
unsigned long activeWindow(Display *display);
// Asks the window manager to activate the window, as a task bar or pager
// does when the user picks it.
void requestActivation(Display *display, unsigned long window);
