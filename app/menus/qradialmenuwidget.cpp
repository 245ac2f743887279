// Ring geometry, hit testing and painting of radial menus; the label layout
// lives in radiallabellayout.cpp.

#include "qradialmenuwidget.h"

#include "geometryhelpers.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "renderabletext.h"
#include "uiconstants.h"
#include "uiutilities.h"

#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include <QtMath>

#include <cmath>

// Turns a menu's shape, ring count and diameter into sectors around a centre circle, and uses the
// same angles for painting and for finding the button under the pointer. The geometry starts from
// menuRect(), whose centre and width give the outer radius; ringBoundary() separates two rings,
// and buttonStartAngle() with buttonSpanInDegrees() places the sectors. paintMenu() fills the
// sectors first, then lays the move mode overlay and the centre circle over them, and draws button
// contents and the highlight last. Icons and arrows follow the current, scaled radius, whereas
// labels are laid out at the stored size, cached per button and scaled when drawn.
static void initializeMenuResources()
{
    // Qt requires this macro to be used outside any namespace, so the function stands before the
    // anonymous one.
    Q_INIT_RESOURCE(menus);
}

namespace {

// A constant that does not follow the window's scale: the centre circle keeps its size while the
// rings around it grow or shrink, so radii interpolated from it do not scale in plain proportion
// to the menu.
constexpr double centerRadius = UIConstants::centerButtonRadius;

// The centre icons, shared by every radial widget for the rest of the run.
struct CenterIcons
{
    QPixmap cancel;
    QPixmap move;
    // The retina versions hold twice the pixels for the same logical size, so both kinds are drawn
    // at the same offset.
    QPixmap cancelRetina;
    QPixmap moveRetina;
};

// Scales to device pixels and then records the ratio, so that the painter still sees the logical
// size: a 16 x 16 icon at ratio 2 becomes 32 x 32 pixels drawn over 16 x 16 units.
QPixmap scaledIcon(const QString &path, const QSize &size, double pixelRatio)
{
    QPixmap pixmap = QPixmap(path).scaled(size * pixelRatio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(pixelRatio);
    return pixmap;
}

const CenterIcons &centerIcons()
{
    // Built on the first call rather than at program start, because a QPixmap needs the running
    // GUI application. The resources have to be registered before the icon paths are read.
    static const CenterIcons icons = [] {
        initializeMenuResources();
        const QString cancel = QStringLiteral(":/icons/icons/cancel_button.png");
        const QString move = QStringLiteral(":/icons/icons/move.png");
        return CenterIcons{scaledIcon(cancel, UIConstants::cancelButtonIconSize, 1),
                           scaledIcon(move, UIConstants::moveButtonIconSize, 1),
                           scaledIcon(cancel, UIConstants::cancelButtonIconSize, 2),
                           scaledIcon(move, UIConstants::moveButtonIconSize, 2)};
    }();
    return icons;
}

// The centre of the ring in the preview, per shape, for a widget of size w x h.
QPointF previewCenter(int shape, double w, double h)
{
    const double halfW = std::floor(w / 2);
    const double halfH = std::floor(h / 2);
    switch (shape) {
    case 0:
        return QPointF(0.5 * w, 0.5 * h);
    case 1:
        return QPointF(0, halfH);
    case 2:
        return QPointF(w, 0.5 * h);
    case 3:
        return QPointF(halfW, 0);
    case 4:
        return QPointF(0.5 * w, h);
    case 5:
        return QPointF(0, 0);
    case 6:
        return QPointF(w, 0);
    case 7:
        return QPointF(0, h);
    case 8:
        return QPointF(w, h);
    default:
        return QPointF(0, 0);
    }
}

// Radius between the inner and the outer ring, 0.55 of the way from the centre circle to the rim.
// Painting, hit testing and label layout all take it from here, so that they agree on where one
// ring ends.
double ringBoundary(double outerRadius)
{
    return lerp(0.55, centerRadius, outerRadius);
}

// The gradient is centred on the menu, so a divider's colour depends on its distance from the
// centre. With radius 200 it is solid up to 150, has three quarters of its alpha at 175 and
// vanishes at 200.
QPen dividerPen(const QColor &divider, const QPointF &center, double radius)
{
    QRadialGradient gradient(center, radius);
    QColor faded = divider;
    faded.setAlpha(int(divider.alpha() * 0.75));
    gradient.setColorAt(0.75, divider);
    gradient.setColorAt(0.875, faded);
    gradient.setColorAt(1.0, Qt::transparent);
    return QPen(QBrush(gradient), UIConstants::menuItemDividerWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// QPainter takes pie angles in sixteenths of a degree. The fraction is cut off: 22.5 degrees gives
// exactly 360, while 51.43 gives 822.
int sixteenths(double degrees)
{
    return int(degrees * 16);
}

} // namespace

QRadialMenuWidget::QRadialMenuWidget(QWidget *parent)
    : QMenuWidget(parent)
{
    initialize();
}

QRadialMenuWidget::QRadialMenuWidget(NWMenu *menu, QWidget *parent)
    : QMenuWidget(menu, parent)
{
    initialize();
}

void QRadialMenuWidget::initialize()
{
    // Loads the shared icons while the widget is being made, so the first paint does not have to
    // wait for them.
    centerIcons();
    setMoveModeFade(0.0);
}

int QRadialMenuWidget::boundedDiameter(const NWMenu *menu)
{
    return menu ? clampi(menu->diameter(), UIConstants::minimumDiameter, UIConstants::maximumDiameter)
                : UIConstants::minimumDiameter;
}

// At least 1, also without a menu, because the result is used as a divisor and as a modulus.
int QRadialMenuWidget::buttonsPerRing() const
{
    return menuData() ? std::max(1, menuData()->buttonsPerRing()) : 1;
}

bool QRadialMenuWidget::hasTwoRings() const
{
    return menuData() && menuData()->numRings() == 2;
}

// An index without an item counts as disabled, so paintMenu() leaves its sector unfilled.
bool QRadialMenuWidget::buttonEnabled(int index) const
{
    const NWMenuItem *item = menuItem(index);
    return item && item->isEnabled();
}

// ---- Geometry ----

QRectF QRadialMenuWidget::menuRect() const
{
    const NWMenu *menu = menuData();
    // In a window the ring fills the whole widget and therefore follows its scaling. In the
    // preview it keeps the bounded diameter and may reach beyond the widget: shape 1 with diameter
    // 300 in a 150 x 300 widget is centred at (0, 150) and runs from x = -150 to 150.
    if (drawStyle() == WindowDrawStyle || !menu)
        return QRectF(0, 0, width(), height());
    const int diameter = boundedDiameter(menu);
    return rectCenteredAt(previewCenter(menu->menuShape(), width(), height()), diameter, diameter);
}

QRectF QRadialMenuWidget::innerMenuRect() const
{
    const QPointF center = menuRect().center();
    const double ri = radialMenuInnerRadius();
    return QRectF(center.x() - ri, center.y() - ri, 2 * ri - 1, 2 * ri - 1);
}

double QRadialMenuWidget::radialMenuRadius() const
{
    return menuRect().width() / 2;
}

double QRadialMenuWidget::radialMenuInnerRadius() const
{
    return ringBoundary(radialMenuRadius());
}

// Half the stored diameter, whatever size the window has at the moment. Label layout works in
// these units.
double QRadialMenuWidget::unscaledRadialMenuRadius() const
{
    return boundedDiameter(menuData()) * 0.5;
}

double QRadialMenuWidget::unscaledRadialMenuInnerRadius() const
{
    return ringBoundary(unscaledRadialMenuRadius());
}

QRect QRadialMenuWidget::visibleRect() const
{
    const int w = width();
    const int h = height();
    // The half that is returned takes the odd pixel: with a width of 101, hw is 50, and both the
    // right half of shape 1 and the left half of shape 2 are 51 wide, sharing the middle column.
    const int hw = w / 2;
    const int hh = h / 2;
    switch (menuData() ? menuData()->menuShape() : 0) {
    case 1:
        return QRect(hw, 0, w - hw, h);
    case 2:
        return QRect(0, 0, w - hw, h);
    case 3:
        return QRect(0, hh, w, h - hh);
    case 4:
        return QRect(0, 0, w, h - hh);
    case 5:
        return QRect(hw, hh, w - hw, h - hh);
    case 6:
        return QRect(0, hh, w - hw, h - hh);
    case 7:
        return QRect(hw, 0, w - hw, h - hh);
    case 8:
        return QRect(0, 0, w - hw, h - hh);
    default:
        return QRect(0, 0, w, h);
    }
}

void QRadialMenuWidget::updateMenuWidgetSize()
{
    const NWMenu *menu = menuData();
    // Only the preview gets its minimum size from the menu. Half rings need half the diameter in
    // one direction and quarter rings in both, which matches the centres chosen by
    // previewCenter().
    if (!menu || drawStyle() != PreviewDrawStyle)
        return;
    const int diameter = boundedDiameter(menu);
    const int half = diameter / 2;
    const int shape = menu->menuShape();
    if (shape == 0)
        setMinimumSize(diameter, diameter);
    else if (shape == 1 || shape == 2)
        setMinimumSize(half, diameter);
    else if (shape == 3 || shape == 4)
        setMinimumSize(diameter, half);
    else if (shape >= 5 && shape <= 8)
        setMinimumSize(half, half);
}

// The arc of the shape divided evenly among one ring's buttons; both rings use the same span. A
// half ring with 6 buttons gives 30 degrees each.
double QRadialMenuWidget::buttonSpanInDegrees() const
{
    const int shape = menuData() ? menuData()->menuShape() : 0;
    const double whole = shape == 0 ? 360.0 : NWMenu::isHalfCircleMenu(shape) ? 180.0 : 90.0;
    return whole / buttonsPerRing();
}

double QRadialMenuWidget::buttonStartAngle() const
{
    switch (menuData() ? menuData()->menuShape() : 0) {
    case 0:
        // Half a span before the top, so that button 0 is centred there: 8 buttons span 45
        // degrees, the start is 112.5, and the first centre is 112.5 - 22.5 = 90.
        return 90 + buttonSpanInDegrees() * 0.5;
    case 1:
    case 7:
        return 90;
    // Straight down, since clockwise from there the buttons run through the left side up to the
    // top. The other partial shapes likewise start at the edge from which a clockwise sweep covers
    // their visible part.
    case 2:
    case 6:
        return -90;
    case 4:
    case 8:
        return 180;
    default:
        return 0;
    }
}

double QRadialMenuWidget::centerOfButtonAngle(int index) const
{
    // Inner ring indices begin at n, so the remainder gives an inner button the angle of the outer
    // button in the same sector.
    const int k = std::abs(index) % buttonsPerRing();
    return buttonStartAngle() - (k + 0.5) * buttonSpanInDegrees();
}

int QRadialMenuWidget::buttonIndexAtPoint(const QPoint &point) const
{
    const NWMenu *menu = menuData();
    if (!menu)
        return noButton;
    const QRectF outer = menuRect();
    const QPointF center = outer.center();
    const double radius = outer.width() / 2;
    // Single precision, as the ring was always hit-tested.
    const float vx = float(point.x() - center.x());
    const float vy = float(point.y() - center.y());
    const float distance = std::sqrt(vx * vx + vy * vy);

    if (point.x() < 0 || point.y() < 0 || point.x() > width() || point.y() > height())
        return noButton;
    // Tested before the sector, so the full circle counts as the centre button, also on the side
    // where a half or quarter ring has no buttons.
    if (distance < float(centerRadius))
        return centerButton;
    // Points between R and 2R lie in the widget's corners and still belong
    // to the outer ring.
    if (distance > float(2 * radius))
        return noButton;

    const int n = buttonsPerRing();
    const float span = float(buttonSpanInDegrees());
    // Screen y grows downwards, so atan2 measures clockwise here, and adding the start angle gives
    // the clockwise distance from the first button's edge. With 8 buttons in a full ring, a point
    // straight right gives 0 + 112.5, and 112.5 / 45 lands in sector 2. A point up and slightly
    // left at -120 gives -7.5, which becomes 352.5 and sector 7.
    float angle = std::atan2(vy, vx) * float(180.0 / M_PI) + float(buttonStartAngle());
    if (angle < 0)
        angle += 360;
    const int sector = int(angle / span);
    // Rejects the part of the circle that a half or quarter ring does not cover.
    if (sector >= n)
        return noButton;
    // Outer buttons are numbered 0 to n - 1 and inner ones from n on, so with n = 8 sector 2 of
    // the inner ring is button 10. An index past the last button is limited to the last one.
    const int ring = (hasTwoRings() && distance < float(ringBoundary(radius))) ? 1 : 0;
    return clampi(ring * n + sector, 0, menu->buttonCount() - 1);
}

// The outer ring, or the only one, takes the primary colour; an inner ring does not.
bool QRadialMenuWidget::usesPrimaryColorForButtonIndex(int index) const
{
    return index < buttonsPerRing();
}

QColor QRadialMenuWidget::getCenterButtonColor(bool selected) const
{
    const NWMenu *menu = menuData();
    if (!menu)
        return QColor();
    // Without a colour of its own, the centre derives one from the ring that touches it: the
    // primary colour with one ring, otherwise the secondary. When selected, an explicit selected
    // colour wins, then one derived from the explicit centre colour, then one derived from this
    // base.
    const QColor base = menu->numRings() == 1 ? menu->primaryColor() : menu->secondaryColor();
    const NWMenuColor center = menu->centerButtonColor();
    if (selected) {
        if (menu->centerButtonSelectedColor().isDefined())
            return menu->centerButtonSelectedColor().color;
        if (center.isDefined())
            return NWMenu::calculateCenterButtonSelectedColorFromCenterButtonColor(center.color);
        return NWMenu::calculateCenterButtonSelectedColor(base);
    }
    return center.isDefined() ? center.color : NWMenu::calculateCenterButtonColor(base);
}

// Works in two scales at once. Icon, number and arrow positions use the current radii r and ri,
// while the text radii and textCenter use the stored radii ru and riu, because drawButtonLabel()
// multiplies the finished layout by the scale. Mixing them would scale a label twice or not at
// all.
void QRadialMenuWidget::calculateButtonGeometry(ButtonGeometry &g, int index) const
{
    const NWMenuItem *item = menuItem(index);
    const int n = buttonsPerRing();
    const double span = buttonSpanInDegrees();
    const QRectF outer = menuRect();
    const QPointF center = outer.center();
    const double r = outer.width() / 2;
    const double ri = ringBoundary(r);
    const double ru = unscaledRadialMenuRadius();
    const double riu = ringBoundary(ru);
    const double theta = centerOfButtonAngle(index);

    g.startAngle = buttonStartAngle() - (std::abs(index) % n) * span;
    g.endAngle = g.startAngle - span;
    g.centerAngle = theta;
    g.showSubmenuIndicator = item && item->shouldShowSubmenuIndicator();
    g.center = center;
    g.font = getButtonFont(item);
    g.scale = (scale().x() + scale().y()) * 0.5;

    using namespace UIConstants;
    double iconSide, iconRadius, numberRadius, textRadius;
    if (!hasTwoRings()) {
        // Decided by the current radius, not the stored one, so scaling a window can switch it: at
        // radius 120 a button with an icon loses its label, at 130 it shows both. Buttons of two
        // rings are compact at any size.
        const bool small = r < 125;
        g.compact = small;
        iconSide = (small ? smallMenuIconSizePercentage : largeMenuIconSizePercentage) * r;
        iconRadius = lerp(small ? smallMenuIconInsetPercentage : largeMenuIconInsetPercentage, centerRadius, r);
        numberRadius = lerp(0.5, centerRadius, r);
        g.outerRadius = r;
        textRadius = lerp(small ? smallMenuTextInsetPercentage : largeMenuTextInsetPercentage, centerRadius, ru);
        g.textInnerRadius = centerRadius;
        if (!small && item && item->hasIcon())
            g.textInnerRadius = lerp(largeMenuIconInsetPercentage, centerRadius, ru) + 0.7 * 0.13 * ru;
        g.textOuterRadius = ru;
    } else if (index < n) {
        g.compact = true;
        iconSide = outerMenuIconSizePercentage * r;
        iconRadius = lerp(outerMenuIconInsetPercentage, ri, r);
        numberRadius = lerp(0.5, ri, r);
        g.outerRadius = r;
        textRadius = lerp(outerMenuTextInsetPercentage, riu, ru);
        g.textInnerRadius = riu;
        g.textOuterRadius = ru;
    } else {
        g.compact = true;
        iconSide = innerMenuIconSizePercentage * r;
        iconRadius = lerp(innerMenuIconInsetPercentage, centerRadius, ri);
        numberRadius = lerp(0.5, centerRadius, ri);
        g.outerRadius = ri;
        textRadius = lerp(innerMenuTextInsetPercentage, centerRadius, riu);
        g.textInnerRadius = centerRadius;
        g.textOuterRadius = riu;
    }
    g.iconRect = rectCenteredAt(center + circlePoint(iconRadius, theta), iconSide, iconSide);
    g.numberRect = rectCenteredAt(center + circlePoint(numberRadius, theta), 50.0, 50.0);
    g.textCenter = circlePoint(textRadius, theta);
}

// ---- Painting ----

void QRadialMenuWidget::paintMenu(QPainter &painter)
{
    const NWMenu *menu = menuData();
    if (!menu)
        return;
    const QRectF outer = menuRect();
    const QRectF inner = innerMenuRect();
    const QPointF center = outer.center();
    const int n = buttonsPerRing();
    const double span = buttonSpanInDegrees();
    const double start = buttonStartAngle();
    const int selected = selectedButtonIndex();
    const bool twoRings = hasTwoRings();

    // The dividers fade out towards the rim; the pen outlines every sector,
    // the overlay and the centre circle.
    painter.setPen(dividerPen(menu->dividerColor(), center, outer.width() / 2));

    for (int i = 0; i < n; ++i) {
        if (!buttonEnabled(i))
            continue;
        painter.setBrush(getButtonColor(i, i == selected));
        // Each start is computed afresh from the index, so the fractions lost in converting to
        // sixteenths do not add up around the ring. The span is negative because Qt counts
        // counter-clockwise and the buttons run clockwise.
        const double from = start - i * span;
        if (twoRings)
            drawPartialPie(painter, outer, inner, from, -span);
        else
            painter.drawPie(outer, sixteenths(from), int(-16 * span));
    }
    // Inner sectors are whole pies reaching the middle; their tips disappear under the centre
    // circle painted later.
    if (twoRings) {
        for (int i = 0; i < n; ++i) {
            if (!buttonEnabled(n + i))
                continue;
            painter.setBrush(getButtonColor(n + i, n + i == selected));
            painter.drawPie(inner, sixteenths(start - i * span), int(-16 * span));
        }
    }

    const double moveFade = getMoveModeFade();
    if (moveFade > 0) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(easeOut(moveFade, 2.5) * 0.5);
        painter.setBrush(UIConstants::moveModeOverlayColor);
        painter.drawPie(outer, sixteenths(start), int(-16 * n * span));
    }

    painter.setOpacity(1);
    // Source mode replaces what lies beneath instead of blending with it, so a translucent centre
    // colour does not mix with the sector tips or the move overlay.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setBrush(getCenterButtonColor(selected == centerButton));
    painter.drawEllipse(QRectF(center.x() - centerRadius, center.y() - centerRadius, 2 * centerRadius,
                               2 * centerRadius));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawCenterIcons(painter, center, moveFade);

    // The icons leave their fade opacity on the painter; without the reset the labels would fade
    // along with them. Contents come after all the fills, so no sector can cover a neighbour's
    // label.
    painter.setOpacity(1);
    for (int i = 0; i < menu->buttonCount(); ++i)
        drawButtonContents(painter, i);
    drawHighlight(painter);
}

void QRadialMenuWidget::drawCenterIcons(QPainter &painter, const QPointF &center, double moveFade)
{
    // The larger icons are used at a ratio of exactly 2; any other ratio takes the normal ones.
    const bool retina = systemDevicePixelRatio() == 2.0;
    const CenterIcons &icons = centerIcons();
    // The cancel icon fades into the move icon while move mode fades in.
    if (moveFade < 1) {
        const QSize size = UIConstants::cancelButtonIconSize;
        painter.setOpacity(1 - easeIn(moveFade, 2.5));
        painter.drawPixmap(center - QPointF(size.width() / 2 + 1, size.height() / 2 + 1),
                           retina ? icons.cancelRetina : icons.cancel);
    }
    if (moveFade > 0) {
        const QSize size = UIConstants::moveButtonIconSize;
        painter.setOpacity(easeOut(moveFade, 2.5));
        painter.drawPixmap(center - QPointF(size.width() / 2 + 1, size.height() / 2 + 1),
                           retina ? icons.moveRetina : icons.move);
    }
}

void QRadialMenuWidget::drawHighlight(QPainter &painter)
{
    const int h = highlightedButtonIndex();
    if (h < 0)
        return;
    const int n = buttonsPerRing();
    const double span = buttonSpanInDegrees();
    const QPointF center = menuRect().center();
    // Inner limit of the outlined sector when the button's ring touches the centre circle. Outer
    // buttons of two rings end at innerMenuRect() instead.
    const QRectF centerSquare(center.x() - centerRadius, center.y() - centerRadius, 39, 39);
    painter.setPen(QPen(UIConstants::highlightedButtonColor, 5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    if (hasTwoRings() && h < n)
        drawPartialPie(painter, menuRect(), innerMenuRect(), buttonStartAngle() - h * span, -span);
    else if (hasTwoRings())
        drawPartialPie(painter, innerMenuRect(), centerSquare, buttonStartAngle() - (h - n) * span, -span);
    else
        drawPartialPie(painter, menuRect(), centerSquare, buttonStartAngle() - h * span, -span);
}

void QRadialMenuWidget::drawButtonContents(QPainter &painter, int index)
{
    NWMenuItem *item = menuItem(index);
    if (!item)
        return;
    ButtonGeometry geometry;
    calculateButtonGeometry(geometry, index);
    // A disabled button gets no arrow, icon or label, but its number is still drawn when numbers
    // are visible.
    if (item->isEnabled()) {
        const QColor fill = getButtonColor(index, index == selectedButtonIndex());
        const QColor ink = getButtonTextColor(index, fill);
        drawButtonSubmenuArrow(painter, geometry, ink);
        drawButtonIcon(painter, item, geometry);
        drawButtonLabel(painter, index, geometry, ink);
    }
    if (numbersVisible())
        drawOutlineText(painter, geometry.numberRect, UIConstants::numberFont(), Qt::white, Qt::black, 4,
                        Qt::AlignCenter, QStringLiteral("%1").arg(index + 1), false);
}

void QRadialMenuWidget::drawButtonSubmenuArrow(QPainter &painter, const ButtonGeometry &g, const QColor &color)
{
    if (!g.showSubmenuIndicator)
        return;
    const double theta = qDegreesToRadians(g.centerAngle);
    const double halfWidth = UIConstants::submenuArrowRadialWidth;
    const QPointF base = g.center + circlePoint(g.outerRadius - UIConstants::submenuArrowRadialBaseInset, g.centerAngle);
    // Perpendicular to the direction of the radius, in screen coordinates: at 90 degrees, the top
    // of the ring, it is (halfWidth, 0), so the base lies level and the tip points outwards. It is
    // added on both sides, which makes the base twice this long.
    const QPointF across(halfWidth * std::sin(theta), halfWidth * std::cos(theta));
    const QPointF tip = g.center + circlePoint(g.outerRadius - UIConstants::submenuArrowRadialTipInset, g.centerAngle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const QPointF triangle[3] = {base + across, base - across, tip};
    painter.drawPolygon(triangle, 3);
}

void QRadialMenuWidget::drawButtonIcon(QPainter &painter, NWMenuItem *button, const ButtonGeometry &g)
{
    if (!button->hasIcon())
        return;
    const QPixmap pixmap = button->scaledIcon(QSize(qRound(g.iconRect.width()), qRound(g.iconRect.height())));
    if (pixmap.isNull())
        return;
    // The pixmap may hold more pixels than units, and it need not be square: 64 x 32 pixels at
    // ratio 2 occupy 32 x 16 units, centred in the icon square.
    const double ratio = pixmap.devicePixelRatio();
    const double logicalWidth = pixmap.width() / ratio;
    const double logicalHeight = pixmap.height() / ratio;
    const QPointF middle = g.iconRect.center();
    const QPointF topLeft(middle.x() - int(logicalWidth / 2), middle.y() - int(logicalHeight / 2));
    painter.drawPixmap(QRectF(topLeft, QSizeF(qRound(logicalWidth), qRound(logicalHeight))), pixmap,
                       QRectF(pixmap.rect()));
}

void QRadialMenuWidget::invalidatePaintCache()
{
    textGeometries.clear();
    QMenuWidget::invalidatePaintCache();
}

void QRadialMenuWidget::drawButtonLabel(QPainter &painter, int index, const ButtonGeometry &g, const QColor &color)
{
    const NWMenuItem *item = menuItem(index);
    // A compact button has room for one of the two, and the icon takes precedence.
    if (!item || (g.compact && item->hasIcon()))
        return;
    const QString text = item->labelText();
    auto cached = textGeometries.find(index);
    // A layout is kept as long as the text is the same and the geometry would give the same lines.
    // This relies on calculateButtonTextGeometry() storing both in the result; otherwise every
    // paint would lay the label out again.
    if (cached == textGeometries.end() || cached->text != text
        || !buttonGeometryProducesSameText(cached->geometry, g)) {
        ButtonTextGeometry layout;
        calculateButtonTextGeometry(layout, g, text);
        cached = textGeometries.insert(index, layout);
    }

    // Resizing and pinching scale the stored layout; it is not laid out again.
    const double s = g.scale;
    QFont font = g.font;
    font.setPointSizeF(font.pointSizeF() * s);
    painter.save();
    painter.translate(g.center);
    painter.setFont(font);
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < cached->lines.size(); ++i) {
        const QRectF r = cached->lineRects.at(i);
        painter.drawText(QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s), Qt::AlignCenter,
                         cached->lines.at(i));
    }
    painter.restore();
}
