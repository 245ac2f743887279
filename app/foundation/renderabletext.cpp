#include "renderabletext.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace {

const QChar wordSeparator(u' ');
const QString ellipsis = QStringLiteral("...");

// Shrinking stops at this point size; fonts sized in pixels have no point
// size and are never shrunk.
constexpr int minimumShrinkPointSize = 1;

QString joinWords(const QStringList &words, int from, int count)
{
    return words.mid(from, count).join(wordSeparator);
}

QFont shrunkToHeight(QFont font, double height)
{
    while (QFontMetricsF(font).height() > height && font.pointSize() > minimumShrinkPointSize)
        font.setPointSize(font.pointSize() - 1);
    return font;
}

double lineX(const QRectF &rect, const QRectF &lineBounds, Qt::Alignment alignment)
{
    if (alignment & Qt::AlignLeft)
        return rect.left();
    if (alignment & Qt::AlignRight)
        return rect.left() + rect.width() - lineBounds.width();
    if (alignment & Qt::AlignJustify)
        return rect.left();
    return rect.left() + (rect.width() - lineBounds.width()) * 0.5;
}

double baselineY(const QRectF &rect, const QFontMetricsF &metrics, Qt::Alignment alignment,
                 int line, int lineCount)
{
    const double lineHeight = metrics.height();
    if (alignment & Qt::AlignTop)
        return rect.top() + metrics.ascent() + line * lineHeight;
    if (alignment & Qt::AlignBottom)
        return rect.top() + rect.height() - metrics.descent()
               - (lineCount - 1 - line) * lineHeight;
    return rect.top() + metrics.ascent() + (rect.height() - lineCount * lineHeight) * 0.5
           + line * lineHeight;
}

void appendPiece(RenderableText &out, const QString &text, const QPointF &position,
                 const QRectF &textBounds)
{
    out.pieces.append({text, position});
    out.bounds = out.bounds.united(textBounds.translated(position));
}

void appendJustifiedLine(RenderableText &out, const QStringList &words, const QRectF &rect,
                         const QFontMetricsF &metrics, QPointF position)
{
    QList<QRectF> wordBounds;
    double wordsWidth = 0;
    for (const QString &word : words) {
        wordBounds.append(metrics.boundingRect(word));
        wordsWidth += wordBounds.last().width();
    }
    const double gap = (rect.width() - wordsWidth) / (words.size() - 1);
    for (int i = 0; i < words.size(); ++i) {
        appendPiece(out, words.at(i), position, wordBounds.at(i));
        position.rx() += wordBounds.at(i).width() + gap;
    }
}

RenderableText layOut(const QRectF &rect, const QFont &font, Qt::Alignment alignment,
                      const QString &text, bool shrink)
{
    RenderableText layout;
    formatAndElideTextToFit(layout, rect, font, alignment, text, shrink);
    return layout;
}

} // namespace

void RenderableText::translate(qreal dx, qreal dy)
{
    translate(QPointF(dx, dy));
}

void RenderableText::translate(const QPointF &offset)
{
    for (RenderableTextPiece &piece : pieces)
        piece.position += offset;
    bounds.moveTopLeft(bounds.topLeft() + offset);
}

int wordsFromBeginningThatFit(const QStringList &words, const QFontMetricsF &metrics, double width)
{
    const int n = words.size();
    if (n < 2)
        return 0;
    // The whole list is known not to fit, so only proper prefixes are measured.
    for (int k = 1; k < n; ++k) {
        if (metrics.horizontalAdvance(joinWords(words, 0, k)) > width)
            return k - 1;
    }
    return n - 1;
}

int charsFromBeginningThatFit(const QString &text, const QFontMetricsF &metrics, double width)
{
    const int length = text.size();
    if (length < 2)
        return 1;
    for (int k = 1; k < length; ++k) {
        if (metrics.horizontalAdvance(text.left(k)) > width)
            return qMax(1, k - 1);
    }
    return length - 1;
}

void breakIntoLinesThatFit(QStringList &lines, const QString &text, const QFontMetricsF &metrics,
                           double width)
{
    lines.clear();
    if (!(width > 0))
        return;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QString rest = paragraph;
        while (metrics.horizontalAdvance(rest) > width) {
            const QStringList words = rest.split(wordSeparator);
            const int k = wordsFromBeginningThatFit(words, metrics, width);
            if (k >= 1) {
                lines.append(joinWords(words, 0, k));
                rest = joinWords(words, k, -1);
            } else {
                const int m = charsFromBeginningThatFit(rest, metrics, width);
                lines.append(rest.left(m));
                rest = rest.mid(m);
            }
        }
        lines.append(rest);
    }
}

void trimLinesToFitHeight(QStringList &lines, const QFontMetricsF &metrics, double height,
                          double width)
{
    const double lineHeight = metrics.height();
    const double fittingLines = std::trunc(height / lineHeight);
    while (lines.size() > 1 && lines.size() > fittingLines)
        lines.removeLast();
    if (lines.isEmpty())
        return;

    const QString last = lines.last();
    if (last.isEmpty())
        return;
    QString candidate = last.left(1) + ellipsis;
    for (int len = last.size(); len >= 1; --len) {
        const QString attempt = last.left(len) + ellipsis;
        if (metrics.horizontalAdvance(attempt) < width) {
            candidate = attempt;
            break;
        }
    }
    lines.last() = candidate;
}

void formatAndElideTextToFit(RenderableText &out, const QRectF &rect, const QFont &font,
                             Qt::Alignment alignment, const QString &text, bool shrink)
{
    out.font = shrink ? shrunkToHeight(font, rect.height()) : font;
    const QFontMetricsF metrics(out.font);

    QStringList lines;
    breakIntoLinesThatFit(lines, text, metrics, rect.width());
    if (lines.isEmpty())
        return;
    if (lines.size() * metrics.height() > rect.height())
        trimLinesToFitHeight(lines, metrics, rect.height(), rect.width());

    const int n = lines.size();
    for (int i = 0; i < n; ++i) {
        const QString &line = lines.at(i);
        const QRectF lineBounds = metrics.boundingRect(line);
        const QPointF position(lineX(rect, lineBounds, alignment),
                               baselineY(rect, metrics, alignment, i, n));
        const QStringList words = line.split(wordSeparator);
        if ((alignment & Qt::AlignJustify) && words.size() >= 2)
            appendJustifiedLine(out, words, rect, metrics, position);
        else
            appendPiece(out, line, position, lineBounds);
    }
}

void drawRenderableText(QPainter &painter, const RenderableText &text, const QColor &color)
{
    painter.setPen(color);
    painter.setFont(text.font);
    for (const RenderableTextPiece &piece : text.pieces)
        painter.drawText(piece.position, piece.text);
}

void drawElidedText(QPainter &painter, const QRectF &rect, const QFont &font, const QColor &color,
                    Qt::Alignment alignment, const QString &text, bool shrink)
{
    drawRenderableText(painter, layOut(rect, font, alignment, text, shrink), color);
}

void addFormattedTextToPath(QPainterPath &path, const QRectF &rect, const QFont &font,
                            Qt::Alignment alignment, const QString &text, bool shrink)
{
    const RenderableText layout = layOut(rect, font, alignment, text, shrink);
    // The pieces were placed for the layout's font, which shrinking may have
    // made smaller than the given one.
    for (const RenderableTextPiece &piece : layout.pieces)
        path.addText(piece.position, layout.font, piece.text);
}

void drawOutlinedPath(QPainter &painter, const QPainterPath &path, const QColor &fillColor,
                      const QColor &outlineColor, double outlineWidth)
{
    const QPen savedPen = painter.pen();
    const QBrush savedBrush = painter.brush();

    // The thick stroke is half covered by the fill, leaving an outline of
    // the requested width around the shape.
    QPen outlinePen(outlineColor);
    outlinePen.setWidth(int(2 * outlineWidth));
    outlinePen.setCapStyle(Qt::RoundCap);
    painter.setPen(outlinePen);
    painter.setBrush(QBrush(outlineColor, Qt::SolidPattern));
    painter.drawPath(path);

    painter.setPen(QPen(QBrush(fillColor, Qt::SolidPattern), 0, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    painter.setBrush(QBrush(fillColor, Qt::SolidPattern));
    painter.drawPath(path);

    painter.setPen(savedPen);
    painter.setBrush(savedBrush);
}

void drawOutlineText(QPainter &painter, const QRectF &rect, const QFont &font,
                     const QColor &fillColor, const QColor &outlineColor, double outlineWidth,
                     Qt::Alignment alignment, const QString &text, bool shrink)
{
    QPainterPath path;
    addFormattedTextToPath(path, rect, font, alignment, text, shrink);
    drawOutlinedPath(painter, path, fillColor, outlineColor, outlineWidth);
}
