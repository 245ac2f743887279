#pragma once

// Whether a fixture application's windows are where the X server has them,
// for fixtures that report where their widgets show: until then the
// positions that Qt gives may still change, later on a busy machine.

#include <QApplication>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

#include <X11/Xlib.h>   // last: its macros clash with Qt's names

// Whether a top-level window is where the X server has it, framed by the
// window manager where one runs: until then the positions that Qt gives for
// its widgets may still change (a frame moves the window's contents).
inline bool placed(QWidget *window)
{
    static Display *const display = XOpenDisplay(nullptr);
    if (!display)
        return true;
    const ::Window id = ::Window(window->winId());
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes) || attributes.map_state != IsViewable)
        return false;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, id, attributes.root, 0, 0, &x, &y, &child)
        || QPoint(x, y) != window->geometry().topLeft())
        return false;
    if (attributes.override_redirect)
        return true;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, id, &root, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    if (parent != root)
        return true;
    // Not framed: placed only where no window manager frames windows.
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool managed = XGetWindowProperty(display, root, check, 0, 1, False, AnyPropertyType, &type, &format,
                                            &items, &after, &data) == Success && items > 0;
    if (data)
        XFree(data);
    return !managed;
}

// Calls `then` once every top-level window that shows (and is not
// minimised) is placed, or after a minute at most.
inline void whenPlaced(const std::function<void()> &then, int triesLeft = 3000)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool all = std::all_of(windows.cbegin(), windows.cend(),
                                 [](QWidget *w) { return !w->isVisible() || w->isMinimized() || placed(w); });
    if (all || triesLeft <= 0) {
        then();
        return;
    }
    QTimer::singleShot(20, [then, triesLeft] { whenPlaced(then, triesLeft - 1); });
}
