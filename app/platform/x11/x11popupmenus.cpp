// Pop-up menus of other applications: the toolkit shows a menu in a window
// of its own that bypasses the window manager, yet publishes the menu's
// items below the item that opened it (GTK 3: the menu bar's "File" holds
// "Open"), not as a top-level object. The window is linked to the menu
// whose items show inside it.

#include "accessibility.h"   // maximumUIElementTreeDepth
#include "x11desktop_p.h"

#include <atspi/atspi-constants.h>

#include <X11/Xlib.h>

namespace {

constexpr qint64 popupRecheckMs = 500;

bool showing(AtspiConnection &connection, const AtspiReference &object)
{
    quint64 states = 0;
    return connection.states(object, states) == kAXErrorSuccess && (states & (quint64(1) << ATSPI_STATE_SHOWING));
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

AtspiReference X11Desktop::atspiMenuOfPopup(const ClientWindow &window)
{
    if (window.client.isEmpty() || !bypassesWindowManager(window.window))
        return {};
    AtspiConnection &connection = atspi();
    const AtspiReference application = connection.applicationOfPid(window.pid);
    if (application.isNull())
        return {};
    // The menu found last for the window while its items still show there;
    // a window without one is walked again only a while later.
    const auto known = d->popupMenus.find(window.window);
    if (known != d->popupMenus.end()) {
        QList<AtspiReference> items;
        if (!known->menu.isNull() && showing(connection, known->menu)
            && connection.children(known->menu, items) == kAXErrorSuccess
            && coveredArea(connection, items, window.client, true) > 0)
            return known->menu;
        if (known->menu.isNull() && !known->since.hasExpired(popupRecheckMs))
            return {};
        d->popupMenus.erase(known);
    }
    // Only showing objects are walked: hidden menus and their items are not
    // in any window. Bounded, as a tree may be large.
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
            if (!showing(connection, object))
                continue;
            QList<AtspiReference> children;
            if (connection.children(object, children) != kAXErrorSuccess)
                continue;
            int role = 0;
            if (connection.role(object, role) == kAXErrorSuccess
                && (role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU)) {
                const qint64 area = coveredArea(connection, children, window.client);
                if (area > bestArea) {
                    best = object;
                    bestArea = area;
                }
            }
            next += children;
        }
        level.swap(next);
    }
    Private::PopupMenu &found = d->popupMenus[window.window];
    found.menu = best;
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
