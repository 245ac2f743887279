/*
 * Keeps a circular menu's widget, its window and the window's mask in step with one radius, one
 * centre point and the menu's shape. The resize, pinch, scale and shape handlers change the radius
 * or react to the new shape, then call setWindowAndWidgetGeometry, which derives the rest from
 * radius and menuCenter. Moves that the window makes itself are flagged, so that moveEvent takes a
 * new centre from other moves alone. The Sides table cuts the drawn area, the display limits and
 * the hit test alike.
 */
#include "qradialmenuwindow.h"

#include "geometryhelpers.h"
#include "nwmenu.h"
#include "platform.h"
#include "qradialmenuwidget.h"
#include "qtsystemmagnifyevent.h"
#include "uiconstants.h"
#include "updatepauser.h"

#include <QMouseEvent>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

constexpr double centerRadius = UIConstants::centerButtonRadius;
constexpr double minimumRadius = UIConstants::minimumDiameter / 2;
constexpr double maximumRadius = UIConstants::maximumDiameter / 2;

struct Sides
{
    bool left, right, top, bottom;
};

// The parts of the circle that a shape shows: a half circle on the left of
// the display has no left part, a quarter circle in the top left neither a
// left nor a top part.
Sides sidesOfShape(int shape)
{
    // Shapes 1 to 4 lack one side and are half circles, 5 to 8 lack two adjoining sides and are
    // quarter circles. Zero and unknown values count as a full circle.
    switch (shape) {
    case 1:
        return {false, true, true, true};
    case 2:
        return {true, false, true, true};
    case 3:
        return {true, true, false, true};
    case 4:
        return {true, true, true, false};
    case 5:
        return {false, true, false, true};
    case 6:
        return {true, false, false, true};
    case 7:
        return {false, true, true, false};
    case 8:
        return {true, false, true, false};
    default:
        return {true, true, true, true};
    }
}

} // namespace

bool QRadialMenuWindowBounds::contains(const QPoint &point) const
{
    // The centre button is tested by distance alone, because on a half or quarter circle it
    // reaches past the flat edge and so outside rect.
    const double distance = std::hypot(point.x() - center.x(), point.y() - center.y());
    if (distance <= centerRadius)
        return true;
    return rect.contains(point) && distance <= radius;
}

QRadialMenuWindow::QRadialMenuWindow(NWMenu *menu)
    : QMenuWindowImpl(menu)
{
    if (menu)
        setup();
}

void QRadialMenuWindow::setup()
{
    // The radius has to be set before geometry or scale is derived from it, as it starts at 0.
    radius = boundedRadius(QRadialMenuWidget::boundedDiameter(menu()) * 0.5);
    setStyleSheet(QStringLiteral("background:transparent;"));
    setupMenuWindow();
    auto *widget = new QRadialMenuWidget(menu(), this);
    setMenuWidget(widget);
    widget->becomeInvisible();
    connect(menu(), &NWMenu::menuShapeChanged, this, &QRadialMenuWindow::onMenuShapeChanged);
    refreshBounds();
}

QRadialMenuWidget *QRadialMenuWindow::radialMenuWidget() const
{
    return static_cast<QRadialMenuWidget *>(menuWidget());
}

int QRadialMenuWindow::shape() const
{
    return menu() ? menu()->menuShape() : 0;
}

bool QRadialMenuWindow::hasLeftSide() const
{
    return sidesOfShape(shape()).left;
}

bool QRadialMenuWindow::hasRightSide() const
{
    return sidesOfShape(shape()).right;
}

bool QRadialMenuWindow::hasTopSide() const
{
    return sidesOfShape(shape()).top;
}

bool QRadialMenuWindow::hasBottomSide() const
{
    return sidesOfShape(shape()).bottom;
}

double QRadialMenuWindow::boundedRadius(double value) const
{
    return clamp(value, minimumRadius, maximumRadius);
}

void QRadialMenuWindow::onReady()
{
    setWindowAndWidgetGeometry();
}

void QRadialMenuWindow::onMenuShapeChanged()
{
    setWindowAndWidgetGeometry();
    moveWindowToPosition();
}

QRect QRadialMenuWindow::drawnPartOfCircle() const
{
    const Sides sides = sidesOfShape(shape());
    // With a radius of 100 the square spans 0 to 199: a shape without its right side keeps 0 to
    // 99, one without its left side 100 to 199. With an odd side of 201 both halves include the
    // middle column, 100.
    const int side = int(2 * radius);
    const int half = side / 2;
    QRect bounds(QPoint(0, 0), QPoint(side - 1, side - 1));
    if (!sides.right)
        bounds.setRight(side - 1 - half);
    else if (!sides.left)
        bounds.setLeft(half);
    if (!sides.bottom)
        bounds.setBottom(side - 1 - half);
    else if (!sides.top)
        bounds.setTop(half);
    return bounds;
}

QRect QRadialMenuWindow::centerButtonRect() const
{
    const QRectF center = rectCenteredAt(QPointF(radius, radius), 2 * centerRadius, 2 * centerRadius);
    return QRect(qRound(center.x()), qRound(center.y()), qRound(center.width()), qRound(center.height()));
}

QRect QRadialMenuWindow::menuContentsBoundingRect() const
{
    // The centre button always lies inside, so a half circle reaches past its
    // flat edge.
    return drawnPartOfCircle().united(centerButtonRect());
}

void QRadialMenuWindow::setWindowAndWidgetGeometry()
{
    QMenuWidget *widget = menuWidget();
    if (!widget)
        return;
    UpdatePauser pauser(this);
    const QRect bounds = menuContentsBoundingRect();
    const int side = int(2 * radius);
    // The widget keeps the full square even when a part of it is drawn. Shifting it back by the
    // start of bounds puts the drawn part at the window's origin, and the window's edges cut off
    // the rest.
    widget->setGeometry(-bounds.left(), -bounds.top(), side, side);
    widget->setScale(getWindowScale());
    // The flag keeps moveEvent from deriving the centre back from the rounded position. For a full
    // circle with a radius of 100 and its centre at 500, the window starts at 400 and the hot spot
    // is 99, so the centre would slip to 499.
    setMovingItself(true);
    setGeometry(int(bounds.left() - radius + menuCenter.x()), int(bounds.top() - radius + menuCenter.y()),
                bounds.width(), bounds.height());
    setMovingItself(false);
    // The window takes input, and shows, only where the menu is drawn: clicks
    // beside the ring go to the window beneath.
    const QPoint origin = widget->pos();
    // The circle is cut to the shape's part first and the centre button added afterwards, since
    // part of the button lies beyond the cut.
    QRegion shape = QRegion(QRect(origin, QSize(side, side)), QRegion::Ellipse)
                        .intersected(drawnPartOfCircle().translated(origin));
    shape += QRegion(centerButtonRect().translated(origin), QRegion::Ellipse);
    setMask(shape);
    refreshBounds();
}

void QRadialMenuWindow::moveEvent(QMoveEvent *event)
{
    QMenuWindowImpl::moveEvent(event);
    if (!movingItself())
        menuCenter = event->pos() + windowHotSpot();
}

QPoint QRadialMenuWindow::windowHotSpot() const
{
    const QMenuWidget *widget = menuWidget();
    if (!widget)
        return QPoint();
    // This is the middle of the whole circle, not of the window: for a widget 200 pixels wide at x
    // = -80 it is -80 + 99 = 19.
    return widget->pos() + QPoint((widget->width() - 1) / 2, (widget->height() - 1) / 2);
}

int QRadialMenuWindow::getWindowPosition()
{
    // Half and quarter circles sit at their display edge or corner.
    static const int codes[] = {0, 2, 3, 4, 5, 7, 8, 9, 10};
    // The shape is the index into codes, so shape 5 gives 7 whatever position the menu holds.
    // Entry 0 is a filler, as a full circle uses the menu's own position.
    const int s = shape();
    if (s >= 1 && s <= 8)
        return codes[s];
    return menu() ? menu()->position() : 0;
}

QPoint QRadialMenuWindow::getWindowOffset()
{
    QPoint offset = QMenuWindowImpl::getWindowOffset();
    const int s = shape();
    const bool quarter = NWMenu::isQuarterCircleMenu(s);
    // A half circle on a side edge only slides along that edge.
    if (s == 1 || s == 2 || quarter)
        offset.setX(0);
    if (s == 3 || s == 4 || quarter)
        offset.setY(0);
    return offset;
}

QPoint QRadialMenuWindow::constrainToInsideOfDisplay(const QPoint &hotSpot, const QRect &display) const
{
    const Sides sides = sidesOfShape(shape());
    const QRect area = menuFriendlyAreaOfDisplayRect(display);
    double x = hotSpot.x();
    double y = hotSpot.y();
    // The centre stays a radius away from edges towards which the circle extends: on a display
    // from 0 to 1919, a radius of 100 keeps x between 100 and 1819. A missing side sets no limit,
    // except at the top, where the centre itself must stay in the area. If the circle is too large
    // for the display, the right and bottom limits win because they are applied last.
    if (sides.left)
        x = std::max(x, display.left() + radius);
    if (sides.right)
        x = std::min(x, display.right() - radius);
    y = std::max(y, sides.top ? area.top() + radius : double(area.top()));
    if (sides.bottom)
        y = std::min(y, display.bottom() - radius);
    return QPoint(int(x), int(y));
}

std::shared_ptr<const QMenuWindowBounds> QRadialMenuWindow::calculateBounds() const
{
    const QMenuWidget *widget = menuWidget();
    if (!widget)
        return nullptr;
    const QRect local = widget->geometry();
    const QPoint origin = geometry().topLeft();
    // This repeats the cut of drawnPartOfCircle at the window's position. The overhang of the
    // centre button is left out, as contains() accepts it by distance.
    QRect rect = local.translated(origin);
    const Sides sides = sidesOfShape(shape());
    if (!sides.right)
        rect.setRight(rect.right() - local.width() / 2);
    else if (!sides.left)
        rect.setLeft(rect.left() + local.width() / 2);
    if (!sides.bottom)
        rect.setBottom(rect.bottom() - local.height() / 2);
    else if (!sides.top)
        rect.setTop(rect.top() + local.height() / 2);
    return std::make_shared<const QRadialMenuWindowBounds>(QPointF(local.center() + origin), radius, rect);
}

void QRadialMenuWindow::selectButtonAtPoint(const QPoint &point)
{
    QMenuWidget *widget = menuWidget();
    // The widget can start at a negative offset inside the window, so the point is mapped before
    // the lookup.
    const int index = widget->buttonIndexAtPoint(widget->mapFrom(this, point));
    updateSelectedButton(index);
    if (index == QMenuWidget::centerButton && inMoveMode())
        setMoveModeFocalPoint();
}

bool QRadialMenuWindow::isButtonIndexMoveButton(int index) const
{
    return index == QMenuWidget::centerButton;
}

bool QRadialMenuWindow::handleSpecialCaseOnButtonUp()
{
    // Releasing the centre closes the menu without running anything.
    if (menuWidget()->selectedButtonIndex() != QMenuWidget::centerButton)
        return false;
    uninvoke(nullptr);
    return true;
}

void QRadialMenuWindow::setupBeforeShowingMenu()
{
    menuWidget()->hideMoveModeIndicator(false);
}

void QRadialMenuWindow::beginResizing(QMouseEvent *event)
{
    const QVector2D v(QPointF(event->globalPos()) - menuCenter);
    // A press at (60, 80) from the centre gives the direction (0.6, 0.8) and a start distance of
    // 100. A press exactly on the centre has no direction, and a zero vector would make later
    // distances 0, so the x axis stands in.
    resizeDirection = v.length() != 0 ? v.normalized() : QVector2D(1, 0);
    resizeStartDistance = QVector2D::dotProduct(v, resizeDirection);
    resizeStartRadius = int(radius);
}

void QRadialMenuWindow::doResize(QMouseEvent *event)
{
    // The centre stays; only the distance along the starting direction counts.
    const QVector2D v(QPointF(event->globalPos()) - menuCenter);
    // Moving that pointer to (90, 120) gives a distance of 150, so the radius grows by 50 within
    // its limits.
    radius = boundedRadius(resizeStartRadius + QVector2D::dotProduct(v, resizeDirection) - resizeStartDistance);
    setWindowAndWidgetGeometry();
}

void QRadialMenuWindow::setRadius(double newRadius)
{
    radius = boundedRadius(newRadius);
    setWindowAndWidgetGeometry();
}

QVector2D QRadialMenuWindow::getWindowScale() const
{
    const float scale = float(2 * radius / QRadialMenuWidget::boundedDiameter(menu()));
    return QVector2D(scale, scale);
}

void QRadialMenuWindow::setWindowScale(const QVector2D &scale)
{
    const int halfDiameter = QRadialMenuWidget::boundedDiameter(menu()) / 2;
    // The circle has one radius, so unequal scales are averaged. After clamping, getWindowScale
    // may report another scale than the one set here.
    radius = boundedRadius((scale.x() + scale.y()) * 0.5f * float(halfDiameter));
    setWindowAndWidgetGeometry();
}

bool QRadialMenuWindow::event(QEvent *event)
{
    if (event->type() == QtSystemMagnifyEvent::EventType) {
        handleMagnifyEvent(static_cast<QtSystemMagnifyEvent *>(event));
        return true;
    }
    return QMenuWindowImpl::event(event);
}

void QRadialMenuWindow::handleMagnifyEvent(QtSystemMagnifyEvent *event)
{
    // A NaN or infinite factor is dropped before it can reach the radius.
    if (!std::isfinite(event->magnification()))
        return;
    if (event->phase() == QtSystemMagnifyEvent::Began) {
        resizeStartRadius = int(radius);
        pinchStartGeometry = geometry();
    }
    // The factor applies to the radius at the start of the pinch: from 100, factors of 1.2 and
    // then 1.5 give 120 and 150, not 180.
    radius = boundedRadius(resizeStartRadius * event->magnification());
    setWindowAndWidgetGeometry();

    // A side that was beyond the area when the pinch began is not pulled in.
    const QRect area = menuFriendlyAreaOfDisplayRect(rectOfScreenContainingPoint(pinchStartGeometry.center()));
    const Sides sides = sidesOfShape(shape());
    QRect moved = geometry();
    if (sides.left && moved.left() < area.left() && pinchStartGeometry.left() >= area.left())
        moved.moveLeft(area.left());
    if (sides.right && area.right() < moved.right() && area.right() >= pinchStartGeometry.right())
        moved.moveRight(area.right());
    if (sides.top && moved.top() < area.top() && pinchStartGeometry.top() >= area.top())
        moved.moveTop(area.top());
    if (sides.bottom && area.bottom() < moved.bottom() && area.bottom() >= pinchStartGeometry.bottom())
        moved.moveBottom(area.bottom());
    // menuCenter stays as it was, so the next pinch step grows from the same centre and these
    // corrections do not add up.
    setMovingItself(true);
    move(moved.topLeft());
    setMovingItself(false);
}
