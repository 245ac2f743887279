#pragma once

// The main group of a freedesktop `.desktop` file.

#include <QMap>
#include <QString>

// The keys of the "[Desktop Entry]" group as written (a localised key keeps
// its "[xx]"), with the values' escapes resolved; empty when the file cannot
// be read. A file is read up to a bound: entries are a few lines.
QMap<QString, QString> readDesktopEntryGroup(const QString &path);

// The program of an Exec line: its first word, without quotes.
QString desktopEntryProgram(const QString &exec);
