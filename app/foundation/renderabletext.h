#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

class QColor;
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

// Measures texts in one font as QFontMetricsF does, each text once while it
// lives: fitting a label measures the same prefixes again and again, and
// labels laid out one after another share their words.
class TextMeasurer
{
public:
    explicit TextMeasurer(const QFont &font);
    explicit TextMeasurer(const QFontMetricsF &metrics);
    TextMeasurer(const TextMeasurer &) = delete;
    TextMeasurer &operator=(const TextMeasurer &) = delete;

    const QFontMetricsF &metrics() const { return m_metrics; }
    qreal horizontalAdvance(const QString &text);
    QRectF boundingRect(const QString &text);
    // The advance of a text measured before; null when it was not.
    const qreal *knownAdvance(const QString &text) const;

private:
    QFontMetricsF m_metrics;
    QHash<QString, qreal> m_advances;
    QHash<QString, QRectF> m_bounds;
};

// What laying out many labels one after another shares: the measurements of
// each font and the fonts shrunk to the heights asked for. Kept for one run
// of layouts, such as a paint.
class TextMeasurements
{
public:
    TextMeasurements();
    ~TextMeasurements();
    TextMeasurements(const TextMeasurements &) = delete;
    TextMeasurements &operator=(const TextMeasurements &) = delete;

    TextMeasurer &measurer(const QFont &font);
    // The font made smaller a whole point size at a time until its height
    // fits; fonts sized in pixels are kept.
    QFont shrunkToHeight(const QFont &font, double height);

private:
    struct Entry;
    QList<Entry *> m_fonts;
    QFont m_shrunkFrom;
    double m_shrunkHeight = -1;
    QFont m_shrunk;
};

// The fitting functions search over prefix lengths, relying on the widths of
// a text's prefixes growing with their length: each measures about 2 log2 of
// its answer candidates, each once, instead of every candidate.

// Whether the advance of `text` from `from` on exceeds the limit (or reaches
// it, with `orEqual`). A long text that is far too wide shows it in a short
// prefix, so the whole is measured only when it is not much wider; so does a
// first word measured before.
bool advanceExceeds(const QFontMetricsF &metrics, const QString &text, int from, double limit, bool orEqual = false);
bool advanceExceeds(TextMeasurer &measurer, const QString &text, int from, double limit, bool orEqual = false);
// Takes the first line of `text` from `from` on that fits the width: the
// leading words that fit (wordsFromBeginningThatFit), else the leading
// characters that fit, at least one (charsFromBeginningThatFit); `from`
// moves past the line and the blank that ends it.
QString takeLineThatFits(const QString &text, int &from, const QFontMetricsF &metrics, double width);
QString takeLineThatFits(const QString &text, int &from, TextMeasurer &measurer, double width);
// The length of the longest prefix of `text` of 1 to `count` characters
// that, followed by "...", is narrower than the width; 0 when none is.
int longestElidedPrefix(const QString &text, int count, const QFontMetricsF &metrics, double width);
int longestElidedPrefix(const QString &text, int count, TextMeasurer &measurer, double width);

int wordsFromBeginningThatFit(const QStringList &words, const QFontMetricsF &metrics, double width);
int charsFromBeginningThatFit(const QString &text, const QFontMetricsF &metrics, double width);
void breakIntoLinesThatFit(QStringList &lines, const QString &text, const QFontMetricsF &metrics,
                           double width);
void trimLinesToFitHeight(QStringList &lines, const QFontMetricsF &metrics, double height,
                          double width);
void formatAndElideTextToFit(RenderableText &out, const QRectF &rect, const QFont &font,
                             Qt::Alignment alignment, const QString &text, bool shrink);
// The same with the measurements of earlier layouts.
void formatAndElideTextToFit(RenderableText &out, const QRectF &rect, const QFont &font,
                             Qt::Alignment alignment, const QString &text, bool shrink,
                             TextMeasurements &measurements);

// Draws laid-out texts as drawRenderableText draws them, shaping a text
// that is drawn again in the same font once: its glyphs are drawn again at
// every later place. Texts that read right to left or are drawn with a
// scaling painter are drawn with QPainter::drawText each time. Kept for one
// paint.
class ShapedTexts
{
public:
    ShapedTexts();
    ~ShapedTexts();
    ShapedTexts(const ShapedTexts &) = delete;
    ShapedTexts &operator=(const ShapedTexts &) = delete;

    // drawRenderableText with the pieces moved by `offset`.
    void draw(QPainter &painter, const RenderableText &text, const QColor &color, const QPointF &offset);

private:
    struct Shaped;
    struct FontTexts;
    Shaped &shapedText(const QFont &font, const QString &text);
    QList<FontTexts *> m_fonts;
};

void drawRenderableText(QPainter &painter, const RenderableText &text, const QColor &color);
// Draws the pieces moved by `offset`, as drawRenderableText draws the text
// translated by it.
void drawRenderableText(QPainter &painter, const RenderableText &text, const QColor &color, const QPointF &offset);
void drawElidedText(QPainter &painter, const QRectF &rect, const QFont &font, const QColor &color,
                    Qt::Alignment alignment, const QString &text, bool shrink);
void addFormattedTextToPath(QPainterPath &path, const QRectF &rect, const QFont &font,
                            Qt::Alignment alignment, const QString &text, bool shrink);
void drawOutlinedPath(QPainter &painter, const QPainterPath &path, const QColor &fillColor,
                      const QColor &outlineColor, double outlineWidth);
void drawOutlineText(QPainter &painter, const QRectF &rect, const QFont &font,
                     const QColor &fillColor, const QColor &outlineColor, double outlineWidth,
                     Qt::Alignment alignment, const QString &text, bool shrink);
