#include "kvfsavefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links are followed at most this deep; a longer chain is replaced itself.
constexpr int MostLinks = 128;
constexpr int MostNameTries = 100;

// The file a path leads to through its links.
QString linkTarget(const QString &aPath)
{
    QFileInfo info(aPath);
    if (!info.isSymLink())
        return aPath;
    int depth = MostLinks;
    while (--depth > 0 && info.isSymLink())
        info.setFile(info.symLinkTarget());
    return depth > 0 ? info.filePath() : aPath;
}

QByteArray temporaryNameBeside(const QByteArray &aTarget)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = aTarget + '.';
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return name;
}

} // namespace

KVFSaveFile::KVFSaveFile(const QString &aPath)
    : thePath(aPath)
{
}

KVFSaveFile::~KVFSaveFile()
{
    Cancel();
}

bool KVFSaveFile::Fail(int anError)
{
    if (theError == 0)
        theError = anError ? anError : EIO;
    Cancel();
    return false;
}

bool KVFSaveFile::Open()
{
    IgnoreFileSizeSignal();
    if (theDescriptor >= 0 || theError != 0)
        return Fail(EINVAL);
    // The system's calls would end the path at a zero byte.
    if (thePath.isEmpty() || thePath.contains(QChar(0)))
        return Fail(thePath.isEmpty() ? ENOENT : EINVAL);
    theTarget = QFile::encodeName(linkTarget(thePath));
    struct stat status = {};
    const bool exists = ::stat(theTarget.constData(), &status) == 0;
    if (!exists && errno != ENOENT)
        return Fail(errno);
    if (exists) {
        if (S_ISDIR(status.st_mode))
            return Fail(EISDIR);
        // A device or a pipe is never replaced by a file.
        if (!S_ISREG(status.st_mode))
            return Fail(EINVAL);
        // A file that this process may not write is not replaced either.
        if (::faccessat(AT_FDCWD, theTarget.constData(), W_OK, AT_EACCESS) != 0)
            return Fail(errno);
    }
    // Private until it has the old file's permissions; a new file gets the
    // usual ones (the umask applies).
    const mode_t mode = exists ? S_IRUSR | S_IWUSR : 0666;
    for (int tries = 0; theDescriptor < 0; ++tries) {
        theTemporary = temporaryNameBeside(theTarget);
        theDescriptor = ::open(theTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (theDescriptor < 0 && (errno != EEXIST || tries >= MostNameTries)) {
            const int error = errno;
            theTemporary.clear();
            return Fail(error);
        }
    }
    if (exists)
        ::fchmod(theDescriptor, status.st_mode & 07777);
    return true;
}

bool KVFSaveFile::Write(const char *aData, qint64 aSize)
{
    if (theDescriptor < 0)
        return Fail(theError ? theError : EBADF);
    if (aSize < 0)
        return Fail(EINVAL);
    while (aSize > 0) {
        const ssize_t written = ::write(theDescriptor, aData, size_t(aSize));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (written == 0)
            return Fail(EIO);
        aData += written;
        aSize -= written;
    }
    return true;
}

bool KVFSaveFile::Commit()
{
    if (theDescriptor < 0)
        return Fail(theError ? theError : EBADF);
    // Some file systems report a full disk or a lost write only here. One
    // that cannot sync this file says so with EINVAL, which is no failure.
    if (::fsync(theDescriptor) != 0 && errno != EINVAL && errno != ENOTSUP)
        return Fail(errno);
    const int descriptor = theDescriptor;
    theDescriptor = -1;
    if (::close(descriptor) != 0 && errno != EINTR)
        return Fail(errno);
    if (::rename(theTemporary.constData(), theTarget.constData()) != 0)
        return Fail(errno);
    theTemporary.clear();
    return true;
}

void KVFSaveFile::Cancel()
{
    if (theDescriptor >= 0) {
        ::close(theDescriptor);
        theDescriptor = -1;
    }
    if (!theTemporary.isEmpty()) {
        ::unlink(theTemporary.constData());
        theTemporary.clear();
    }
}

QString KVFSaveFile::ErrorString() const
{
    return ErrorText(theError);
}

QString KVFSaveFile::ErrorText(int anError)
{
    return QString::fromLocal8Bit(std::strerror(anError));
}

int KVFSaveFile::WriteWholeFile(const QString &aPath, const QByteArray &aBytes)
{
    KVFSaveFile file(aPath);
    if (file.Open() && file.Write(aBytes))
        file.Commit();
    return file.Error();
}

void KVFSaveFile::IgnoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current = {};
        if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO)
            || current.sa_handler != SIG_DFL)
            return;
        struct sigaction ignored = {};
        ignored.sa_handler = SIG_IGN;
        sigemptyset(&ignored.sa_mask);
        ::sigaction(SIGXFSZ, &ignored, nullptr);
    });
}
