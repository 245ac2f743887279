// Which element of which application lies under a screen point: the
// system's hit test, and where that is useless a search of the tree of the
// application that owns the topmost window there.

#include "accessibility.h"

#include "platform.h"
#include "simulatedelement.h"

#include <QCoreApplication>
#include <QSet>

#include <optional>

namespace {

// The state of one search, shared by all levels of the recursion; each search needs a fresh one,
// as visited and limitMet are not reset.
struct PointSearch
{
    QPoint point;
    bool proTools = false;
    QSet<UIElementRef> visited;
    bool limitMet = false;

    // The first element in depth-first order, children before their parent,
    // whose frame contains the point; retained.
    AXUIElementRef searchBelow(const UIElementRef &element, int depth)
    {
        if (!element)
            return nullptr;
        // The first element has depth 0. Meeting the limit or a known element gives up only this
        // branch; the search goes on with the siblings, and limitMet lets the caller explain an
        // empty result.
        if (depth >= maximumUIElementTreeDepth || visited.contains(element)) {
            limitMet = true;
            return nullptr;
        }
        visited.insert(element);
        const QString role = UIElementRole(element.get());
        // Only windows (in Pro Tools every element) are known to hold their
        // content inside their frame.
        const bool prunes = proTools ? !role.isNull() && role != QLatin1String("AXApplication")
                                     : role == QLatin1String("AXWindow");
        // Stays unset unless the frame was needed for pruning, so that each element is asked for
        // its frame once at most.
        std::optional<QRect> frame;
        if (prunes) {
            frame = UIElementRect(element.get());
            // A pruning element without a frame is skipped with all its content, like one beside
            // the point.
            if (frame->isNull() || !frame->contains(point))
                return nullptr;
        }
        // Going down first makes the innermost element win over its containers; among overlapping
        // siblings the first in child order wins.
        for (const UIElementRef &child : copyUIElementChildren(element.get())) {
            if (AXUIElementRef found = searchBelow(child, depth + 1))
                return found;
        }
        if (!frame)
            frame = UIElementRect(element.get());
        // The reference given away is that of a copy, as the element itself still belongs to the
        // caller's loop.
        if (!frame->isNull() && frame->contains(point))
            return UIElementRef(element).take();
        return nullptr;
    }
};

bool isProToolsApplication(int pid)
{
    // Compares only the beginning of the identifier, so longer identifiers with the same start
    // match too. A process that is not listed counts as another application.
    for (const RunningApplication &app : platformBackend()->runningApplications()) {
        if (app.pid == pid)
            return app.bundleIdentifier.startsWith(proToolsBundleIdentifier());
    }
    return false;
}

} // namespace

AXUIElementRef copyUIElementAtPosition(int x, int y)
{
    const UIElementRef systemWide = UIElementRef::adopt(axCreateSystemWide());
    PlatformElement *found = nullptr;
    if (platformBackend()->copyElementAtPosition(systemWide.get(), QPointF(x, y), found) != kAXErrorSuccess) {
        // The backend may have set an element in spite of the error; nobody else would release it.
        axRelease(found);
        return nullptr;
    }
    return found;
}

AXUIElementRef copyUIElementAtPosition(QPoint point)
{
    return copyUIElementAtPosition(point.x(), point.y());
}

bool foundElementNecessitatesFurtherSearching(const AXUIElementRef element)
{
    if (!element)
        return true;
    int pid = 0;
    // Without a process id nothing shows that the hit is useless, so it is kept.
    if (platformBackend()->elementPid(element, pid) != kAXErrorSuccess)
        return false;
    return isProToolsApplication(pid) && UIElementRole(element) == QLatin1String("AXWindow");
}

AXUIElementRef copyUIElementAtPositionEmployingSearchIfNecessary(QPoint point)
{
    UIElementRef hit = UIElementRef::adopt(copyUIElementAtPosition(point));
    if (!foundElementNecessitatesFurtherSearching(hit.get()))
        return hit.take();
    // Gives the useless hit back before the search, whose result replaces it even when that is
    // null.
    hit.reset();
    return copyUIElementAtPositionBySearchingApplicationWithWindowContainingPoint(point);
}

namespace {

QRect frameOf(const PlatformWindowInfo &window)
{
    // Drops the fractions towards zero: an x of 10.7 becomes 10, and with a width of 100 the frame
    // holds the columns 10 to 109.
    return QRect(int(window.frame.x()), int(window.frame.y()), int(window.frame.width()), int(window.frame.height()));
}

} // namespace

int pidAndScreenRectOfWindowContainingPoint(int x, int y, QRect &rect)
{
    rect = QRect();
    const QPoint point(x, y);
    // Takes the list as running from front to back: the first frame with the point decides.
    for (const PlatformWindowInfo &window : platformBackend()->windowList()) {
        const QRect frame = frameOf(window);
        if (!frame.contains(point))
            continue;
        // A window of unknown owner still covers those below it, so the search stops here and rect
        // stays null.
        if (window.ownerPid == 0)
            return 0;
        rect = frame;
        return window.ownerPid;
    }
    return 0;
}

AXUIElementRef copyUIElementAtPositionBySearchingApplicationWithWindowContainingPoint(QPoint point)
{
    QRect windowRect;
    const int pid = pidAndScreenRectOfWindowContainingPoint(point.x(), point.y(), windowRect);
    // This program's own windows are not searched: the caller gets null, as where there is no
    // window.
    if (pid == 0 || pid == int(QCoreApplication::applicationPid()))
        return nullptr;
    const UIElementRef application = UIElementRef::adopt(axCreateApplication(pid));
    return copyUIElementAtPositionBySearchingElement(application.get(), point, isProToolsApplication(pid));
}

AXUIElementRef copyUIElementAtPositionBySearchingElement(const AXUIElementRef element, QPoint point, bool proTools)
{
    PointSearch search{point, proTools, {}, false};
    AXUIElementRef found = search.searchBelow(UIElementRef::retain(element), 0);
    // Meeting the limit matters only when nothing was found; a hit in another branch is a good
    // answer.
    if (!found && search.limitMet) {
        qWarning().noquote() << "Error: UI element hierarchy is cyclic or deeper than"
                             << maximumUIElementTreeDepth << "levels below:" << UIElementDebugInfo(element);
    }
    return found;
}

bool UIElementWindowIsHiddenAtPoint(const AXUIElementRef element, QPoint point)
{
    const UIElementRef window = UIElementRef::adopt(copyUIElementWindow(element));
    // Without a number the window cannot be found in the list, so it is not called hidden.
    if (!window || !window->windowNumber)
        return false;
    bool onScreen = false;
    for (const PlatformWindowInfo &info : platformBackend()->windowList()) {
        const bool itself = info.windowNumber == window->windowNumber;
        // The first window over the point decides: the element's own means visible, another one
        // means hidden.
        if (frameOf(info).contains(point))
            return !itself;
        onScreen = onScreen || itself;
    }
    // No window covers the point. The element's window is then hidden only if the list lacks it
    // altogether.
    return !onScreen;
}

bool UIElementWindowIsBlockedByModalWindow(const AXUIElementRef element)
{
    const UIElementRef window = UIElementRef::adopt(copyUIElementWindow(element));
    return UIWindowIsBlockedByModalWindow(window.get());
}

bool UIWindowIsBlockedByModalWindow(const AXUIElementRef window)
{
    return window && platformBackend()->windowIsBlockedByModalWindow(window);
}

quint64 windowNumberAtScreenPoint(QPoint point)
{
    return platformBackend()->windowNumberAtPoint(point);
}

ClickTaker UIElementClickTaker(const AXUIElementRef element, QPoint point)
{
    if (!element)
        return ClickTaker::Nobody;
    const ClickTaker taker = platformBackend()->clickTakerAt(element, point);
    // For an element in a menu bar, an open popup of the same application does not count as taking
    // the click.
    if (taker == ClickTaker::PopupOfItsApplication && UIElementOrAncestorHasRole(element, QStringLiteral("AXMenuBar")))
        return ClickTaker::Nobody;
    return taker;
}

AXUIElementRef copyWindowUnderScreenPosition(QPoint point)
{
    // The hit is needed only to reach its window and is released on return; the window goes to the
    // caller.
    const UIElementRef hit = UIElementRef::adopt(copyUIElementAtPosition(point));
    if (!hit)
        return nullptr;
    return copyUIElementWindow(hit.get());
}

AXUIElementRef copyWindowUnderMouse()
{
    return copyWindowUnderScreenPosition(currentMouseLocation());
}
