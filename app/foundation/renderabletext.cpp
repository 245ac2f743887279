#include "renderabletext.h"

#include <QColor>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>
#include <QVarLengthArray>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QChar wordSeparator(u' ');
const QString ellipsis = QStringLiteral("...");

// Shrinking stops at this point size; fonts sized in pixels have no point
// size and are never shrunk.
constexpr int minimumShrinkPointSize = 1;

// No limit on the lines that breaking produces.
constexpr int allLines = std::numeric_limits<int>::max();

// Prefix widths grow with the length, except where shaping gives the last
// characters of a prefix other forms than they have inside a longer text
// (joining scripts, ligatures, kerning): a prefix can then be wider than one
// a few characters longer. A search over lengths therefore finds a boundary
// and then also tries the lengths within this reach of it, so that it
// answers exactly what trying every length answers.
constexpr int shapingReach = 16;

// The lengths 1..count of a text's prefixes, each tried at most once.
template<typename Fits>
class PrefixSearch
{
public:
    PrefixSearch(int count, Fits fits)
        : count(count)
        , fits(fits)
    {
        // Doubling first, so that the cost follows the answer, not the count.
        for (int probe = 1; probe <= count;) {
            if (!accepts(probe)) {
                refused = probe;
                break;
            }
            accepted = probe;
            if (probe > count / 2)
                break;
            probe *= 2;
        }
        while (refused - accepted > 1) {
            const int middle = accepted + (refused - accepted) / 2;
            if (accepts(middle))
                accepted = middle;
            else
                refused = middle;
        }
    }

    // The shortest length refused, count + 1 when none is: what trying every
    // length from 1 up finds first.
    int firstRefused()
    {
        int first = refused;
        for (int length = accepted; length >= 1 && length > accepted - shapingReach; --length) {
            if (!accepts(length))
                first = length;
        }
        return first;
    }

    // The longest length accepted, 0 when none is: what trying every length
    // from count down finds first.
    int lastAccepted()
    {
        int last = accepted;
        for (int length = refused; length <= count && length < refused + shapingReach; ++length) {
            if (accepts(length))
                last = length;
        }
        return last;
    }

private:
    bool accepts(int length)
    {
        for (const Tried &known : tried) {
            if (known.length == length)
                return known.accepted;
        }
        const bool accepted = fits(length);
        tried.append({length, accepted});
        return accepted;
    }

    struct Tried
    {
        int length;
        bool accepted;
    };

    const int count;
    Fits fits;
    // A search tries about 2 log2 of the count and the reach of shaping.
    QVarLengthArray<Tried, 96> tried;
    int accepted = 0;
    int refused = count + 1;
};

template<typename Fits>
PrefixSearch<Fits> searchPrefixes(int count, Fits fits)
{
    return PrefixSearch<Fits>(count, fits);
}

// How many leading characters of text from `from` on fit, at least one.
int charsThatFit(const QString &text, int from, TextMeasurer &measurer, double width)
{
    const int length = text.size() - from;
    if (length < 2)
        return 1;
    const int firstTooWide = searchPrefixes(length - 1, [&](int k) {
                                 return !(measurer.horizontalAdvance(text.mid(from, k)) > width);
                             }).firstRefused();
    return qMax(1, firstTooWide - 1);
}

// Breaks the text into lines up to `maximumLines` of them; true when more
// lines would follow.
bool breakIntoLines(QStringList &lines, const QString &text, TextMeasurer &measurer, double width,
                    int maximumLines)
{
    lines.clear();
    if (!(width > 0))
        return false;
    // Most labels are one paragraph: the text itself.
    const QStringList paragraphs = text.contains(QLatin1Char('\n')) ? text.split(QLatin1Char('\n')) : QStringList(text);
    for (int p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs.at(p);
        int from = 0;
        while (advanceExceeds(measurer, paragraph, from, width)) {
            lines.append(takeLineThatFits(paragraph, from, measurer, width));
            // The rest of the paragraph makes one more line at least.
            if (lines.size() >= maximumLines)
                return true;
        }
        lines.append(from == 0 ? paragraph : paragraph.mid(from));
        if (lines.size() >= maximumLines)
            return p + 1 < paragraphs.size();
    }
    return false;
}

// How many of a text's first lines decide its layout at a height: the lines
// that trimming keeps, when a text of one line more is surely trimmed; else
// those that fit and two more, which show that the rest is cut as all of
// them would.
int linesThatMatter(double height, double lineHeight, bool &onlyKept)
{
    const double fitting = std::trunc(height / lineHeight);
    onlyKept = false;
    if (std::isnan(fitting) || fitting > 1e6)
        return allLines;
    const int kept = qMax(1, int(std::max(fitting, 0.0)));
    onlyKept = (kept + 1) * lineHeight > height;
    return onlyKept ? kept : kept + 2;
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
                         TextMeasurer &measurer, QPointF position)
{
    QList<QRectF> wordBounds;
    double wordsWidth = 0;
    for (const QString &word : words) {
        wordBounds.append(measurer.boundingRect(word));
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

// ---- Measuring ----

TextMeasurer::TextMeasurer(const QFont &font)
    : m_metrics(font)
{
}

TextMeasurer::TextMeasurer(const QFontMetricsF &metrics)
    : m_metrics(metrics)
{
}

qreal TextMeasurer::horizontalAdvance(const QString &text)
{
    const auto known = m_advances.constFind(text);
    if (known != m_advances.constEnd())
        return known.value();
    return m_advances.insert(text, m_metrics.horizontalAdvance(text)).value();
}

QRectF TextMeasurer::boundingRect(const QString &text)
{
    const auto known = m_bounds.constFind(text);
    if (known != m_bounds.constEnd())
        return known.value();
    return m_bounds.insert(text, m_metrics.boundingRect(text)).value();
}

const qreal *TextMeasurer::knownAdvance(const QString &text) const
{
    const auto known = m_advances.constFind(text);
    return known != m_advances.constEnd() ? &known.value() : nullptr;
}

struct TextMeasurements::Entry
{
    explicit Entry(const QFont &font)
        : font(font)
        , measurer(font)
    {
    }
    QFont font;
    TextMeasurer measurer;
};

TextMeasurements::TextMeasurements() = default;

TextMeasurements::~TextMeasurements()
{
    qDeleteAll(m_fonts);
}

namespace {

// The entry of a font in a list of entries by font, made when missing. The
// list is kept most recently used first: a run of texts mostly keeps to one
// font.
template<typename Entry>
Entry &entryForFont(QList<Entry *> &entries, const QFont &font)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i)->font == font) {
            if (i > 0)
                entries.move(i, 0);
            return *entries.first();
        }
    }
    entries.prepend(new Entry(font));
    return *entries.first();
}

} // namespace

TextMeasurer &TextMeasurements::measurer(const QFont &font)
{
    return entryForFont(m_fonts, font).measurer;
}

QFont TextMeasurements::shrunkToHeight(const QFont &font, double height)
{
    if (!(height == m_shrunkHeight && font == m_shrunkFrom)) {
        m_shrunk = ::shrunkToHeight(font, height);
        m_shrunkFrom = font;
        m_shrunkHeight = height;
    }
    return m_shrunk;
}

// ---- Fitting ----

bool advanceExceeds(TextMeasurer &measurer, const QString &text, int from, double limit, bool orEqual)
{
    const auto exceeds = [&](qreal advance) { return orEqual ? !(advance < limit) : advance > limit; };
    const auto prefixExceeds = [&](int length) { return exceeds(measurer.horizontalAdvance(text.mid(from, length))); };
    // Prefixes of at most half the text, so that the rest adds at least as
    // many characters again, far more than shaping reaches back; a surrogate
    // pair stays whole.
    const int size = text.size() - from;
    for (int length = 64; length <= size / 2; length *= 4) {
        const int cut = text.at(from + length - 1).isHighSurrogate() ? length - 1 : length;
        if (prefixExceeds(cut))
            return true;
    }
    // A first word measured before: shaping does not reach across the blank
    // after it, and the rest adds that blank's advance and more.
    const int blank = text.indexOf(wordSeparator, from);
    if (blank > from) {
        if (const qreal *known = measurer.knownAdvance(text.mid(from, blank - from))) {
            if (exceeds(*known))
                return true;
        }
    }
    return prefixExceeds(size);
}

bool advanceExceeds(const QFontMetricsF &metrics, const QString &text, int from, double limit, bool orEqual)
{
    TextMeasurer measurer(metrics);
    return advanceExceeds(measurer, text, from, limit, orEqual);
}

QString takeLineThatFits(const QString &text, int &from, const QFontMetricsF &metrics, double width)
{
    TextMeasurer measurer(metrics);
    return takeLineThatFits(text, from, measurer, width);
}

QString takeLineThatFits(const QString &text, int &from, TextMeasurer &measurer, double width)
{
    // The blanks after `from`, found as far as the search asks for them: the
    // k-th one ends the first k words.
    QVarLengthArray<int, 32> blanks;
    int scanned = from;
    const auto blank = [&](int k) {
        while (blanks.size() < k && scanned >= 0) {
            scanned = text.indexOf(wordSeparator, scanned);
            if (scanned >= 0)
                blanks.append(scanned++);
        }
        return k <= blanks.size() ? blanks.at(k - 1) : -1;
    };
    // Lengths past the last blank name no prefix of words: refused.
    const int words = searchPrefixes(text.size() - from, [&](int k) {
                          const int end = blank(k);
                          return end >= 0 && !(measurer.horizontalAdvance(text.mid(from, end - from)) > width);
                      }).firstRefused() - 1;
    QString line;
    if (words >= 1) {
        const int end = blank(words);
        line = text.mid(from, end - from);
        from = end + 1;
    } else {
        const int chars = charsThatFit(text, from, measurer, width);
        line = text.mid(from, chars);
        from += chars;
    }
    return line;
}

int longestElidedPrefix(const QString &text, int count, TextMeasurer &measurer, double width)
{
    return searchPrefixes(count, [&](int length) {
               return measurer.horizontalAdvance(text.left(length) + ellipsis) < width;
           }).lastAccepted();
}

int longestElidedPrefix(const QString &text, int count, const QFontMetricsF &metrics, double width)
{
    TextMeasurer measurer(metrics);
    return longestElidedPrefix(text, count, measurer, width);
}

int wordsFromBeginningThatFit(const QStringList &words, const QFontMetricsF &metrics, double width)
{
    const int n = words.size();
    if (n < 2)
        return 0;
    // The whole list is known not to fit, so only proper prefixes are measured.
    const QString text = words.join(wordSeparator);
    QVector<int> ends;
    ends.reserve(n - 1);
    int end = -1;
    for (int k = 0; k < n - 1; ++k) {
        end += words.at(k).size() + 1;
        ends.append(end);
    }
    return searchPrefixes(n - 1, [&](int k) {
               return !(metrics.horizontalAdvance(text.left(ends.at(k - 1))) > width);
           }).firstRefused() - 1;
}

int charsFromBeginningThatFit(const QString &text, const QFontMetricsF &metrics, double width)
{
    TextMeasurer measurer(metrics);
    return charsThatFit(text, 0, measurer, width);
}

void breakIntoLinesThatFit(QStringList &lines, const QString &text, const QFontMetricsF &metrics,
                           double width)
{
    TextMeasurer measurer(metrics);
    breakIntoLines(lines, text, measurer, width, allLines);
}

namespace {

void trimLines(QStringList &lines, TextMeasurer &measurer, double height, double width)
{
    const double lineHeight = measurer.metrics().height();
    const double fittingLines = std::trunc(height / lineHeight);
    while (lines.size() > 1 && lines.size() > fittingLines)
        lines.removeLast();
    if (lines.isEmpty())
        return;

    const QString last = lines.last();
    if (last.isEmpty())
        return;
    const int length = longestElidedPrefix(last, last.size(), measurer, width);
    lines.last() = last.left(qMax(1, length)) + ellipsis;
}

} // namespace

void trimLinesToFitHeight(QStringList &lines, const QFontMetricsF &metrics, double height,
                          double width)
{
    TextMeasurer measurer(metrics);
    trimLines(lines, measurer, height, width);
}

void formatAndElideTextToFit(RenderableText &out, const QRectF &rect, const QFont &font,
                             Qt::Alignment alignment, const QString &text, bool shrink)
{
    TextMeasurements measurements;
    formatAndElideTextToFit(out, rect, font, alignment, text, shrink, measurements);
}

void formatAndElideTextToFit(RenderableText &out, const QRectF &rect, const QFont &font,
                             Qt::Alignment alignment, const QString &text, bool shrink,
                             TextMeasurements &measurements)
{
    out.font = shrink ? measurements.shrunkToHeight(font, rect.height()) : font;
    TextMeasurer &measurer = measurements.measurer(out.font);
    const QFontMetricsF &metrics = measurer.metrics();

    // Lines below those that the height keeps are never seen: breaking stops
    // after them, or at the last one kept when a longer text is surely cut.
    QStringList lines;
    bool onlyKept = false;
    const int wanted = linesThatMatter(rect.height(), metrics.height(), onlyKept);
    const bool more = breakIntoLines(lines, text, measurer, rect.width(), wanted);
    if (lines.isEmpty())
        return;
    if ((onlyKept && more) || lines.size() * metrics.height() > rect.height())
        trimLines(lines, measurer, rect.height(), rect.width());

    const int n = lines.size();
    for (int i = 0; i < n; ++i) {
        const QString &line = lines.at(i);
        const QRectF lineBounds = measurer.boundingRect(line);
        const QPointF position(lineX(rect, lineBounds, alignment),
                               baselineY(rect, metrics, alignment, i, n));
        const QStringList words = (alignment & Qt::AlignJustify) ? line.split(wordSeparator) : QStringList();
        if (words.size() >= 2)
            appendJustifiedLine(out, words, rect, measurer, position);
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

void drawRenderableText(QPainter &painter, const RenderableText &text, const QColor &color, const QPointF &offset)
{
    painter.setPen(color);
    // Many labels after one another share their font.
    if (!(painter.font() == text.font))
        painter.setFont(text.font);
    for (const RenderableTextPiece &piece : text.pieces)
        painter.drawText(piece.position + offset, piece.text);
}

// ---- Drawing texts shaped once ----

struct ShapedTexts::Shaped
{
    int drawn = 0;
    // The glyphs, placed relative to the baseline's start, when they are
    // drawn as drawText draws the text.
    bool reusable = false;
    QList<QGlyphRun> runs;
};

struct ShapedTexts::FontTexts
{
    explicit FontTexts(const QFont &font)
        : font(font)
    {
    }
    QFont font;
    QHash<QString, Shaped> texts;
};

namespace {

// Whether no character of the text reads right to left or sets a direction:
// drawText orders the glyphs of other texts by rules of its own.
bool readsOnlyLeftToRight(const QString &text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR: case QChar::DirAL: case QChar::DirAN: case QChar::DirLRE: case QChar::DirLRO:
        case QChar::DirRLE: case QChar::DirRLO: case QChar::DirPDF: case QChar::DirLRI: case QChar::DirRLI:
        case QChar::DirFSI: case QChar::DirPDI:
            return false;
        default:
            break;
        }
    }
    return true;
}

// The glyphs drawText draws for the text with the painter's font, relative
// to the start of the baseline.
QList<QGlyphRun> glyphsOnBaseline(QPainter &painter, const QString &text)
{
    QTextLayout layout(text, painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    const qreal ascent = line.ascent();
    for (QGlyphRun &run : runs) {
        QVector<QPointF> positions = run.positions();
        for (QPointF &position : positions)
            position.ry() -= ascent;
        run.setPositions(positions);
    }
    return runs;
}

} // namespace

ShapedTexts::ShapedTexts() = default;

ShapedTexts::~ShapedTexts()
{
    qDeleteAll(m_fonts);
}

ShapedTexts::Shaped &ShapedTexts::shapedText(const QFont &font, const QString &text)
{
    return entryForFont(m_fonts, font).texts[text];
}

void ShapedTexts::draw(QPainter &painter, const RenderableText &text, const QColor &color, const QPointF &offset)
{
    painter.setPen(color);
    if (!(painter.font() == text.font))
        painter.setFont(text.font);
    const QFont &font = painter.font();
    // Texts without characters that read right to left are laid out left to
    // right by drawText unless the painter says otherwise.
    const bool plain = painter.deviceTransform().type() <= QTransform::TxTranslate
                       && painter.layoutDirection() != Qt::RightToLeft && !font.underline() && !font.overline()
                       && !font.strikeOut();
    for (const RenderableTextPiece &piece : text.pieces) {
        const QPointF at = piece.position + offset;
        if (!plain) {
            painter.drawText(at, piece.text);
            continue;
        }
        // A text drawn once costs no more than drawText; from its second
        // drawing on its glyphs are kept.
        Shaped &shaped = shapedText(font, piece.text);
        if (++shaped.drawn == 2 && readsOnlyLeftToRight(piece.text)) {
            shaped.runs = glyphsOnBaseline(painter, piece.text);
            shaped.reusable = true;
        }
        if (!shaped.reusable) {
            painter.drawText(at, piece.text);
            continue;
        }
        for (const QGlyphRun &run : qAsConst(shaped.runs))
            painter.drawGlyphRun(at, run);
    }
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
