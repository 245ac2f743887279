/*
 * Shows frames, a point, an arrow and a text in one overlay window that is only as large as its
 * marks need. Callers give screen coordinates; the methods that show or hide a mark store it and
 * call updateWindow, which unites the bounds of the marks, moves the window there, and hides it
 * when nothing is left to show. Painting subtracts windowOrigin, which updateWindow records
 * together with the geometry. Where overlays cannot be translucent, the window is also masked to
 * its painted shapes. A timer moves the dashes of the frames.
 */
#include "qthighlighterwindow.h"

#include "geometryhelpers.h"
#include "platform.h"
#include "renderabletext.h"
#include "updatepauser.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// An unset area means that no mark has been added yet, which updateWindow takes as the sign to
// hide.
void unite(std::optional<QRect> &area, const QRect &part)
{
    area = area ? area->united(part) : part;
}

QFont highlighterFont(int size)
{
    return QFontDatabase().font(QStringLiteral("Verdana"), QStringLiteral("regular"), size);
}

} // namespace

QtHighlighterWindow::QtHighlighterWindow(QWidget *parent)
    : QWidget(parent)
{
    initialize();
}

QtHighlighterWindow::QtHighlighterWindow(QRect rect, int duration, QColor colour, QWidget *parent)
    : QWidget(parent)
{
    initialize();
    highlightColor = colour;
    highlightScreenArea(rect, 0);
    // With this window as the context, the call is dropped if the window is deleted earlier.
    QTimer::singleShot(duration, this, &QWidget::close);
}

// Shared by both constructors; the second one sets its own colour afterwards, as this would
// overwrite it.
void QtHighlighterWindow::initialize()
{
    highlightColor = QColor(127, 127, 255, 255);
    outlineColor = QColor(0, 0, 0, 208);
    lineWidth = 2.0;
    outlineWidth = 1.0;
    rectangleDash = 4.0;
    outlineDash = 2.0;
    animationPhase = 0.0;
    pointRadius = 8.0;
    arrowHeadWidth = 16.0;
    arrowHeadLength = 18.0;
    font = highlighterFont(24);
    setupNonActivatingOverlayWindow(this);
    animationTimer = new QTimer(this);
    animationTimer->setInterval(33);
    connect(animationTimer, &QTimer::timeout, this, &QtHighlighterWindow::updateAnimation);
}

// Space for the frame around a rectangle: with the initial widths 2 * 1 + 2 + 1 = 5 pixels.
// updateWindow and paintedRegion both use it, so the mask fits the window.
int QtHighlighterWindow::rectangleMargin() const
{
    return int(2 * outlineWidth + lineWidth + 1);
}

void QtHighlighterWindow::highlightScreenArea(QRect rect, int index)
{
    // Compared as stored, so that a rectangle reaching past the screens
    // does not repaint on every call either.
    const QRect clipped = rect.intersected(screensBoundingBox().adjusted(-1, -1, 1, 1));
    const auto stored = rectangles.constFind(index);
    // The visibility test matters because the window can be hidden while the rectangle stays
    // stored; the same rectangle then has to bring it back. One wholly off the screens is stored
    // as null and gets no frame.
    if (stored != rectangles.cend() && *stored == clipped && isVisible())
        return;
    rectangles.insert(index, clipped);
    updateWindow();
}

// Only stored, and seen at the next paint. An index without an entry is painted in highlightColor.
void QtHighlighterWindow::setHighlightRectColor(QColor colour, int index)
{
    rectangleColors.insert(index, colour);
}

void QtHighlighterWindow::highlightPoint(QPoint p)
{
    // Callers repeat this at every timer tick, and a mouse at rest should not lay the window out
    // again.
    if (pointShown && point == p)
        return;
    pointShown = true;
    point = p;
    updateWindow();
}

void QtHighlighterWindow::hidePoint()
{
    pointShown = false;
    updateWindow();
}

void QtHighlighterWindow::displayArrow(QPoint start, QPoint end)
{
    if (arrowShown && arrowStart == start && arrowEnd == end)
        return;
    arrowShown = true;
    arrowStart = start;
    arrowEnd = end;
    updateWindow();
}

void QtHighlighterWindow::hideArrow()
{
    arrowShown = false;
    updateWindow();
}

// The position is the left end of the text at half its height, not its baseline.
void QtHighlighterWindow::displayText(QPoint position, const QString &newText, QColor colour)
{
    textPosition = position;
    text = newText;
    textColor = colour;
    updateWindow();
}

void QtHighlighterWindow::hideText()
{
    if (text.isEmpty())
        return;
    text.clear();
    updateWindow();
}

// Changes the font only; the window takes the new text size into account at its next update.
void QtHighlighterWindow::setTextSize(int size)
{
    font = highlighterFont(size);
}

void QtHighlighterWindow::updateWindow()
{
    UpdatePauser pauser(this, false);
    std::optional<QRect> area;
    if (!rectangles.isEmpty()) {
        const int margin = rectangleMargin();
        for (const QRect &rect : qAsConst(rectangles)) {
            if (!rect.isNull())
                unite(area, rect.adjusted(-margin, -margin, margin, margin));
        }
        animationTimer->start();
    } else {
        animationTimer->stop();
    }
    if (pointShown) {
        // With a radius of 8 this is a square of 20 that starts 10 pixels before the point; the 2
        // extra pixels hold the outer half of the outline's pen.
        const int side = int(2 * pointRadius + 4);
        unite(area, QRect(int(point.x() - pointRadius - 2), int(point.y() - pointRadius - 2), side, side));
    }
    if (arrowShown) {
        // Either end gets a square that can hold the head in any direction. Uniting the two also
        // covers the shaft between them.
        const double m = std::max(arrowHeadWidth, arrowHeadLength);
        const int side = int(2 * m + 4);
        for (const QPoint &end : {arrowStart, arrowEnd})
            unite(area, QRect(int(end.x() - m - 2), int(end.y() - m - 2), side, side));
    }
    if (!text.isEmpty()) {
        const QFontMetrics metrics(font);
        const int h = metrics.height();
        const int w = metrics.boundingRect(text).width();
        const int pad = int(outlineWidth + 2);
        const int x = textPosition.x(), y = textPosition.y();
        // QRect's second corner is inclusive, hence the - 1. With y = 100, a height of 30 and a
        // padding of 3 the box covers rows 82 to 117.
        unite(area, QRect(QPoint(x - pad, y - h / 2 - pad), QPoint(x + w - 1 + pad, y - h / 2 + h - 1 + pad)));
    }
    if (area && area->right() >= area->left() && area->bottom() >= area->top()) {
        // Origin and geometry have to be set before paintedRegion runs: it shifts the marks by the
        // one and sizes its image by the other.
        windowOrigin = area->topLeft();
        setGeometry(*area);
        // Without translucency the unpainted parts of the window would hide what lies beneath, so
        // the mask cuts them away.
        if (overlayWindowsAreTranslucent())
            clearMask();
        else
            setMask(paintedRegion());
        if (isHidden())
            show();
        // Over a pop-up menu that showed since.
        raise();
    } else if (!isHidden()) {
        hide();
    }
    update();
}

void QtHighlighterWindow::updateAnimation()
{
    animationPhase += 0.08;
    update();
}

void QtHighlighterWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int outerWidth = int(2 * outlineWidth + lineWidth);

    painter.setBrush(Qt::transparent);
    for (auto it = rectangles.cbegin(); it != rectangles.cend(); ++it) {
        if (it->isNull())
            continue;
        const QPoint topLeft = it->topLeft() - windowOrigin;
        const double lw = lineWidth;
        // The line runs 2 pixels outside the rectangle at a line width of 2. The outer pen of 4
        // thus covers the 4 pixels next to the element and leaves the element itself free.
        const QRectF frame(topLeft.x() - 1 - lw / 2, topLeft.y() - 1 - lw / 2, it->width() + lw + 2,
                           it->height() + lw + 2);
        QPen outer(outlineColor, outerWidth);
        outer.setDashPattern({outlineDash, outlineDash});
        // The pattern is one dash and one gap, so a phase of 1 moves it by exactly one period.
        outer.setDashOffset(animationPhase * outlineDash * 2);
        painter.setPen(outer);
        painter.drawRect(frame);
        QPen inner(rectangleColors.value(it.key(), highlightColor), int(lineWidth));
        // Qt counts dashes in pen widths: 4 * 2 pixels here equals 2 * 4 for the outline, so both
        // patterns are 8 pixels long and move together.
        inner.setDashPattern({rectangleDash, rectangleDash});
        inner.setDashOffset(animationPhase * rectangleDash * 2);
        painter.setPen(inner);
        painter.drawRect(frame);
    }

    paintMarks(painter, windowOrigin);
}

// Used for the window and for the mask's image, so that the mask matches what is painted. The
// marks are stroked twice, a wide outline first and a narrower coloured line on top, which leaves
// a dark rim.
void QtHighlighterWindow::paintMarks(QPainter &painter, const QPoint &origin) const
{
    const int outerWidth = int(2 * outlineWidth + lineWidth);
    if (pointShown) {
        const QPoint p = point - origin;
        const QRect circle(int(p.x() - pointRadius), int(p.y() - pointRadius), int(2 * pointRadius),
                           int(2 * pointRadius));
        painter.setBrush(Qt::transparent);
        painter.setPen(QPen(outlineColor, outerWidth));
        painter.drawEllipse(circle);
        painter.setPen(QPen(highlightColor, int(lineWidth)));
        painter.drawEllipse(circle);
    }

    if (arrowShown) {
        const QPointF s = arrowStart - origin;
        const QPointF e = arrowEnd - origin;
        QPointF d = e - s;
        const double length = std::hypot(d.x(), d.y());
        // Start and end may coincide; a fixed downward direction then avoids dividing by zero.
        d = length > 0 ? d / length : QPointF(0, 1);
        const double L = arrowHeadLength, W = arrowHeadWidth;
        // The tip and two corners, a head length back and half a width to either side. Pointing
        // right at (100, 50) with length 18 and width 16, the corners are (82, 42) and (82, 58).
        const QPolygonF head({e, QPointF(e.x() - d.x() * L + d.y() * W / 2, e.y() - d.y() * L - d.x() * W / 2),
                              QPointF(e.x() - d.x() * L - d.y() * W / 2, e.y() - d.y() * L + d.x() * W / 2)});
        // Ending the shaft halfway into the head keeps its blunt end from showing at the tip.
        const QPointF shaftEnd = e - d * L / 2;
        painter.setBrush(Qt::transparent);
        painter.setPen(QPen(outlineColor, outerWidth));
        painter.drawLine(s, shaftEnd);
        painter.setBrush(highlightColor);
        painter.setPen(QPen(outlineColor, outlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawConvexPolygon(head);
        painter.setBrush(Qt::transparent);
        painter.setPen(QPen(highlightColor, int(lineWidth)));
        // Drawn after the head, so that the coloured line runs across the outline at the head's
        // base.
        painter.drawLine(s, shaftEnd);
    }

    if (!text.isEmpty()) {
        const int h = QFontMetrics(font).height();
        const QPoint p = textPosition - origin;
        drawOutlineText(painter, QRectF(p.x(), p.y() - h / 2, 1000, h), font, textColor, outlineColor,
                        outlineWidth, Qt::Alignment(0x85), text, false);
    }
}

// Builds the window's mask in window coordinates. For a frame it takes the ring between the
// widened rectangle and the rectangle itself, which leaves the element uncovered; the dashes move
// inside that ring, so the mask need not follow the animation.
QRegion QtHighlighterWindow::paintedRegion() const
{
    QRegion region;
    const int margin = rectangleMargin();
    const QPoint origin = windowOrigin;
    for (const QRect &rect : qAsConst(rectangles)) {
        if (!rect.isNull())
            region += QRegion(rect.adjusted(-margin, -margin, margin, margin)).subtracted(QRegion(rect)).translated(-origin);
    }
    if (pointShown || arrowShown || !text.isEmpty()) {
        QImage marks(size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, which would otherwise end up in the mask.
        marks.fill(Qt::transparent);
        QPainter painter(&marks);
        painter.setRenderHint(QPainter::Antialiasing);
        paintMarks(painter, origin);
        // The painter has to finish before the image is read.
        painter.end();
        region += QRegion(QBitmap::fromImage(marks.createAlphaMask()));
    }
    return region;
}

void QtHighlighterWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Reached when the window is closed, as after the duration of the second constructor; the
    // hide() in updateWindow sends no close event.
    emit closed();
}
