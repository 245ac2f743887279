// Other applications and their windows through EWMH/ICCCM: applications are
// the processes that own client windows, named by the .desktop file that
// matches their WM_CLASS; windows are accessibility elements with a frame,
// a title, a minimised and a full-screen state and title-bar buttons. Here:
// the elements' lifetime and the window list; the applications and the
// elements' attributes live in x11applications.cpp and x11windowelements.cpp.

#include <QCoreApplication>
#include <QWidget>

#include "x11windows_p.h"

#include <signal.h>
#include <cerrno>

using namespace X11WindowsInternals;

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
    std::vector<Window> added;
    X11ErrorTrap trap(d->events);
    for (Window w : x.clients()) {
        clients.insert(w);
        if (!d->watchedClients.count(w)) {
            XSelectInput(d->events, w, PropertyChangeMask | StructureNotifyMask);
            added.push_back(w);
        }
    }
    trap.sync();   // a window that went meanwhile is no error
    // Its states as they are now; each change from now on is told. A
    // window that has gone, or is not marked, needs no record yet.
    for (Window w : added) {
        const bool marked = d->readModalMark(w, -1).value_or(false);
        if (marked || d->showings.contains(w))
            d->showings[w].modalMarked = marked;
    }
    // A window that went before it was watched is told of here.
    for (unsigned long w : d->watchedClients) {
        if (clients.count(w))
            continue;
        d->forgetModalDialog(w);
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
    const int ownPid = int(QCoreApplication::applicationPid());
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Windows x{const_cast<X11Desktop *>(this), d->requests};
    // The windows on screen: not those minimised or on another workspace,
    // nor this program's that the pointer passes through.
    for (Window w : x.clients()) {
        if (x.hasState(w, "_NET_WM_STATE_HIDDEN") || !x.viewable(w))
            continue;
        const std::optional<QRectF> frame = x.frame(w);
        if (!frame)
            continue;
        PlatformWindowInfo info;
        info.windowNumber = w;
        info.ownerPid = x.pid(w);
        if (info.ownerPid == ownPid && ownWindowLetsInputThrough(w))
            continue;
        info.frame = *frame;
        info.name = x.title(w);
        list.prepend(info);
    }
    return list;
}
