// The platform's rules and places for files.

#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString sanitizeFileName(QString name)
{
    if (name == QLatin1String("."))
        return QStringLiteral("_");
    if (name == QLatin1String(".."))
        return QStringLiteral("__");
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    return name.left(maximumFileNameLength());
}

bool moveToTrash(const QStringList &paths)
{
    // Without its data folder Qt would put the Trash in the working directory.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    bool allMoved = true;
    for (const QString &path : paths) {
        if (!QFile::moveToTrash(path)) {
            qWarning() << "Error: failed to move to the Trash:" << path;
            allMoved = false;
        }
    }
    return allMoved;
}

QString getApplicationsFolder()
{
    return QStringLiteral("/Applications");
}

QString nullFilePath()
{
    return QStringLiteral("/dev/null");
}

int maximumFileNameLength()
{
    return 255;
}
