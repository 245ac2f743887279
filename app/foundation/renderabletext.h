#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

class QColor;
class QFontMetricsF;
class QPainter;
class QPainterPath;

// One drawn piece of a laid-out text: a whole line, or one word of a
// justified line. The position is where the text's baseline starts.
struct RenderableTextPiece
{
    QString text;
    QPointF position;
};

// Text laid out to fit a rectangle: its pieces, the font they were measured
// with and the union of their bounding rectangles.
class RenderableText
{
public:
    QList<RenderableTextPiece> pieces;
    QFont font;
    QRectF bounds;

    void translate(qreal dx, qreal dy);
    void translate(const QPointF &offset);
};

// The fitting functions search over prefix lengths, relying on the widths of
// a text's prefixes growing with their length: each measures about 2 log2 of
// its answer candidates, each once, instead of every candidate.

// Whether the advance of `text` from `from` on exceeds the limit (or reaches
// it, with `orEqual`). A long text that is far too wide shows it in a short
// prefix, so the whole is measured only when it is not much wider.
bool advanceExceeds(const QFontMetricsF &metrics, const QString &text, int from, double limit, bool orEqual = false);
// Takes the first line of `text` from `from` on that fits the width: the
// leading words that fit (wordsFromBeginningThatFit), else the leading
// characters that fit, at least one (charsFromBeginningThatFit); `from`
// moves past the line and the blank that ends it.
QString takeLineThatFits(const QString &text, int &from, const QFontMetricsF &metrics, double width);
// The length of the longest prefix of `text` of 1 to `count` characters
// that, followed by "...", is narrower than the width; 0 when none is.
int longestElidedPrefix(const QString &text, int count, const QFontMetricsF &metrics, double width);

int wordsFromBeginningThatFit(const QStringList &words, const QFontMetricsF &metrics, double width);
int charsFromBeginningThatFit(const QString &text, const QFontMetricsF &metrics, double width);
void breakIntoLinesThatFit(QStringList &lines, const QString &text, const QFontMetricsF &metrics,
                           double width);
void trimLinesToFitHeight(QStringList &lines, const QFontMetricsF &metrics, double height,
                          double width);
void formatAndElideTextToFit(RenderableText &out, const QRectF &rect, const QFont &font,
                             Qt::Alignment alignment, const QString &text, bool shrink);

void drawRenderableText(QPainter &painter, const RenderableText &text, const QColor &color);
void drawElidedText(QPainter &painter, const QRectF &rect, const QFont &font, const QColor &color,
                    Qt::Alignment alignment, const QString &text, bool shrink);
void addFormattedTextToPath(QPainterPath &path, const QRectF &rect, const QFont &font,
                            Qt::Alignment alignment, const QString &text, bool shrink);
void drawOutlinedPath(QPainter &painter, const QPainterPath &path, const QColor &fillColor,
                      const QColor &outlineColor, double outlineWidth);
void drawOutlineText(QPainter &painter, const QRectF &rect, const QFont &font,
                     const QColor &fillColor, const QColor &outlineColor, double outlineWidth,
                     Qt::Alignment alignment, const QString &text, bool shrink);
