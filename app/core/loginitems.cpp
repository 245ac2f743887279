/*
 * Turns starting at login on or off by writing or removing one desktop entry, whose existence is
 * the only state kept.
 */
#include "loginitems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString autostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/quintaro.desktop");
}

// A program path as one quoted argument of an Exec line.
QString quotedExecArgument(QString path)
{
    // The backslash must come first, or those added for the other characters would be doubled. A
    // path a$b becomes a\$b.
    for (const char *special : {"\\", "\"", "`", "$"})
        path.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    // A single % would start a field code in an Exec line.
    path.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

bool currentApplicationIsLoginItem()
{
    return QFile::exists(autostartEntryPath());
}

bool setCurrentApplicationStartAtLogin(bool startAtLogin)
{
    const QString path = autostartEntryPath();
    // An entry that is already absent counts as success.
    if (!startAtLogin)
        return !QFile::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Quintaro\nExec=%1\n")
                              .arg(quotedExecArgument(QCoreApplication::applicationFilePath()));
    file.write(entry.toUtf8());
    // commit() also reports an earlier failed write, and then leaves the old entry in place.
    return file.commit();
}
