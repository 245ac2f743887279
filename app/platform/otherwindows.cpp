// Windows of other applications through the accessibility interface.

#include "otherwindows.h"

#include "macrotimings.h"
#include "platform.h"
#include "threadhandoff.h"
#include "timedwait.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSizeF>

#include <cmath>

namespace {

const QString axRole = QStringLiteral("AXRole");
const QString axWindowRole = QStringLiteral("AXWindow");
const QString axPress = QStringLiteral("AXPress");

// ---- Element primitives ----

// An element value of an attribute, retained; null when there is none.
ElementReference elementAttribute(PlatformElement *element, const QString &attribute)
{
    QVariant value;
    if (!element || platformBackend()->copyAttributeValue(element, attribute, value) != kAXErrorSuccess)
        return {};
    if (value.userType() == qMetaTypeId<PlatformElementRef>())
        return adoptElementReference(value.value<PlatformElementRef>().element);
    if (value.userType() == qMetaTypeId<PlatformElementRefList>()) {
        for (const PlatformElementRef &ref : value.value<PlatformElementRefList>())
            platformBackend()->releaseElement(ref.element);
    }
    return {};
}

// The element values of a list attribute, each retained.
QList<ElementReference> elementListAttribute(PlatformElement *element, const QString &attribute)
{
    QList<ElementReference> elements;
    QVariant value;
    if (!element || platformBackend()->copyAttributeValue(element, attribute, value) != kAXErrorSuccess)
        return elements;
    if (value.userType() == qMetaTypeId<PlatformElementRefList>()) {
        for (const PlatformElementRef &ref : value.value<PlatformElementRefList>())
            elements << adoptElementReference(ref.element);
    } else if (value.userType() == qMetaTypeId<PlatformElementRef>()) {
        platformBackend()->releaseElement(value.value<PlatformElementRef>().element);
    }
    return elements;
}

QVariant plainAttribute(PlatformElement *element, const QString &attribute)
{
    QVariant value;
    if (!element || platformBackend()->copyAttributeValue(element, attribute, value) != kAXErrorSuccess)
        return {};
    return value;
}

bool sameElement(PlatformElement *a, PlatformElement *b)
{
    return platformBackend()->elementsEqual(a, b);
}

// The outermost window on the way up from an element; null when the chain
// has an element without a readable role.
ElementReference windowOfElement(const ElementReference &element)
{
    ElementReference current = element;
    ElementReference candidate;
    while (current) {
        const QVariant role = plainAttribute(current.data(), axRole);
        if (role.type() != QVariant::String)
            return {};
        if (role.toString() == axWindowRole)
            candidate = current;
        ElementReference next = elementAttribute(current.data(), axWindowRole);
        if (!next || sameElement(next.data(), current.data()))
            next = elementAttribute(current.data(), QStringLiteral("AXParent"));
        current = next;
    }
    return candidate;
}

int frontmostApplicationPid()
{
    const QList<RunningApplication> applications = platformBackend()->runningApplications();
    for (const RunningApplication &application : applications) {
        if (application.active)
            return application.pid;
    }
    return 0;
}

int elementPid(PlatformElement *element)
{
    int pid = 0;
    platformBackend()->elementPid(element, pid);
    return pid;
}

ElementReference focusedWindowOfApplication(int pid)
{
    const ElementReference application = adoptElementReference(platformBackend()->createApplicationElement(pid));
    if (ElementReference window = elementAttribute(application.data(), QStringLiteral("AXFocusedWindow")))
        return window;
    const QList<ElementReference> windows = elementListAttribute(application.data(), QStringLiteral("AXWindows"));
    for (const ElementReference &window : windows) {
        if (plainAttribute(window.data(), QStringLiteral("AXMain")).toBool())
            return window;
    }
    return {};
}

ElementReference childWithSubrole(PlatformElement *element, const QString &subrole)
{
    const QList<ElementReference> children = elementListAttribute(element, QStringLiteral("AXChildren"));
    for (const ElementReference &child : children) {
        if (plainAttribute(child.data(), QStringLiteral("AXSubrole")).toString() == subrole)
            return child;
    }
    return {};
}

QString accessibilityErrorText(int error)
{
    static const struct
    {
        int code;
        const char *text;
    } texts[] = {
        {0, QT_TRANSLATE_NOOP("QObject", "No error occurred.")},
        {-25200, QT_TRANSLATE_NOOP("QObject", "A system error occurred, such as the failure to allocate an object.")},
        {-25201, QT_TRANSLATE_NOOP("QObject", "An illegal argument was passed to the function.")},
        {-25202, QT_TRANSLATE_NOOP("QObject", "The AXUIElementRef passed to the function is invalid.")},
        {-25203, QT_TRANSLATE_NOOP("QObject", "The AXObserverRef passed to the function is not a valid observer.")},
        {-25204, QT_TRANSLATE_NOOP("QObject", "The function cannot complete because messaging failed in some way or "
                                              "because the application with which the function is communicating is "
                                              "busy or unresponsive.")},
        {-25205, QT_TRANSLATE_NOOP("QObject", "The attribute is not supported by the AXUIElementRef.")},
        {-25206, QT_TRANSLATE_NOOP("QObject", "The action is not supported by the AXUIElementRef.")},
        {-25207, QT_TRANSLATE_NOOP("QObject", "The notification is not supported by the AXUIElementRef.")},
        {-25208, QT_TRANSLATE_NOOP("QObject", "Indicates that the function or method is not implemented (this can be "
                                              "returned if a process does not support the accessibility API).")},
        {-25209, QT_TRANSLATE_NOOP("QObject", "This notification has already been registered for.")},
        {-25210, QT_TRANSLATE_NOOP("QObject", "Indicates that a notification is not registered yet.")},
        {-25211, QT_TRANSLATE_NOOP("QObject", "The accessibility API is disabled (as when, for example, the user "
                                              "deselects \"Enable access for assistive devices\" in Universal Access "
                                              "Preferences).")},
        {-25212, QT_TRANSLATE_NOOP("QObject", "The requested value or AXUIElementRef does not exist.")},
        {-25213, QT_TRANSLATE_NOOP("QObject", "The parameterized attribute is not supported by the AXUIElementRef.")},
        {-25214, QT_TRANSLATE_NOOP("QObject", "Not enough precision.")},
    };
    for (const auto &t : texts) {
        if (t.code == error)
            return QCoreApplication::translate("QObject", t.text);
    }
    return QCoreApplication::translate("QObject", "An unknown UI element error has occurred.");
}

// ---- Title-bar buttons ----

struct TitlebarButton
{
    const char *attribute;     // also the button's subrole
    const char *action;        // pressed instead when the button lacks it: AXPress
    const char *fallbackAttribute;
};

void pressTitlebarButtonOfWindow(PlatformElement *window, const TitlebarButton &button,
                                 const QVariant &fallbackValue = QVariant())
{
    if (!window)
        return;
    PlatformBackend *backend = platformBackend();
    const QString name = QLatin1String(button.attribute);
    ElementReference found = elementAttribute(window, name);
    if (!found)
        found = childWithSubrole(window, name);
    if (found) {
        const QString action = QLatin1String(button.action);
        if (backend->performAction(found.data(), action) == kAXErrorActionUnsupported && action != axPress)
            backend->performAction(found.data(), axPress);
        return;
    }
    if (!button.fallbackAttribute) {
        qWarning() << "Could not trigger window action! Unable to get title bar button.";
        return;
    }
    const int error = backend->setAttributeValue(window, QLatin1String(button.fallbackAttribute), fallbackValue);
    if (error != kAXErrorSuccess)
        qWarning() << "Could not trigger window action! Error code:" << error;
}

// ---- Frames ----

// The checks before changing a window; false after the log line.
bool windowCanBeChanged(PlatformElement *window, const char *actionName, const char *verb)
{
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

void setWindowFrame(PlatformElement *window, int left, int top, int width, int height)
{
    PlatformBackend *backend = platformBackend();
    backend->setAttributeValue(window, QStringLiteral("AXPosition"), QPointF(left, top));
    backend->setAttributeValue(window, QStringLiteral("AXSize"), QSizeF(width, height));
}

} // namespace

ElementReference adoptElementReference(PlatformElement *element)
{
    if (!element)
        return {};
    return ElementReference(element, [](PlatformElement *e) { platformBackend()->releaseElement(e); });
}

ElementReference focusedWindowElement()
{
    const ElementReference systemWide = adoptElementReference(platformBackend()->createSystemWideElement());
    if (ElementReference focused = elementAttribute(systemWide.data(), QStringLiteral("AXFocusedUIElement")))
        return windowOfElement(focused);
    const int pid = frontmostApplicationPid();
    return pid ? focusedWindowOfApplication(pid) : ElementReference();
}

ElementReference windowElementUnderMouse()
{
    const ElementReference systemWide = adoptElementReference(platformBackend()->createSystemWideElement());
    PlatformElement *hit = nullptr;
    if (platformBackend()->copyElementAtPosition(systemWide.data(), QPointF(currentMouseLocation()), hit)
        != kAXErrorSuccess)
        return {};
    return windowOfElement(adoptElementReference(hit));
}

QRect elementScreenRect(PlatformElement *element)
{
    const QVariant size = plainAttribute(element, QStringLiteral("AXSize"));
    const QVariant position = plainAttribute(element, QStringLiteral("AXPosition"));
    if (!size.canConvert<QSizeF>() || !position.canConvert<QPointF>())
        return QRect();
    const QPointF p = position.toPointF();
    const QSizeF s = size.toSizeF();
    return QRect(int(std::trunc(p.x())), int(std::trunc(p.y())), int(std::trunc(s.width())),
                 int(std::trunc(s.height())));
}

void minimizeWindow(PlatformElement *window)
{
    pressTitlebarButtonOfWindow(window, {"AXMinimizeButton", "AXPress", "AXMinimized"}, true);
}

void zoomWindow(PlatformElement *window)
{
    pressTitlebarButtonOfWindow(window, {"AXZoomButton", "AXZoomWindow", nullptr});
}

void closeWindow(PlatformElement *window)
{
    pressTitlebarButtonOfWindow(window, {"AXCloseButton", "AXPress", nullptr});
}

void fullScreenWindow(PlatformElement *window)
{
    if (!accessibilityAvailable()) {
        qWarning() << "Error: Accessibility must be enabled to use the Zoom Window action.";
        return;
    }
    if (!window) {
        qWarning() << "Error: couldn't maximize window due to null UI element";
        return;
    }
    const bool fullScreen = plainAttribute(window, QStringLiteral("AXFullScreen")).toBool();
    pressTitlebarButtonOfWindow(window, {"AXFullScreenButton", "AXPress", "AXFullScreen"}, !fullScreen);
}

void moveWindow(PlatformElement *window, int anchor, QPoint point)
{
    if (!windowCanBeChanged(window, "Move Window", "move"))
        return;
    const QRect frame = elementScreenRect(window);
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
    platformBackend()->setAttributeValue(window, QStringLiteral("AXPosition"), QPointF(left, top));
}

void resizeWindow(PlatformElement *window, int anchor, int width, int height)
{
    if (!windowCanBeChanged(window, "Resize Window", "resize"))
        return;
    const QRect frame = elementScreenRect(window);
    const int l = frame.x(), t = frame.y(), w = frame.width(), h = frame.height();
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
        setWindowFrame(window, l, t, w, h);
        return;
    }
    setWindowFrame(window, left, top, width, height);
}

void resizeWindowToPoint(PlatformElement *window, int anchor, QPoint point)
{
    if (!windowCanBeChanged(window, "Resize Window", "resize"))
        return;
    const QRect frame = elementScreenRect(window);
    int left = frame.x(), top = frame.y();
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
    setWindowFrame(window, left, top, right - left, bottom - top);
}

void focusWindow(PlatformElement *window)
{
    if (!windowCanBeChanged(window, "Focus Window", "focus"))
        return;
    if (elementPid(window) != frontmostApplicationPid())
        makeElementApplicationFrontmost(window);
    const MacroTimings timings = macroTimings();
    for (int round = 0; round < timings.focusWindowRounds; ++round) {
        if (isWindowFocused(window))
            return;
        platformBackend()->performAction(window, QStringLiteral("AXRaise"));
        // Between rounds the event loop turns; the main thread never sleeps.
        pollWithTimers([] { return false; }, timings.focusWindowRoundInterval, timings.focusWindowRoundInterval);
    }
}

QString performActionOnUIElement(PlatformElement *element, const QString &action, int timeoutMs)
{
    Q_UNUSED(timeoutMs) // the simulated applications answer at once
    const int error = platformBackend()->performAction(element, action);
    if (error == kAXErrorSuccess)
        return QString();
    qWarning() << "Error: performActionOnUIElement failed with error code:" << error;
    return accessibilityErrorText(error);
}

void pickMenuItem(const ElementReference &menuItem)
{
    executeInMainThread([menuItem] {
        if (!menuItem) {
            qWarning() << "Error: couldn't pick menu item due to null UI element";
            return;
        }
        platformBackend()->performAction(menuItem.data(), QStringLiteral("AXPick"));
    });
}

QPoint getProportionalScreenPosition(int display, double xFraction, double yFraction,
                                     const ElementReference *window)
{
    PlatformBackend *backend = platformBackend();
    PlatformScreen screen;
    if (display == -1 && window) {
        const ElementReference held = *window;
        const QSharedPointer<QRect> rect(new QRect);
        const bool read = executeInMainThreadAndWaitForCompletion(macroTimings().windowScreenRectTimeout,
                                                                  [held, rect] { *rect = elementScreenRect(held.data()); });
        if (read) {
            const QRect r = *rect;
            screen = NSScreenContainingPoint(QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2));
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
    const QRect area = screen.isNull() ? QRect() : QRectFromInvertedGlobalNSRect(screen.visibleFrame);
    return QPoint(int(std::trunc(area.left() + (area.right() - area.left() + 1) * xFraction)),
                  int(std::trunc(area.top() + (area.bottom() - area.top() + 1) * yFraction)));
}
