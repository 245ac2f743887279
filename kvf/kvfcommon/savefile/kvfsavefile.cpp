#include "kvfsavefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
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

// The folder of a file's path.
QByteArray folderOf(const QByteArray &aFile)
{
    const int slash = aFile.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : aFile.left(slash);
}

// Some file systems cannot sync a file or a folder and say so; that is no
// failure.
bool synced(int aDescriptor)
{
    return ::fsync(aDescriptor) == 0 || errno == EINVAL || errno == ENOTSUP;
}

qint64 milliseconds(const struct timespec &aTime)
{
    return qint64(aTime.tv_sec) * 1000 + aTime.tv_nsec / 1000000;
}

// Readers that keep a file's content while its size and modification time
// stay (QSettings does, to the millisecond) must see every replacement: a new
// file of the old size, written within the old one's millisecond, is dated a
// millisecond later.
void dateAfter(int aDescriptor, const QByteArray &anOld)
{
    struct stat written = {};
    struct stat old = {};
    if (::fstat(aDescriptor, &written) != 0 || ::stat(anOld.constData(), &old) != 0
        || written.st_size != old.st_size || milliseconds(written.st_mtim) != milliseconds(old.st_mtim))
        return;
    const qint64 later = milliseconds(old.st_mtim) + 1;
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(later / 1000);
    times[1].tv_nsec = long(later % 1000) * 1000000;
    ::futimens(aDescriptor, times);
}

// The temporary file is the target's name with a dot and six letters, its
// name shortened (at a character's start) where that would pass the folder's
// limit for a name.
QByteArray temporaryNameBeside(const QByteArray &aTarget)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const int slash = aTarget.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? aTarget.left(slash + 1) : QByteArray();
    const long limit = ::pathconf(folderOf(aTarget).constData(), _PC_NAME_MAX);
    const int room = int(limit > 0 ? limit : NAME_MAX) - 7;
    int kept = aTarget.size() - folder.size();
    if (kept > room) {
        kept = room;
        while (kept > 0 && (uchar(aTarget.at(folder.size() + kept)) & 0xC0) == 0x80)
            --kept;
    }
    QByteArray name = aTarget.left(folder.size() + kept) + '.';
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
    const KVFFileSizeSignalBlock block;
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
    dateAfter(theDescriptor, theTarget);
    // Some file systems report a full disk or a lost write only here.
    if (!synced(theDescriptor))
        return Fail(errno);
    const int descriptor = theDescriptor;
    theDescriptor = -1;
    if (::close(descriptor) != 0 && errno != EINTR)
        return Fail(errno);
    // Opened before the rename, so that only the sync can fail after it.
    const int folder = ::open(folderOf(theTarget).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return Fail(errno);
    if (::rename(theTemporary.constData(), theTarget.constData()) != 0) {
        const int error = errno;
        ::close(folder);
        return Fail(error);
    }
    theTemporary.clear();
    // The new name lasts through a power cut only once its folder is synced.
    const bool named = synced(folder);
    const int error = errno;
    ::close(folder);
    if (!named)
        return Fail(error);
    return true;
}

KVFFileSizeSignalBlock::KVFFileSizeSignalBlock()
{
    struct sigaction current = {};
    if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO)
        || current.sa_handler != SIG_DFL)
        return;
    sigset_t signal;
    sigemptyset(&signal);
    sigaddset(&signal, SIGXFSZ);
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &signal, &previous) == 0)
        theBlocked = !sigismember(&previous, SIGXFSZ);
}

KVFFileSizeSignalBlock::~KVFFileSizeSignalBlock()
{
    if (!theBlocked)
        return;
    const int error = errno;
    sigset_t signal;
    sigemptyset(&signal);
    sigaddset(&signal, SIGXFSZ);
    // The signals that the writes raised meanwhile.
    const struct timespec now = {};
    while (::sigtimedwait(&signal, nullptr, &now) == SIGXFSZ) {
    }
    ::pthread_sigmask(SIG_UNBLOCK, &signal, nullptr);
    errno = error;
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
