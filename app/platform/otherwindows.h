#pragma once

// Windows of other applications, changed through their accessibility
// elements: title-bar buttons, frames, focus, named actions and positions on
// a display. Everything but pickMenuItem and getProportionalScreenPosition
// runs on the main thread. Failures are logged; nothing is returned unless
// stated.

#include "elementactionreply.h"
#include "nativeuielement.h"

#include <QPoint>
#include <QString>

#include <memory>

// The focused window of the frontmost application, and the window under the
// pointer; null when there is none.
NativeUIElement focusedWindow();
NativeUIElement windowUnderMouse();

void minimizeWindow(const NativeUIElement &window);
void zoomWindow(const NativeUIElement &window);
void closeWindow(const NativeUIElement &window);
void fullScreenWindow(NativeUIElement window);

// Anchors name points of a window: 2 to 5 the centres of the left, right,
// top and bottom edges, 6 the centre, 7 to 10 the top-left, top-right,
// bottom-left and bottom-right corners.
void moveWindow(NativeUIElement window, int anchor, QPoint point);
void resizeWindow(NativeUIElement window, int anchor, int width, int height);
void resizeWindowToPoint(NativeUIElement window, int anchor, QPoint point);

// Brings the window's application to the front and raises the window until
// it is focused, for a bounded number of rounds; the event loop turns
// between rounds.
void focusWindow(NativeUIElement window);

// Sends the action to the element with that messaging time-out, without
// waiting for the answer.
std::shared_ptr<ElementActionReply> sendActionToUIElement(NativeUIElement element, const QString &action,
                                                          int timeoutMs);
// What a caller says of an action sent that is not done: `error` holds
// "%1" for the reason (the element's error, or the application's refusal).
struct ActionFailureTexts
{
    QString error;
    QString notResponding;
    QString quit;
};
// Waits at most `timeoutMs` for the answer to an action sent: the null
// string when it counts as done (ElementActionReply::verdict()), else why
// not in the caller's texts. The one place that tells a reply's failure.
// Any thread.
QString actionReplyFailure(ElementActionReply &reply, const QString &action, int timeoutMs,
                           const ActionFailureTexts &texts);
// The same in the platform's own texts.
QString waitForActionReply(ElementActionReply &reply, const QString &action, int timeoutMs);
// Sends and waits: the null string on success, else the text of the error.
QString performActionOnUIElement(NativeUIElement element, const QString &action, int timeoutMs);
// Whether the element says that it is disabled, so that acting on it would
// do nothing. Main thread.
bool elementIsDisabled(const NativeUIElement &element);
// Whether a menu item lies in a greyed-out menu: a menu, or the item that
// opens it, disabled on the way up to the menu bar, where no user can reach
// the item. Main thread.
bool menuItemIsInDisabledMenu(const NativeUIElement &menuItem);

// Queues the pick of a menu item for the main thread; any thread.
void pickMenuItem(const NativeUIElement &menuItem);

// The point at the given fractions of the usable area of a display: -1 the
// display of `window`, -2 the display under the pointer, 0 or more the
// display of that index; otherwise, or when that display cannot be found, the
// main display. Not on the main thread when `display` is -1.
QPoint getProportionalScreenPosition(int display, double xFraction, double yFraction,
                                     const NativeUIElement *window);
