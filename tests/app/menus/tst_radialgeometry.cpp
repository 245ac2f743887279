/*
 * Checks the geometry of radial menus: button angles, hit tests, ring radii, preview placement,
 * the bounds of the diameter and the colour of the centre button. Each test builds a
 * RadialFixture, which ties a menu to a widget of the menu's diameter, and compares the widget's
 * results with worked values. Angles are in degrees, counter-clockwise from the positive x axis,
 * while button indices advance clockwise from the start angle. With two rings the outer one has
 * the first indices and the inner one continues after them. A hit test gives -2 for the centre
 * button and -1 for no button.
 */
#include "geometryhelpers.h"
#include "nwmenu.h"
#include "qradialmenuwidget.h"
#include "geometryprinters.h"

#include <QScopedPointer>

#include <gtest/gtest.h>

namespace {

struct RadialFixture
{
    RadialFixture(int shape, int buttonsPerRing, int rings, int diameter = 300)
    {
        menu.setMenuShape(shape);
        menu.setButtonsPerRing(buttonsPerRing);
        menu.setNumberOfRings(rings);
        menu.setDiameter(diameter);
        widget.reset(new QRadialMenuWidget(&menu, nullptr));
        // At this size the circle fills the widget and its centre lies at half the diameter. Tests
        // that need spare room resize the widget again.
        widget->resize(diameter, diameter);
    }
    // The widget works on a pointer to this menu. Members are destroyed in reverse order, so the
    // menu has to stay declared before the widget.
    NWMenu menu;
    QScopedPointer<QRadialMenuWidget> widget;
};

} // namespace

TEST(RadialGeometry, SpanAndStartAnglePerShape)
{
    struct Case { int shape; int n; double span; double start; double centerOfFirst; };
    // The first button's centre is the start angle minus half a span: shape 0 with 8 buttons gives
    // 112.5 - 22.5 = 90, straight up. Span times button count is the whole arc: 360 degrees for
    // shape 0, 180 for shapes 1 to 4 and 90 for shapes 5 to 8.
    const Case cases[] = {
        {0, 4, 90, 135, 90},  {0, 8, 45, 112.5, 90}, {1, 3, 60, 90, 60},   {2, 2, 90, -90, -135},
        {3, 4, 45, 0, -22.5}, {4, 1, 180, 180, 90},  {5, 2, 45, 0, -22.5}, {6, 1, 90, -90, -135},
        {7, 2, 45, 90, 67.5}, {8, 2, 45, 180, 157.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        RadialFixture f(c.shape, c.n, 1);
        EXPECT_DOUBLE_EQ(f.widget->buttonSpanInDegrees(), c.span);
        EXPECT_DOUBLE_EQ(f.widget->buttonStartAngle(), c.start);
        EXPECT_DOUBLE_EQ(f.widget->centerOfButtonAngle(0), c.centerOfFirst);
    }
}

TEST(RadialGeometry, HitTestPerShapeAndRing)
{
    // Widgets of 300 x 300 with the circle's centre at (150, 150), R = 150.
    struct Case { const char *what; int shape; int n; int rings; QPoint point; int index; };
    // Distance picks the ring and angle picks the button. (169, 150) is 19 from the centre and
    // hits the centre button; (170, 150) is 20 away and hits button 1. With two rings the border
    // is at 91.5, so 80 above the centre is inner button 4 and 100 above is outer button 0. The
    // corner (295, 280) is about 195 out, past the rim, but at 42 degrees below the x axis it
    // still belongs to button 1.
    const Case cases[] = {
        {"centre", 0, 4, 1, {150, 150}, -2},
        {"just inside the centre button", 0, 4, 1, {169, 150}, -2},
        {"centre button's rim is a ring button", 0, 4, 1, {170, 150}, 1},
        {"top quarter", 0, 4, 1, {150, 60}, 0},
        {"right quarter", 0, 4, 1, {240, 150}, 1},
        {"bottom quarter", 0, 4, 1, {150, 240}, 2},
        {"left quarter", 0, 4, 1, {60, 150}, 3},
        {"corner outside the ring hits its outer button", 0, 4, 1, {295, 280}, 1},
        {"right edge of the widget counts", 0, 4, 1, {300, 150}, 1},
        {"left of the widget", 0, 4, 1, {-1, 150}, -1},
        {"below the widget", 0, 4, 1, {150, 301}, -1},
        {"two rings: inner ring", 0, 4, 2, {150, 70}, 4},
        {"two rings: outer ring", 0, 4, 2, {150, 50}, 0},
        {"two rings: inner ring, right", 0, 4, 2, {220, 150}, 5},
        {"right half: straight right", 1, 3, 1, {250, 150}, 1},
        {"right half: 45 degrees up", 1, 3, 1, {200, 100}, 0},
        {"right half: 45 degrees down", 1, 3, 1, {200, 200}, 2},
        {"right half: outside the arc", 1, 3, 1, {50, 150}, -1},
        {"right half, two rings: inner below outer", 1, 3, 2, {200, 150}, 4},
        {"bottom-right quarter: near the x axis", 5, 2, 1, {200, 160}, 0},
        {"bottom-right quarter: near the y axis", 5, 2, 1, {160, 200}, 1},
        {"bottom-right quarter: outside the arc", 5, 2, 1, {100, 100}, -1},
        {"top-left quarter", 8, 2, 1, {100, 140}, 0},
        {"top-left quarter, second button", 8, 2, 1, {140, 100}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RadialFixture f(c.shape, c.n, c.rings);
        EXPECT_EQ(f.widget->buttonIndexAtPoint(c.point), c.index);
    }
}

TEST(RadialGeometry, BeyondTwiceTheRadiusHitsNothing)
{
    // A widget larger than the circle: R = 50 in a 300 x 300 preview.
    RadialFixture f(0, 4, 1, 100);
    // The larger widget gives room for points this far out. Twice the radius is 100: y = 251 is
    // 101 below the centre and misses, y = 249 is 99 below and still hits the bottom button.
    f.widget->resize(300, 300);
    f.widget->setDrawStyle(QMenuWidget::PreviewDrawStyle);
    EXPECT_EQ(f.widget->buttonIndexAtPoint(QPoint(150, 251)), -1);
    EXPECT_EQ(f.widget->buttonIndexAtPoint(QPoint(150, 249)), 2);
}

TEST(RadialGeometry, InnerRingSquareAndPreviewSizes)
{
    RadialFixture f(0, 4, 2);
    // The inner radius lies 55% of the way from the centre button's 20 to the rim's 150: 20 + 0.55
    // * 130 = 91.5. The square starts at 150 - 91.5 = 58.5, and its side is one less than twice
    // the radius.
    EXPECT_EQ(f.widget->innerMenuRect(), QRectF(58.5, 58.5, 182, 182));
    EXPECT_DOUBLE_EQ(f.widget->radialMenuInnerRadius(), 91.5);

    struct Case { int shape; QSize minimum; QRect visible; };
    // A half or quarter shape needs half the diameter in each direction it is cut, and 301 halves
    // to 150 in whole pixels. The visible part is the same half or quarter of the 400 x 320
    // widget: shape 5 keeps the bottom right, from (200, 160).
    const Case cases[] = {
        {0, {301, 301}, {0, 0, 400, 320}},  {1, {150, 301}, {200, 0, 200, 320}},
        {4, {301, 150}, {0, 0, 400, 160}},  {5, {150, 150}, {200, 160, 200, 160}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        RadialFixture preview(c.shape, 2, 1, 301);
        preview.widget->resize(400, 320);
        preview.widget->setDrawStyle(QMenuWidget::PreviewDrawStyle);
        EXPECT_EQ(preview.widget->minimumSize(), c.minimum);
        EXPECT_EQ(preview.widget->visibleRect(), c.visible);
    }
}

TEST(RadialGeometry, PreviewPlacesTheCircleCentrePerShape)
{
    struct Case { int shape; QPointF center; };
    // A cut side puts the circle's centre on the widget's edge. The odd size shows where a half
    // pixel is kept: shapes 0 and 2 expect 150.5 for the height of 301, while shape 1 expects 150,
    // and shape 3 expects 200 for the width of 401.
    const Case cases[] = {{0, {200.5, 150.5}}, {1, {0, 150}}, {2, {401, 150.5}}, {3, {200, 0}},
                          {6, {401, 0}},       {7, {0, 301}}, {8, {401, 301}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        RadialFixture f(c.shape, 2, 1);
        f.widget->resize(401, 301);
        f.widget->setDrawStyle(QMenuWidget::PreviewDrawStyle);
        EXPECT_EQ(f.widget->menuRect().center(), c.center);
        // Spare width does not enlarge the circle; it keeps half the menu's diameter of 300.
        EXPECT_DOUBLE_EQ(f.widget->radialMenuRadius(), 150);
    }
}

TEST(RadialGeometry, HostileDiameterIsBounded)
{
    RadialFixture f(0, 4, 1, 300);
    // The widget was built at 300 before these changes, so the last check also shows that it
    // follows the menu: the lower bound of 100 gives a radius of 50.
    f.menu.setDiameter(2000000000);
    EXPECT_EQ(QRadialMenuWidget::boundedDiameter(&f.menu), 3000);
    f.menu.setDiameter(-5);
    EXPECT_EQ(QRadialMenuWidget::boundedDiameter(&f.menu), 100);
    EXPECT_DOUBLE_EQ(f.widget->unscaledRadialMenuRadius(), 50);
}

TEST(RadialGeometry, ButtonGeometryPerRingCase)
{
    struct Case { const char *what; int rings; int diameter; int index; bool compact; double iconSide;
                  double iconRadius; double outerRadius; double textRadius; double textInner; double textOuter; };
    // R = 150: ri = 91.5; R = 100: one ring is compact below R = 125.
    const Case cases[] = {
        {"one ring, large", 1, 300, 0, false, 19.5, lerp(0.32, 20, 150), 150, lerp(0.667, 20, 150), 20, 150},
        {"one ring, small", 1, 200, 0, true, 18, 60, 100, 60, 20, 100},
        {"two rings, outer", 2, 300, 1, true, 19.5, lerp(0.5, 91.5, 150), 150, lerp(0.5, 91.5, 150), 91.5, 150},
        {"two rings, inner", 2, 300, 5, true, 19.5, lerp(0.58, 20, 91.5), 91.5, lerp(0.65, 20, 91.5), 20, 91.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RadialFixture f(0, 4, c.rings, c.diameter);
        QRadialMenuWidget::ButtonGeometry g;
        f.widget->calculateButtonGeometry(g, c.index);
        const double theta = f.widget->centerOfButtonAngle(c.index);
        // iconRect is in widget coordinates, so the centre is added to its expected point.
        // textCenter is relative to the circle's centre and is compared without that shift.
        const QPointF center(c.diameter / 2.0, c.diameter / 2.0);
        EXPECT_EQ(g.compact, c.compact);
        EXPECT_NEAR(g.iconRect.width(), c.iconSide, 1e-9);
        EXPECT_NEAR(g.iconRect.center().x(), (center + circlePoint(c.iconRadius, theta)).x(), 1e-9);
        EXPECT_NEAR(g.iconRect.center().y(), (center + circlePoint(c.iconRadius, theta)).y(), 1e-9);
        EXPECT_DOUBLE_EQ(g.outerRadius, c.outerRadius);
        EXPECT_NEAR(g.textCenter.x(), circlePoint(c.textRadius, theta).x(), 1e-9);
        EXPECT_NEAR(g.textCenter.y(), circlePoint(c.textRadius, theta).y(), 1e-9);
        EXPECT_DOUBLE_EQ(g.textInnerRadius, c.textInner);
        EXPECT_DOUBLE_EQ(g.textOuterRadius, c.textOuter);
        EXPECT_EQ(g.numberRect.size(), QSizeF(50, 50));
        // Indices run clockwise, so the start angle is the larger one.
        EXPECT_DOUBLE_EQ(g.startAngle - g.endAngle, 90);
    }
}

TEST(RadialGeometry, InnerRingButtonsShareTheAnglesOfTheOuterRing)
{
    RadialFixture f(3, 3, 2);
    for (int i = 0; i < 3; ++i) {
        QRadialMenuWidget::ButtonGeometry outer, inner;
        f.widget->calculateButtonGeometry(outer, i);
        // With three buttons per ring, i + 3 is the inner button in the same sector as i. The
        // comparison is exact, so even a rounding difference between the rings would fail.
        f.widget->calculateButtonGeometry(inner, i + 3);
        EXPECT_EQ(outer.startAngle, inner.startAngle);
        EXPECT_EQ(outer.endAngle, inner.endAngle);
    }
}

TEST(RadialGeometry, CenterButtonColourDerivesFromTheRingNextToIt)
{
    RadialFixture one(0, 4, 1);
    // The secondary colour is set as well, to show that a single ring derives the centre from the
    // primary one.
    one.menu.setPrimaryColor(QColor(40, 90, 160));
    one.menu.setSecondaryColor(QColor(160, 60, 40));
    EXPECT_EQ(one.widget->getCenterButtonColor(false), NWMenu::calculateCenterButtonColor(QColor(40, 90, 160)));
    EXPECT_EQ(one.widget->getCenterButtonColor(true), NWMenu::calculateCenterButtonSelectedColor(QColor(40, 90, 160)));

    RadialFixture two(0, 4, 2);
    // With two rings the inner one borders on the centre, and it is the secondary colour that
    // counts.
    two.menu.setSecondaryColor(QColor(160, 60, 40));
    EXPECT_EQ(two.widget->getCenterButtonColor(false), NWMenu::calculateCenterButtonColor(QColor(160, 60, 40)));

    NWMenuColor chosen;
    chosen = QColor(10, 200, 10);
    // A colour chosen for the centre wins over the derived one. The unselected state uses it
    // unchanged, and the selected state derives from it by a function of its own.
    two.menu.setCenterButtonColor(chosen);
    EXPECT_EQ(two.widget->getCenterButtonColor(false), QColor(10, 200, 10));
    EXPECT_EQ(two.widget->getCenterButtonColor(true),
              NWMenu::calculateCenterButtonSelectedColorFromCenterButtonColor(QColor(10, 200, 10)));
}
