#include "privatetemporaryfile.h"

#include "filetrailers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// The folders are named for the process that made them, so that a later
// start can tell those of a process that has ended.
const QLatin1String folderPrefix("quintaro-ini-");

QString folderTemplate()
{
    return systemTemporaryFolder() + QLatin1Char('/') + folderPrefix + QString::number(::getpid())
        + QStringLiteral("-XXXXXX");
}

// The process that made the folder of this name (prefix, pid, "-" and six
// characters), or 0 for another name.
pid_t makerOfFolder(const char *name)
{
    const QByteArray text(name);
    if (!text.startsWith(folderPrefix.latin1()))
        return 0;
    const int dash = text.indexOf('-', folderPrefix.size());
    if (dash < 0 || text.size() - dash - 1 != 6)
        return 0;
    const QByteArray number = text.mid(folderPrefix.size(), dash - folderPrefix.size());
    bool ok = false;
    const int pid = number.toInt(&ok);
    return ok && pid > 0 && number == QByteArray::number(pid) ? pid_t(pid) : 0;
}

// Removes the folder `name` of `parent` when it is a folder of this user
// (not a link to one), and in it each file of this user, links unfollowed;
// anything else stays, and the folder with it.
void removeOwnFolder(int parent, const char *name)
{
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    struct stat status = {};
    DIR *entries = nullptr;
    if (::fstat(folder, &status) != 0 || status.st_uid != ::geteuid() || !(entries = ::fdopendir(folder))) {
        ::close(folder);
        return;
    }
    while (const dirent *entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat file = {};
        if (::fstatat(folder, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(file.st_mode)
            && file.st_uid == ::geteuid())
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

void removePrivateTemporaryFilesOfEndedProcesses()
{
    const int parent = ::open(QFile::encodeName(systemTemporaryFolder()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    const int listed = ::dup(parent);
    DIR *entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        ::close(parent);
        return;
    }
    while (const dirent *entry = ::readdir(entries)) {
        const pid_t maker = makerOfFolder(entry->d_name);
        // A process that runs, or one of another user (EPERM), keeps its folder.
        if (maker > 0 && ::kill(maker, 0) != 0 && errno == ESRCH)
            removeOwnFolder(parent, entry->d_name);
    }
    ::closedir(entries);
    ::close(parent);
}

PrivateTemporaryFile::PrivateTemporaryFile()
    : folder(folderTemplate())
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
