#include "xserver.h"

#include "testenvironment.h"
#include "tiedprocess.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int startTimeoutMs = 60000;
constexpr int stopTimeoutMs = 5000;

// Starts a child that ends with the test: a test killed outright (a
// sanitizer's report, a crash) must not leave a server holding the output
// that CTest reads. `as3` becomes the child's descriptor 3 when given. With
// `group`, the child leads a process group of its own, which the programs
// that it starts join; `environment` is set for it on top of this process's.
pid_t spawn(const QStringList &arguments, int as3 = -1, bool group = false,
            const QProcessEnvironment &environment = QProcessEnvironment())
{
    std::vector<QByteArray> storage;
    for (const QString &a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QProcessEnvironment full = QProcessEnvironment::systemEnvironment();
    full.insert(environment);
    std::vector<QByteArray> variables;
    for (const QString &variable : full.toStringList())
        variables.push_back(variable.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        tieToParent(parent);
        if (as3 == 3 ? ::fcntl(3, F_SETFD, 0) < 0 : as3 >= 0 && ::dup2(as3, 3) < 0)
            ::_exit(127);
        if (group && ::setpgid(0, 0) != 0)
            ::_exit(127);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid > 0 ? pid : 0;
}

// Whether a child has ended, without reaping it.
bool hasEnded(pid_t pid)
{
    siginfo_t info = {};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Ends a child: SIGTERM, then SIGKILL after a bounded wait; with `group`,
// what is left of its process group then too. The child is reaped last, so
// that its id and its group's stay its own until then.
void terminate(pid_t &pid, bool group = false)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    QDeadlineTimer deadline(stopTimeoutMs);
    while (!hasEnded(pid) && !deadline.hasExpired())
        ::poll(nullptr, 0, 10);
    if (!hasEnded(pid))
        ::kill(pid, SIGKILL);
    if (group)
        ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Starts a child that writes one line on its descriptor 3, and reads that
// line (bounded); empty when the child wrote none in time.
QByteArray spawnAndReadLine(const QStringList &arguments, pid_t &pid)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    pid = spawn(arguments, fds[1]);
    ::close(fds[1]);
    QByteArray line;
    QDeadlineTimer deadline(startTimeoutMs);
    while (pid && !line.endsWith('\n') && !deadline.hasExpired()) {
        pollfd p = {fds[0], POLLIN, 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        char buffer[256];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, int(got));
    }
    ::close(fds[0]);
    return line.endsWith('\n') ? line.trimmed() : QByteArray();
}

} // namespace

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::start(QString *error)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        setError(error, QStringLiteral("Xvfb is not installed"));
        return false;
    }
    const QByteArray number = spawnAndReadLine({QStringLiteral("Xvfb"), QStringLiteral("-displayfd"),
                                                QStringLiteral("3"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")},
                                               m_pid);
    if (!m_pid || number.isEmpty()) {
        stop();
        setError(error, QStringLiteral("Xvfb did not report a display"));
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    qputenv("DISPLAY", m_display.toLocal8Bit());
    return true;
}

void XvfbServer::stop()
{
    terminate(m_pid);
}

WindowManager::~WindowManager()
{
    stop();
}

namespace {

// The first window of a window-valued property of `window`; None when unset.
Window windowProperty(Display *display, Window window, Atom property)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    Window value = None;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success
        && count == 1 && format == 32)
        value = *reinterpret_cast<const Window *>(data);
    if (data)
        XFree(data);
    return value;
}

} // namespace

unsigned long activeWindow(Display *display)
{
    return windowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False));
}

void requestActivation(Display *display, unsigned long window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;   // from a pager: the user's own choice
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

namespace {

bool hasProperty(Display *display, Window window, Atom property)
{
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    const bool found = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format,
                                          &count, &after, &data) == Success
        && type != None;
    if (data)
        XFree(data);
    return found;
}

// Waits, handling the connection's events, until `done` holds or the
// deadline passes.
bool waitOnDisplay(Display *display, const QDeadlineTimer &deadline, const std::function<bool()> &done)
{
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        pollfd p = {ConnectionNumber(display), POLLIN, 0};
        ::poll(&p, 1, int(qMin<qint64>(deadline.remainingTime(), 50)));
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
}

// Whether a window manager runs on the display: it announced itself, holds
// the screen's manager selection and redirects the root's children. An
// announcement alone does not tell that windows mapped from now on are
// managed.
bool windowManagerRuns(Display *display)
{
    const Window root = DefaultRootWindow(display);
    const QByteArray selectionName = "WM_S" + QByteArray::number(DefaultScreen(display));
    if (windowProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False)) == None
        || XGetSelectionOwner(display, XInternAtom(display, selectionName.constData(), False)) == None)
        return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, root, &attributes) && (attributes.all_event_masks & SubstructureRedirectMask);
}

} // namespace

bool WindowManager::start(QString *error)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        setError(error, QStringLiteral("no X display"));
        return false;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, PropertyChangeMask);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    // A window manager that ended leaves its announcement behind: only a
    // new one counts, or a window mapped before it runs is adopted unfocused.
    XDeleteProperty(display, root, check);
    XSync(display, False);
    const QStringList command = m_kind == Kind::Metacity
        ? QStringList{QStringLiteral("metacity"), QStringLiteral("--sm-disable"), QStringLiteral("--no-composite")}
        : QStringList{QStringLiteral("openbox"), QStringLiteral("--sm-disable")};
    m_pid = spawn(command);
    const auto alive = [this] {
        if (m_pid && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_pid = 0;
        return m_pid != 0;
    };

    const auto running = [&] { return !alive() || windowManagerRuns(display); };
    QDeadlineTimer deadline(startTimeoutMs);
    bool managing = waitOnDisplay(display, deadline, running) && alive();

    // Managing: a window mapped now is taken in (given WM_STATE). openbox
    // drops the map requests that reach it while it still starts up, and a
    // window whose request it dropped stays unmapped: the probe asks again
    // until it is taken in. Then it is gone from the window manager's list
    // again before any test maps a window of its own.
    if (managing) {
        const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        XSetWindowAttributes attributes = {};
        const Window probe = XCreateWindow(display, root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                                           CopyFromParent, 0, &attributes);
        QDeadlineTimer again(0);
        managing = waitOnDisplay(display, deadline, [&] {
                       if (!alive() || hasProperty(display, probe, wmState))
                           return true;
                       if (again.hasExpired()) {
                           XMapWindow(display, probe);
                           XFlush(display);
                           again.setRemainingTime(250);
                       }
                       return false;
                   })
            && alive();
        XDestroyWindow(display, probe);
        XFlush(display);
        const auto listed = [&] {
            Atom type;
            int format;
            unsigned long count = 0, after;
            unsigned char *data = nullptr;
            bool found = false;
            if (XGetWindowProperty(display, root, clientList, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                                   &after, &data) == Success && data && format == 32) {
                const auto *windows = reinterpret_cast<const Window *>(data);
                found = std::find(windows, windows + count, probe) != windows + count;
            }
            if (data)
                XFree(data);
            return found;
        };
        managing = managing && waitOnDisplay(display, deadline, [&] { return !alive() || !listed(); }) && alive();
    }
    XCloseDisplay(display);
    if (!managing) {
        stop();
        setError(error, command.constFirst() + QStringLiteral(" did not start"));
    }
    return managing;
}

void WindowManager::stop()
{
    resume();
    terminate(m_pid);
}

void WindowManager::pause()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGSTOP);
}

void WindowManager::resume()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGCONT);
}

// The session's runtime folder (private, as Wayland wants it) with the
// compositor's settings and log.
struct WestonSession::Runtime
{
    // Short: the socket's path has to fit a socket address.
    QTemporaryDir folder{QLatin1String(socketFolderTemplate)};
    QString socket = QStringLiteral("wayland-q");
    QString path(const QString &name) const { return folder.filePath(name); }
};

WestonSession::WestonSession() = default;

WestonSession::~WestonSession()
{
    stop();
}

namespace {

// The compositor's settings, whatever the user's or the administrator's
// say: a plain output with no panel, that never locks or dims, with a known
// keyboard layout.
const char westonSettings[] = R"([core]
idle-time=0

[shell]
locking=false
panel-position=none
background-color=0xff405060

[keyboard]
keymap_layout=us
)";

} // namespace

bool WestonSession::start(QString *error)
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty()) {
        setError(error, QStringLiteral("weston or Xwayland is not installed"));
        return false;
    }
    m_runtime = std::make_unique<Runtime>();
    QFile settings(m_runtime->path(QStringLiteral("weston.ini")));
    if (!m_runtime->folder.isValid() || !settings.open(QIODevice::WriteOnly)
        || settings.write(westonSettings) != qint64(sizeof westonSettings - 1)) {
        setError(error, QStringLiteral("cannot write the session's settings"));
        return false;
    }
    settings.close();
    const QString log = m_runtime->path(QStringLiteral("weston.log"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->folder.path());
    m_pid = spawn({QStringLiteral("weston"), QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--xwayland"),
                   QStringLiteral("--use-pixman"), QStringLiteral("--width=%1").arg(width),
                   QStringLiteral("--height=%1").arg(height), QStringLiteral("--socket=") + m_runtime->socket,
                   QStringLiteral("--config=") + settings.fileName(), QStringLiteral("--log=") + log},
                  -1, true, environment);
    const auto alive = [this] { return m_pid && !hasEnded(m_pid); };
    // It names XWayland's display in its log once it listens there; XWayland
    // itself starts with the first client.
    const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    QDeadlineTimer deadline(startTimeoutMs);
    while (m_xDisplay.isEmpty() && alive() && !deadline.hasExpired()) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly)) {
            const QRegularExpressionMatch match = listening.match(QString::fromLocal8Bit(file.readAll()));
            if (match.hasMatch())
                m_xDisplay = match.captured(1);
        }
        if (m_xDisplay.isEmpty())
            ::poll(nullptr, 0, 10);
    }
    Display *display = m_xDisplay.isEmpty() ? nullptr : XOpenDisplay(m_xDisplay.toLocal8Bit().constData());
    const bool managing = display
        && waitOnDisplay(display, deadline, [&] { return !alive() || windowManagerRuns(display); }) && alive();
    if (display)
        XCloseDisplay(display);
    if (!managing) {
        QFile file(log);
        const QString said = file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
        stop();
        setError(error, QStringLiteral("weston with XWayland did not start:\n") + said);
        return false;
    }
    return true;
}

void WestonSession::stop()
{
    terminate(m_pid, true);
    m_xDisplay.clear();
    m_runtime.reset();
}

QProcessEnvironment WestonSession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (m_runtime) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->folder.path());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_runtime->socket);
        environment.insert(QStringLiteral("DISPLAY"), m_xDisplay);
    }
    return environment;
}

DBusSession::~DBusSession()
{
    stop();
}

bool DBusSession::start(QString *error)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        setError(error, QStringLiteral("dbus-daemon is not installed"));
        return false;
    }
    const QByteArray address = spawnAndReadLine({QStringLiteral("dbus-daemon"), QStringLiteral("--session"),
                                                 QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                 QStringLiteral("--print-address=3")},
                                                m_pid);
    if (!m_pid || address.isEmpty()) {
        stop();
        setError(error, QStringLiteral("dbus-daemon did not report its address"));
        return false;
    }
    m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    m_address = QString::fromLatin1(address);
    return true;
}

void DBusSession::stop()
{
    if (!m_address.isEmpty()) {
        if (m_previousAddress.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
        m_address.clear();
    }
    terminate(m_pid);
}
