#pragma once

#include "nativeuielement.h"

#include <QRect>

// What a look-up for a press found, to be checked once more right before the
// press: the live element and its frame, its window, and the window that a
// press at the point reached.
struct UIElementPressTarget
{
    NativeUIElement element;
    QRect frame;
    NativeUIElement window;       // null when it has none
    quint64 windowAtPoint = 0;    // see windowNumberAtScreenPoint()
};
