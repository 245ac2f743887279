#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QFontMetricsF;
class TextMeasurer;

// Breaks a label into lines of the given widths, top to bottom: a line takes
// the rest when it is narrower than its width, else the words (or, for a
// word wider than the line, the characters) that fit. With `elide` the last
// line takes the longest beginning of the rest that fits with "..."; without,
// a label that does not end in the last line gives no lines and false.
bool layOutTextInSlots(QStringList &lines, const QString &text, const QFontMetricsF &metrics,
                       const QVector<double> &widths, bool elide);
bool layOutTextInSlots(QStringList &lines, const QString &text, TextMeasurer &measurer,
                       const QVector<double> &widths, bool elide);
