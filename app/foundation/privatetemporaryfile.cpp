#include "privatetemporaryfile.h"

#include "filetrailers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString systemTemporaryFolder()
{
    const QString named = qEnvironmentVariable("TMPDIR");
    if (QDir::isAbsolutePath(named) && QFileInfo(named).isDir())
        return QDir::cleanPath(named);
    return QStringLiteral("/tmp");
}

PrivateTemporaryFile::PrivateTemporaryFile()
    : folder(systemTemporaryFolder() + QStringLiteral("/quintaro-ini-XXXXXX"))
{
    // QTemporaryDir creates the folder with owner-only permissions.
    if (folder.isValid())
        filePath = folder.filePath(QStringLiteral("data.ini"));
}

QFileDevice::FileError PrivateTemporaryFile::write(const QByteArray &contents) const
{
    if (!isValid())
        return QFileDevice::OpenError;
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.error();
    if (file.write(contents) != contents.size())
        return file.error() != QFileDevice::NoError ? file.error() : QFileDevice::WriteError;
    file.close();
    return file.error();
}

NWDataError PrivateTemporaryFile::read(QByteArray &contents) const
{
    if (!isValid())
        return AccessDenied;
    return readRegularFile(filePath, contents);
}
