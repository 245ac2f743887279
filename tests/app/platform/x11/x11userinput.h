#pragma once

// What the user does, as another client of the X server. Included after
// the Qt headers: Xlib's names clash with some of theirs.

#include <QPoint>

#include <functional>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

inline void userDoes(const std::function<void(Display *)> &input)
{
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    input(display);
    XSync(display, False);
    XCloseDisplay(display);
}

inline void userMovesTo(const QPoint &point)
{
    userDoes([&](Display *display) { XTestFakeMotionEvent(display, -1, point.x(), point.y(), CurrentTime); });
}

inline void userClicksAt(const QPoint &point)
{
    userMovesTo(point);
    userDoes([](Display *display) {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    });
}

inline void userTypes(unsigned long keySym)
{
    userDoes([&](Display *display) {
        const unsigned keyCode = XKeysymToKeycode(display, KeySym(keySym));
        XTestFakeKeyEvent(display, keyCode, True, CurrentTime);
        XTestFakeKeyEvent(display, keyCode, False, CurrentTime);
    });
}
