#include "kvfsettingsfile.h"

#include "kvfinitext.h"
#include "kvfsavefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSettings>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How long a change waits for another writer of the file.
constexpr int LockWaitMs = 10000;

// The key without empty components, as QSettings keeps it.
QString normalisedKey(const QString &aKey)
{
    return aKey.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// 0, or the error number that keeps the file from being read.
int readError(const QString &aPath)
{
    const int descriptor = ::open(QFile::encodeName(aPath).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ENOENT ? 0 : errno;
    ::close(descriptor);
    return 0;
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
    // A lock that cannot be made (a full or read-only disk) leaves the reason
    // to the write; one that another writer holds is waited for.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs) && lock.error() == QLockFile::LockFailedError)
        return EBUSY;

    // A file that cannot be read is not written over.
    if (const int error = readError(path))
        return error;
    QMap<QString, QVariant> values;
    {
        const QSettings current(path, QSettings::IniFormat);
        if (current.status() == QSettings::AccessError)
            return EACCES;
        for (const QString &stored : current.allKeys())
            values.insert(stored, current.value(stored));
    }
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
    return KVFSaveFile::WriteWholeFile(path, KVFIniText(entries));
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
