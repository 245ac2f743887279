/*
 * Refuses paths with a zero byte before they reach the system.
 */
#include "filepaths.h"

#include <QDebug>
#include <QFile>

#include <cerrno>

bool isUsableFilePath(const QString &path)
{
    if (!path.contains(QChar(0)))
        return true;
    QString shown = path;
    // The byte is logged as a backslash and a 0.
    shown.replace(QChar(0), QLatin1String("\\0"));
    qWarning().noquote() << QStringLiteral("Error: the path \"%1\" holds a zero byte and names no file").arg(shown);
    return false;
}

bool nativeFilePath(const QString &path, QByteArray &native)
{
    if (!isUsableFilePath(path)) {
        native.clear();
        // Set after the logging, which may change errno.
        errno = EINVAL;
        return false;
    }
    native = QFile::encodeName(path);
    return true;
}
