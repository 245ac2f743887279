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
