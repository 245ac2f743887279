/*
 * Checks how labels are broken into lines and placed inside the ring sectors of a radial menu, and
 * when a painted widget reuses such a layout. The placement tests call setMenu() and then
 * layOut(), which fills the shared geometry field and returns the lines with their rectangles. The
 * helpers lineTop(), lineSpacing() and expectInsideSector() read that field, so they describe the
 * latest layOut() call. Positions are relative to the circle's centre, with y growing downwards.
 * The cache tests paint through render() instead, and the last test compares the line breaker with
 * a reference over many fonts, labels and widths.
 */
#include "geometryhelpers.h"
#include "geometryprinters.h"
#include "logcapture.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "qradialmenuwidget.h"
#include "qtprinters.h"
#include "radiallabellayout.h"
#include "referencetextfitting.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScopedPointer>
#include <QtMath>

#include <gtest/gtest.h>

// Label layouts are checked against the font's own metrics; the texts that a
// case expects assume the bold sans serif that stands in for Arial here.

namespace {

using ButtonGeometry = QRadialMenuWidget::ButtonGeometry;
using ButtonTextGeometry = QRadialMenuWidget::ButtonTextGeometry;

class RadialLabels : public ::testing::Test
{
protected:
    void setMenu(int buttonsPerRing, int rings, int diameter = 300)
    {
        menu.setButtonsPerRing(buttonsPerRing);
        menu.setNumberOfRings(rings);
        menu.setDiameter(diameter);
        widget.reset(new QRadialMenuWidget(&menu, nullptr));
        widget->resize(diameter, diameter);
    }

    // Works the geometry out again from the menu's present state, so settings on an item have to
    // be made before the call. The text step is static and sees nothing but that geometry and the
    // text.
    ButtonTextGeometry layOut(int index, const QString &text)
    {
        widget->calculateButtonGeometry(geometry, index);
        ButtonTextGeometry result;
        QRadialMenuWidget::calculateButtonTextGeometry(result, geometry, text);
        return result;
    }

    // Every corner of every line lies inside the button's ring sector.
    void expectInsideSector(const ButtonTextGeometry &t) const
    {
        const double low = std::min(geometry.startAngle, geometry.endAngle);
        const double high = std::max(geometry.startAngle, geometry.endAngle);
        for (const QRectF &r : t.lineRects) {
            for (const QPointF &p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
                SCOPED_TRACE(::testing::PrintToString(p));
                const double d = std::hypot(p.x(), p.y());
                EXPECT_GE(d, geometry.textInnerRadius);
                EXPECT_LE(d, geometry.textOuterRadius);
                // y is negated because it grows downwards while angles run counter-clockwise. The
                // loops then move the angle by whole turns towards the sector: for -225 to -135 a
                // corner at 180 becomes -180 and passes, while for 80 to 100 a corner at 70 is
                // raised to 430 and fails.
                double angle = qRadiansToDegrees(std::atan2(-p.y(), p.x()));
                while (angle > high)
                    angle -= 360;
                while (angle < low)
                    angle += 360;
                EXPECT_LE(angle, high);
            }
        }
    }

    // int() cuts towards zero, also for the negative tops above the circle's centre: -57.4 becomes
    // -57. The tests compare tops exactly, so this rounding has to stay the same as the layout's.
    int lineTop(double middle) const { return int(middle - QFontMetricsF(geometry.font).height() / 2); }
    double lineSpacing() const { return QFontMetricsF(geometry.font).lineSpacing(); }

    // Declared before the widget, which points to it, so that it is destroyed after the widget.
    NWMenu menu;
    QScopedPointer<QRadialMenuWidget> widget;
    ButtonGeometry geometry;
};

} // namespace

TEST_F(RadialLabels, ShortLabelTakesTheLineThroughTheTextCentre)
{
    struct Case { int n; int rings; int index; };
    // The indices cover both rings: with 4 buttons in each of 2 rings, 1 is an outer button and 6
    // an inner one.
    const Case cases[] = {{4, 1, 0}, {8, 1, 3}, {4, 2, 1}, {4, 2, 6}, {8, 2, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " buttons, " << c.rings << " rings, button " << c.index);
        setMenu(c.n, c.rings);
        const ButtonTextGeometry t = layOut(c.index, QStringLiteral("OK"));
        ASSERT_EQ(t.lines, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(t.lineRects.at(0).top(), lineTop(geometry.textCenter.y()));
        EXPECT_EQ(t.lineRects.at(0).height(), int(QFontMetricsF(geometry.font).height()));
        expectInsideSector(t);
    }
}

TEST_F(RadialLabels, TwoLinesStraddleTheTextCentre)
{
    setMenu(8, 1);
    const ButtonTextGeometry t = layOut(0, QStringLiteral("Copy Paste"));
    ASSERT_EQ(t.lines, QStringList({"Copy", "Paste"}));
    // With two lines none runs through the text centre; their middles lie half a line spacing
    // above and below it.
    const double cy = geometry.textCenter.y();
    EXPECT_EQ(t.lineRects.at(0).top(), lineTop(cy - lineSpacing() / 2));
    EXPECT_EQ(t.lineRects.at(1).top(), lineTop(cy + lineSpacing() / 2));
    expectInsideSector(t);
}

TEST_F(RadialLabels, ThreeLinesCentreTheMiddleLine)
{
    setMenu(4, 1);
    const ButtonTextGeometry t = layOut(0, QStringLiteral("Open the document window now please"));
    ASSERT_EQ(t.lines.size(), 3);
    // Joining with single spaces gives back the whole text, so each break takes the place of a
    // space and no word is lost.
    EXPECT_EQ(t.lines.join(' '), QStringLiteral("Open the document window now please"));
    EXPECT_EQ(t.lineRects.at(1).top(), lineTop(geometry.textCenter.y()));
    expectInsideSector(t);
}

TEST_F(RadialLabels, TooLongLabelFillsTheHigherGridAndEndsInAnEllipsis)
{
    setMenu(4, 1);
    const QString text = QStringLiteral("A very long label that cannot possibly fit in this small button at all ever");
    const ButtonTextGeometry t = layOut(0, text);
    ASSERT_GE(t.lines.size(), 3);
    EXPECT_TRUE(t.lines.last().endsWith(QLatin1String("...")));
    QString shown = t.lines.join(' ');
    // Without its three dots, what is shown must be a plain beginning of the text.
    shown.chop(3);
    EXPECT_TRUE(text.startsWith(shown)) << qPrintable(shown);
    // The lines follow each other from the highest line the sector has: one
    // more line above would leave it.
    const double spacing = lineSpacing();
    // Tops are cut to whole pixels, which can change the difference between two of them by just
    // under 1; the tolerance allows for that.
    for (int i = 1; i < t.lineRects.size(); ++i)
        EXPECT_NEAR(t.lineRects.at(i).top() - t.lineRects.at(i - 1).top(), spacing, 1.0);
    // The middle of an imagined line one step above the first, taken at the x of the text centre.
    // With an outer radius of 150 it has to be at least 146 out, too close to the rim for another
    // line.
    const double above = t.lineRects.first().center().y() - spacing;
    EXPECT_GE(std::hypot(geometry.textCenter.x(), above), geometry.textOuterRadius - 4);
    expectInsideSector(t);
}

TEST_F(RadialLabels, WordWiderThanItsLineIsBrokenBetweenCharacters)
{
    setMenu(8, 1);
    const ButtonTextGeometry t = layOut(0, QStringLiteral("Supercalifragilistic"));
    ASSERT_GE(t.lines.size(), 2);
    // Joined without a separator the pieces give the word back, so a break inside a word adds no
    // hyphen and drops no character.
    EXPECT_EQ(t.lines.join(QString()), QStringLiteral("Supercalifragilistic"));
    expectInsideSector(t);
}

TEST_F(RadialLabels, SubmenuArrowKeepsLinesOnTheCentreSideOfItsChord)
{
    setMenu(4, 1);
    NWMenuItem *item = menu.menuItems().at(0);
    item->leftClickMacroAction()->setType(NWMenuItemAction::OpenMenu);
    item->leftClickMacroAction()->setMenuName(QStringLiteral("Sub"));
    item->setSubmenuIndicator(true);
    const ButtonTextGeometry t = layOut(0, QStringLiteral("Open the document window now please and more"));
    ASSERT_TRUE(geometry.showSubmenuIndicator);
    ASSERT_FALSE(t.lines.isEmpty());
    // The limit is a chord across the outer rim at the sector's middle angle. rim is
    // textOuterRadius long, so inward has length 1 and chord is the point 9 units in from the rim:
    // 141 from the centre if the radius is 150.
    const double middle = (geometry.startAngle + geometry.endAngle) / 2;
    const QPointF rim = circlePoint(geometry.textOuterRadius, middle);
    const QPointF inward = -rim / geometry.textOuterRadius;
    const QPointF chord = rim + 9 * inward;
    for (const QRectF &r : t.lineRects) {
        // The dot product is a corner's distance from the chord towards the centre. It would be
        // negative on the rim's side; the 1e-6 absorbs rounding.
        for (const QPointF &p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            EXPECT_GE(QPointF::dotProduct(p - chord, inward), -1e-6);
        EXPECT_LT(std::hypot(geometry.textCenter.x(), r.center().y()), geometry.textOuterRadius - 13 + 1);
    }
    expectInsideSector(t);
}

TEST_F(RadialLabels, NoRoomForAnyLineLogsAndLeavesTheLabelEmpty)
{
    // Filled in by hand, without a menu. The sector is 4 units deep and 20 degrees wide, about 7.7
    // units along the radius of 22, which is too small for a 12 point line.
    ButtonGeometry thin;
    thin.startAngle = 100;
    thin.endAngle = 80;
    thin.font = QFont(QStringLiteral("Arial"), 12, QFont::Bold);
    thin.textCenter = circlePoint(22, 90);
    thin.textInnerRadius = 20;
    thin.textOuterRadius = 24;
    // Has to exist before the layout call to catch its message.
    LogCapture log;
    ButtonTextGeometry t;
    QRadialMenuWidget::calculateButtonTextGeometry(t, thin, QStringLiteral("Label"));
    EXPECT_TRUE(t.lines.isEmpty());
    EXPECT_TRUE(t.lineRects.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Error: Could not calculate any line boundaries for button text")));
}

TEST_F(RadialLabels, ScalingReusesTheLayoutAndChangesLayItOutAgain)
{
    setMenu(4, 1);
    NWMenuItem *item = menu.menuItems().at(0);
    item->setLabel(QStringLiteral("Open the document"));
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        image.fill(Qt::transparent);
        widget->render(&image);
    };
    paint();
    ASSERT_TRUE(widget->textGeometryCache().contains(0));
    // A copy, so it still holds the first layout when later paints may have replaced the cached
    // entry.
    const ButtonTextGeometry first = widget->textGeometryCache().value(0);

    // An entry keeps the geometry it was laid out for. A scale still at 1.0 after painting at 1.5
    // therefore marks the old entry, and its unchanged rectangles confirm it.
    widget->setScale(QVector2D(1.5, 1.5));
    paint();
    EXPECT_EQ(widget->textGeometryCache().value(0).geometry.scale, 1.0); // not laid out again
    EXPECT_EQ(widget->textGeometryCache().value(0).lineRects, first.lineRects);

    // A new text, unlike a new scale, makes the entry stale, and the next paint has to replace it.
    // The same goes for the font size below.
    item->setLabel(QStringLiteral("Close"));
    paint();
    EXPECT_EQ(widget->textGeometryCache().value(0).lines, QStringList{QStringLiteral("Close")});

    item->setTextSizeDefined(true);
    item->setTextSize(20);
    paint();
    EXPECT_EQ(widget->textGeometryCache().value(0).geometry.font.pointSize(), 20);
}

TEST_F(RadialLabels, CompactButtonWithIconAndDisabledButtonShowNoLabel)
{
    // Two rings make the outer buttons compact, and on a compact button an icon takes the label's
    // place.
    setMenu(4, 2);
    QPixmap icon(32, 32);
    icon.fill(Qt::red);
    menu.menuItems().at(0)->setEmbeddedIcon(icon);
    menu.menuItems().at(1)->setEnabled(false);
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    widget->render(&image);
    // A key is missing when no label was laid out for that button. Button 2 has neither an icon
    // nor the disabled state, so its entry shows that the same paint does lay out other labels.
    EXPECT_FALSE(widget->textGeometryCache().contains(0));
    EXPECT_FALSE(widget->textGeometryCache().contains(1));
    EXPECT_TRUE(widget->textGeometryCache().contains(2));
}

// Breaking a label into a window of line slots gives, for every label, slot
// widths and font, exactly what measuring every length gave, elided or not.
TEST(RadialLabelBreaking, SearchesGiveWhatMeasuringEveryLengthGave)
{
    // Each list holds one width per line slot. Besides ordinary widths there are edge cases: no
    // slot at all, a single slot of 3, equal slots, and slots that widen and narrow again.
    const QVector<QVector<double>> windows = {
        {}, {40}, {3}, {200}, {60, 90}, {12, 12, 12}, {57.5}, {57.5, 57.5}, {20, 33.3, 9}, {30, 70, 110, 70},
        {95, 120, 140, 120, 95},
    };
    for (const QFont &font : referencefitting::fonts()) {
        const QFontMetricsF fm(font);
        for (const QString &label : referencefitting::labels()) {
            for (const QVector<double> &widths : windows) {
                for (const bool elide : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("%1 %2pt, widths %3, elide %4: \"%5\"")
                                     .arg(font.family())
                                     .arg(font.pointSize())
                                     .arg(widths.size())
                                     .arg(elide)
                                     .arg(label)
                                     .toStdString());
                    QStringList lines;
                    QStringList expected;
                    const bool placed = layOutTextInSlots(lines, label, fm, widths, elide);
                    // Result and lines are both compared, even when the text could not be placed,
                    // so what a failed call leaves in lines is fixed as well.
                    EXPECT_EQ(placed, referencefitting::layOutTextInSlots(expected, label, fm, widths, elide));
                    EXPECT_EQ(lines, expected);
                }
            }
        }
    }
}
