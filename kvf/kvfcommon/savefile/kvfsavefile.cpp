#include "kvfsavefile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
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

// Why no file can be made in the target's folder when the system says that
// there is none: a folder that is there refuses new files (/proc).
int missingFolderError(const QByteArray &aTarget)
{
    struct stat folder = {};
    return ::stat(folderOf(aTarget).constData(), &folder) == 0 && S_ISDIR(folder.st_mode) ? EPERM : ENOENT;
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

// A temporary file is the target's name, a dot, six random letters, a dash,
// sixteen check digits and the mark below; the name is shortened (at a
// character's start) where that would pass the folder's limit for a name.
// The check digits are taken from the target's whole name and the letters,
// so that neither a file that someone named in this form nor a temporary
// file of another target whose name begins the same way is ever taken for
// one of this target's.
constexpr char TemporaryMark[] = ".kvfsave";
constexpr int RandomLetters = 6;
constexpr int CheckDigits = 16;
constexpr int TemporarySuffixSize = 1 + RandomLetters + 1 + CheckDigits + int(sizeof(TemporaryMark) - 1);

bool isTemporaryLetter(char aCharacter)
{
    return (aCharacter >= 'a' && aCharacter <= 'z') || (aCharacter >= 'A' && aCharacter <= 'Z')
        || (aCharacter >= '0' && aCharacter <= '9');
}

// The names of one target's temporary files.
class TemporaryNames
{
public:
    explicit TemporaryNames(const QByteArray &aTarget)
        : theFolder(folderOf(aTarget))
        , theName(aTarget.mid(aTarget.lastIndexOf('/') + 1))
    {
        const long limit = ::pathconf(theFolder.constData(), _PC_NAME_MAX);
        const int room = int(limit > 0 ? limit : NAME_MAX) - TemporarySuffixSize;
        int kept = theName.size();
        if (kept > room) {
            kept = qMax(room, 0);
            while (kept > 0 && (uchar(theName.at(kept)) & 0xC0) == 0x80)
                --kept;
        }
        theStem = theName.left(kept);
    }

    const QByteArray &Folder() const { return theFolder; }

    bool Holds(const char *aName) const
    {
        const size_t size = std::strlen(aName);
        if (size != size_t(theStem.size() + TemporarySuffixSize)
            || std::memcmp(aName, theStem.constData(), size_t(theStem.size())) != 0)
            return false;
        const char *suffix = aName + theStem.size();
        const char *letters = suffix + 1;
        const char *check = letters + RandomLetters + 1;
        return suffix[0] == '.' && std::all_of(letters, letters + RandomLetters, isTemporaryLetter)
            && letters[RandomLetters] == '-'
            && std::memcmp(check + CheckDigits, TemporaryMark, sizeof(TemporaryMark) - 1) == 0
            && std::memcmp(check, Check(letters).constData(), CheckDigits) == 0;
    }

    // A new name in the target's folder.
    QByteArray Draw() const
    {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        char drawn[RandomLetters];
        // The system's numbers: processes forked from one parent draw others.
        quint64 random = QRandomGenerator::system()->generate64();
        for (int i = 0; i < RandomLetters; ++i, random /= sizeof(letters) - 1)
            drawn[i] = letters[random % (sizeof(letters) - 1)];
        const QByteArray folder = theFolder == "/" ? QByteArray() : theFolder;
        return folder + '/' + theStem + '.' + QByteArray(drawn, RandomLetters) + '-' + Check(drawn) + TemporaryMark;
    }

private:
    QByteArray Check(const char *aLetters) const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(theName);
        // No file name holds a slash: the name ends here.
        hash.addData("/", 1);
        hash.addData(aLetters, RandomLetters);
        return hash.result().toHex().left(CheckDigits);
    }

    QByteArray theFolder;
    QByteArray theName;
    QByteArray theStem;
};

bool sameFile(const struct stat &aFirst, const struct stat &aSecond)
{
    return aFirst.st_dev == aSecond.st_dev && aFirst.st_ino == aSecond.st_ino;
}

// A writer holds its temporary file locked from the moment it made it until
// the file is renamed or removed; a writer that died holds nothing.
// A file system without locks cannot tell, and keeps the file.
bool lockedByAWriter(int aDescriptor)
{
    return ::flock(aDescriptor, LOCK_EX | LOCK_NB) != 0;
}

// Removes one temporary file of a save that ended without finishing it: a
// file of this user, under no other name, that no writer holds.
void removeIfLeftBehind(int aFolder, const char *aName)
{
    int descriptor = ::openat(aFolder, aName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Made like the file that it was to replace, so perhaps only writable.
    if (descriptor < 0 && errno == EACCES)
        descriptor = ::openat(aFolder, aName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat opened = {};
    struct stat named = {};
    if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
        && opened.st_nlink == 1 && !lockedByAWriter(descriptor)
        && ::fstatat(aFolder, aName, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
        ::unlinkat(aFolder, aName, 0);
    ::close(descriptor);
}

// Removes what saves of the target that never finished left beside it.
void removeLeftBehind(const TemporaryNames &aNames)
{
    // A folder that cannot be read (a drop box) cannot be looked through.
    DIR *folder = ::opendir(aNames.Folder().constData());
    if (!folder)
        return;
    while (const struct dirent *entry = ::readdir(folder)) {
        if (aNames.Holds(entry->d_name))
            removeIfLeftBehind(::dirfd(folder), entry->d_name);
    }
    ::closedir(folder);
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
    const TemporaryNames names(theTarget);
    removeLeftBehind(names);
    // Private until it has the old file's permissions; a new file gets the
    // usual ones (the umask applies).
    const mode_t mode = exists ? S_IRUSR | S_IWUSR : 0666;
    for (int tries = 0; theDescriptor < 0; ++tries) {
        theTemporary = names.Draw();
        theDescriptor = ::open(theTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (theDescriptor < 0) {
            const int error = errno;
            theTemporary.clear();
            if (error != EEXIST || tries >= MostNameTries)
                return Fail(error == ENOENT ? missingFolderError(theTarget) : error);
        } else if (!holdTemporary()) {
            // Taken for a leftover by another save in the moment before it
            // was locked: that save removes it.
            ::close(theDescriptor);
            theDescriptor = -1;
            theTemporary.clear();
            if (tries >= MostNameTries)
                return Fail(EBUSY);
        }
    }
    if (exists)
        ::fchmod(theDescriptor, status.st_mode & 07777);
    return true;
}

bool KVFSaveFile::holdTemporary() const
{
    if (::flock(theDescriptor, LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK;
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(theDescriptor, &opened) == 0 && ::lstat(theTemporary.constData(), &named) == 0
        && sameFile(opened, named);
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
    // Opened before the rename, so that only the sync can fail after it. A
    // folder that may be written but not read (a drop box) cannot be opened
    // to be synced: its name is left to the system.
    const int folder = ::open(folderOf(theTarget).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 && errno != EACCES)
        return Fail(errno);
    if (::rename(theTemporary.constData(), theTarget.constData()) != 0) {
        const int error = errno;
        if (folder >= 0)
            ::close(folder);
        return Fail(error);
    }
    theTemporary.clear();
    theWritten = true;
    // Held until now, so that no other save takes the file for a leftover;
    // its bytes are synced, so closing it cannot lose them.
    ::close(std::exchange(theDescriptor, -1));
    if (folder < 0)
        return true;
    // The new name lasts through a power cut only once its folder is synced.
    const bool named = synced(folder);
    const int error = errno;
    ::close(folder);
    if (!named)
        return Fail(error);
    return true;
}

void KVFSaveFile::RemoveLeftBehind(const QString &aPath)
{
    if (aPath.isEmpty() || aPath.contains(QChar(0)))
        return;
    const QByteArray target = QFile::encodeName(linkTarget(aPath));
    removeLeftBehind(TemporaryNames(target));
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
    // Removed while it is still held, so that its name is never another's.
    if (!theTemporary.isEmpty()) {
        ::unlink(theTemporary.constData());
        theTemporary.clear();
    }
    if (theDescriptor >= 0) {
        ::close(theDescriptor);
        theDescriptor = -1;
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

int KVFSaveFile::WriteWholeFile(const QString &aPath, const QByteArray &aBytes, bool *aWritten)
{
    KVFSaveFile file(aPath);
    if (file.Open() && file.Write(aBytes))
        file.Commit();
    if (aWritten)
        *aWritten = file.Written();
    return file.Error();
}
