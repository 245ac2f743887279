// Pop-up menus of other applications: the toolkit shows a menu in a window
// of its own that bypasses the window manager, yet publishes the menu's
// items below the item that opened it (GTK 3: the menu bar's "File" holds
// "Open"), not as a top-level object. The window is linked to the menu
// whose items show inside it.

#include "accessibility.h"   // maximumUIElementTreeDepth
#include "x11desktop_p.h"

#include <atspi/atspi-constants.h>

namespace {

bool showing(AtspiConnection &connection, const AtspiReference &object)
{
    quint64 states = 0;
    return connection.states(object, states) == kAXErrorSuccess && (states & (quint64(1) << ATSPI_STATE_SHOWING));
}

} // namespace

AtspiReference X11Desktop::atspiMenuOfPopup(const ClientWindow &window)
{
    AtspiConnection &connection = atspi();
    const AtspiReference application = connection.applicationOfPid(window.pid);
    if (application.isNull() || window.client.isEmpty())
        return {};
    // A window shows one menu while it is open: asked again only once the
    // menu no longer shows.
    const auto known = d->popupMenus.constFind(window.window);
    if (known != d->popupMenus.cend() && showing(connection, *known))
        return *known;
    d->popupMenus.remove(window.window);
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
                // The part of the window that the menu's items cover.
                qint64 area = 0;
                for (const AtspiReference &item : qAsConst(children)) {
                    QRect frame;
                    if (connection.extents(item, frame) != kAXErrorSuccess)
                        continue;
                    const QRect shared = frame.intersected(window.client);
                    area += qint64(shared.width()) * shared.height();
                }
                if (area > bestArea) {
                    best = object;
                    bestArea = area;
                }
            }
            next += children;
        }
        level.swap(next);
    }
    if (!best.isNull())
        d->popupMenus.insert(window.window, best);
    return best;
}
