#include "privatetemporaryfile.h"

#include "filetrailers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <mutex>

QString systemTemporaryFolder()
{
    const QString named = qEnvironmentVariable("TMPDIR");
    if (QDir::isAbsolutePath(named) && QFileInfo(named).isDir())
        return QDir::cleanPath(named);
    return QStringLiteral("/tmp");
}

namespace {

std::mutex existingFoldersMutex;
QSet<QString> existingFolders;

} // namespace

PrivateTemporaryFile::PrivateTemporaryFile()
    : folder(systemTemporaryFolder() + QStringLiteral("/quintaro-ini-XXXXXX"))
{
    // QTemporaryDir creates the folder with owner-only permissions.
    if (!folder.isValid())
        return;
    filePath = folder.filePath(QStringLiteral("data.ini"));
    std::lock_guard<std::mutex> lock(existingFoldersMutex);
    existingFolders.insert(folder.path());
}

PrivateTemporaryFile::~PrivateTemporaryFile()
{
    if (!folder.isValid())
        return;
    std::lock_guard<std::mutex> lock(existingFoldersMutex);
    existingFolders.remove(folder.path());
}

void removeExistingPrivateTemporaryFiles()
{
    std::lock_guard<std::mutex> lock(existingFoldersMutex);
    for (const QString &path : qAsConst(existingFolders))
        QDir(path).removeRecursively();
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
