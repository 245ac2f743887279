// Windows of other applications through the accessibility interface.

#include "otherwindows.h"

#include "accessibility.h"
#include "macrotimings.h"
#include "platform.h"
#include "threadhandoff.h"
#include "timedwait.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSizeF>

#include <cmath>

namespace {

// Named once because pressTitlebarButtonOfWindow also compares a button's own action with it, to
// avoid pressing the same button a second time.
const QString axPress = QStringLiteral("AXPress");

// The element a value holds, retained for the caller's scope.
UIElementRef referenceOf(const NativeUIElement &element)
{
    // The returned holder owns the copied reference. Callers that write referenceOf(window).get()
    // inside a call rely on the temporary living until the end of that whole expression; storing
    // the bare pointer would leave it dangling.
    return UIElementRef::adopt(static_cast<AXUIElementRef>(element.copyOSSpecificElementReference()));
}

NativeUIElement holding(AXUIElementRef retained)
{
    NativeUIElement value;
    value.setOSSpecificElementReference(retained);
    return value;
}

// The process id of the first application marked active, or 0 when none is. In focusWindow a 0
// differs from any real application's id, so the window's application is then brought to the
// front.
int frontmostApplicationPid()
{
    const QList<RunningApplication> applications = platformBackend()->runningApplications();
    for (const RunningApplication &application : applications) {
        if (application.active)
            return application.pid;
    }
    return 0;
}

// ---- Title-bar buttons ----

struct TitlebarButton
{
    const char *attribute;     // also the button's subrole
    const char *action;        // pressed instead when the button lacks it: AXPress
    const char *fallbackAttribute;
};

// Looks for the button first under the window's attribute, then among its children by subrole.
// `fallbackValue` matters just when neither finds it and the button has a fallback attribute to
// write.
void pressTitlebarButtonOfWindow(AXUIElementRef window, const TitlebarButton &button,
                                 const QVariant &fallbackValue = QVariant())
{
    if (!window)
        return;
    const QString name = QLatin1String(button.attribute);
    UIElementRef found = UIElementRef::adopt(copyElementAttribute(window, name));
    if (!found)
        found = UIElementRef::adopt(copyUIElementChildBySubrole(window, name));
    if (found) {
        const QString action = QLatin1String(button.action);
        // Only the "unsupported" error leads to a second try with a plain press, as for a zoom
        // button that lacks AXZoomWindow. Other errors end the attempt without a log line.
        if (axPerformAction(found.get(), action) == kAXErrorActionUnsupported && action != axPress)
            axPerformAction(found.get(), axPress);
        // A button that was found settles the matter: the fallback attribute is not written even
        // when the press failed, so a toggle cannot be applied twice.
        return;
    }
    if (!button.fallbackAttribute) {
        qWarning() << "Could not trigger window action! Unable to get title bar button.";
        return;
    }
    const int error = axSetAttributeValue(window, QLatin1String(button.fallbackAttribute), fallbackValue);
    if (error != kAXErrorSuccess)
        qWarning() << "Could not trigger window action! Error code:" << error;
}

// ---- Frames ----

// The checks before changing a window; false after the log line.
bool windowCanBeChanged(AXUIElementRef window, const char *actionName, const char *verb)
{
    // Tested before the null check, so that with accessibility off the log names that cause even
    // when the window is null as well.
    if (!accessibilityAvailable()) {
        qWarning().noquote() << QStringLiteral("Error: Accessibility must be enabled to use the %1 action.")
                                    .arg(QLatin1String(actionName));
        return false;
    }
    if (!window) {
        qWarning().noquote() << QStringLiteral("Error: couldn't %1 window due to null UI element")
                                    .arg(QLatin1String(verb));
        return false;
    }
    return true;
}

void setWindowFrame(AXUIElementRef window, int left, int top, int width, int height)
{
    // Two separate writes, position first. Neither result is checked, so an application that
    // refuses one may still take the other.
    axSetAttributeValue(window, QStringLiteral("AXPosition"), QPointF(left, top));
    axSetAttributeValue(window, QStringLiteral("AXSize"), QSizeF(width, height));
}

} // namespace

NativeUIElement focusedWindow()
{
    return holding(copyFocusedWindow());
}

NativeUIElement windowUnderMouse()
{
    return holding(copyWindowUnderMouse());
}

void minimizeWindow(const NativeUIElement &window)
{
    // Without a button, true is written to AXMinimized, so this path minimizes and does not
    // restore a window that is already minimized.
    pressTitlebarButtonOfWindow(referenceOf(window).get(), {"AXMinimizeButton", "AXPress", "AXMinimized"}, true);
}

void zoomWindow(const NativeUIElement &window)
{
    pressTitlebarButtonOfWindow(referenceOf(window).get(), {"AXZoomButton", "AXZoomWindow", nullptr});
}

void closeWindow(const NativeUIElement &window)
{
    pressTitlebarButtonOfWindow(referenceOf(window).get(), {"AXCloseButton", "AXPress", nullptr});
}

void fullScreenWindow(NativeUIElement window)
{
    if (!accessibilityAvailable()) {
        qWarning() << "Error: Accessibility must be enabled to use the Zoom Window action.";
        return;
    }
    const UIElementRef element = referenceOf(window);
    if (!element) {
        qWarning() << "Error: couldn't maximize window due to null UI element";
        return;
    }
    // An attribute that cannot be read counts as not full screen. The value serves the fallback
    // write alone, which sets the opposite state; a button that is found gets a plain press
    // whatever was read here.
    const bool fullScreen = UIElementAttributeValue(element.get(), QStringLiteral("AXFullScreen"), false).toBool();
    pressTitlebarButtonOfWindow(element.get(), {"AXFullScreenButton", "AXPress", "AXFullScreen"}, !fullScreen);
}

// Places the window so that its anchor lands on `point`; the size is read for the arithmetic but
// not written. With anchor 6, the centre, an 800 x 600 window and the point (1000, 500) give left
// 1000 - 400 = 600 and top 500 - 300 = 200.
void moveWindow(NativeUIElement window, int anchor, QPoint point)
{
    const UIElementRef element = referenceOf(window);
    if (!windowCanBeChanged(element.get(), "Move Window", "move"))
        return;
    const QRect frame = UIElementRect(element.get());
    const int w = frame.width();
    const int h = frame.height();
    int left = point.x();
    int top = point.y();
    switch (anchor) {
    case 2: top -= h / 2; break;
    case 3: left -= w; top -= h / 2; break;
    case 4: left -= w / 2; break;
    case 5: left -= w / 2; top -= h; break;
    case 6: left -= w / 2; top -= h / 2; break;
    case 8: left -= w; break;
    case 9: top -= h; break;
    case 10: left -= w; top -= h; break;
    default: break;   // 7 and anything else: the top-left corner
    }
    axSetAttributeValue(element.get(), QStringLiteral("AXPosition"), QPointF(left, top));
}

// The anchor names the edge or corner that moves, and the opposite one stays put: 7 moves the
// top-left corner and keeps the bottom-right. For 2 to 5 the other axis is resized about its
// centre, and 6 does so on both axes.
void resizeWindow(NativeUIElement window, int anchor, int width, int height)
{
    const UIElementRef element = referenceOf(window);
    if (!windowCanBeChanged(element.get(), "Resize Window", "resize"))
        return;
    const QRect frame = UIElementRect(element.get());
    const int l = frame.x(), t = frame.y(), w = frame.width(), h = frame.height();
    // The centre is taken between the first and the last pixel, in whole numbers. With l = 100 and
    // w = 800, cx is (100 + 899) / 2 = 499, and a new width of 400 under anchor 5 gives left 499 -
    // 200 = 299.
    const int cx = (l + (l + w - 1)) / 2;
    const int cy = (t + (t + h - 1)) / 2;
    int left = l, top = t;
    switch (anchor) {
    case 2: left = l + w - width; top = cy - height / 2; break;
    case 3: top = cy - height / 2; break;
    case 4: left = cx - width / 2; top = t + h - height; break;
    case 5: left = cx - width / 2; break;
    case 6: left = cx - width / 2; top = cy - height / 2; break;
    case 7: left = l + w - width; top = t + h - height; break;
    case 8: top = t + h - height; break;
    case 9: left = l + w - width; break;
    case 10: break;
    default:
        // The old frame is written back unchanged.
        setWindowFrame(element.get(), l, t, w, h);
        return;
    }
    setWindowFrame(element.get(), left, top, width, height);
}

// Moves the edges that the anchor names to the point and leaves the others. For a frame at (100,
// 100) of 800 x 600, anchor 7 and the point (50, 40) keep right 900 and bottom 700, so the new
// size is 850 x 660. Anchor 6 names no edge here, so the old frame is written back.
void resizeWindowToPoint(NativeUIElement window, int anchor, QPoint point)
{
    const UIElementRef element = referenceOf(window);
    if (!windowCanBeChanged(element.get(), "Resize Window", "resize"))
        return;
    const QRect frame = UIElementRect(element.get());
    int left = frame.x(), top = frame.y();
    // These edges lie one past the last pixel, unlike QRect::right() and bottom(), so the later
    // subtraction gives the size without adding 1.
    int right = frame.x() + frame.width(), bottom = frame.y() + frame.height();
    const bool movesLeft = anchor == 2 || anchor == 7 || anchor == 9;
    const bool movesRight = anchor == 3 || anchor == 8 || anchor == 10;
    const bool movesTop = anchor == 4 || anchor == 7 || anchor == 8;
    const bool movesBottom = anchor == 5 || anchor == 9 || anchor == 10;
    if (movesLeft)
        left = point.x();
    if (movesRight)
        right = point.x();
    if (movesTop)
        top = point.y();
    if (movesBottom)
        bottom = point.y();
    // No limits: a point beyond the opposite edge gives a size of zero or less.
    setWindowFrame(element.get(), left, top, right - left, bottom - top);
}

// Raises the window again and again until it has the focus or the rounds run out. Nothing is
// reported when it never gets it, and no check follows the last round. Other events can run during
// the waits, so the held element reference must span the whole loop.
void focusWindow(NativeUIElement window)
{
    const UIElementRef element = referenceOf(window);
    if (!windowCanBeChanged(element.get(), "Focus Window", "focus"))
        return;
    if (UIElementPID(element.get()) != frontmostApplicationPid())
        makeElementApplicationFrontmost(element.get());
    const MacroTimings timings = macroTimings();
    for (int round = 0; round < timings.focusWindowRounds; ++round) {
        // Checked before each raise, so a window that already has the focus is left alone and the
        // function returns without waiting.
        if (isWindowFocused(element.get()))
            return;
        axPerformAction(element.get(), QStringLiteral("AXRaise"));
        // Between rounds the event loop turns; the main thread never sleeps.
        pollWithTimers([] { return false; }, timings.focusWindowRoundInterval, timings.focusWindowRoundInterval);
    }
}

std::shared_ptr<ElementActionReply> sendActionToUIElement(NativeUIElement element, const QString &action,
                                                          int timeoutMs)
{
    const UIElementRef reference = referenceOf(element);
    // Must come before the action is sent, since the limit applies to messages sent afterwards.
    // The interface counts in seconds; dividing by 1000.0 keeps the fraction, so 1500 ms becomes
    // 1.5.
    axSetMessagingTimeout(reference.get(), timeoutMs / 1000.0);
    return axSendAction(reference.get(), action);
}

// Turns the verdict on a sent action into a text for the user, empty on success. `texts.error`
// needs a %1, which takes the reason; the other two texts are returned as they are.
QString actionReplyFailure(ElementActionReply &reply, const QString &action, int timeoutMs,
                           const ActionFailureTexts &texts)
{
    int error = kAXErrorSuccess;
    // `error` is filled in by this call and is read below just for the Failed verdict, the one
    // case that leaves the switch without returning.
    const ElementActionReply::Verdict verdict = reply.verdict(timeoutMs, action, error);
    const QString shown = reply.shownAction(action);
    switch (verdict) {
    case ElementActionReply::Verdict::Done:
        return QString();
    case ElementActionReply::Verdict::NotResponding:
        return texts.notResponding;
    case ElementActionReply::Verdict::Quit:
        return texts.quit;
    case ElementActionReply::Verdict::Refused:
        return texts.error.arg(
            QCoreApplication::translate("QObject", "The application refused the action \"%1\".").arg(shown));
    case ElementActionReply::Verdict::Failed:
        break;
    }
    qDebug() << "Error: performActionOnUIElement failed with error code:" << error;
    if (error == kAXErrorActionUnsupported)
        return texts.error.arg(
            QCoreApplication::translate("QObject", "The UI element offers no action \"%1\".").arg(shown));
    return texts.error.arg(getAXUIErrorString(error));
}

QString waitForActionReply(ElementActionReply &reply, const QString &action, int timeoutMs)
{
    // The bare "%1" lets the reason through with nothing around it, for callers that have no
    // wording of their own.
    const ActionFailureTexts texts = {
        QStringLiteral("%1"),
        getAXUIErrorString(kAXErrorCannotComplete),
        QCoreApplication::translate("QObject", "The application quit before it answered the action \"%1\".")
            .arg(reply.shownAction(action)),
    };
    return actionReplyFailure(reply, action, timeoutMs, texts);
}

QString performActionOnUIElement(NativeUIElement element, const QString &action, int timeoutMs)
{
    // The shared reply is a temporary that lives until the end of this expression, so the
    // reference stays valid through the wait.
    return waitForActionReply(*sendActionToUIElement(element, action, timeoutMs), action, timeoutMs);
}

bool elementIsDisabled(const NativeUIElement &element)
{
    return UIElementIsDisabled(referenceOf(element).get());
}

// Climbs from the item's parent, so the item's own state does not count. An enabled item in a
// submenu whose parent item is disabled gives true.
bool menuItemIsInDisabledMenu(const NativeUIElement &menuItem)
{
    static const QStringList menuRoles{QStringLiteral("AXMenu"), QStringLiteral("AXMenuItem"),
                                       QStringLiteral("AXMenuBarItem"), QStringLiteral("AXMenuBar")};
    UIElementRef current = UIElementRef::adopt(copyUIElementParent(referenceOf(menuItem).get()));
    // Bounded: a broken tree may lead round in a circle.
    for (int depth = 0; current && depth < 64; ++depth) {
        // Tested before the disabled state, so that a disabled element outside the menus, such as
        // a window holding them, does not make the item count as disabled.
        if (!menuRoles.contains(UIElementRole(current.get())))
            return false;
        if (UIElementIsDisabled(current.get()))
            return true;
        current = UIElementRef::adopt(copyUIElementParent(current.get()));
    }
    return false;
}

void pickMenuItem(const NativeUIElement &menuItem)
{
    // The item is captured by value, so it stays valid if the main thread gets to it after the
    // caller has returned.
    executeInMainThread([menuItem] {
        const UIElementRef element = referenceOf(menuItem);
        if (!element) {
            qWarning() << "Error: couldn't pick menu item due to null UI element";
            return;
        }
        axPerformAction(element.get(), QStringLiteral("AXPick"));
    });
}

// `display` is -1 for the window's screen, -2 for the screen under the mouse, or an index from 0.
// Whatever yields no screen, including -1 without a window or an index past the end, falls back to
// the main screen with a warning.
QPoint getProportionalScreenPosition(int display, double xFraction, double yFraction,
                                     const NativeUIElement *window)
{
    PlatformBackend *backend = platformBackend();
    PlatformScreen screen;
    if (display == -1 && window) {
        const NativeUIElement held = *window;
        // Shared with the main thread's block because the wait can time out while that block is
        // still to run; a local rectangle would be gone by then. After a timeout it is not read,
        // as the block may be writing it.
        const QSharedPointer<QRect> rect(new QRect);
        const bool read = executeInMainThreadAndWaitForCompletion(macroTimings().windowScreenRectTimeout,
                                                                  [held, rect] { *rect = held.screenRect(); });
        if (read) {
            const QRect r = *rect;
            screen = NSScreenContainingPoint(r.center());
        } else {
            qWarning() << "Warning: Could not get a window's screen rect when calculating proportional screen position";
        }
    } else if (display == -2) {
        screen = NSScreenContainingPoint(currentMouseLocation());
    } else if (display >= 0) {
        const QList<PlatformScreen> screens = backend->screens();
        if (display < screens.size())
            screen = screens.at(display);
    }
    if (screen.isNull()) {
        qWarning() << "Warning: Could not find specified display so using focused display instead";
        screen = backend->mainScreen();
    }
    // With no main screen either, the empty rectangle has left 0 and right -1, so its width below
    // comes to 0 and the result is (0, 0).
    const QRect area = screen.isNull() ? QRect() : QRectFromInvertedGlobalNSRect(screen.visibleFrame);
    // QRect::right() is left + width - 1, hence the + 1. With left 1440 and width 1920, a fraction
    // of 0.5 gives 2400, and 1.0 gives 3360, one past the last pixel. Truncation goes towards
    // zero, so -1279.9 becomes -1279.
    return QPoint(int(std::trunc(area.left() + (area.right() - area.left() + 1) * xFraction)),
                  int(std::trunc(area.top() + (area.bottom() - area.top() + 1) * yFraction)));
}
