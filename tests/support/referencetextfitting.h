/*
 * Fits text into lines by plain trial: prefixes are measured one after another until the first one
 * too wide, so nothing here assumes that a longer prefix is also a wider one. takeLine splits off
 * whole words where it can and characters where it can't. Both layouts build on it: one breaks
 * paragraphs to a single width and then trims to a height, the other gives each line its own
 * width. The functions keep no state, so the metrics and sizes passed in settle the result.
 */
#pragma once

// The text fitting as it was before it searched over lengths: every prefix
// measured, from the shortest up (and every elided candidate from the
// longest down). The search must give exactly what these give; labels and
// fonts that tell them apart are below.

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>

namespace referencefitting {

// The answer lies between 0 and n - 1, since the caller has found the whole text too wide; 0 tells
// takeLine to cut by characters instead.
inline int wordsFromBeginningThatFit(const QStringList &words, const QFontMetricsF &metrics, double width)
{
    const int n = words.size();
    if (n < 2)
        return 0;
    for (int k = 1; k < n; ++k) {
        // The first prefix too wide ends the search: if three words fit and four don't, k is 4 and
        // the answer 3, even if five would fit again.
        if (metrics.horizontalAdvance(words.mid(0, k).join(QLatin1Char(' '))) > width)
            return k - 1;
    }
    return n - 1;
}

inline int charsFromBeginningThatFit(const QString &text, const QFontMetricsF &metrics, double width)
{
    const int length = text.size();
    if (length < 2)
        return 1;
    for (int k = 1; k < length; ++k) {
        // At least 1 even when the first character is too wide, so that a cut shortens the text.
        // Positions count UTF-16 units, not visible characters.
        if (metrics.horizontalAdvance(text.left(k)) > width)
            return qMax(1, k - 1);
    }
    return length - 1;
}

// One line split off `rest`, which is known to be too wide.
inline QString takeLine(QString &rest, const QFontMetricsF &metrics, double width)
{
    const QStringList words = rest.split(QLatin1Char(' '));
    const int k = referencefitting::wordsFromBeginningThatFit(words, metrics, width);
    QString line;
    if (k >= 1) {
        line = words.mid(0, k).join(QLatin1Char(' '));
        // The blank at the break goes to neither line: "one two three" cut after two words leaves
        // "one two" and "three".
        rest = words.mid(k).join(QLatin1Char(' '));
    } else {
        const int m = referencefitting::charsFromBeginningThatFit(rest, metrics, width);
        line = rest.left(m);
        rest = rest.mid(m);
    }
    return line;
}

inline QStringList breakIntoLinesThatFit(const QString &text, const QFontMetricsF &metrics, double width)
{
    QStringList lines;
    // Also true for NaN. A negative width has to stop here: an empty rest, 0 wide, would still be
    // too wide and the loop below would not end.
    if (!(width > 0))
        return lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString rest = paragraph;
        while (metrics.horizontalAdvance(rest) > width)
            lines.append(takeLine(rest, metrics, width));
        // Appended even when empty, so a blank paragraph keeps its line; a last character too wide
        // by itself is also followed by an empty line.
        lines.append(rest);
    }
    return lines;
}

inline void trimLinesToFitHeight(QStringList &lines, const QFontMetricsF &metrics, double height, double width)
{
    const double fittingLines = std::trunc(height / metrics.height());
    // One line stays even where the height holds none; a height of 50 with lines of 15 keeps
    // trunc(3.33) = 3.
    while (lines.size() > 1 && lines.size() > fittingLines)
        lines.removeLast();
    if (lines.isEmpty() || lines.last().isEmpty())
        return;
    const QString last = lines.last();
    QString candidate = last.left(1) + QStringLiteral("...");
    for (int len = last.size(); len >= 1; --len) {
        const QString attempt = last.left(len) + QStringLiteral("...");
        // Strictly narrower, while line breaking accepts an equal width; if no length passes, the
        // first character with dots stays.
        if (metrics.horizontalAdvance(attempt) < width) {
            candidate = attempt;
            break;
        }
    }
    lines.last() = candidate;
}

// The lines that a rectangle of that size shows.
inline QStringList linesInRectangle(const QString &text, const QFontMetricsF &metrics, double width, double height)
{
    QStringList lines = referencefitting::breakIntoLinesThatFit(text, metrics, width);
    if (!lines.isEmpty() && lines.size() * metrics.height() > height)
        referencefitting::trimLinesToFitHeight(lines, metrics, height, width);
    return lines;
}

// A radial button's label in lines of the given widths.
inline bool layOutTextInSlots(QStringList &lines, const QString &text, const QFontMetricsF &metrics,
                              const QVector<double> &widths, bool elide)
{
    lines.clear();
    QString remaining = text;
    for (int r = 0; r < widths.size(); ++r) {
        if (metrics.horizontalAdvance(remaining) < widths.at(r)) {
            lines << remaining;
            return true;
        }
        // The last slot is not split: what remains must be elided or the layout fails.
        if (r == widths.size() - 1)
            break;
        lines << takeLine(remaining, metrics, widths.at(r));
    }
    if (!elide || widths.isEmpty()) {
        lines.clear();
        return false;
    }
    // Starts one character short, as the whole remainder has just failed to fit.
    for (int length = remaining.size() - 1; length >= 1; --length) {
        const QString candidate = remaining.left(length) + QStringLiteral("...");
        if (metrics.horizontalAdvance(candidate) < widths.last()) {
            lines << candidate;
            return true;
        }
    }
    lines << QStringLiteral("...");
    return true;
}

// Labels of every kind of text: blanks in odd places, words longer than a
// line, line feeds, kerning, combining marks, surrogate pairs, right-to-left
// and joined scripts, characters no font here has, a long text.
inline QStringList labels()
{
    QStringList list = {
        QString(),
        QStringLiteral("Copy"),
        QStringLiteral("Select All"),
        QStringLiteral("A label far too long for any button of this menu to hold"),
        QStringLiteral("  two leading blanks and  two  inside and trailing  "),
        QStringLiteral(" "),
        QStringLiteral("Supercalifragilisticexpialidocious"),
        QStringLiteral("AVAVAV To Ta Yo WAWA LT.  ff fi ffl"),
        QStringLiteral("line one\nline two\n\nfour\n"),
        QString::fromUtf8("e\xcc\x81" "e\xcc\x81" "e\xcc\x81 cafe\xcc\x81 na\xc3\xafve r\xc3\xa9sum\xc3\xa9"),
        QString::fromUtf8("\xf0\x9f\x98\x80\xf0\x9f\x98\x83\xf0\x9f\x98\x84 smile \xf0\x9f\x98\x81\xf0\x9f\x98\x86"),
        QString::fromUtf8("\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85 "
                          "\xd9\x87\xd8\xb0\xd8\xa7 \xd9\x86\xd8\xb5 \xd8\xb7\xd9\x88\xd9\x8a\xd9\x84"),
        QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d mixed with Latin"),
        QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9"
                          "\xe3\x83\x88\xe3\x82\x92\xe8\xa1\xa8\xe7\xa4\xba\xe3\x81\x99\xe3\x82\x8b"),
        QString::fromUtf8("zero\xe2\x80\x8bwidth\xe2\x80\x8bspaces and\ttabs"),
        QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii WWWWWWWWWW"),
    };
    QString words;
    // The numbers run 0, 37, 74 up to 999, then wrap to 36, so word lengths vary.
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("word%1 ").arg(i * 37 % 1000);
    list << words << QString(180, QLatin1Char('W'));
    return list;
}

inline QList<QFont> fonts()
{
    QFont sans(QStringLiteral("DejaVu Sans"), 12);
    QFont serif(QStringLiteral("DejaVu Serif"), 9);
    serif.setBold(true);
    QFont nimbus(QStringLiteral("Nimbus Sans"), 19);
    nimbus.setItalic(true);
    QFont mono(QStringLiteral("DejaVu Sans Mono"), 11);
    return {sans, serif, nimbus, mono};
}

} // namespace referencefitting
