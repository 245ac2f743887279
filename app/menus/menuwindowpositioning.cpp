// Where a menu window belongs: a position code (the pointer, nine points of a
// display, or relative to another menu), an offset, a remembered position,
// and the display that the result is kept inside. All positions are those of
// the window's hot spot.

#include "qmenuwindowimpl.h"

#include "geometryhelpers.h"
#include "menuapplicationcore.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "platform.h"

#include <QCursor>
#include <QDebug>
#include <QSet>

namespace {

// Offsets come from files; bounded, they cannot overflow the arithmetic and
// the window is then kept on its display.
constexpr int maximumOffset = 1 << 20;

// Windows whose position relative to another menu is being computed, to
// break cycles of hidden menus placed relative to each other.
QSet<const QMenuWindowImpl *> &windowsBeingPlaced()
{
    // One set shared by all menu windows. A window is in it just while the place of its hidden
    // target is being computed.
    static QSet<const QMenuWindowImpl *> windows;
    return windows;
}

QPoint pointerPosition()
{
    return QCursor::pos();
}

} // namespace

QPoint QMenuWindowImpl::windowCoordinatesForHotSpotCoordinates(const QPoint &point) const
{
    // Gives the window's top-left corner: with a hot spot of (40, 20), the point (349, 150)
    // becomes (309, 130). The next method is the exact inverse.
    return point - windowHotSpot();
}

QPoint QMenuWindowImpl::hotSpotCoordinatesForWindowCoordinates(const QPoint &point) const
{
    return point + windowHotSpot();
}

QPoint QMenuWindowImpl::getWindowOffset()
{
    // Without a menu the offset is zero. With one, a stored x of 5000000 comes back as 1048576 and
    // one of -5000000 as -1048576.
    if (!menu())
        return QPoint();
    return QPoint(clampi(menu()->getPositionOffsetX(), -maximumOffset, maximumOffset),
                  clampi(menu()->getPositionOffsetY(), -maximumOffset, maximumOffset));
}

QMenuWindowImpl *QMenuWindowImpl::targetWindow() const
{
    const QSharedPointer<NWProject> owner = project();
    // qobject_cast gives null for a null pointer as well as for a window of another class, so
    // callers have to test the result even when there is a project and a menu.
    if (!owner || !menu())
        return nullptr;
    return qobject_cast<QMenuWindowImpl *>(owner->getMenuWindow(menu()->positionTargetMenu()));
}

void QMenuWindowImpl::moveWindowToPosition()
{
    if (!menu())
        return;
    // The target's scale is taken over before the position is computed, because that computation
    // reads this window's own rectangle and hot spot.
    if (menu()->position() == NWMenu::PositionRelativeToMenu && menu()->positionResizeProportionally()) {
        if (QMenuWindowImpl *target = targetWindow())
            setWindowScale(target->getWindowScale());
    }
    move(windowCoordinatesForHotSpotCoordinates(getWindowHotSpotScreenCoordinates()));
    // Sent on each call that has a menu, even if the window was already at that place.
    emit moved(pos());
}

QPoint QMenuWindowImpl::getWindowHotSpotScreenCoordinates()
{
    const int code = getWindowPosition();
    const NWMenu *m = menu();
    // A remembered position counts just for codes that refer to a display. At the pointer or
    // beside another menu the place is computed afresh each time.
    if (m && m->rememberLastPosition() && m->hasLastPosition() && NWMenu::positionIndicatesRelativeToDisplay(code)) {
        const QPoint remembered = m->getLastPosition();
        // The remembered spot is returned unchanged while enough of the window would show there.
        // Otherwise, for example after its display was unplugged, it is fitted to the screen
        // picked for that point.
        if (menuAtHotSpotCoordinatesIsSufficientlyVisibleOnAnyScreen(remembered))
            return remembered;
        return constrainToInsideOfDisplay(remembered, rectOfScreenContainingPoint(remembered));
    }
    // The bounds do not come from the computed point: for a menu relative to another they are
    // found by following the chain of targets.
    return constrainToInsideOfDisplay(screenCoordinatesForWindowPosition(code, true), displayBoundsContainingWindow());
}

QPoint QMenuWindowImpl::screenCoordinatesForWindowPosition(int code, bool withOffset)
{
    // The menu's offset is not applied at the pointer, whatever withOffset says.
    if (code == NWMenu::PositionAtMouse || !menu())
        return pointerPosition();
    const QPoint offset = withOffset ? getWindowOffset() : QPoint();
    if (code == NWMenu::PositionRelativeToMenu)
        return screenCoordinatesForWindowPositionRelativeToMenu(offset);
    const QRect display = menuDisplayRectForPositionOnDisplayValue(menu()->effectivePositionOnDisplay());
    return hotSpotForOffsetOnDisplay(code, display, offset);
}

QPoint QMenuWindowImpl::hotSpotForOffsetOnDisplay(int code, const QRect &display, const QPoint &offset) const
{
    // QRect::right() is left + width - 1, so a display 1920 wide starting at 0 has its right edge
    // at 1919 and its middle at 959.
    const int cx = (display.left() + display.right()) / 2;
    const int cy = (display.top() + display.bottom()) / 2;
    switch (code) {
    case 2:
        return QPoint(display.left(), cy) + offset;
    case 3:
        return QPoint(display.right(), cy) + offset;
    case 4:
        return QPoint(cx, display.top()) + offset;
    case 5:
        return QPoint(cx, display.bottom()) + offset;
    case 6:
        return QPoint(cx, cy) + offset;
    case 7:
        return display.topLeft() + offset;
    case 8:
        return display.topRight() + offset;
    case 9:
        return display.bottomLeft() + offset;
    case 10:
        return display.bottomRight() + offset;
    default:
        // An unknown code gives the middle of the display and drops the offset, so the window
        // still gets a usable place.
        qWarning() << "Error: unknown menu position" << code;
        return QPoint(cx, cy);
    }
}

QPoint QMenuWindowImpl::anchorPosition(const QRect &rect, int anchor)
{
    // Anchors run two below the display codes: left is anchor 0 but code 2, bottom right is anchor
    // 8 but code 10. Anchor 4 and unknown values fall through to the centre.
    const QPoint center = rect.center();
    switch (anchor) {
    case 0:
        return QPoint(rect.left(), center.y());
    case 1:
        return QPoint(rect.right(), center.y());
    case 2:
        return QPoint(center.x(), rect.top());
    case 3:
        return QPoint(center.x(), rect.bottom());
    case 5:
        return rect.topLeft();
    case 6:
        return rect.topRight();
    case 7:
        return rect.bottomLeft();
    case 8:
        return rect.bottomRight();
    default:
        return center;
    }
}

QPoint QMenuWindowImpl::screenCoordinatesForWindowPositionRelativeToMenu(const QPoint &offset)
{
    QMenuWindowImpl *target = targetWindow();
    if (!target) {
        qWarning() << "Error: target menu" << menu()->positionTargetMenu() << "was not found";
        return pointerPosition();
    }
    QRect targetRect;
    // A visible target counts where it really is. For a hidden one the place it would take is
    // computed, which can in turn lead to that menu's own target.
    if (target->isVisible()) {
        targetRect = target->geometry();
    } else {
        QSet<const QMenuWindowImpl *> &placing = windowsBeingPlaced();
        // If A hangs on B and B on A, both hidden, A enters itself and asks B; B finds A here and
        // takes the pointer, and A is then placed beside B.
        if (placing.contains(target)) {
            qWarning() << "Error: infinitely recursive target menu";
            return pointerPosition();
        }
        placing.insert(this);
        const QPoint targetHotSpot = target->getWindowHotSpotScreenCoordinates();
        // The entry must go as soon as the target's place is known, or later placements would
        // mistake this window for part of a cycle.
        placing.remove(this);
        targetRect = QRect(target->windowCoordinatesForHotSpotCoordinates(targetHotSpot), target->size());
    }
    const QPoint own = anchorPosition(rect(), menu()->positionAnchor());
    const QPoint anchor = anchorPosition(targetRect, menu()->positionTargetMenuAnchor());
    QPoint scaledOffset = offset;
    if (menu()->positionResizeProportionally()) {
        const QVector2D scale = target->getWindowScale();
        // The offset grows with the target and is cut to whole pixels: 15 at a scale of 1.5 gives
        // 22.
        scaledOffset = QPoint(int(offset.x() * scale.x()), int(offset.y() * scale.y()));
    }
    // Own anchor is in window coordinates, so subtracting it gives the top-left corner, and the
    // hot spot is added back. A target at (100, 100) sized 200 x 100 with anchor 1 gives (299,
    // 149); a window 80 x 40 with anchor 0, offset (10, 0) and hot spot (40, 20) ends at (349,
    // 150).
    return anchor + scaledOffset - own + windowHotSpot();
}

QRect QMenuWindowImpl::menuDisplayRectForPositionOnDisplayValue(int value) const
{
    const QList<QRect> screens = allScreenGeometry();
    if (value == 0 || screens.isEmpty())
        return rectOfScreenContainingPoint(pointerPosition());
    int index = value - 1;
    // 0 means the pointer's screen, 1 to 10000 a screen counted from one, and larger values a
    // device number plus 10000: 2 is the second screen, 10003 is device 3.
    if (value > 10000)
        index = MenuApplicationCore::get()->displayIndexForDevice(value - 10000);
    // A display that is no longer there falls back to the first screen; the list is known not to
    // be empty here.
    if (index < 0 || index >= screens.size())
        index = 0;
    return screens.at(index);
}

QRect QMenuWindowImpl::displayBoundsContainingWindow()
{
    // This window starts as visited, so a chain that leads back to it is noticed.
    return displayBoundsContainingWindowRec({this});
}

QRect QMenuWindowImpl::displayBoundsContainingWindowRec(QSet<QMenuWindowImpl *> visited)
{
    const NWMenu *m = menu();
    if (!m)
        return rectOfScreenContainingPoint(pointerPosition());
    if (m->position() == NWMenu::PositionRelativeToMenu) {
        QMenuWindowImpl *target = targetWindow();
        if (!target) {
            qWarning() << "Error: target menu" << m->positionTargetMenu() << "was not found";
            return rectOfScreenContainingPoint(pointerPosition());
        }
        // The first visible window in the chain settles the display by its centre; hidden ones are
        // passed through.
        if (target->isVisible())
            return rectOfScreenContainingPoint(target->geometry().center());
        if (visited.contains(target)) {
            qWarning() << "Error: infinitely recursive target menu";
            return rectOfScreenContainingPoint(pointerPosition());
        }
        visited.insert(target);
        return target->displayBoundsContainingWindowRec(visited);
    }
    if (m->position() == NWMenu::PositionAtMouse)
        return rectOfScreenContainingPoint(pointerPosition());
    // Serves above all menus that hang on a hidden one: they are kept on the screen where that
    // menu was last placed.
    if (m->rememberLastPosition() && m->hasLastPosition())
        return rectOfScreenContainingPoint(m->getLastPosition());
    return menuDisplayRectForPositionOnDisplayValue(m->effectivePositionOnDisplay());
}

bool QMenuWindowImpl::menuAtHotSpotCoordinatesIsSufficientlyVisibleWithinRect(const QPoint &hotSpot,
                                                                             const QRect &area) const
{
    // The window shrunk to 80 % around its hot spot.
    const QPoint h = windowHotSpot();
    // A window 200 x 100 with hot spot (100, 50), placed at (500, 300), has a core starting at
    // (420, 260) and sized 160 x 80. One pixel of it inside the area is enough.
    const QRect core(int(hotSpot.x() - 0.8 * h.x()), int(hotSpot.y() - 0.8 * h.y()), int(0.8 * width()),
                     int(0.8 * height()));
    return area.intersects(core);
}

bool QMenuWindowImpl::menuAtHotSpotCoordinatesIsSufficientlyVisibleOnAnyScreen(const QPoint &hotSpot) const
{
    const QList<QRect> screens = allScreenGeometry();
    // With no screens the answer is false, so a remembered position then goes through the fitting
    // step.
    return std::any_of(screens.cbegin(), screens.cend(), [this, &hotSpot](const QRect &screen) {
        return menuAtHotSpotCoordinatesIsSufficientlyVisibleWithinRect(hotSpot, menuFriendlyAreaOfDisplayRect(screen));
    });
}

QRect QMenuWindowImpl::windowGeometryAtPosition()
{
    // Tells where the window would go without moving it. The size is the current one, as a
    // target's scale is taken over in moveWindowToPosition() and not here.
    return QRect(windowCoordinatesForHotSpotCoordinates(getWindowHotSpotScreenCoordinates()), size());
}
