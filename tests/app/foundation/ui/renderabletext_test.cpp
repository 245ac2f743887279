/*
 * Checks how text is broken into lines, trimmed, shrunk and placed in a rectangle, and how the
 * result is painted. Expected values are computed from the metrics of the same font rather than
 * written as numbers, so they do not depend on the font installed. Some tests run the whole layout
 * through layOut, others call single steps such as breaking or trimming. Painting is read back
 * from a RecordingPaintDevice or from image pixels, and a grid of labels, fonts and sizes is
 * compared with the reference functions in referencefitting.
 */
#include "renderabletext.h"
#include "recordingpaintdevice.h"
#include "referencetextfitting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

QFont labelFont(int pointSize = 12)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(pointSize);
    return font;
}

// Shrinking is off unless asked for, so the font keeps its size and the metrics of labelFont()
// apply to the result.
RenderableText layOut(const QRectF &rect, Qt::Alignment alignment, const QString &text,
                      bool shrink = false, const QFont &font = labelFont())
{
    RenderableText out;
    formatAndElideTextToFit(out, rect, font, alignment, text, shrink);
    return out;
}

QStringList pieceTexts(const RenderableText &text)
{
    QStringList texts;
    for (const RenderableTextPiece &piece : text.pieces)
        texts << piece.text;
    return texts;
}

} // namespace

TEST(TextFitting, OneFittingLineIsCentredVertically)
{
    const QFontMetricsF fm(labelFont());
    const QRectF rect(10, 20, 200, 80);
    const RenderableText out = layOut(rect, Qt::AlignCenter, "Copy");

    ASSERT_EQ(out.pieces.size(), 1);
    const QRectF br = fm.boundingRect("Copy");
    // A position is a baseline, so the ascent is added to half the spare height. With an ascent of
    // 12 and a height of 15, y would be 20 + 12 + (80 - 15) / 2 = 64.5.
    EXPECT_DOUBLE_EQ(out.pieces[0].position.y(),
                     rect.top() + fm.ascent() + (rect.height() - fm.height()) * 0.5);
    // Horizontal centring goes by the width of the bounding rectangle, not by the advance that
    // line breaking uses.
    EXPECT_DOUBLE_EQ(out.pieces[0].position.x(), rect.left() + (rect.width() - br.width()) * 0.5);
    // Font metrics give the rectangle relative to the baseline's start, so it has to move along
    // with the piece.
    EXPECT_EQ(out.bounds, br.translated(out.pieces[0].position));
    EXPECT_EQ(out.font, labelFont());
}

TEST(TextFitting, BreaksAtBlanksWhenWordsFit)
{
    const QFontMetricsF fm(labelFont());
    // Just wide enough for two words; the third has to go to the next line.
    const double width = fm.horizontalAdvance("alpha beta") + 1;
    // The old entry shows that the list is replaced and not appended to.
    QStringList lines{"stale"};
    breakIntoLinesThatFit(lines, "alpha beta gamma", fm, width);
    EXPECT_EQ(lines, QStringList({"alpha beta", "gamma"}));

    const RenderableText out = layOut(QRectF(0, 0, width, 200), Qt::AlignLeft | Qt::AlignTop,
                                      "alpha beta gamma");
    ASSERT_EQ(pieceTexts(out), QStringList({"alpha beta", "gamma"}));
    // Lines are one font height apart; the font's leading is not added.
    EXPECT_DOUBLE_EQ(out.pieces[1].position.y() - out.pieces[0].position.y(), fm.height());
}

TEST(TextFitting, BreaksInsideAWordTooWideForTheRectangle)
{
    const QFontMetricsF fm(labelFont());
    const QString word = "Supercalifragilistic";
    // The first width holds four letters. The second is narrower than a letter and checks that a
    // line still takes one, since otherwise breaking would never end.
    for (double width : {fm.horizontalAdvance("Supe") + 0.5, 1.0}) {
        SCOPED_TRACE(width);
        QStringList lines;
        breakIntoLinesThatFit(lines, word, fm, width);
        ASSERT_GE(lines.size(), 2);
        // Joined without a separator, the lines have to give the word back: nothing lost, nothing
        // added at a break.
        EXPECT_EQ(lines.join(QString()), word);
        int consumed = 0;
        // The last line is left out because it may have room to spare.
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QString &line = lines[i];
            ASSERT_FALSE(line.isEmpty());
            consumed += line.size();
            // As many characters as fit, at least one.
            if (line.size() > 1) {
                EXPECT_LE(fm.horizontalAdvance(line), width);
            }
            // Each line together with its next character must be too wide. If the first line is
            // "Supe", consumed is 4 and mid(0, 5) gives "Super".
            EXPECT_GT(fm.horizontalAdvance(word.mid(consumed - line.size(), line.size() + 1)), width);
        }
    }
}

TEST(TextFitting, LineFeedsAlwaysStartNewLines)
{
    const QFontMetricsF fm(labelFont());
    QStringList lines;
    // Both the gap between two line feeds and the end after the last one count as empty lines,
    // which makes four.
    breakIntoLinesThatFit(lines, "a\n\nb\n", fm, 500);
    EXPECT_EQ(lines, QStringList({"a", "", "b", ""}));
}

TEST(TextFitting, NonPositiveWidthGivesNothing)
{
    for (double width : {0.0, -5.0}) {
        SCOPED_TRACE(width);
        const RenderableText out = layOut(QRectF(3, 4, width, 50), Qt::AlignCenter, "Label");
        EXPECT_TRUE(out.pieces.isEmpty());
        EXPECT_TRUE(out.bounds.isNull());
        // isNull looks at the size only. The comparison also demands the position (0, 0), not the
        // rectangle's (3, 4).
        EXPECT_EQ(out.bounds, QRectF());
    }
}

TEST(TextFitting, EmptyTextGivesOneEmptyPiece)
{
    // Differs from a width of zero or less, which gives no piece at all.
    const RenderableText out = layOut(QRectF(0, 0, 100, 40), Qt::AlignCenter, QString());
    EXPECT_EQ(pieceTexts(out), QStringList({QString()}));
}

TEST(TextFitting, LinesBeyondTheHeightAreCutAndTheLastElided)
{
    const QFontMetricsF fm(labelFont());
    const double width = fm.horizontalAdvance("wwww wwww") + 1;
    // Two lines fit and the text makes three. The second would fit by itself, but has to give up
    // characters to make room for the dots that mark the cut.
    const QRectF rect(0, 0, width, fm.height() * 2 + 1);
    const RenderableText out = layOut(rect, Qt::AlignCenter, "wwww wwww\nwwww wwww\nthird");

    const QStringList texts = pieceTexts(out);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "wwww wwww");
    EXPECT_TRUE(texts[1].endsWith("..."));
    EXPECT_LT(fm.horizontalAdvance(texts[1]), width);
    // Without its three dots the line must be a beginning of the original, so characters were
    // taken from the end only.
    EXPECT_TRUE(QString("wwww wwww").startsWith(texts[1].chopped(3)));
}

TEST(TextFitting, OneLineTallerThanTheRectangleIsKeptWithEllipsis)
{
    // At least one line stays, however low the rectangle. It gets the dots although no letter of
    // it was dropped.
    const RenderableText out = layOut(QRectF(0, 0, 300, 3), Qt::AlignCenter, "Hi");
    EXPECT_EQ(pieceTexts(out), QStringList({"Hi..."}));
}

TEST(TextFitting, TrimmingAlwaysEndsInEllipsisExceptAnEmptyLine)
{
    const QFontMetricsF fm(labelFont());
    QStringList lines{"ok"};
    // One line in room for three is marked all the same: this step does not check whether a cut
    // was needed, so it should run only when one is.
    trimLinesToFitHeight(lines, fm, fm.height() * 3, 500);
    EXPECT_EQ(lines, QStringList({"ok..."}));

    // An empty last line gets no dots, even though the lines before it are not empty.
    lines = QStringList{"a", "b", ""};
    trimLinesToFitHeight(lines, fm, fm.height() * 3, 500);
    EXPECT_EQ(lines, QStringList({"a", "b", ""}));

    // Nothing fits the width: one character stays.
    lines = QStringList{"first", "second"};
    // Even a negative height keeps the first line, and even a width of 2 keeps its first
    // character, so the result may be wider than asked.
    trimLinesToFitHeight(lines, fm, -1, 2);
    EXPECT_EQ(lines, QStringList({"f..."}));
}

TEST(TextFitting, ShrinkTriesSmallerWholePointSizesUntilOneLineFits)
{
    // Three pixels less than a line at 14 points needs, which forces at least one step down.
    const double height = QFontMetricsF(labelFont(14)).height() - 3;
    int expected = 14;
    // Finds the largest whole point size that fits by counting down, as the layout is expected to
    // do.
    while (QFontMetricsF(labelFont(expected)).height() > height)
        --expected;
    // Makes sure that shrinking is really needed; otherwise the test would prove nothing.
    ASSERT_LT(expected, 14);

    const RenderableText out =
        layOut(QRectF(0, 0, 400, height), Qt::AlignCenter, "Label", true, labelFont(14));
    EXPECT_EQ(out.font.pointSize(), expected);
    EXPECT_EQ(pieceTexts(out), QStringList({"Label"}));
}

TEST(TextFitting, ShrinkEndsForEveryRectangleAndFont)
{
    QFont pixelFont = labelFont();
    // Setting a pixel size makes pointSize() return -1, so this font has no point size to step
    // down from.
    pixelFont.setPixelSize(30);
    struct Case { const char *name; QRectF rect; QFont font; int expectedPointSize; };
    // One point is the floor. A height of 0 or -40 can never be met, so the search has to end
    // there rather than when the line fits. The pixel-sized font has to come back unchanged.
    const Case cases[] = {
        {"zero height", QRectF(0, 0, 100, 0), labelFont(14), 1},
        {"negative height", QRectF(0, 0, 100, -40), labelFont(14), 1},
        {"negative rectangle", QRectF(0, 0, -10, -10), labelFont(14), 1},
        {"tiny font", QRectF(0, 0, 100, 0.1), labelFont(1), 1},
        {"pixel-sized font", QRectF(0, 0, 100, 2), pixelFont, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RenderableText out = layOut(c.rect, Qt::AlignCenter, "Some label", true, c.font);
        EXPECT_EQ(out.font.pointSize(), c.expectedPointSize);
        if (c.expectedPointSize == -1) {
            EXPECT_EQ(out.font.pixelSize(), 30);
        }
    }
}

TEST(TextFitting, RightAlignmentEndsLinesAtTheRightEdge)
{
    const QFontMetricsF fm(labelFont());
    // The left edge is not 0, so a layout that forgot to add it would fail.
    const QRectF rect(15, 0, fm.horizontalAdvance("alpha beta") + 1, 200);
    const RenderableText out = layOut(rect, Qt::AlignRight | Qt::AlignVCenter, "alpha beta gamma");
    ASSERT_EQ(out.pieces.size(), 2);
    for (const RenderableTextPiece &piece : out.pieces) {
        SCOPED_TRACE(piece.text.toStdString());
        // Each line is shifted by its own width, so the shorter one starts further right.
        EXPECT_DOUBLE_EQ(piece.position.x(),
                         rect.left() + rect.width() - fm.boundingRect(piece.text).width());
    }
}

TEST(TextFitting, BottomAlignmentKeepsReadingOrder)
{
    const QFontMetricsF fm(labelFont());
    const QRectF rect(0, 10, 300, 200);
    const RenderableText out = layOut(rect, Qt::AlignLeft | Qt::AlignBottom, "first\nsecond");
    ASSERT_EQ(pieceTexts(out), QStringList({"first", "second"}));
    // The last baseline lies one descent above the bottom edge and the first another font height
    // higher, yet the pieces stay listed from top to bottom.
    EXPECT_DOUBLE_EQ(out.pieces[1].position.y(), rect.bottom() - fm.descent());
    EXPECT_DOUBLE_EQ(out.pieces[0].position.y(), rect.bottom() - fm.descent() - fm.height());
    EXPECT_DOUBLE_EQ(out.pieces[0].position.x(), rect.left());
}

TEST(TextFitting, JustifiedLinesSpreadTheirWordsOverTheWidth)
{
    const QFontMetricsF fm(labelFont());
    const QRectF rect(5, 0, 300, 100);
    // In a justified line every word is a piece of its own, because the words are placed one by
    // one.
    const RenderableText out = layOut(rect, Qt::AlignJustify | Qt::AlignTop, "one two three\nsingle");
    ASSERT_EQ(pieceTexts(out), QStringList({"one", "two", "three", "single"}));
    const double widths = fm.boundingRect("one").width() + fm.boundingRect("two").width()
                          + fm.boundingRect("three").width();
    // Three words leave two gaps. If the words took 90 of the 300 pixels, each gap would be (300 -
    // 90) / 2 = 105.
    const double gap = (rect.width() - widths) / 2;
    EXPECT_DOUBLE_EQ(out.pieces[0].position.x(), rect.left());
    EXPECT_DOUBLE_EQ(out.pieces[1].position.x(), rect.left() + fm.boundingRect("one").width() + gap);
    // The third position is a sum of several rounded terms, so exact equality would ask too much.
    EXPECT_NEAR(out.pieces[2].position.x() + fm.boundingRect("three").width(), rect.right(), 1e-9);
    // A line of one word has no gap to widen and stays at the left edge.
    EXPECT_DOUBLE_EQ(out.pieces[3].position.x(), rect.left());
    EXPECT_DOUBLE_EQ(out.pieces[3].position.y(), out.pieces[0].position.y() + fm.height());
}

TEST(TextFitting, WordPrefixesThatFit)
{
    const QFontMetricsF fm(labelFont());
    const double width = fm.horizontalAdvance("ab cd") + 0.5;
    // The result counts the leading words that fit together but never includes the last word. The
    // width holds "ab cd", so three words give 2, while "ab", "cd" alone give 1 and a single word
    // gives 0.
    EXPECT_EQ(wordsFromBeginningThatFit({}, fm, width), 0);
    EXPECT_EQ(wordsFromBeginningThatFit({"ab"}, fm, width), 0);
    EXPECT_EQ(wordsFromBeginningThatFit({"ab", "cd", "ef"}, fm, width), 2);
    EXPECT_EQ(wordsFromBeginningThatFit({"ab", "cd"}, fm, width), 1);
    // The first word is already too wide, and 0 tells that there is no blank to break at.
    EXPECT_EQ(wordsFromBeginningThatFit({"abcdefghij", "cd"}, fm, width), 0);
    // The count is at least 1, for an empty text as well as for a width that holds no character.
    // Breaking inside a word therefore always moves on.
    EXPECT_EQ(charsFromBeginningThatFit("", fm, width), 1);
    EXPECT_EQ(charsFromBeginningThatFit("WWWW", fm, 0.1), 1);
}

// The searches over lengths give, for every label, width, height and font,
// exactly what measuring every prefix gave.
TEST(TextFitting, SearchesGiveWhatMeasuringEveryPrefixGave)
{
    // From no room at all, over less than a letter, up to wide enough for many words.
    const double widths[] = {0, 0.5, 3, 9, 20, 33.3, 57.5, 90, 160, 420};
    for (const QFont &font : referencefitting::fonts()) {
        const QFontMetricsF fm(font);
        const double lineHeight = fm.height();
        // Heights follow the font: none, half a line, one and a half, exactly two, a little over
        // three, and 1000 pixels.
        const double heights[] = {0, lineHeight * 0.5, lineHeight * 1.5, lineHeight * 2, lineHeight * 3.2, 1000};
        for (const QString &label : referencefitting::labels()) {
            for (const double width : widths) {
                // The label is put in last, since a later arg() would also replace a place marker
                // that happened to stand in it.
                SCOPED_TRACE(QStringLiteral("%1 %2pt, width %3: \"%4\"")
                                 .arg(font.family())
                                 .arg(font.pointSize())
                                 .arg(width)
                                 .arg(label)
                                 .toStdString());
                // Two blanks in a row give an empty word, which both versions have to treat alike.
                const QStringList words = label.split(QLatin1Char(' '));
                EXPECT_EQ(wordsFromBeginningThatFit(words, fm, width),
                          referencefitting::wordsFromBeginningThatFit(words, fm, width));
                EXPECT_EQ(charsFromBeginningThatFit(label, fm, width),
                          referencefitting::charsFromBeginningThatFit(label, fm, width));
                QStringList lines;
                breakIntoLinesThatFit(lines, label, fm, width);
                const QStringList expectedLines = referencefitting::breakIntoLinesThatFit(label, fm, width);
                EXPECT_EQ(lines, expectedLines);
                for (const double height : heights) {
                    SCOPED_TRACE(height);
                    // Both trimmings start from the reference lines, so a fault in breaking does
                    // not show up again as one in trimming.
                    QStringList trimmed = expectedLines;
                    QStringList expectedTrimmed = expectedLines;
                    trimLinesToFitHeight(trimmed, fm, height, width);
                    referencefitting::trimLinesToFitHeight(expectedTrimmed, fm, height, width);
                    EXPECT_EQ(trimmed, expectedTrimmed);
                    // Last, the whole layout for the same case. Only the texts are compared, so
                    // the alignment does not matter.
                    const RenderableText out =
                        layOut(QRectF(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop, label, false, font);
                    EXPECT_EQ(pieceTexts(out), referencefitting::linesInRectangle(label, fm, width, height));
                }
            }
        }
    }
}

TEST(TextFitting, TranslateMovesPiecesAndBounds)
{
    RenderableText out = layOut(QRectF(0, 0, 300, 100), Qt::AlignCenter, "first\nsecond");
    const RenderableText before = out;
    out.translate(5, -3);
    ASSERT_EQ(out.pieces.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(out.pieces[i].position, before.pieces[i].position + QPointF(5, -3));
    EXPECT_EQ(out.bounds, before.bounds.translated(5, -3));
    // The overload for a point has to undo the shift that the two numbers made.
    out.translate(QPointF(-5, 3));
    EXPECT_EQ(out.bounds, before.bounds);
}

TEST(TextDrawing, RenderableTextIsDrawnPieceByPieceInItsColourAndFont)
{
    RecordingPaintDevice device;
    QPainter painter(&device);
    // Shrinking is allowed, so the checks below compare with the font in the result and not with
    // the 20 points asked for.
    const RenderableText out = layOut(QRectF(0, 0, 300, 100), Qt::AlignCenter, "first\nsecond",
                                      true, labelFont(20));
    drawRenderableText(painter, out, Qt::red);
    // The pen and font set for the text remain on the painter afterwards, unlike with
    // drawOutlineText.
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    EXPECT_EQ(painter.font().pointSize(), out.font.pointSize());
    EXPECT_EQ(painter.font().family(), out.font.family());
    painter.end();
    ASSERT_EQ(device.calls.size(), 2);
    EXPECT_EQ(device.calls[0].text, "first");
    EXPECT_EQ(device.calls[1].text, "second");
    EXPECT_EQ(device.calls[1].position, out.pieces[1].position);
}

TEST(TextDrawing, OutlineStrokeIsTwiceTheWidthAndThePainterIsRestored)
{
    // The doubled width is cut to whole pixels: 1.5 gives 3, but 0.4 gives 0.8 and so 0.
    struct Case { double width; int penWidth; };
    for (const Case c : {Case{1.5, 3}, Case{0.4, 0}}) {
        SCOPED_TRACE(c.width);
        RecordingPaintDevice device;
        QPainter painter(&device);
        // A pen and brush that the text itself does not use, so a missing restore would be
        // noticed.
        const QPen pen(Qt::green, 7);
        painter.setPen(pen);
        painter.setBrush(Qt::blue);
        drawOutlineText(painter, QRectF(0, 0, 300, 100), labelFont(), Qt::white, Qt::black,
                        c.width, Qt::AlignCenter, "Outlined", false);
        EXPECT_EQ(painter.pen(), pen);
        EXPECT_EQ(painter.brush(), QBrush(Qt::blue));
        painter.end();

        // The outline comes first and the fill over it. In the other order, the inner half of the
        // stroke would cover the letters.
        ASSERT_EQ(device.calls.size(), 2);
        const auto &outline = device.calls[0];
        EXPECT_EQ(outline.pen.width(), c.penWidth);
        EXPECT_EQ(outline.pen.color(), QColor(Qt::black));
        EXPECT_EQ(outline.pen.capStyle(), Qt::RoundCap);
        EXPECT_EQ(outline.brush.color(), QColor(Qt::black));
        const auto &fill = device.calls[1];
        EXPECT_EQ(fill.pen.width(), 0);
        EXPECT_EQ(fill.pen.color(), QColor(Qt::white));
        EXPECT_EQ(fill.pen.joinStyle(), Qt::BevelJoin);
        EXPECT_EQ(fill.brush.color(), QColor(Qt::white));
        EXPECT_FALSE(outline.rect.isEmpty());
    }
}

TEST(TextDrawing, PathTextUsesTheShrunkFont)
{
    // Half the height of a line at 30 points, so the text cannot keep its size.
    const QRectF rect(0, 0, 400, QFontMetricsF(labelFont(30)).height() / 2);
    QPainterPath path;
    addFormattedTextToPath(path, rect, labelFont(30), Qt::AlignCenter, "Shrunk", true);
    const RenderableText out = layOut(rect, Qt::AlignCenter, "Shrunk", true, labelFont(30));
    QPainterPath expected;
    ASSERT_FALSE(out.pieces.isEmpty());
    // The expected path is built with the font of the result. The two extents agree only if
    // addFormattedTextToPath shrinks in the same way.
    expected.addText(out.pieces[0].position, out.font, "Shrunk");
    EXPECT_EQ(path.boundingRect(), expected.boundingRect());
    // One pixel of leeway over the rectangle's height.
    EXPECT_LE(path.boundingRect().height(), rect.height() + 1);
}

// A text drawn again in a paint is drawn from the glyphs of its first
// shaping: the pixels are those that drawing it anew paints, for every kind
// of text, at places between pixels, and with painters that scale.
TEST(TextDrawing, TextsDrawnAgainFromTheirFirstShapingPaintTheSamePixels)
{
    const QPointF offsets[] = {{0.3, 0.7}, {3.14159, 2.71828}, {11.5, 0.125}, {7.015625, 5.5}};
    for (QFont font : referencefitting::fonts()) {
        // The list is made before the font is changed, so its second value is still the original
        // size.
        for (const int pointSize : {6, font.pointSize()}) {
            font.setPointSize(pointSize);
            for (const qreal ratio : {1.0, 2.0}) {
                for (QString label : referencefitting::labels()) {
                    label = label.left(60);
                    SCOPED_TRACE(QStringLiteral("%1 %2pt, ratio %3: \"%4\"")
                                     .arg(font.family())
                                     .arg(pointSize)
                                     .arg(ratio)
                                     .arg(label)
                                     .toStdString());
                    const RenderableText text =
                        layOut(QRectF(0, 0, 480, 120), Qt::AlignLeft | Qt::AlignTop, label, false, font);
                    // Pixels are counted after scaling: at ratio 2 the image is 1040 by 280. The
                    // logical size stays 520 by 140, which leaves room for the 480 by 120 layout
                    // at its largest offset.
                    QImage drawnAnew(QSize(520, 140) * ratio, QImage::Format_ARGB32_Premultiplied);
                    drawnAnew.setDevicePixelRatio(ratio);
                    drawnAnew.fill(Qt::transparent);
                    // Copied after the fill, so both images start with the same size, ratio and
                    // transparent pixels.
                    QImage drawnAgain = drawnAnew;
                    {
                        // The block ends the painter before the images are compared.
                        QPainter painter(&drawnAnew);
                        for (const QPointF &offset : offsets) {
                            RenderableText moved = text;
                            moved.translate(offset);
                            drawRenderableText(painter, moved, Qt::white);
                        }
                    }
                    {
                        QPainter painter(&drawnAgain);
                        // One object serves all four offsets, so the draws after the first can
                        // reuse its shaping. Made anew inside the loop, it would leave the reuse
                        // untested.
                        ShapedTexts shaped;
                        for (const QPointF &offset : offsets)
                            shaped.draw(painter, text, Qt::white, offset);
                    }
                    EXPECT_TRUE(drawnAgain == drawnAnew);
                }
            }
        }
    }
}
