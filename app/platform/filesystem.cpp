// The platform's rules and places for files.

#include "platform.h"

#include <QDebug>
#include <QFile>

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
