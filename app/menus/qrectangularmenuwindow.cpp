/*
 * Sizes, places and resizes the window of a grid menu and keeps one child widget stretched over
 * it. The menu's stored size is the reference: the window may have another size, and the ratio of
 * the two is the scale handed to the widget. So whatever changes the window's size here ends in
 * refreshWidget, which sets the widget's geometry and scale together. Dragging and pinching both
 * record the geometry at their start and work out each later step from that record.
 */
#include "qrectangularmenuwindow.h"

#include "geometryhelpers.h"
#include "nwmenu.h"
#include "platform.h"
#include "qrectangularmenuwidget.h"
#include "qtsystemmagnifyevent.h"
#include "uiconstants.h"
#include "updatepauser.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// Sizes come from files: a grid is never made larger than this.
constexpr int maximumGridMenuSize = 8192;

} // namespace

// Without a menu setup is skipped, so there is no widget; most other methods need the menu.
QRectangularMenuWindow::QRectangularMenuWindow(NWMenu *menu)
    : QMenuWindowImpl(menu)
{
    if (menu)
        setup();
}

// Limits each side to 1 to 8192, so a stored width of 0 becomes 1 and 20000 becomes 8192. The
// lower limit also keeps getWindowScale from dividing by zero.
QSize QRectangularMenuWindow::boundedMenuSize(const NWMenu *menu)
{
    if (!menu)
        return QSize(1, 1);
    return QSize(clampi(menu->width(), 1, maximumGridMenuSize), clampi(menu->height(), 1, maximumGridMenuSize));
}

void QRectangularMenuWindow::setup()
{
    resize(boundedMenuSize(menu()));
    connect(menu(), &NWMenu::numberOfButtonsChanged, this, &QRectangularMenuWindow::numberOfButtonsChanged);
    updateMinimumSize();
    setStyleSheet(QStringLiteral("QMenuWindow { background:transparent; }"));
    setupMenuWindow();
    auto *widget = new QRectangularMenuWidget(menu(), this);
    setMenuWidget(widget);
    // The widget starts invisible; refreshWidget then gives it its geometry and scale, which it
    // can only do once setMenuWidget has been called.
    widget->becomeInvisible();
    refreshWidget();
}

QRectangularMenuWidget *QRectangularMenuWindow::rectangularMenuWidget() const
{
    // The cast holds because setup installs no other kind of widget.
    return static_cast<QRectangularMenuWidget *>(menuWidget());
}

// A grid without rows or columns counts as one button. Qt enlarges a window that is smaller than
// its new minimum, which is why numberOfButtonsChanged refreshes the widget afterwards.
void QRectangularMenuWindow::updateMinimumSize()
{
    setMinimumSize(std::max(1, menu()->columns()) * UIConstants::minimumButtonSize,
                   std::max(1, menu()->rows()) * UIConstants::minimumButtonSize);
}

void QRectangularMenuWindow::refreshWidget()
{
    if (QMenuWidget *widget = menuWidget()) {
        widget->setGeometry(0, 0, width(), height());
        widget->setScale(getWindowScale());
    }
}

void QRectangularMenuWindow::numberOfButtonsChanged()
{
    updateMinimumSize();
    refreshWidget();
}

// Changes the window only, with its top-left corner fixed; the new width shows up as a new
// horizontal scale.
void QRectangularMenuWindow::setWidth(int newWidth)
{
    setGeometry(x(), y(), newWidth, height());
    refreshWidget();
}

void QRectangularMenuWindow::setHeight(int newHeight)
{
    setGeometry(x(), y(), width(), newHeight);
    refreshWidget();
}

int QRectangularMenuWindow::getWindowPosition()
{
    return menu() ? menu()->position() : 0;
}

// The point of the window, in its own coordinates, that is put on the hot spot. For a window of
// 101 x 51, w is 100 and h is 50, so position 5 gives (50, 50), the middle of the bottom edge, and
// an unlisted position gives the centre (50, 25).
QPoint QRectangularMenuWindow::windowHotSpot() const
{
    // The window's own corner or edge middle lands on the display's.
    const int w = width() - 1;
    const int h = height() - 1;
    switch (menu() ? menu()->position() : 0) {
    case 2:
        return QPoint(0, h / 2);
    case 3:
        return QPoint(w, h / 2);
    case 4:
        return QPoint(w / 2, 0);
    case 5:
        return QPoint(w / 2, h);
    case 7:
        return QPoint(0, 0);
    case 8:
        return QPoint(w, 0);
    case 9:
        return QPoint(0, h);
    case 10:
        return QPoint(w, h);
    default:
        return QPoint(w / 2, h / 2);
    }
}

// Works out where the window would lie with its own spot on hotSpot, then shifts hotSpot by what
// sticks out. With an area from 0 to 999 and a window from -49 to 150, the shift is 49 to the
// right; a window that fits already is not shifted.
QPoint QRectangularMenuWindow::constrainToInsideOfDisplay(const QPoint &hotSpot, const QRect &display) const
{
    const QRect area = menuFriendlyAreaOfDisplayRect(display);
    const QPoint spot = windowHotSpot();
    const int left = hotSpot.x() - spot.x();
    const int top = hotSpot.y() - spot.y();
    const int right = left + width() - 1;
    const int bottom = top + height() - 1;
    // A window larger than the area gets both corrections.
    return QPoint(hotSpot.x() + std::max(0, area.left() - left) + std::min(0, area.right() - right),
                  hotSpot.y() + std::max(0, area.top() - top) + std::min(0, area.bottom() - bottom));
}

std::shared_ptr<const QMenuWindowBounds> QRectangularMenuWindow::calculateBounds() const
{
    return std::make_shared<const QRectangularMenuWindowBounds>(geometry());
}

void QRectangularMenuWindow::selectButtonAtPoint(const QPoint &point)
{
    QMenuWidget *widget = menuWidget();
    updateSelectedButton(widget->buttonIndexAtPoint(widget->mapFrom(this, point)));
}

// Edge 1 is left or top, 2 is right or bottom. In a window 200 wide, a press at x = 99 moves the
// left edge and one at x = 100 the right edge.
void QRectangularMenuWindow::beginResizing(QMouseEvent *event)
{
    // The quarter of the window that was pressed decides which corner follows
    // the pointer.
    resizeStartCursor = event->globalPos();
    resizeStartGeometry = geometry();
    const QPoint local = event->localPos().toPoint();
    horizontalResizeEdge = local.x() < width() / 2 ? 1 : 2;
    verticalResizeEdge = local.y() < height() / 2 ? 1 : 2;
}

void QRectangularMenuWindow::doResize(QMouseEvent *event)
{
    // The distance is measured from the press and added to the geometry at the press, so earlier
    // steps of the drag leave no error behind.
    const QPoint d = event->globalPos() - resizeStartCursor;
    const QSize minimum = minimumSize();
    int left = resizeStartGeometry.left();
    int top = resizeStartGeometry.top();
    int right = resizeStartGeometry.right();
    int bottom = resizeStartGeometry.bottom();
    if (horizontalResizeEdge == 1) {
        left += d.x();
        if (right - left + 1 < minimum.width())
            left = right - minimum.width();
    } else {
        right += d.x();
        if (right - left + 1 < minimum.width())
            right = left + minimum.width();
    }
    if (verticalResizeEdge == 1) {
        top += d.y();
        if (bottom - top + 1 < minimum.height())
            top = bottom - minimum.height();
    } else {
        bottom += d.y();
        if (bottom - top + 1 < minimum.height())
            bottom = top + minimum.height();
    }
    // The menu's stored size stays: the widget draws the grid scaled.
    UpdatePauser pauser(this);
    setGeometry(QRect(QPoint(left, top), QPoint(right, bottom)));
    // Comes after setGeometry because the window's hot spot depends on its size.
    menu()->setLastPosition(hotSpotCoordinatesForWindowCoordinates(QPoint(left, top)));
    refreshWidget();
    repaint();
}

// Stored 400 wide and shown 600 wide gives 1.5; the two axes are independent.
QVector2D QRectangularMenuWindow::getWindowScale() const
{
    const QSize stored = boundedMenuSize(menu());
    return QVector2D(float(double(width()) / stored.width()), float(double(height()) / stored.height()));
}

void QRectangularMenuWindow::setWindowScale(const QVector2D &scale)
{
    const QSize stored = boundedMenuSize(menu());
    // Fractions are cut off: 401 x 1.5 gives 601. refreshWidget then takes the scale from the real
    // size, so the widget fits the window exactly.
    resize(int(float(stored.width()) * scale.x()), int(scale.y() * float(stored.height())));
    refreshWidget();
}

bool QRectangularMenuWindow::event(QEvent *event)
{
    if (event->type() == QtSystemMagnifyEvent::EventType) {
        handleMagnifyEvent(static_cast<QtSystemMagnifyEvent *>(event));
        return true;
    }
    return QMenuWindowImpl::event(event);
}

void QRectangularMenuWindow::handleMagnifyEvent(QtSystemMagnifyEvent *event)
{
    // An infinite or NaN factor would make the conversion to a whole size undefined.
    if (!std::isfinite(event->magnification()))
        return;
    if (event->phase() == QtSystemMagnifyEvent::Began) {
        pinchStartScale = getWindowScale();
        pinchStartGeometry = geometry();
    }
    // The factor applies to the scale at the start of the pinch, not to the current one, so
    // successive events do not multiply up. The resize must come before the position is worked
    // out, which uses the new width and height.
    setWindowScale(pinchStartScale * float(event->magnification()));

    // The centre stays where the pinch began; a side that was beyond the area
    // then is not pulled in.
    const QRect start = pinchStartGeometry;
    // A window from 100 to 299 has its centre at 199; grown to 300 wide, it starts at 199 - 150 =
    // 49.
    QRect moved(QPoint((start.left() + start.right()) / 2 - width() / 2, (start.top() + start.bottom()) / 2 - height() / 2),
                size());
    const QRect area = menuFriendlyAreaOfDisplayRect(rectOfScreenContainingPoint(start.center()));
    if (moved.left() < area.left() && start.left() >= area.left())
        moved.moveLeft(area.left());
    // Checked after the left side, so a window that started inside the area but grew wider than it
    // ends with its right side on the area's right side.
    if (area.right() < moved.right() && area.right() >= start.right())
        moved.moveRight(area.right());
    if (moved.top() < area.top() && start.top() >= area.top())
        moved.moveTop(area.top());
    if (area.bottom() < moved.bottom() && area.bottom() >= start.bottom())
        moved.moveBottom(area.bottom());
    move(moved.topLeft());
}
