// The label layout of radial buttons: a label is broken into horizontal lines
// that lie wholly inside the button's ring sector, centred on the button's
// text centre, in as few lines as possible, the last line shortened with
// "..." when the label cannot fit. All coordinates are unscaled and relative
// to the menu centre.

#include "radiallabellayout.h"

#include "qradialmenuwidget.h"

#include "geometryhelpers.h"
#include "renderabletext.h"
#include "uiconstants.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double margin = UIConstants::textMargins;
// A backstop only: every pass of the search in run() lowers both window tops, so it ends by itself
// once they reach the top of their grids.
constexpr int maximumSearchPasses = 1000;

// The points where a label may lie: within the sector's ring and angles and,
// with a submenu arrow, on the centre's side of the arrow's chord.
class LabelArea
{
public:
    explicit LabelArea(const QRadialMenuWidget::ButtonGeometry &g)
        : inner(g.textInnerRadius)
        , outer(g.textOuterRadius)
        , startAngle(g.startAngle)
        , endAngle(g.endAngle)
        , low(std::min(g.startAngle, g.endAngle))
        , high(std::max(g.startAngle, g.endAngle))
        , arrow(g.showSubmenuIndicator)
    {
        // The chord stands at right angles to the sector's middle direction. With rim at (0,
        // -100), inward is (0, 1), and chordBase lies the inset below the rim. The division needs
        // an outer radius above zero.
        const QPointF rim = circlePoint(outer, (g.startAngle + g.endAngle) / 2);
        inward = -rim / std::hypot(rim.x(), rim.y());
        chordBase = rim + UIConstants::submenuArrowRadialBaseInset * inward;
    }

    bool contains(const QPointF &p) const
    {
        const double d = std::hypot(p.x(), p.y());
        if (d < inner || d > outer)
            return false;
        // Screen y grows downwards, so it is negated to get angles that grow counter-clockwise.
        double angle = qRadiansToDegrees(std::atan2(-p.y(), p.x()));
        // atan2 gives -180 to 180, while the sector's angles may lie outside that range. With low
        // 350 and high 370, a point at 10 degrees becomes 370 and is inside; with low 80 and high
        // 100 it also becomes 370, and the check below rejects it.
        while (angle > high)
            angle -= 360;
        while (angle < low)
            angle += 360;
        if (angle < low || angle > high)
            return false;
        if (!arrow)
            return true;
        // The distance from the chord along inward: positive towards the centre, zero on the
        // chord, which still counts as inside.
        const float dot = float(p.x() - chordBase.x()) * float(inward.x())
                          + float(p.y() - chordBase.y()) * float(inward.y());
        return dot >= 0;
    }

    // Where the horizontal line at height y crosses the area's boundaries.
    void addCrossings(QVector<double> &xs, double y, double sweep) const
    {
        // The crossings are unsorted, and some may lie outside the sector, since whole circles and
        // whole lines are crossed. slotAt() sorts them and tests the resulting rectangle.
        addCircle(xs, outer, y);
        addCircle(xs, inner, y);
        for (double angle : {startAngle, endAngle})
            addLine(xs, circlePoint(inner, angle), circlePoint(outer, angle), y);
        if (arrow) {
            // Half the length of the outer arc: for a radius of 100 and a sweep of 90 degrees,
            // about 78.5 to each side of chordBase.
            const QPointF along = QPointF(-inward.y(), inward.x()) * (M_PI * outer * sweep / 360);
            addLine(xs, chordBase + along, chordBase - along, y);
        }
    }

    double outerRadius() const { return outer; }
    bool hasArrow() const { return arrow; }

private:
    static void addCircle(QVector<double> &xs, double radius, double y)
    {
        if (std::abs(y) > radius)
            return;
        const double dx = std::sqrt(radius * radius - y * y);
        xs << -dx << dx;
    }
    // The whole straight line through a and b, not only the segment.
    static void addLine(QVector<double> &xs, const QPointF &a, const QPointF &b, double y)
    {
        // A horizontal boundary has no single crossing, and the division below would be by zero.
        if (a.y() == b.y())
            return;
        xs << a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
    }

    double inner;
    double outer;
    double startAngle;
    double endAngle;
    double low;
    double high;
    bool arrow;
    QPointF inward;
    QPointF chordBase;
};

// The lines of one grid, top to bottom, and the index of the line through its
// start height (-1 for an empty grid).
struct LineGrid
{
    QList<QRectF> lineSlots;
    int start = -1;
    int size() const { return lineSlots.size(); }
};

// Holds two grids of line slots against each other: one has a line on the text centre and suits
// odd line counts, the other is half a line higher and suits even ones. run() tries growing
// windows of both until the label fits.
class LabelLayout
{
public:
    LabelLayout(const QRadialMenuWidget::ButtonGeometry &g, const QString &text)
        : area(g)
        , measurer(g.font)
        , text(text)
        , center(g.textCenter)
        , sweep(std::abs(g.startAngle - g.endAngle))
        , height(measurer.metrics().height())
        , spacing(measurer.metrics().lineSpacing())
    {
    }

    void run(QRadialMenuWidget::ButtonTextGeometry &result);

private:
    std::optional<QRectF> slotAt(double y) const;
    LineGrid gridFrom(double y0) const;
    bool breakIntoSlots(QStringList &lines, const LineGrid &grid, int first, int last, bool elide);
    void alignLines(QList<QRectF> &rects, const QStringList &lines);

    LabelArea area;
    // The windows tried measure the same parts of the label again.
    TextMeasurer measurer;
    QString text;
    QPointF center;
    double sweep;
    // Both this and spacing are initialised from measurer, so they must stay declared after it.
    double height;
    double spacing;
};

// Finds the free stretch around the centre's x for a line at height y. Crossings are taken at the
// top and bottom of the line's full spacing, so the nearest boundary at either edge limits the
// width. No value means that no line can stand here.
std::optional<QRectF> LabelLayout::slotAt(double y) const
{
    const double cx = center.x();
    if (!area.contains(QPointF(cx, y)))
        return std::nullopt;
    QVector<double> xs;
    area.addCrossings(xs, y - spacing / 2, sweep);
    area.addCrossings(xs, y + spacing / 2, sweep);
    std::sort(xs.begin(), xs.end());
    for (int i = 0; i + 1 < xs.size(); ++i) {
        if (!(xs.at(i) < cx && cx < xs.at(i + 1)))
            continue;
        // The casts cut towards zero. With crossings at -40.6 and 40.6 and a margin of 2, left is
        // -38 and width 77, so the right edge is 39, slightly past the exact 38.6. The corner test
        // below works on these rounded values.
        const int left = int(xs.at(i) + margin);
        const int top = int(y - height / 2);
        const int width = int(xs.at(i + 1) - xs.at(i) - 2 * margin);
        const int h = int(height);
        if (width <= 0)
            return std::nullopt;
        for (const QPointF corner : {QPointF(left, top), QPointF(left + width, top), QPointF(left, top + h),
                                     QPointF(left + width, top + h)}) {
            if (!area.contains(corner))
                return std::nullopt;
        }
        return QRectF(left, top, width, h);
    }
    return std::nullopt;
}

// Walks up from y0, then down, and stops each way at the first height without a slot, so the slots
// of a grid are neighbouring lines without gaps.
LineGrid LabelLayout::gridFrom(double y0) const
{
    LineGrid grid;
    // With a spacing of zero the loops below would never advance; the negated form also catches
    // NaN.
    if (!(spacing > 0))
        return grid;
    const double cx = center.x();
    const double nearest = margin;
    const double farthest = area.outerRadius() - margin
                            - (area.hasArrow() ? UIConstants::submenuArrowRadialBaseInset : 0);
    const auto inRange = [&](double y) {
        const double d = std::hypot(cx, y);
        return nearest < d && d < farthest;
    };
    for (double y = y0; inRange(y); y -= spacing) {
        const std::optional<QRectF> slot = slotAt(y);
        if (!slot)
            break;
        grid.lineSlots.prepend(*slot);
    }
    // Prepending has pushed the slot of y0 to the end: three slots found upwards give start 2.
    // Those appended below leave this index valid. If y0 itself has no slot, the grid stays empty.
    grid.start = grid.size() - 1;
    if (grid.start < 0)
        return grid;
    for (double y = y0 + spacing; inRange(y); y += spacing) {
        const std::optional<QRectF> slot = slotAt(y);
        if (!slot)
            break;
        grid.lineSlots.append(*slot);
    }
    return grid;
}

bool LabelLayout::breakIntoSlots(QStringList &lines, const LineGrid &grid, int first, int last, bool elide)
{
    QVector<double> widths;
    for (int r = first; r <= last; ++r)
        widths << grid.lineSlots.at(r).width();
    return layOutTextInSlots(lines, text, measurer, widths, elide);
}

// The lines share one vertical axis, the middle of the widest slot, as far as
// each slot leaves room.
void LabelLayout::alignLines(QList<QRectF> &rects, const QStringList &lines)
{
    // Among equally wide slots the topmost sets the axis. There must be at least one rectangle.
    int widest = 0;
    for (int i = 1; i < rects.size(); ++i) {
        if (rects.at(i).width() > rects.at(widest).width())
            widest = i;
    }
    const double axis = rects.at(widest).left() + rects.at(widest).width() / 2;
    for (int i = 0; i < rects.size(); ++i) {
        const double slotWidth = rects.at(i).width();
        const double textWidth = measurer.boundingRect(lines.at(i)).width();
        if (!(textWidth < slotWidth))
            continue;
        const double room = (slotWidth - textWidth) / 2;
        const double middle = rects.at(i).left() + slotWidth / 2;
        // Moves the rectangle only so far that text centred in it stays within the old slot. A
        // slot from 10 to 110 with text 60 wide has its middle at 60 and room 20: an axis at 75
        // moves it by 15, one at 90 by only 20.
        rects[i].translate(clamp(axis - middle, -room, room), 0);
    }
}

void LabelLayout::run(QRadialMenuWidget::ButtonTextGeometry &result)
{
    const LineGrid a = gridFrom(center.y());
    const LineGrid b = gridFrom(center.y() - spacing / 2);
    if (a.size() == 0 && b.size() == 0) {
        qWarning() << "Error: Could not calculate any line boundaries for button text";
        return;
    }

    QStringList lines;
    const LineGrid *chosen = nullptr;
    int first = 0;
    // Windows of 1 line of A, 2 of B, 3 of A, 4 of B..., each centred on the
    // text centre and clipped at the bottom of its grid.
    int a1 = a.start, a2 = a.start;
    // The slots at b.start and the next one lie half a spacing above and below the text centre. An
    // empty grid leaves b1 at -1, which the search skips.
    int b1 = b.start, b2 = std::min(b.start + 1, b.size() - 1);
    for (int pass = 0; pass < maximumSearchPasses && !chosen; ++pass) {
        // A goes before B in each pass, which gives the order of 1, 2, 3, 4 lines. A failed
        // attempt leaves lines empty.
        if (a1 >= 0 && a1 < a.size() && breakIntoSlots(lines, a, a1, a2, false)) {
            chosen = &a;
            first = a1;
        } else if (b1 >= 0 && b1 < b.size() && breakIntoSlots(lines, b, b1, b2, false)) {
            chosen = &b;
            first = b1;
        } else if (a1 <= 0 && b1 <= 0) {
            break;
        } else {
            // A window whose top has passed its grid's first slot is not tried again, while the
            // other grid may still grow.
            --a1;
            --b1;
            a2 = std::min(a2 + 1, a.size() - 1);
            b2 = std::min(b2 + 1, b.size() - 1);
        }
    }
    if (!chosen) {
        // The grid that reaches higher takes the whole text, elided.
        if (a.size() == 0)
            chosen = &b;
        else if (b.size() == 0)
            chosen = &a;
        else
            chosen = a.lineSlots.first().top() < b.lineSlots.first().top() ? &a : &b;
        first = 0;
        breakIntoSlots(lines, *chosen, 0, chosen->size() - 1, true);
    }

    // The label may need fewer lines than the window has slots; the unused lower ones are dropped.
    // alignLines() relies on both lists having the same length.
    QList<QRectF> rects = chosen->lineSlots.mid(first, lines.size());
    alignLines(rects, lines);
    result.lineRects = rects;
    result.lines = lines;
}

} // namespace

bool layOutTextInSlots(QStringList &lines, const QString &text, TextMeasurer &measurer,
                       const QVector<double> &widths, bool elide)
{
    static const QString ellipsis = QStringLiteral("...");
    lines.clear();
    int from = 0;
    for (int r = 0; r < widths.size(); ++r) {
        const double width = widths.at(r);
        if (!advanceExceeds(measurer, text, from, width, true)) {
            lines << text.mid(from);
            return true;
        }
        // The last slot is not filled by word breaking: the rest must stay whole from `from` on,
        // to be shortened or refused below.
        if (r == widths.size() - 1)
            break;
        lines << takeLineThatFits(text, from, measurer, width);
    }
    if (!elide || widths.isEmpty()) {
        lines.clear();
        return false;
    }
    const QString remaining = text.mid(from);
    // The whole rest was already found too wide, so the length passed is one character less.
    const int length = longestElidedPrefix(remaining, remaining.size() - 1, measurer, widths.last());
    lines << remaining.left(length) + ellipsis;
    return true;
}

bool layOutTextInSlots(QStringList &lines, const QString &text, const QFontMetricsF &metrics,
                       const QVector<double> &widths, bool elide)
{
    // This measurer lives for one call; callers that try many widths on one label should keep
    // their own and use the other overload.
    TextMeasurer measurer(metrics);
    return layOutTextInSlots(lines, text, measurer, widths, elide);
}

void QRadialMenuWidget::calculateButtonTextGeometry(ButtonTextGeometry &result, const ButtonGeometry &geometry,
                                                    const QString &text)
{
    result.geometry = geometry;
    result.text = text;
    // run() returns without touching the lists when no line fits, so stale lines would otherwise
    // remain.
    result.lineRects.clear();
    result.lines.clear();
    LabelLayout(geometry, text).run(result);
}

// Compares what the layout reads, so a field newly used by LabelArea or LabelLayout must be added
// here too. Only the centre has a tolerance, which absorbs rounding; radii and angles must match
// exactly, and swapped start and end angles count as different.
bool QRadialMenuWidget::buttonGeometryProducesSameText(const ButtonGeometry &a, const ButtonGeometry &b)
{
    return a.font == b.font && std::abs(a.textCenter.x() - b.textCenter.x()) <= 1e-12
           && std::abs(a.textCenter.y() - b.textCenter.y()) <= 1e-12 && a.textInnerRadius == b.textInnerRadius
           && a.textOuterRadius == b.textOuterRadius && a.startAngle == b.startAngle && a.endAngle == b.endAngle
           && a.showSubmenuIndicator == b.showSubmenuIndicator && a.compact == b.compact;
}
