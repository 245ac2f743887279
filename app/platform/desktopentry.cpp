/*
 * Reads a .desktop file line by line into a map of the main group's keys and unescaped values, and
 * splits an Exec value to get its program. Callers look up a key in the map first, then pass an
 * Exec value on.
 */
#include "desktopentry.h"

#include <QFile>
#include <QProcess>

namespace {

constexpr qint64 maximumEntrySize = 1 << 20;
constexpr int maximumLineLength = 64 * 1024;

QString unescaped(const QString &value)
{
    QString text;
    text.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept. Before an unlisted
        // character it is dropped, so "\\" gives one backslash and "\;" gives ";".
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            text += c;
            continue;
        }
        switch (value.at(++i).unicode()) {
        case 's': text += QLatin1Char(' '); break;
        case 'n': text += QLatin1Char('\n'); break;
        case 't': text += QLatin1Char('\t'); break;
        case 'r': text += QLatin1Char('\r'); break;
        default: text += value.at(i); break;
        }
    }
    return text;
}

} // namespace

QMap<QString, QString> readDesktopEntryGroup(const QString &path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inEntry = false;
    while (!file.atEnd() && file.pos() < maximumEntrySize) {
        const QString line = QString::fromUtf8(file.readLine(maximumLineLength)).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches reading off again.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // `eq <= 0` drops lines without "=" and those with an empty key.
        if (!inEntry || eq <= 0 || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key))   // the first of a repeated key counts
            keys.insert(key, unescaped(line.mid(eq + 1).trimmed()));
    }
    return keys;
}

QString desktopEntryProgram(const QString &exec)
{
    // value(0) gives an empty string when the line holds no word.
    return QProcess::splitCommand(exec).value(0);
}
