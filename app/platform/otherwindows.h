#pragma once

// Windows of other applications, changed through their accessibility
// elements: title-bar buttons, frames, focus, named actions and positions on
// a display. Everything but pickMenuItem and getProportionalScreenPosition
// runs on the main thread. Failures are logged; nothing is returned unless
// stated.

#include "platformbackend.h"

#include <QPoint>
#include <QRect>
#include <QSharedPointer>
#include <QString>

// A counted reference to an accessibility element, released when the last
// copy goes (on any thread). Null holds none.
using ElementReference = QSharedPointer<PlatformElement>;
// Takes over the caller's retain of `element`.
ElementReference adoptElementReference(PlatformElement *element);

// The focused window of the frontmost application, and the window under the
// pointer; null when there is none.
ElementReference focusedWindowElement();
ElementReference windowElementUnderMouse();

// The element's frame on screen; the null rectangle when it cannot be read.
QRect elementScreenRect(PlatformElement *element);

void minimizeWindow(PlatformElement *window);
void zoomWindow(PlatformElement *window);
void closeWindow(PlatformElement *window);
void fullScreenWindow(PlatformElement *window);

// Anchors name points of a window: 2 to 5 the centres of the left, right,
// top and bottom edges, 6 the centre, 7 to 10 the top-left, top-right,
// bottom-left and bottom-right corners.
void moveWindow(PlatformElement *window, int anchor, QPoint point);
void resizeWindow(PlatformElement *window, int anchor, int width, int height);
void resizeWindowToPoint(PlatformElement *window, int anchor, QPoint point);

// Brings the window's application to the front and raises the window until
// it is focused, for a bounded number of rounds; the event loop turns
// between rounds.
void focusWindow(PlatformElement *window);

// The null string on success, else the text of the error.
QString performActionOnUIElement(PlatformElement *element, const QString &action, int timeoutMs);

// Queues the pick of a menu item for the main thread; any thread.
void pickMenuItem(const ElementReference &menuItem);

// The point at the given fractions of the usable area of a display: -1 the
// display of `window`, -2 the display under the pointer, 0 or more the
// display of that index; otherwise, or when that display cannot be found, the
// main display. Not on the main thread when `display` is -1.
QPoint getProportionalScreenPosition(int display, double xFraction, double yFraction,
                                     const ElementReference *window);
