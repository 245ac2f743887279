#include "kvfsettingsfile.h"

#include "kvfinitext.h"
#include "kvfsavefile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

#include <signal.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a change waits for another writer of the file.
constexpr int LockWaitMs = 10000;
// QLockFile's own limit, after which any lock file counts as left behind.
constexpr qint64 StaleLockMs = 30000;

std::atomic<KVFSettingsFile::Reader> theReader{nullptr};

// The key without empty components, as QSettings keeps it.
QString normalisedKey(const QString &aKey)
{
    return aKey.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// What tells one state of a file from another.
struct Identity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};
    struct timespec changed = {};

    explicit Identity(const struct stat *aStatus = nullptr)
    {
        if (!aStatus)
            return;
        exists = true;
        device = aStatus->st_dev;
        inode = aStatus->st_ino;
        size = aStatus->st_size;
        modified = aStatus->st_mtim;
        changed = aStatus->st_ctim;
    }

    bool operator==(const Identity &anOther) const
    {
        return exists == anOther.exists && device == anOther.device && inode == anOther.inode
            && size == anOther.size && modified.tv_sec == anOther.modified.tv_sec
            && modified.tv_nsec == anOther.modified.tv_nsec && changed.tv_sec == anOther.changed.tv_sec
            && changed.tv_nsec == anOther.changed.tv_nsec;
    }
};

struct Kept
{
    Identity identity;
    KVFSettingsFile::Values values;
};

// The values of each file as they were last read or written, by the file's
// absolute path.
class KeptValues
{
public:
    bool find(const QString &aPath, const Identity &anIdentity, KVFSettingsFile::Values &aValues)
    {
        QMutexLocker locker(&theMutex);
        const auto it = theFiles.constFind(aPath);
        if (it == theFiles.constEnd() || !(it->identity == anIdentity))
            return false;
        aValues = it->values;
        return true;
    }

    void keep(const QString &aPath, const Identity &anIdentity, const KVFSettingsFile::Values &aValues)
    {
        QMutexLocker locker(&theMutex);
        theFiles.insert(aPath, Kept{anIdentity, aValues});
    }

    void forgetAll()
    {
        QMutexLocker locker(&theMutex);
        theFiles.clear();
    }

private:
    QMutex theMutex;
    QHash<QString, Kept> theFiles;
};

KeptValues &keptValues()
{
    static KeptValues kept;
    return kept;
}

// The whole of an open file.
bool readAll(int aDescriptor, off_t aSize, QByteArray &aText)
{
    aText.resize(int(qMin<off_t>(aSize, 64 << 20)));
    int got = 0;
    for (;;) {
        if (got == aText.size())
            aText.resize(got + qMax(got, 4096));
        const ssize_t read = ::read(aDescriptor, aText.data() + got, size_t(aText.size() - got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return false;
        if (read == 0)
            break;
        got += int(read);
    }
    aText.resize(got);
    return true;
}

KVFSettingsFile::Values valuesThroughQSettings(const QString &aPath, int *anError)
{
    KVFSettingsFile::Values values;
    const QSettings settings(aPath, QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError) {
        *anError = EACCES;
        return values;
    }
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// The values of the file at the absolute path, read again only when it has
// changed; 0, or the error number that keeps the file from being read. Only
// a regular file is read: opening a pipe would wait for a writer, and a
// device such as /dev/zero never ends.
int readValues(const QString &aPath, KVFSettingsFile::Values &aValues)
{
    aValues.clear();
    const int descriptor =
        ::open(QFile::encodeName(aPath).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno != ENOENT)
            return errno;
        keptValues().keep(aPath, Identity(), aValues);
        return 0;
    }
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = S_ISREG(status.st_mode) ? errno : KVFSettingsFile::NotARegularFile;
        ::close(descriptor);
        return error;
    }
    const Identity identity(&status);
    if (keptValues().find(aPath, identity, aValues)) {
        ::close(descriptor);
        return 0;
    }
    int error = 0;
    if (const KVFSettingsFile::Reader reader = theReader.load()) {
        QByteArray text;
        if (!readAll(descriptor, status.st_size, text))
            error = errno;
        else if (!reader(text, aValues))
            error = EIO;
    } else {
        aValues = valuesThroughQSettings(aPath, &error);
    }
    ::close(descriptor);
    if (error == 0)
        keptValues().keep(aPath, identity, aValues);
    return error;
}

// The name of the running program as QLockFile gives it: the file name of
// the executable that /proc names.
QByteArray programName()
{
    char link[PATH_MAX + 1];
    const ssize_t size = ::readlink("/proc/self/exe", link, PATH_MAX);
    if (size <= 0)
        return QByteArray();
    QByteArray name(link, int(size));
    static const char deleted[] = " (deleted)";
    if (name.endsWith(deleted))
        name.chop(int(sizeof(deleted) - 1));
    return name.mid(name.lastIndexOf('/') + 1);
}

qint64 millisecondsSince(const struct timespec &aTime)
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (qint64(now.tv_sec) - aTime.tv_sec) * 1000 + (now.tv_nsec - aTime.tv_nsec) / 1000000;
}

// The process that a lock file names in QLockFile's lines (process id,
// program, host, machine and boot); 0 for none.
pid_t lockingProcess(const QList<QByteArray> &aLines)
{
    bool isNumber = false;
    const qint64 pid = aLines.value(0).toLongLong(&isNumber);
    return isNumber && pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

// Whether the process that a lock file names is one of this machine that is
// not running, or ran before the machine's last start.
bool namesEndedProcess(const QList<QByteArray> &aLines)
{
    const pid_t pid = lockingProcess(aLines);
    const QByteArray host = aLines.value(2);
    const QByteArray machine = aLines.value(3);
    const QByteArray boot = aLines.value(4);
    if (pid == 0)
        return false;
    if (!machine.isEmpty() && machine == QSysInfo::machineUniqueId() && !boot.isEmpty()
        && boot != QSysInfo::bootUniqueId())
        return true;
    if (!host.isEmpty() && host != QSysInfo::machineHostName().toUtf8())
        return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the lock file when no writer holds it any more: its maker's lock on
// it is free, and it names a process of this machine that has ended, or is
// older than QLockFile lets a lock live. One that names no process may be
// a writer's that has made it and not yet locked it (a QLockFile, or a
// writer where the folder holds no file without a name), so it lives as
// long. True when it is gone.
bool removeAbandonedLock(const QByteArray &aName)
{
    const int descriptor = ::open(aName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ENOENT;
    // Held while it is looked at and removed: a writer that holds it keeps
    // it, and no other writer that found it abandoned removes it meanwhile.
    struct stat status = {};
    bool abandoned = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::fstat(descriptor, &status) == 0
        && S_ISREG(status.st_mode);
    if (abandoned) {
        char contents[1024];
        const ssize_t size = ::read(descriptor, contents, sizeof contents);
        const QList<QByteArray> lines = QByteArray(contents, int(qMax<ssize_t>(size, 0))).split('\n');
        abandoned = size >= 0 && (namesEndedProcess(lines) || qAbs(millisecondsSince(status.st_mtim)) > StaleLockMs);
    }
    struct stat named = {};
    // Still the file that was looked at.
    abandoned = abandoned && ::lstat(aName.constData(), &named) == 0 && named.st_dev == status.st_dev
        && named.st_ino == status.st_ino && ::unlink(aName.constData()) == 0;
    ::close(descriptor);
    return abandoned;
}

// Whether the name leads to the open file.
bool namesFile(const QByteArray &aName, int aDescriptor)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(aDescriptor, &opened) == 0 && ::lstat(aName.constData(), &named) == 0
        && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool writeRecord(int aDescriptor, const QByteArray &aRecord)
{
    const ssize_t written = ::write(aDescriptor, aRecord.constData(), size_t(aRecord.size()));
    if (written >= 0 && written < aRecord.size())
        errno = ENOSPC;
    return written == aRecord.size();
}

// Closes the file and keeps the error number.
int closedWith(int aDescriptor, int anError)
{
    ::close(aDescriptor);
    errno = anError;
    return -1;
}

// The lock file made whole before it has its name: a file without a name in
// the folder, locked and holding its record, is linked under the name, which
// fails (EEXIST) while another lock file has it. So no other writer ever
// finds it unlocked or empty. The open file, or -1 and the error number.
int linkedLock(const QByteArray &aName, const QByteArray &aRecord)
{
    const int slash = aName.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? aName.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const int descriptor = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return -1;
    ::flock(descriptor, LOCK_EX | LOCK_NB);
    const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(descriptor);
    if (!writeRecord(descriptor, aRecord)
        || ::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, aName.constData(), AT_SYMLINK_FOLLOW) != 0)
        return closedWith(descriptor, errno);
    return descriptor;
}

// The lock file made under its name and then locked and written, where the
// folder holds no file without a name (or /proc is missing). Another writer
// takes such a file over only once it is older than QLockFile lets a lock
// live; should one have done so meanwhile, this one fails with EEXIST.
int namedLock(const QByteArray &aName, const QByteArray &aRecord)
{
    const int descriptor = ::open(aName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return -1;
    const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    const bool named = namesFile(aName, descriptor);
    if (locked && named && writeRecord(descriptor, aRecord))
        return descriptor;
    const int error = locked && named ? errno : EEXIST;
    if (named)
        ::unlink(aName.constData());
    return closedWith(descriptor, error);
}

// The lock file that QSettings takes too: holding what QLockFile writes in
// it and locked as QLockFile locks it, so that QLockFile waits for it and
// finds it stale once this process is gone. Unlike QLockFile's it is not
// synced: it goes again as soon as the change is written. One that is there
// already is waited for, unless no writer holds it any more.
class ChangeLock
{
public:
    explicit ChangeLock(const QString &aPath)
        : theName(QFile::encodeName(aPath + QStringLiteral(".lock")))
    {
    }
    ~ChangeLock()
    {
        if (theDescriptor < 0)
            return;
        // Only its own: a lock file that took the name is another writer's.
        if (namesFile(theName, theDescriptor))
            ::unlink(theName.constData());
        ::close(theDescriptor);
    }
    ChangeLock(const ChangeLock &) = delete;
    ChangeLock &operator=(const ChangeLock &) = delete;

    // False when another writer held it all the time that it was waited for.
    // A lock file that cannot be made (a full or read-only disk) leaves the
    // reason to the write.
    bool take()
    {
        static const QByteArray program = programName() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n'
            + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
        const QByteArray record = QByteArray::number(qint64(::getpid())) + '\n' + program;
        QDeadlineTimer deadline(LockWaitMs);
        int pause = 10;
        for (;;) {
            theDescriptor = linkedLock(theName, record);
            if (theDescriptor < 0 && errno != EEXIST)
                theDescriptor = namedLock(theName, record);
            if (theDescriptor >= 0)
                return true;
            if (errno != EEXIST)
                return true;
            if (removeAbandonedLock(theName))
                continue;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(ulong(qMin<qint64>(pause, qMax<qint64>(deadline.remainingTime(), 1))));
            pause = qMin(pause * 2, 250);
        }
    }

private:
    QByteArray theName;
    int theDescriptor = -1;
};

// The identity of the file that a change has just written.
Identity identityOf(const QString &aPath)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(aPath).constData(), &status) != 0)
        return Identity();
    return Identity(&status);
}

int change(const QString &aPath, const QString &aKey, const QVariant *aValue)
{
    const QString key = normalisedKey(aKey);
    if (aPath.isEmpty() || (aValue && key.isEmpty()))
        return EINVAL;
    // The name that QSettings locks.
    const QString path = QFileInfo(aPath).absoluteFilePath();
    // The lock file is written too.
    const KVFFileSizeSignalBlock block;
    QDir().mkpath(QFileInfo(path).path());
    ChangeLock lock(path);
    if (!lock.take())
        return KVFSettingsFile::LockedByAnotherWriter;

    // A file that cannot be read is not written over.
    KVFSettingsFile::Values values;
    if (const int error = readValues(path, values))
        return error;
    if (aValue) {
        values.insert(key, *aValue);
    } else if (key.isEmpty()) {
        values.clear();
    } else {
        const QString below = key + QLatin1Char('/');
        values.remove(key);
        for (auto it = values.lowerBound(below); it != values.end() && it.key().startsWith(below);)
            it = values.erase(it);
    }

    QVector<KVFIniEntry> entries;
    entries.reserve(values.size());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        entries.append({it.key(), it.value()});
    bool written = false;
    const int error = KVFSaveFile::WriteWholeFile(path, KVFIniText(entries), &written);
    if (written)
        keptValues().keep(path, identityOf(path), values);
    return error;
}

} // namespace

int KVFSettingsFile::SetValue(const QString &aPath, const QString &aKey, const QVariant &aValue)
{
    return change(aPath, aKey, &aValue);
}

int KVFSettingsFile::Remove(const QString &aPath, const QString &aKey)
{
    return change(aPath, aKey, nullptr);
}

int KVFSettingsFile::Read(const QString &aPath, Values &aValues)
{
    if (aPath.isEmpty()) {
        aValues.clear();
        return EINVAL;
    }
    return readValues(QFileInfo(aPath).absoluteFilePath(), aValues);
}

void KVFSettingsFile::SetReader(Reader aReader)
{
    theReader.store(aReader);
    keptValues().forgetAll();
}

QString KVFSettingsFile::ErrorText(const QString &aPath, int anError)
{
    if (anError == LockedByAnotherWriter)
        return QStringLiteral("Another writer kept the file locked for %1 seconds").arg(LockWaitMs / 1000);
    if (anError != NotARegularFile)
        return KVFSaveFile::ErrorText(anError);
    struct stat status = {};
    if (::stat(QFile::encodeName(aPath).constData(), &status) != 0)
        return KVFSaveFile::ErrorText(errno);
    const char *kind = "a special file";
    if (S_ISFIFO(status.st_mode))
        kind = "a named pipe (FIFO)";
    else if (S_ISCHR(status.st_mode))
        kind = "a character device";
    else if (S_ISBLK(status.st_mode))
        kind = "a block device";
    else if (S_ISSOCK(status.st_mode))
        kind = "a socket";
    else if (S_ISDIR(status.st_mode))
        kind = "a folder";
    QString text = QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind));
    const QFileInfo link(aPath);
    if (link.isSymLink())
        text += QStringLiteral(" (a link to \"%1\")").arg(link.canonicalFilePath());
    return text;
}
