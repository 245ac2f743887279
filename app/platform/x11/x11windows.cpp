// Other applications and their windows through EWMH/ICCCM: applications are
// the processes that own client windows, named by the .desktop file that
// matches their WM_CLASS; windows are accessibility elements with a frame,
// a title, a minimised and a full-screen state and title-bar buttons.

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointF>
#include <QProcess>
#include <QSettings>
#include <QSizeF>
#include <QStandardPaths>
#include <QWidget>

#include "filepaths.h"
#include "simulatedelement.h"
#include "x11desktop_p.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- .desktop files ----

struct DesktopEntry
{
    QString id;     // file name without ".desktop"
    QString path;
    QString name;
    QString exec;
    QString wmClass;
};

std::optional<DesktopEntry> readDesktopEntry(const QString &path)
{
    QFile file(path);
    if (!isUsableFilePath(path) || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    entry.path = path;
    entry.id = QFileInfo(path).completeBaseName();
    bool inEntry = false;
    // Bounded: a .desktop file is a few lines.
    for (int lines = 0; !file.atEnd() && lines < 10000; ++lines) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.wmClass = value;
    }
    if (entry.name.isEmpty())
        entry.name = entry.id;
    return entry;
}

QList<DesktopEntry> desktopEntries()
{
    QList<DesktopEntry> entries;
    QSet<QString> seen;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const QString id = QFileInfo(file).completeBaseName();
            if (seen.contains(id))
                continue;   // the first folder wins, as in the XDG search order
            if (auto entry = readDesktopEntry(dir.filePath(file))) {
                seen.insert(id);
                entries.append(*entry);
            }
        }
    }
    return entries;
}

std::optional<DesktopEntry> entryForClass(const QString &instance, const QString &wmClass)
{
    const QList<DesktopEntry> entries = desktopEntries();
    for (const DesktopEntry &e : entries) {
        if (!e.wmClass.isEmpty()
            && (e.wmClass.compare(wmClass, Qt::CaseInsensitive) == 0
                || e.wmClass.compare(instance, Qt::CaseInsensitive) == 0))
            return e;
    }
    for (const DesktopEntry &e : entries) {
        const QString last = e.id.section(QLatin1Char('.'), -1);
        for (const QString &name : {wmClass, instance}) {
            if (!name.isEmpty()
                && (e.id.compare(name, Qt::CaseInsensitive) == 0 || last.compare(name, Qt::CaseInsensitive) == 0))
                return e;
        }
    }
    return std::nullopt;
}

// The program and arguments of an Exec line, without field codes.
QStringList execArguments(const QString &exec)
{
    QStringList arguments;
    for (const QString &part : QProcess::splitCommand(exec)) {
        if (part.size() == 2 && part.at(0) == QLatin1Char('%'))
            continue;
        arguments << QString(part).replace(QLatin1String("%%"), QLatin1String("%"));
    }
    return arguments;
}

bool sameUserProcess(int pid)
{
    struct stat info;
    return pid > 0 && ::stat(QByteArray("/proc/" + QByteArray::number(pid)).constData(), &info) == 0
        && info.st_uid == ::getuid();
}

} // namespace

// ---- the window server's view ----

struct X11Desktop::Windows
{
    X11Desktop *desktop;
    Display *display;   // the request connection, locked by the caller

    Atom atom(const char *name) const { return XInternAtom(display, name, False); }

    std::vector<unsigned long> cardinals(Window window, const char *property, Atom type) const
    {
        std::vector<unsigned long> values;
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, window, atom(property), 0, 4096, False, type, &actual, &format,
                               &count, &after, &data) == Success && data && format == 32) {
            const auto *longs = reinterpret_cast<const unsigned long *>(data);
            values.assign(longs, longs + count);
        }
        if (data)
            XFree(data);
        return values;
    }

    Window root() const { return DefaultRootWindow(display); }

    // Client windows, bottom to top.
    std::vector<Window> clients() const
    {
        std::vector<unsigned long> list = cardinals(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        if (list.empty())
            list = cardinals(root(), "_NET_CLIENT_LIST", XA_WINDOW);
        return std::vector<Window>(list.begin(), list.end());
    }

    Window activeWindow() const
    {
        const auto active = cardinals(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.empty() ? 0 : Window(active.front());
    }

    int pid(Window window) const
    {
        const auto p = cardinals(window, "_NET_WM_PID", XA_CARDINAL);
        return p.empty() ? 0 : int(p.front());
    }

    QString title(Window window) const
    {
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        QString text;
        if (XGetWindowProperty(display, window, atom("_NET_WM_NAME"), 0, 1024, False,
                               atom("UTF8_STRING"), &actual, &format, &count, &after, &data) == Success
            && data && format == 8)
            text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        if (data)
            XFree(data);
        if (text.isEmpty()) {
            char *name = nullptr;
            if (XFetchName(display, window, &name) && name) {
                text = QString::fromLocal8Bit(name);
                XFree(name);
            }
        }
        return text;
    }

    void wmClass(Window window, QString &instance, QString &cls) const
    {
        XClassHint hint = {nullptr, nullptr};
        if (XGetClassHint(display, window, &hint)) {
            instance = QString::fromLocal8Bit(hint.res_name);
            cls = QString::fromLocal8Bit(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }

    bool hasState(Window window, const char *state) const
    {
        const Atom wanted = atom(state);
        for (unsigned long a : cardinals(window, "_NET_WM_STATE", XA_ATOM)) {
            if (Atom(a) == wanted)
                return true;
        }
        return false;
    }

    // The outer frame: the client area with the window manager's decoration.
    std::optional<QRectF> frame(Window window) const
    {
        X11ErrorTrap trap(display);
        Window rootReturn, child;
        int x, y;
        unsigned width, height, border, depth;
        if (!XGetGeometry(display, window, &rootReturn, &x, &y, &width, &height, &border, &depth))
            return std::nullopt;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(display, window, root(), 0, 0, &rootX, &rootY, &child);
        if (trap.sync())
            return std::nullopt;
        const auto extents = cardinals(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        long left = 0, right = 0, top = 0, bottom = 0;
        if (extents.size() == 4) {
            left = long(extents[0]);
            right = long(extents[1]);
            top = long(extents[2]);
            bottom = long(extents[3]);
        }
        return QRectF(rootX - left, rootY - top, width + left + right, height + top + bottom);
    }

    // The client area, without the window manager's frame; null when the
    // window is gone.
    QRect clientRect(Window window) const
    {
        X11ErrorTrap trap(display);
        Window rootReturn, child;
        int x, y;
        unsigned width, height, border, depth;
        if (!XGetGeometry(display, window, &rootReturn, &x, &y, &width, &height, &border, &depth))
            return {};
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(display, window, root(), 0, 0, &rootX, &rootY, &child);
        if (trap.sync())
            return {};
        return QRect(rootX, rootY, int(width), int(height));
    }

    QMargins extents(Window window) const
    {
        const auto e = cardinals(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        return e.size() == 4 ? QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3])) : QMargins();
    }

    void clientMessage(Window window, const char *type, long l0, long l1 = 0, long l2 = 0, long l3 = 0,
                       long l4 = 0)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = l0;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
    }

    void activate(Window window) { clientMessage(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime); }
    // Moves the frame's top-left corner (gravity north-west) and sizes the
    // client; a negative value keeps that part. From a pager (source 2).
    void moveResize(Window window, int x, int y, int width, int height)
    {
        long flags = NorthWestGravity | (2L << 12);
        if (x >= INT_MIN / 2 && y >= INT_MIN / 2)
            flags |= (1L << 8) | (1L << 9);
        if (width > 0 && height > 0)
            flags |= (1L << 10) | (1L << 11);
        clientMessage(window, "_NET_MOVERESIZE_WINDOW", flags, x, y, width, height);
    }
    void close(Window window) { clientMessage(window, "_NET_CLOSE_WINDOW", CurrentTime, 2); }
    // action: 0 remove, 1 add, 2 toggle.
    void changeState(Window window, int action, const char *state, const char *second = nullptr)
    {
        clientMessage(window, "_NET_WM_STATE", action, long(atom(state)), second ? long(atom(second)) : 0, 2);
    }
    void minimize(Window window)
    {
        XIconifyWindow(display, window, DefaultScreen(display));
        XFlush(display);
    }

    QList<RunningApplication> applications(int ownPid, const RunningApplication &own) const
    {
        QList<RunningApplication> result;
        QHash<int, int> index;
        const int activePid = activeWindow() ? pid(activeWindow()) : 0;
        for (Window w : clients()) {
            const int p = pid(w);
            if (p <= 0)
                continue;
            const bool hidden = hasState(w, "_NET_WM_STATE_HIDDEN");
            auto found = index.constFind(p);
            if (found != index.cend()) {
                RunningApplication &app = result[*found];
                app.hidden = app.hidden && hidden;
                // A process's windows need not all carry a class (helper
                // windows, a window still being set up): the first that
                // does names the application.
                if (app.bundleIdentifier.isEmpty() && p != ownPid)
                    name(w, app);
                continue;
            }
            RunningApplication app;
            if (p == ownPid) {
                app = own;
            } else {
                app.pid = p;
                app.executablePath = QFileInfo(QStringLiteral("/proc/%1/exe").arg(p)).symLinkTarget();
                app.bundlePath = app.executablePath;
                name(w, app);
            }
            app.hidden = hidden;
            app.active = p == activePid;
            index.insert(p, result.size());
            result.append(app);
        }
        if (!index.contains(ownPid)) {
            RunningApplication app = own;
            app.active = activePid == ownPid;
            result.prepend(app);
        }
        // A pid no longer listed may come back as another program.
        QHash<int, RunningApplication> &identities = desktop->d->identities;
        for (auto it = identities.begin(); it != identities.end();) {
            if (index.contains(it.key()))
                ++it;
            else
                it = identities.erase(it);
        }
        return result;
    }

    // Names the application as it was named before, or from the window's
    // class and the matching .desktop file; a window without a class (not
    // set yet, or the window is going) leaves it unnamed.
    void name(Window w, RunningApplication &app) const
    {
        QHash<int, RunningApplication> &identities = desktop->d->identities;
        const auto known = identities.constFind(app.pid);
        if (known == identities.cend()) {
            QString instance, cls;
            wmClass(w, instance, cls);
            if (instance.isEmpty() && cls.isEmpty())
                return;
            const std::optional<DesktopEntry> entry = entryForClass(instance, cls);
            app.bundleIdentifier = entry ? entry->id : (cls.isEmpty() ? instance : cls);
            app.localizedName = entry ? entry->name : (cls.isEmpty() ? instance : cls);
            app.bundlePath = entry ? entry->path : app.executablePath;
            identities.insert(app.pid, app);
            return;
        }
        app.bundleIdentifier = known->bundleIdentifier;
        app.localizedName = known->localizedName;
        app.bundlePath = known->bundlePath;
    }

    // The windows of a process, top first.
    QList<Window> windowsOf(int p) const
    {
        QList<Window> windows;
        for (Window w : clients()) {
            if (pid(w) == p)
                windows.prepend(w);
        }
        return windows;
    }
};

namespace {

enum class ElementKind { SystemWide, Application, Window, Button, Accessible };

ElementKind kindOf(const PlatformElement *e)
{
    if (e->systemWide)
        return ElementKind::SystemWide;
    if (e->id.startsWith(QLatin1String("atspi:")))
        return ElementKind::Accessible;
    if (e->id.startsWith(QLatin1String("x11:app:")))
        return ElementKind::Application;
    if (e->id.startsWith(QLatin1String("x11:button:")))
        return ElementKind::Button;
    return ElementKind::Window;
}

// The title-bar buttons: element suffix, attribute naming it, subrole.
const struct { const char *name; const char *attribute; const char *subrole; } titleBarButtons[] = {
    {"close", "AXCloseButton", "AXCloseButton"},
    {"minimize", "AXMinimizeButton", "AXMinimizeButton"},
    {"zoom", "AXZoomButton", "AXZoomButton"},
    {"fullscreen", "AXFullScreenButton", "AXFullScreenButton"},
};

// An element already retained for the value.
QVariant elementValue(PlatformElement *e)
{
    return QVariant::fromValue(PlatformElementRef{e});
}

} // namespace

#define WINDOWS_LOCKED                                            \
    std::lock_guard<std::mutex> requestLock(d->requestMutex);     \
    Windows x{this, d->requests}

// The element of an id, made on first use and kept while its window or
// process is there, retained for the caller. An id held by another process
// than before names a new window: the server gives the ids of destroyed
// windows out again.
PlatformElement *X11Desktop::x11Element(const QString &id, int pid, quint64 window)
{
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    if (PlatformElement *e = d->elementsById.value(id)) {
        if (e->pid == pid) {
            e->references++;
            return e;
        }
        if (window) {
            forgetElements([window, pid](const PlatformElement *old) {
                return old->windowNumber == window && old->pid != pid;
            });
        } else {
            forgetElements([e](const PlatformElement *old) { return old == e; });
        }
    }
    auto *e = new PlatformElement;
    e->id = id;
    e->pid = pid;
    e->windowNumber = window;
    e->references++;
    d->elementsById.insert(id, e);
    d->elements.insert(e);
    return e;
}

void X11Desktop::forgetElements(const std::function<bool(const PlatformElement *)> &gone)
{
    std::vector<std::function<void()>> told;
    {
        std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
        std::vector<PlatformElement *> unreferenced;
        for (PlatformElement *e : d->elements) {
            if (!e->valid || !gone(e))
                continue;
            e->valid = false;
            if (d->elementsById.value(e->id) == e)
                d->elementsById.remove(e->id);
            if (e->references.load() <= 0)
                unreferenced.push_back(e);
        }
        for (PlatformElement *e : unreferenced) {
            d->elements.erase(e);
            delete e;
        }
        std::vector<PlatformElement *> observed;
        for (auto it = d->destroyedObservers.begin(); it != d->destroyedObservers.end();) {
            if (it->element->valid) {
                ++it;
                continue;
            }
            told.push_back(it->callback);
            observed.push_back(it->element);
            it = d->destroyedObservers.erase(it);
        }
        for (PlatformElement *e : observed)
            dropReference(e);
    }
    // As the system would: after the event that destroyed the element.
    for (const auto &callback : told)
        x11RunOnMainThread(d->context.get(), callback);
}

void X11Desktop::dropReference(PlatformElement *element)
{
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    if (--element->references > 0 || (element->valid && !isAtspiElement(element)))
        return;
    if (d->elementsById.value(element->id) == element)
        d->elementsById.remove(element->id);
    d->elements.erase(element);
    delete element;
}

void X11Desktop::windowDestroyed(unsigned long window)
{
    // The id may already be a window of another process, whose elements
    // stay.
    int owner = 0;
    if (isValid()) {
        std::lock_guard<std::mutex> lock(d->requestMutex);
        X11ErrorTrap trap(d->requests);
        XWindowAttributes attributes;
        const bool exists = XGetWindowAttributes(d->requests, Window(window), &attributes);
        if (trap.sync() == 0 && exists)
            owner = Windows{this, d->requests}.pid(Window(window));
    }
    forgetElements([window, owner](const PlatformElement *e) {
        return e->windowNumber == window && (!owner || e->pid != owner);
    });
}

int X11Desktop::addElementDestroyedObserver(PlatformElement *element, const std::function<void()> &callback,
                                            int &token)
{
    if (!ownsElement(element)) {
        delegated("observers of destroyed elements of the simulated desktop");
        return m_simulated.addElementDestroyedObserver(element, callback, token);
    }
    // Alive now: the window is there, the object answers.
    int error = kAXErrorSuccess;
    if (!element->valid) {
        error = kAXErrorInvalidUIElement;
    } else if (isAtspiElement(element)) {
        QVariant role;
        error = copyAttributeValue(element, QStringLiteral("AXRole"), role);
        if (error == kAXErrorAttributeUnsupported || error == kAXErrorNoValue)
            error = kAXErrorSuccess;
    } else if (kindOf(element) == ElementKind::Window || kindOf(element) == ElementKind::Button) {
        WINDOWS_LOCKED;
        if (!x.frame(Window(element->windowNumber)) || x.pid(Window(element->windowNumber)) != element->pid)
            error = kAXErrorInvalidUIElement;
    } else if (kindOf(element) == ElementKind::Application) {
        if (::kill(element->pid, 0) != 0 && errno == ESRCH)
            error = kAXErrorInvalidUIElement;
    } else {
        error = kAXErrorIllegalArgument;
    }
    if (error != kAXErrorSuccess)
        return error;
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    element->references++;
    token = d->nextToken++;
    d->destroyedObservers.insert(token, {element, callback});
    return kAXErrorSuccess;
}

void X11Desktop::removeElementDestroyedObserver(int token)
{
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    const auto it = d->destroyedObservers.find(token);
    if (it == d->destroyedObservers.end()) {
        m_simulated.removeElementDestroyedObserver(token);
        return;
    }
    PlatformElement *element = it->element;
    d->destroyedObservers.erase(it);
    dropReference(element);
}

void X11Desktop::releaseWindowElements()
{
    // An element still held outlives the desktop (a run's handler that goes
    // later on its own thread lets go of it then): it is kept, invalid.
    static std::mutex orphanMutex;
    static std::vector<PlatformElement *> orphans;
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    for (PlatformElement *e : d->elements) {
        if (e->references.load() > 0) {
            e->valid = false;
            std::lock_guard<std::mutex> orphanLock(orphanMutex);
            orphans.push_back(e);
        } else {
            delete e;
        }
    }
    d->elements.clear();
    d->elementsById.clear();
}

bool X11Desktop::ownsElement(const PlatformElement *element) const
{
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    return d->elements.count(const_cast<PlatformElement *>(element)) > 0;
}

bool X11Desktop::windowPropertyChanged(unsigned long window, unsigned long atom)
{
    if (window != DefaultRootWindow(d->events))
        return atom == d->wmClassAtom || atom == d->wmPidAtom;
    if (atom != d->clientListAtom)
        return atom == d->activeWindowAtom;
    // A client window may get its class or pid after it is listed: the
    // event connection hears of those changes. The event connection is
    // locked here.
    const Windows x{this, d->events};
    std::set<unsigned long> clients;
    X11ErrorTrap trap(d->events);
    for (Window w : x.clients()) {
        clients.insert(w);
        if (!d->watchedClients.count(w))
            XSelectInput(d->events, w, PropertyChangeMask | StructureNotifyMask);
    }
    trap.sync();   // a window that went meanwhile is no error
    // A window that went before it was watched is told of here.
    for (unsigned long w : d->watchedClients) {
        if (clients.count(w))
            continue;
        X11ErrorTrap gone(d->events);
        XWindowAttributes attributes;
        const bool exists = XGetWindowAttributes(d->events, Window(w), &attributes);
        if (gone.sync() != 0 || !exists)
            d->destroyedWindows.push_back(w);
    }
    d->watchedClients.swap(clients);
    return true;
}

QHash<int, RunningApplication> X11Desktop::namedApplications(const RunningApplication &own,
                                                             int &activePid) const
{
    QHash<int, RunningApplication> named;
    activePid = 0;
    std::lock_guard<std::mutex> lock(d->requestMutex);
    const Windows x{const_cast<X11Desktop *>(this), d->requests};
    for (const RunningApplication &app : x.applications(own.pid, own)) {
        if (app.bundleIdentifier.isEmpty())
            continue;   // told of once it has a name
        named.insert(app.pid, app);
        if (app.active)
            activePid = app.pid;
    }
    return named;
}

void X11Desktop::refreshWorkspace()
{
    if (!isValid())
        return;
    QList<QPair<WorkspaceNotification, RunningApplication>> changes;
    QSet<int> ended;   // processes that are gone, not only their windows
    {
        std::lock_guard<std::mutex> lock(d->workspaceMutex);
        int activePid = 0;
        const QHash<int, RunningApplication> now = namedApplications(d->ownApplication, activePid);
        const QHash<int, RunningApplication> &before = d->workspaceApplications;
        const int previousPid = d->workspaceActivePid;
        if (d->workspaceKnown) {
            for (const RunningApplication &app : now) {
                if (!before.contains(app.pid))
                    changes.append({WorkspaceNotification::DidLaunchApplication, app});
            }
            if (activePid != previousPid && previousPid) {
                RunningApplication previous = now.value(previousPid, before.value(previousPid));
                previous.active = false;
                changes.append({WorkspaceNotification::DidDeactivateApplication, previous});
            }
            if (activePid != previousPid && activePid)
                changes.append({WorkspaceNotification::DidActivateApplication, now.value(activePid)});
            for (const RunningApplication &app : before) {
                if (!now.contains(app.pid)) {
                    RunningApplication gone = app;
                    gone.terminated = true;
                    gone.active = false;
                    changes.append({WorkspaceNotification::DidTerminateApplication, gone});
                    if (::kill(app.pid, 0) != 0 && errno == ESRCH)
                        ended.insert(app.pid);
                }
            }
        }
        d->workspaceApplications = now;
        d->workspaceActivePid = activePid;
        d->workspaceKnown = true;
    }
    if (!ended.isEmpty())
        forgetElements([ended](const PlatformElement *e) { return ended.contains(e->pid); });
    if (changes.isEmpty())
        return;
    // Told in the order seen, even when the main thread hears late.
    x11RunOnMainThread(d->context.get(), [this, changes] {
        QMap<int, QPair<WorkspaceNotification, std::function<void(const RunningApplication &)>>> observers;
        {
            std::lock_guard<std::mutex> lock(d->observerMutex);
            observers = d->workspaceObservers;
        }
        for (const auto &change : changes) {
            for (const auto &observer : qAsConst(observers)) {
                if (observer.first == change.first)
                    observer.second(change.second);
            }
        }
    });
}

// ---- applications ----

QList<RunningApplication> X11Desktop::runningApplications() const
{
    if (!isValid())
        return m_simulated.runningApplications();
    const RunningApplication own = m_simulated.currentApplication();
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Windows x{const_cast<X11Desktop *>(this), d->requests};
    return x.applications(own.pid, own);
}

RunningApplication X11Desktop::currentApplication() const
{
    RunningApplication own = m_simulated.currentApplication();
    for (const RunningApplication &app : runningApplications()) {
        if (app.pid == own.pid)
            return app;
    }
    return own;
}

bool X11Desktop::activateApplication(int pid, int)
{
    if (!isValid())
        return false;
    WINDOWS_LOCKED;
    const QList<Window> windows = x.windowsOf(pid);
    if (windows.isEmpty())
        return false;
    x.activate(windows.first());
    return true;
}

bool X11Desktop::launchApplication(const QString &path)
{
    QStringList arguments;
    if (path.endsWith(QLatin1String(".desktop"))) {
        const std::optional<DesktopEntry> entry = readDesktopEntry(path);
        if (entry)
            arguments = execArguments(entry->exec);
    } else if (QFileInfo(path).isExecutable() && QFileInfo(path).isFile()) {
        arguments << path;
    }
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return QProcess::startDetached(program, arguments);
}

void X11Desktop::terminateApplication(int pid)
{
    if (!isValid())
        return;
    WINDOWS_LOCKED;
    for (Window w : x.windowsOf(pid))
        x.close(w);
}

void X11Desktop::forceTerminateApplication(int pid)
{
    // Only processes of this user that own windows here.
    bool listed = false;
    for (const RunningApplication &app : runningApplications())
        listed = listed || app.pid == pid;
    if (listed && pid != int(QCoreApplication::applicationPid()) && sameUserProcess(pid))
        ::kill(pid, SIGKILL);
}

QString X11Desktop::fullPathForApplication(const QString &name) const
{
    for (const DesktopEntry &e : desktopEntries()) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0 || e.id.compare(name, Qt::CaseInsensitive) == 0)
            return e.path;
    }
    return m_simulated.fullPathForApplication(name);
}

QString X11Desktop::absolutePathForAppBundleWithIdentifier(const QString &identifier) const
{
    for (const DesktopEntry &e : desktopEntries()) {
        if (e.id == identifier)
            return e.path;
    }
    return m_simulated.absolutePathForAppBundleWithIdentifier(identifier);
}

std::optional<BundleInfo> X11Desktop::bundleAtPath(const QString &path) const
{
    if (path.endsWith(QLatin1String(".desktop"))) {
        const std::optional<DesktopEntry> entry = readDesktopEntry(path);
        if (!entry)
            return std::nullopt;
        BundleInfo info;
        info.path = entry->path;
        info.identifier = entry->id;
        info.name = entry->name;
        info.resourcePath = QFileInfo(path).absolutePath();
        return info;
    }
    delegated("bundles");
    return m_simulated.bundleAtPath(path);
}

QString X11Desktop::resolveBundlePath(const QString &path) const
{
    if (path.endsWith(QLatin1String(".desktop")))
        return path;
    return m_simulated.resolveBundlePath(path);
}

int X11Desktop::activationPolicy() const { return m_simulated.activationPolicy(); }
void X11Desktop::setActivationPolicy(int policy) { m_simulated.setActivationPolicy(policy); }

int X11Desktop::menuBarOwningApplicationPid() const
{
    for (const RunningApplication &app : runningApplications()) {
        if (app.active)
            return app.pid;
    }
    return 0;
}

int X11Desktop::addWorkspaceObserver(WorkspaceNotification kind,
                                     const std::function<void(const RunningApplication &)> &callback)
{
    // Changes are told from the state now on.
    bool known;
    {
        std::lock_guard<std::mutex> lock(d->workspaceMutex);
        d->ownApplication = m_simulated.currentApplication();
        known = d->workspaceKnown;
    }
    if (!known)
        refreshWorkspace();
    std::lock_guard<std::mutex> lock(d->observerMutex);
    const int token = d->nextToken++;
    d->workspaceObservers.insert(token, {kind, callback});
    return token;
}

void X11Desktop::removeWorkspaceObserver(int token)
{
    std::lock_guard<std::mutex> lock(d->observerMutex);
    d->workspaceObservers.remove(token);
}

// ---- windows ----

quint64 X11Desktop::windowNumber(QWidget *widget)
{
    return widget ? quint64(widget->winId()) : 0;
}

QList<PlatformWindowInfo> X11Desktop::windowList() const
{
    QList<PlatformWindowInfo> list;
    if (!isValid())
        return list;
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Windows x{const_cast<X11Desktop *>(this), d->requests};
    for (Window w : x.clients()) {
        if (x.hasState(w, "_NET_WM_STATE_HIDDEN"))
            continue;
        const std::optional<QRectF> frame = x.frame(w);
        if (!frame)
            continue;
        PlatformWindowInfo info;
        info.windowNumber = w;
        info.ownerPid = x.pid(w);
        info.frame = *frame;
        info.name = x.title(w);
        list.prepend(info);
    }
    return list;
}

// ---- accessibility: applications and windows ----

PlatformElement *X11Desktop::createApplicationElement(int pid)
{
    bool hasWindows = false;
    if (isValid()) {
        WINDOWS_LOCKED;
        hasWindows = !x.windowsOf(pid).isEmpty();
    }
    if (!hasWindows && atspi().applicationOfPid(pid).isNull()) {
        delegated("accessibility elements of applications without windows");
        return m_simulated.createApplicationElement(pid);
    }
    return retainedApplicationElement(pid);
}

PlatformElement *X11Desktop::retainedApplicationElement(int pid)
{
    return x11Element(QStringLiteral("x11:app:%1").arg(pid), pid, 0);
}

PlatformElement *X11Desktop::retainedWindowElement(unsigned long window, int pid)
{
    return x11Element(QStringLiteral("x11:window:%1").arg(window), pid, window);
}

QList<X11Desktop::ClientWindow> X11Desktop::clientWindowsOf(int pid) const
{
    QList<ClientWindow> windows;
    if (!isValid())
        return windows;
    std::lock_guard<std::mutex> lock(d->requestMutex);
    const Windows x{const_cast<X11Desktop *>(this), d->requests};
    for (Window w : x.windowsOf(pid)) {
        const QRect client = x.clientRect(w);
        if (!client.isNull())
            windows.append({w, pid, client, x.title(w)});
    }
    return windows;
}

namespace {

// Whether a window of this program lets the pointer through to what lies
// below (the highlighters, the magnifier).
bool ownWindowLetsInputThrough(unsigned long window)
{
    const QWidget *widget = QWidget::find(WId(window));
    return widget
        && (widget->testAttribute(Qt::WA_TransparentForMouseEvents)
            || widget->windowFlags().testFlag(Qt::WindowTransparentForInput));
}

} // namespace

std::optional<X11Desktop::ClientWindow> X11Desktop::clientWindowAt(const QPointF &point, int pid, bool &own) const
{
    own = false;
    if (!isValid())
        return std::nullopt;
    const int ownPid = int(QCoreApplication::applicationPid());
    std::lock_guard<std::mutex> lock(d->requestMutex);
    const Windows x{const_cast<X11Desktop *>(this), d->requests};
    const std::vector<Window> clients = x.clients();
    const std::set<Window> managed(clients.begin(), clients.end());
    // The root's children in stacking order: the window managers' frames
    // and the windows that bypass them (pop-up menus, tool tips).
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    X11ErrorTrap trap(d->requests);
    if (!XQueryTree(d->requests, x.root(), &rootReturn, &parent, &children, &count))
        return std::nullopt;
    const std::vector<Window> stack(children, children + count);
    if (children)
        XFree(children);
    // The client inside a top-level window: itself, or the managed window
    // that its frame holds.
    const auto clientOf = [&](Window top) -> Window {
        if (managed.count(top))
            return top;
        std::vector<Window> level{top};
        for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
            std::vector<Window> next;
            for (Window w : level) {
                Window r = 0, p = 0, *inner = nullptr;
                unsigned n = 0;
                if (!XQueryTree(d->requests, w, &r, &p, &inner, &n))
                    continue;
                for (unsigned i = 0; i < n; ++i) {
                    if (managed.count(inner[i])) {
                        const Window found = inner[i];
                        XFree(inner);
                        return found;
                    }
                    next.push_back(inner[i]);
                }
                if (inner)
                    XFree(inner);
            }
            level.swap(next);
        }
        return 0;
    };
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d->requests, *it, &attributes) || attributes.map_state != IsViewable
            || attributes.c_class == InputOnly)
            continue;
        const QRectF area(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                          attributes.height + 2 * attributes.border_width);
        if (!area.contains(point))
            continue;
        Window client = clientOf(*it);
        if (!client && attributes.override_redirect)
            client = *it;
        const int owner = client ? x.pid(client) : 0;
        if (!owner)
            continue;
        if (owner == ownPid) {
            if (ownWindowLetsInputThrough(client))
                continue;
            own = true;
            return std::nullopt;
        }
        if (pid && owner != pid)
            continue;
        trap.sync();
        return ClientWindow{client, owner, x.clientRect(client), x.title(client)};
    }
    trap.sync();   // windows that went meanwhile are no error
    return std::nullopt;
}

PlatformElement *X11Desktop::createSystemWideElement()
{
    if (!isValid())
        return m_simulated.createSystemWideElement();
    return retainedSystemWideElement();
}

PlatformElement *X11Desktop::retainedSystemWideElement()
{
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    PlatformElement *e = x11Element(QStringLiteral("x11:systemwide"), 0, 0);
    e->systemWide = true;
    return e;
}

int X11Desktop::activePid()
{
    if (!isValid())
        return 0;
    WINDOWS_LOCKED;
    const Window active = x.activeWindow();
    return active ? x.pid(active) : 0;
}

// The application of the active window, and the focused object in it.
int X11Desktop::copySystemWideAttribute(const QString &attribute, QVariant &value)
{
    if (attribute == QLatin1String("AXRole")) {
        value = QStringLiteral("AXSystemWide");
        return kAXErrorSuccess;
    }
    if (attribute == QLatin1String("AXFocusedApplication")) {
        const int pid = activePid();
        if (!pid)
            return kAXErrorNoValue;
        value = QVariant::fromValue(PlatformElementRef{retainedApplicationElement(pid)});
        return kAXErrorSuccess;
    }
    if (attribute == QLatin1String("AXFocusedUIElement")) {
        PlatformElement *focused = nullptr;
        const int error = atspiFocusedElement(focused);
        if (error == kAXErrorSuccess)
            value = QVariant::fromValue(PlatformElementRef{focused});
        return error;
    }
    return kAXErrorAttributeUnsupported;
}

void X11Desktop::retainElement(PlatformElement *element)
{
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    if (ownsElement(element))
        element->references++;
    else
        m_simulated.retainElement(element);
}

void X11Desktop::releaseElement(PlatformElement *element)
{
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    if (!ownsElement(element)) {
        m_simulated.releaseElement(element);
        return;
    }
    dropReference(element);
}

bool X11Desktop::elementsEqual(const PlatformElement *a, const PlatformElement *b) const
{
    if (ownsElement(a) || ownsElement(b))
        return a == b;
    return m_simulated.elementsEqual(a, b);
}

uint X11Desktop::elementHash(const PlatformElement *element) const
{
    if (ownsElement(element))
        return qHash(element->id);
    delegated("element hashes of accessibility trees");
    return m_simulated.elementHash(element);
}

int X11Desktop::elementPid(const PlatformElement *element, int &pid) const
{
    if (!ownsElement(element))
        return m_simulated.elementPid(element, pid);
    pid = element->pid;
    return kAXErrorSuccess;
}

namespace {

const QStringList applicationAttributes = {"AXRole", "AXTitle", "AXWindows", "AXFocusedWindow",
                                           "AXMainWindow", "AXFrontmost", "AXHidden", "AXChildren"};
const QStringList windowAttributes = {"AXRole", "AXSubrole", "AXRoleDescription", "AXTitle", "AXPosition",
                                      "AXSize", "AXMinimized", "AXFullScreen", "AXMain", "AXFocused",
                                      "AXParent", "AXChildren", "AXCloseButton", "AXMinimizeButton",
                                      "AXZoomButton", "AXFullScreenButton"};
const QStringList buttonAttributes = {"AXRole", "AXSubrole", "AXParent", "AXWindow"};
const QStringList systemWideAttributes = {"AXRole", "AXFocusedApplication", "AXFocusedUIElement"};

} // namespace

int X11Desktop::copyAttributeNames(const PlatformElement *element, QStringList &names)
{
    if (!ownsElement(element))
        return m_simulated.copyAttributeNames(element, names);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    switch (kindOf(element)) {
    case ElementKind::SystemWide: names = systemWideAttributes; break;
    case ElementKind::Application: names = applicationAttributes; break;
    case ElementKind::Window: names = windowAttributes; break;
    case ElementKind::Button: names = buttonAttributes; break;
    case ElementKind::Accessible: return atspiCopyAttributeNames(element, names);
    }
    return kAXErrorSuccess;
}

int X11Desktop::copyAttributeValue(const PlatformElement *element, const QString &attribute, QVariant &value)
{
    if (!ownsElement(element)) {
        delegated("accessibility elements of the simulated desktop");
        return m_simulated.copyAttributeValue(element, attribute, value);
    }
    value = QVariant();
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    const ElementKind kind = kindOf(element);
    if (kind == ElementKind::SystemWide)
        return copySystemWideAttribute(attribute, value);
    if (kind == ElementKind::Accessible) {
        QList<QVariant> values;
        const int error = atspiCopyAttributeValues(element, {attribute}, values);
        if (error != kAXErrorSuccess)
            return error;
        value = values.value(0);
        return value.isValid() ? kAXErrorSuccess : kAXErrorAttributeUnsupported;
    }
    // The content of windows comes from AT-SPI, asked without holding the
    // server's connection.
    if (attribute == QLatin1String("AXChildren") && kind != ElementKind::Button) {
        PlatformElementRefList children;
        if (kind == ElementKind::Application && atspiTopLevelElements(element->pid, children) != kAXErrorSuccess) {
            QVariant windows;
            const int error = copyAttributeValue(element, QStringLiteral("AXWindows"), windows);
            value = windows;
            return error;
        }
        if (kind == ElementKind::Window) {
            const int error = atspiWindowChildren(element->windowNumber, element->pid, children);
            if (error == kAXErrorInvalidUIElement)
                return error;
        }
        value = QVariant::fromValue(children);
        return kAXErrorSuccess;
    }
    WINDOWS_LOCKED;
    const Window window = Window(element->windowNumber);
    const auto windowElement = [this, element](Window w) {
        return x11Element(QStringLiteral("x11:window:%1").arg(w), element->pid, w);
    };
    if (kind == ElementKind::Application) {
        const QList<Window> windows = x.windowsOf(element->pid);
        const Window active = x.activeWindow();
        if (attribute == QLatin1String("AXRole")) {
            value = QStringLiteral("AXApplication");
        } else if (attribute == QLatin1String("AXTitle")) {
            QString instance, cls;
            if (!windows.isEmpty())
                x.wmClass(windows.first(), instance, cls);
            const std::optional<DesktopEntry> entry = entryForClass(instance, cls);
            value = entry ? entry->name : cls;
        } else if (attribute == QLatin1String("AXWindows")) {
            PlatformElementRefList list;
            for (Window w : windows)
                list.append(elementValue(windowElement(w)).value<PlatformElementRef>());
            value = QVariant::fromValue(list);
        } else if (attribute == QLatin1String("AXFocusedWindow") || attribute == QLatin1String("AXMainWindow")) {
            if (windows.isEmpty())
                return kAXErrorNoValue;
            value = elementValue(windowElement(windows.contains(active) ? active : windows.first()));
        } else if (attribute == QLatin1String("AXFrontmost")) {
            value = windows.contains(active);
        } else if (attribute == QLatin1String("AXHidden")) {
            bool hidden = !windows.isEmpty();
            for (Window w : windows)
                hidden = hidden && x.hasState(w, "_NET_WM_STATE_HIDDEN");
            value = hidden;
        } else {
            return kAXErrorAttributeUnsupported;
        }
        return kAXErrorSuccess;
    }
    const std::optional<QRectF> frame = x.frame(window);
    if (!frame)
        return kAXErrorInvalidUIElement;
    if (kind == ElementKind::Button) {
        const QString name = element->id.section(QLatin1Char(':'), 3);
        if (attribute == QLatin1String("AXRole")) {
            value = QStringLiteral("AXButton");
        } else if (attribute == QLatin1String("AXSubrole")) {
            for (const auto &b : titleBarButtons) {
                if (name == QLatin1String(b.name))
                    value = QString::fromLatin1(b.subrole);
            }
        } else if (attribute == QLatin1String("AXParent") || attribute == QLatin1String("AXWindow")) {
            value = elementValue(windowElement(window));
        } else {
            return kAXErrorAttributeUnsupported;
        }
        return kAXErrorSuccess;
    }
    if (attribute == QLatin1String("AXRole")) {
        value = QStringLiteral("AXWindow");
    } else if (attribute == QLatin1String("AXSubrole")) {
        value = QStringLiteral("AXStandardWindow");
    } else if (attribute == QLatin1String("AXRoleDescription")) {
        value = QCoreApplication::translate("QObject", "standard window");
    } else if (attribute == QLatin1String("AXTitle")) {
        value = x.title(window);
    } else if (attribute == QLatin1String("AXPosition")) {
        value = frame->topLeft();
    } else if (attribute == QLatin1String("AXSize")) {
        value = frame->size();
    } else if (attribute == QLatin1String("AXMinimized")) {
        value = x.hasState(window, "_NET_WM_STATE_HIDDEN");
    } else if (attribute == QLatin1String("AXFullScreen")) {
        value = x.hasState(window, "_NET_WM_STATE_FULLSCREEN");
    } else if (attribute == QLatin1String("AXMain") || attribute == QLatin1String("AXFocused")) {
        value = x.activeWindow() == window;
    } else if (attribute == QLatin1String("AXParent")) {
        value = elementValue(x11Element(QStringLiteral("x11:app:%1").arg(element->pid), element->pid, 0));
    } else {
        for (const auto &b : titleBarButtons) {
            if (attribute == QLatin1String(b.attribute)) {
                value = elementValue(x11Element(
                    QStringLiteral("x11:button:%1:%2").arg(window).arg(QLatin1String(b.name)),
                    element->pid, window));
                return kAXErrorSuccess;
            }
        }
        return kAXErrorAttributeUnsupported;
    }
    return kAXErrorSuccess;
}

int X11Desktop::copyMultipleAttributeValues(const PlatformElement *element, const QStringList &attributes,
                                            QList<QVariant> &values)
{
    if (!ownsElement(element))
        return m_simulated.copyMultipleAttributeValues(element, attributes, values);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    if (isAtspiElement(element))
        return atspiCopyAttributeValues(element, attributes, values);
    values.clear();
    for (const QString &attribute : attributes) {
        QVariant value;
        const int error = copyAttributeValue(element, attribute, value);
        if (error == kAXErrorInvalidUIElement)
            return error;
        values.append(value);
    }
    return kAXErrorSuccess;
}

int X11Desktop::attributeValueCount(const PlatformElement *element, const QString &attribute, int &count)
{
    if (!ownsElement(element))
        return m_simulated.attributeValueCount(element, attribute, count);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    if (isAtspiElement(element))
        return atspiAttributeValueCount(element, attribute, count);
    QVariant value;
    const int error = copyAttributeValue(element, attribute, value);
    if (error != kAXErrorSuccess)
        return error;
    if (value.canConvert<PlatformElementRefList>()) {
        const PlatformElementRefList list = value.value<PlatformElementRefList>();
        count = list.size();
        for (const PlatformElementRef &ref : list)
            releaseElement(ref.element);
    } else {
        if (value.canConvert<PlatformElementRef>())
            releaseElement(value.value<PlatformElementRef>().element);
        count = 1;
    }
    return kAXErrorSuccess;
}

int X11Desktop::setAttributeValue(PlatformElement *element, const QString &attribute, const QVariant &value)
{
    if (!ownsElement(element))
        return m_simulated.setAttributeValue(element, attribute, value);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    if (isAtspiElement(element))
        return atspiSetAttributeValue(element, attribute, value);
    WINDOWS_LOCKED;
    const Window window = Window(element->windowNumber);
    if (kindOf(element) == ElementKind::Application) {
        const QList<Window> windows = x.windowsOf(element->pid);
        if (windows.isEmpty())
            return kAXErrorInvalidUIElement;
        if (attribute == QLatin1String("AXFrontmost") && value.toBool()) {
            x.activate(windows.first());
        } else if (attribute == QLatin1String("AXHidden")) {
            for (Window w : windows) {
                if (value.toBool())
                    x.minimize(w);
                else
                    x.activate(w);
            }
        } else {
            return kAXErrorAttributeUnsupported;
        }
        return kAXErrorSuccess;
    }
    if (kindOf(element) != ElementKind::Window)
        return kAXErrorAttributeUnsupported;
    if (!x.frame(window))
        return kAXErrorInvalidUIElement;
    const QMargins margins = x.extents(window);
    if (attribute == QLatin1String("AXPosition")) {
        // Gravity north-west: the position is the frame's corner.
        const QPointF p = value.toPointF();
        x.moveResize(window, int(p.x()), int(p.y()), 0, 0);
    } else if (attribute == QLatin1String("AXSize")) {
        const QSizeF s = value.toSizeF();
        const int width = int(s.width()) - margins.left() - margins.right();
        const int height = int(s.height()) - margins.top() - margins.bottom();
        x.moveResize(window, INT_MIN, INT_MIN, qMax(1, width), qMax(1, height));
    } else if (attribute == QLatin1String("AXMinimized")) {
        if (value.toBool())
            x.minimize(window);
        else
            x.activate(window);
    } else if (attribute == QLatin1String("AXFullScreen")) {
        x.changeState(window, value.toBool() ? 1 : 0, "_NET_WM_STATE_FULLSCREEN");
    } else if ((attribute == QLatin1String("AXMain") || attribute == QLatin1String("AXFocused")) && value.toBool()) {
        x.activate(window);
    } else {
        return kAXErrorAttributeUnsupported;
    }
    XFlush(d->requests);
    return kAXErrorSuccess;
}

int X11Desktop::copyActionNames(const PlatformElement *element, QStringList &names)
{
    if (!ownsElement(element))
        return m_simulated.copyActionNames(element, names);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    switch (kindOf(element)) {
    case ElementKind::SystemWide:
    case ElementKind::Application: names.clear(); break;
    case ElementKind::Window: names = QStringList{QStringLiteral("AXRaise")}; break;
    case ElementKind::Button: names = QStringList{QStringLiteral("AXPress")}; break;
    case ElementKind::Accessible: return atspiCopyActionNames(element, names);
    }
    return kAXErrorSuccess;
}

int X11Desktop::copyActionDescription(const PlatformElement *element, const QString &action,
                                      QString &description)
{
    if (!ownsElement(element))
        return m_simulated.copyActionDescription(element, action, description);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    if (isAtspiElement(element))
        return atspiCopyActionDescription(element, action, description);
    description = action == QLatin1String("AXRaise") ? QStringLiteral("raise")
                                                     : QStringLiteral("press");
    return kAXErrorSuccess;
}

int X11Desktop::performAction(PlatformElement *element, const QString &action)
{
    if (!ownsElement(element))
        return m_simulated.performAction(element, action);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    if (isAtspiElement(element))
        return atspiPerformAction(element, action);
    WINDOWS_LOCKED;
    const Window window = Window(element->windowNumber);
    if (kindOf(element) == ElementKind::Application || !x.frame(window))
        return kindOf(element) == ElementKind::Application ? kAXErrorActionUnsupported
                                                          : kAXErrorInvalidUIElement;
    if (kindOf(element) == ElementKind::Window) {
        if (action != QLatin1String("AXRaise"))
            return kAXErrorActionUnsupported;
        x.activate(window);
        return kAXErrorSuccess;
    }
    if (action != QLatin1String("AXPress"))
        return kAXErrorActionUnsupported;
    const QString name = element->id.section(QLatin1Char(':'), 3);
    if (name == QLatin1String("close"))
        x.close(window);
    else if (name == QLatin1String("minimize"))
        x.minimize(window);
    else if (name == QLatin1String("zoom"))
        x.changeState(window, 2, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    else
        x.changeState(window, 2, "_NET_WM_STATE_FULLSCREEN");
    return kAXErrorSuccess;
}

int X11Desktop::copyElementAtPosition(const PlatformElement *root, const QPointF &point,
                                      PlatformElement *&element)
{
    element = nullptr;
    // What the system-wide element asks for is the real screen's.
    if (root && root->systemWide && isValid())
        return elementAtScreenPoint(point, 0, element);
    if (!ownsElement(root)) {
        delegated("elements at a screen point of the simulated desktop");
        return m_simulated.copyElementAtPosition(root, point, element);
    }
    if (kindOf(root) != ElementKind::Application)
        return kAXErrorIllegalArgument;
    return elementAtScreenPoint(point, root->pid, element);
}
