#include "kvfsettingsfile.h"

#include "kvfinitext.h"
#include "kvfsavefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a change waits for another writer of the file.
constexpr int LockWaitMs = 10000;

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
// changed; 0, or the error number that keeps the file from being read.
int readValues(const QString &aPath, KVFSettingsFile::Values &aValues)
{
    aValues.clear();
    const int descriptor = ::open(QFile::encodeName(aPath).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno != ENOENT)
            return errno;
        keptValues().keep(aPath, Identity(), aValues);
        return 0;
    }
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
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

// The lock file that QSettings takes too: made as QLockFile makes it and
// holding what QLockFile writes in it, so that QLockFile waits for it and
// finds it stale once this process is gone. Unlike QLockFile's it is not
// synced: it goes again as soon as the change is written. One that is there
// already is waited for through QLockFile.
class ChangeLock
{
public:
    explicit ChangeLock(const QString &aPath)
        : theName(aPath + QStringLiteral(".lock"))
    {
    }
    ~ChangeLock()
    {
        if (theDescriptor < 0)
            return;
        ::unlink(QFile::encodeName(theName).constData());
        ::close(theDescriptor);
    }
    ChangeLock(const ChangeLock &) = delete;
    ChangeLock &operator=(const ChangeLock &) = delete;

    // False when another writer held it all the time that it was waited for.
    // A lock file that cannot be made (a full or read-only disk) leaves the
    // reason to the write.
    bool take()
    {
        const QByteArray name = QFile::encodeName(theName);
        theDescriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (theDescriptor < 0) {
            if (errno != EEXIST)
                return true;
            theWaited.reset(new QLockFile(theName));
            return theWaited->tryLock(LockWaitMs) || theWaited->error() != QLockFile::LockFailedError;
        }
        // QLockFile's own lock on it.
        ::flock(theDescriptor, LOCK_EX | LOCK_NB);
        static const QByteArray program = programName() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n'
            + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
        const QByteArray contents = QByteArray::number(qint64(::getpid())) + '\n' + program;
        if (::write(theDescriptor, contents.constData(), size_t(contents.size())) != contents.size()) {
            ::unlink(name.constData());
            ::close(theDescriptor);
            theDescriptor = -1;
        }
        return true;
    }

private:
    QString theName;
    int theDescriptor = -1;
    std::unique_ptr<QLockFile> theWaited;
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
        return EBUSY;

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
