// The platform's rules and places for files.

#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString truncatedToUtf8Bytes(const QString &text, int bytes)
{
    int used = 0;
    int length = 0;
    while (length < text.size()) {
        // A surrogate pair is one character of four bytes.
        const bool pair = text.at(length).isHighSurrogate() && length + 1 < text.size()
            && text.at(length + 1).isLowSurrogate();
        const int units = pair ? 2 : 1;
        const uint code = pair ? QChar::surrogateToUcs4(text.at(length), text.at(length + 1)) : text.at(length).unicode();
        const int size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (used + size > bytes)
            break;
        used += size;
        length += units;
    }
    return text.left(length);
}

QString fileNameWithExtension(const QString &name, const QString &extension)
{
    const QString suffix = QLatin1Char('.') + extension;
    return truncatedToUtf8Bytes(name, maximumFileNameLength() - suffix.toUtf8().size()) + suffix;
}

QString sanitizeFileName(QString name)
{
    // A file needs a name.
    if (name.isEmpty() || name == QLatin1String("."))
        return QStringLiteral("_");
    if (name == QLatin1String(".."))
        return QStringLiteral("__");
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    // The limit counts bytes, not characters.
    return truncatedToUtf8Bytes(name, maximumFileNameLength());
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

QStringList getApplicationsFolders()
{
    QStringList folders;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        if (QFileInfo(folder).isDir())
            folders << folder;
    }
    return folders;
}

QString getApplicationsFolder()
{
    // The system's folder, which holds most applications; the user's own
    // when it is the only one.
    const QStringList folders = getApplicationsFolders();
    return folders.isEmpty() ? QDir::homePath() : folders.constLast();
}

QString nullFilePath()
{
    return QStringLiteral("/dev/null");
}

int maximumFileNameLength()
{
    return 255;
}
