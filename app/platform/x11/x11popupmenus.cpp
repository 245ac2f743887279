// Pop-up windows of other applications: the toolkit shows a menu or a
// popover in a window of its own that bypasses the window manager, yet
// publishes what shows there below the widget that opened it (GTK 3: the
// menu bar's "File" holds "Open"; GTK 4: a popover is a child of its
// widget), not as a top-level object. The window is linked to the object
// whose content shows inside it. While such a pop-up is open, the toolkit
// holds the pointer and takes a click beside it only to close it.

#include "x11windows_p.h"   // first: it includes Qt's widgets before X11

#include "accessibility.h"   // maximumUIElementTreeDepth
#include "simulatedelement.h"
#include "x11desktop_p.h"

#include <atspi/atspi-constants.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr qint64 popupRecheckMs = 500;

// Whether an object shows. A toolkit that places its objects relative to
// their window (GTK 4) says "showing" of its windows alone, and "visible"
// of what shows inside them.
bool shows(AtspiConnection &connection, const AtspiReference &object, bool windowRelative)
{
    return connection.hasState(object, windowRelative ? ATSPI_STATE_VISIBLE : ATSPI_STATE_SHOWING);
}

// The part of `area` that the menu's items cover; with `firstOnly`, only
// its first item is asked.
qint64 coveredArea(AtspiConnection &connection, const QList<AtspiReference> &items, const QRect &area,
                   bool firstOnly = false)
{
    qint64 covered = 0;
    for (const AtspiReference &item : items) {
        QRect frame;
        if (connection.extents(item, frame) == kAXErrorSuccess) {
            const QRect shared = frame.intersected(area);
            covered += qint64(shared.width()) * shared.height();
        }
        if (firstOnly)
            break;
    }
    return covered;
}

} // namespace

int X11Desktop::atspiPopupFilledBy(const AtspiReference &object, const QList<ClientWindow> &popups, QRect &frame)
{
    // Its frame is in the pop-up's own coordinates, which begin wherever
    // the toolkit likes (GTK 4.8: where the widget that opened it lies in
    // its window): its size tells.
    if (atspi().extents(object, frame, AtspiCoordinates::Window) != kAXErrorSuccess)
        return -1;
    for (int i = 0; i < popups.size(); ++i) {
        const ClientWindow &popup = popups.at(i);
        if ((frame.size() == popup.client.size() || frame.size() == popup.client.marginsRemoved(popup.shadow).size())
            && shows(atspi(), object, true))
            return i;
    }
    return -1;
}

AtspiReference X11Desktop::atspiObjectOfPopup(const ClientWindow &window)
{
    if (window.client.isEmpty() || !bypassesWindowManager(window.window))
        return {};
    AtspiConnection &connection = atspi();
    const AtspiReference application = connection.applicationOfPid(window.pid);
    if (application.isNull())
        return {};
    // Where the toolkit gives positions on screen, a menu whose items cover
    // the window shows there; where it gives them relative to their window
    // (GTK 4), the object that fills the window, a popover or a menu.
    const bool relative = positionsAreWindowRelative(application, window.pid);
    const auto filled = [&](const AtspiReference &object, const QList<AtspiReference> &children, bool firstOnly) {
        QRect frame;
        if (relative)
            return atspiPopupFilledBy(object, {window}, frame) == 0 ? qint64(window.client.width()) * window.client.height()
                                                                     : 0;
        int role = 0;
        if (connection.role(object, role) != kAXErrorSuccess
            || (role != ATSPI_ROLE_MENU && role != ATSPI_ROLE_POPUP_MENU))
            return qint64(0);
        return coveredArea(connection, children, window.client, firstOnly);
    };
    // The object found last for the window while it still shows there; a
    // window without one is walked again only a while later.
    const auto known = d->popupObjects.find(window.window);
    if (known != d->popupObjects.end()) {
        QList<AtspiReference> children;
        if (!known->object.isNull() && shows(connection, known->object, relative)
            && connection.children(known->object, children) == kAXErrorSuccess
            && filled(known->object, children, true) > 0)
            return known->object;
        if (known->object.isNull() && !known->since.hasExpired(popupRecheckMs))
            return {};
        d->popupObjects.erase(known);
    }
    // Only showing objects are walked: hidden menus and popovers are not in
    // any window. Bounded, as a tree may be large; the outermost object that
    // fills most is taken.
    constexpr int maximumObjects = 4000;
    int visited = 0;
    AtspiReference best;
    qint64 bestArea = 0;
    QList<AtspiReference> level;
    if (connection.children(application, level) != kAXErrorSuccess)
        return {};
    for (int depth = 0; depth < maximumUIElementTreeDepth && !level.isEmpty() && visited < maximumObjects;
         ++depth) {
        QList<AtspiReference> next;
        for (const AtspiReference &object : qAsConst(level)) {
            if (++visited > maximumObjects)
                break;
            if (!shows(connection, object, relative && depth > 0))
                continue;
            QList<AtspiReference> children;
            if (connection.children(object, children) != kAXErrorSuccess)
                continue;
            const qint64 area = filled(object, children, false);
            if (area > bestArea) {
                best = object;
                bestArea = area;
            }
            next += children;
        }
        level.swap(next);
    }
    Private::PopupObject &found = d->popupObjects[window.window];
    found.object = best;
    found.since.start();
    return best;
}

bool X11Desktop::bypassesWindowManager(unsigned long window) const
{
    std::lock_guard<std::mutex> lock(d->requestMutex);
    X11ErrorTrap trap(d->requests);
    XWindowAttributes attributes;
    const bool read = XGetWindowAttributes(d->requests, Window(window), &attributes);
    return trap.sync() == 0 && read && attributes.override_redirect;
}

// ---- pop-ups that take the pointer ----

ClickTaker X11Desktop::clickTakerAt(const PlatformElement *element, const QPoint &point)
{
    if (!ownsElement(element))
        return m_simulated.clickTakerAt(element, point);
    if (!element->valid || element->pid <= 0 || !isValid())
        return ClickTaker::Nobody;
    // A click inside a pop-up of its own is the pop-up's; a tool tip takes
    // none.
    for (const ClientWindow &popup : popupWindowsOf(element->pid)) {
        if (!isTooltipWindow(popup.window) && popup.client.marginsRemoved(popup.shadow).contains(point))
            return ClickTaker::Nobody;
    }
    bool insideModalObject = false;
    const bool modalObject = modalObjectShows(element->pid, point, insideModalObject);
    if (insideModalObject)
        return ClickTaker::Nobody;
    // A pop-up that does not hold the pointer (a GTK 4 popover that does not
    // hide itself) leaves a click beside it alone; whoever holds it takes
    // the click, be it another application whose menu is open while one of
    // the element's own shows.
    if (!pointerIsGrabbedElsewhere())
        return modalObject ? ClickTaker::PopupOfItsApplication : ClickTaker::Nobody;
    return ownerOfPopupHoldingPointer() == element->pid ? ClickTaker::PopupOfItsApplication
                                                       : ClickTaker::AnotherApplication;
}

int X11Desktop::ownerOfPopupHoldingPointer() const
{
    std::lock_guard<std::mutex> lock(d->requestMutex);
    const Windows x{const_cast<X11Desktop *>(this), d->requests};
    X11ErrorTrap trap(d->requests);
    const Screen *screen = DefaultScreenOfDisplay(d->requests);
    const QRect onScreen(0, 0, WidthOfScreen(screen), HeightOfScreen(screen));
    int topmost = -1;
    const std::vector<Window> stack = x.stack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d->requests, *it, &attributes) || !attributes.override_redirect
            || attributes.map_state != IsViewable || attributes.c_class == InputOnly
            || !onScreen.intersects(QRect(attributes.x, attributes.y, attributes.width, attributes.height)))
            continue;
        if (x.hasType(*it, {"TOOLTIP", "NOTIFICATION"}))
            continue;
        const int owner = x.pid(*it);
        if (x.hasType(*it, {"MENU", "DROPDOWN_MENU", "POPUP_MENU", "COMBO", "DND"})) {
            trap.sync();
            return owner;
        }
        if (topmost < 0)
            topmost = owner;
    }
    trap.sync();   // windows that went meanwhile are no error
    return qMax(topmost, 0);
}

bool X11Desktop::isTooltipWindow(unsigned long window) const
{
    std::lock_guard<std::mutex> lock(d->requestMutex);
    const Windows x{const_cast<X11Desktop *>(this), d->requests};
    X11ErrorTrap trap(d->requests);
    const bool found = x.hasType(Window(window), {"TOOLTIP", "NOTIFICATION"});
    trap.sync();
    return found;
}

bool X11Desktop::pointerIsGrabbedElsewhere()
{
    std::lock_guard<std::mutex> lock(d->requestMutex);
    X11ErrorTrap trap(d->requests);
    // Grabbed from the window that holds the pointer, the grab changes no
    // window's pointer: no client is told that the pointer left or came.
    Window current = DefaultRootWindow(d->requests);
    for (int depth = 0; depth < 64; ++depth) {
        Window root = 0, child = 0;
        int rootX, rootY, x, y;
        unsigned mask;
        if (!XQueryPointer(d->requests, current, &root, &child, &rootX, &rootY, &x, &y, &mask) || !child)
            break;
        current = child;
    }
    const int status = XGrabPointer(d->requests, current, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                                    CurrentTime);
    if (status == GrabSuccess)
        XUngrabPointer(d->requests, CurrentTime);
    trap.sync();
    return status == AlreadyGrabbed || status == GrabFrozen;
}

bool X11Desktop::modalObjectShows(int pid, const QPoint &point, bool &pointInside)
{
    pointInside = false;
    AtspiConnection &connection = atspi();
    const AtspiReference application = connection.applicationOfPid(pid);
    QList<AtspiReference> windows;
    if (application.isNull() || connection.children(application, windows) != kAXErrorSuccess)
        return false;
    const bool relative = positionsAreWindowRelative(application, pid);
    bool found = false;
    // An application may list many windows that do not show; bounded.
    constexpr int maximumWindows = 64;
    for (int i = 0; i < windows.size() && i < maximumWindows; ++i) {
        QList<AtspiReference> children;
        if (!connection.hasState(windows.at(i), ATSPI_STATE_SHOWING)
            || connection.children(windows.at(i), children) != kAXErrorSuccess)
            continue;
        for (const AtspiReference &child : qAsConst(children)) {
            quint64 states = 0;
            if (connection.states(child, states) != kAXErrorSuccess || !(states & (quint64(1) << ATSPI_STATE_MODAL))
                || !shows(connection, child, relative))
                continue;
            PlatformElement *element = retainedAtspiElement(child, pid);
            QRect frame;
            const bool framed = atspiExtents(element, states, frame) == kAXErrorSuccess && !frame.isEmpty();
            dropReference(element);
            if (!framed)
                continue;
            if (frame.contains(point)) {
                pointInside = true;
                return true;
            }
            found = true;
        }
    }
    return found;
}
