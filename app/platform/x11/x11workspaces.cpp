// Workspaces and panels through EWMH: the program's windows that belong on
// every workspace are put there (_NET_WM_DESKTOP 0xFFFFFFFF and the sticky
// state), and the room that panels keep along the top of a display comes
// from their struts (_NET_WM_STRUT_PARTIAL, _NET_WM_STRUT), or from the work
// area (_NET_WORKAREA) where no panel says.

#include <QSystemTrayIcon>
#include <QWidget>

#include "geometryhelpers.h"
#include "x11desktop_p.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned long allDesktops = 0xFFFFFFFFul;

// A property's value as a signed 32-bit number (struts are CARDINALs that a
// careless panel may fill with garbage).
int bounded(unsigned long value)
{
    return int(std::min<unsigned long>(value & 0xFFFFFFFFul, 1u << 24));
}

void sendToRoot(Display *display, Window window, Atom type, long l0, long l1 = 0, long l2 = 0, long l3 = 0)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

} // namespace

void X11Desktop::watchPanels()
{
    for (const char *name : {"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_CLIENT_LIST", "_NET_WM_STRUT",
                             "_NET_WM_STRUT_PARTIAL"})
        d->panelAtoms.insert(XInternAtom(d->events, name, False));
}

bool X11Desktop::isPanelProperty(unsigned long atom) const
{
    return d->panelAtoms.count(atom) != 0;
}

namespace {

// The panels' top struts and the current work area, from the server.
void readPanels(Display *display, QList<X11Desktop::Private::TopStrut> &struts, QRect &workArea)
{
    const Window root = DefaultRootWindow(display);
    const Atom partial = XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False);
    const Atom plain = XInternAtom(display, "_NET_WM_STRUT", False);
    const int rootWidth = DisplayWidth(display, DefaultScreen(display));
    X11ErrorTrap trap(display);   // a client that goes meanwhile is no error
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    for (unsigned long client : x11PropertyValues(display, root, clientList, XA_WINDOW)) {
        const std::vector<unsigned long> p = x11PropertyValues(display, Window(client), partial, XA_CARDINAL, 12);
        if (p.size() == 12) {
            if (p[2] > 0)
                struts.append({bounded(p[2]), bounded(p[8]), bounded(p[9])});
            continue;
        }
        const std::vector<unsigned long> s = x11PropertyValues(display, Window(client), plain, XA_CARDINAL, 4);
        if (s.size() == 4 && s[2] > 0)
            struts.append({bounded(s[2]), 0, rootWidth - 1});
    }
    const std::vector<unsigned long> current =
        x11PropertyValues(display, root, XInternAtom(display, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 1);
    const std::vector<unsigned long> areas =
        x11PropertyValues(display, root, XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL);
    const size_t desktop = current.empty() ? 0 : current.front();
    if (desktop < areas.size() / 4) {
        const unsigned long *a = areas.data() + desktop * 4;
        workArea = QRect(bounded(a[0]), bounded(a[1]), bounded(a[2]), bounded(a[3]));
    }
    trap.sync();
}

} // namespace

int X11Desktop::menuBarHeightOfDisplay(const QRect &display) const
{
    if (!isValid() || display.isEmpty())
        return 0;
    if (d->panelsStale.exchange(false)) {
        QList<Private::TopStrut> struts;
        QRect workArea;
        {
            std::lock_guard<std::mutex> lock(d->requestMutex);
            readPanels(d->requests, struts, workArea);
        }
        std::lock_guard<std::mutex> lock(d->panelMutex);
        d->topStruts = struts;
        d->workArea = workArea;
    }
    std::lock_guard<std::mutex> lock(d->panelMutex);
    int height = 0;
    if (!d->topStruts.isEmpty()) {
        // A strut reaches down from the top of the whole screen.
        for (const Private::TopStrut &strut : qAsConst(d->topStruts)) {
            if (strut.startX <= display.right() && strut.endX >= display.left())
                height = std::max(height, strut.height - display.top());
        }
    } else if (d->workArea.isValid() && d->workArea.left() <= display.right()
               && d->workArea.right() >= display.left() && d->workArea.top() < display.bottom()) {
        height = d->workArea.top() - display.top();
    }
    return std::clamp(height, 0, display.height());
}

int X11Desktop::menuBarHeight() const
{
    const ScreenLayout layout = currentScreenLayout();
    return menuBarHeightOfDisplay(layout.geometries.value(layout.primaryIndex));
}

bool X11Desktop::systemTrayAvailable() const
{
    // A tray host (the selection of the freedesktop tray, or a
    // StatusNotifier watcher on the session bus).
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void X11Desktop::placeOnAllWorkspaces(QWidget *widget, bool all)
{
    if (!isValid())
        return;
    const Window window = Window(widget->winId());
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Display *display = d->requests;
    const Atom desktopAtom = XInternAtom(display, "_NET_WM_DESKTOP", False);
    const Atom stateAtom = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
    X11ErrorTrap trap(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        trap.sync();
        return;
    }
    if (attributes.map_state == IsUnmapped) {
        // Not managed yet: the window manager reads both when it maps it.
        std::vector<unsigned long> states = x11PropertyValues(display, window, stateAtom, XA_ATOM);
        states.erase(std::remove(states.begin(), states.end(), sticky), states.end());
        if (all) {
            states.push_back(sticky);
            XChangeProperty(display, window, desktopAtom, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&allDesktops), 1);
        } else {
            XDeleteProperty(display, window, desktopAtom);
        }
        XChangeProperty(display, window, stateAtom, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(states.data()), int(states.size()));
    } else {
        // Managed: asked of the window manager, from a pager (source 2).
        const std::vector<unsigned long> current = x11PropertyValues(
            display, DefaultRootWindow(display), XInternAtom(display, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 1);
        const long desktop = all ? long(allDesktops) : current.empty() ? 0 : long(current.front());
        sendToRoot(display, window, desktopAtom, desktop, 2);
        sendToRoot(display, window, stateAtom, all ? 1 : 0, long(sticky), 0, 2);
    }
    trap.sync();
}
