/*
 * Hands out numbered temporary files in one folder per process, made on first use and removed with
 * its contents by housekeep(). A lock file inside marks the folder as in use; folders whose lock
 * can be taken count as leftovers and are emptied when a new folder is made or HousekeepOld()
 * runs. A second lock file, per program and user, keeps this cleaning and the making of folders
 * apart between processes. HousekeepSalvage() separately deletes old dated files from the salvage
 * folder.
 */
#include "kvftempfile.h"

#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvfutil.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

#include <unistd.h>

QTemporaryDir *KVFTempFile::theTempFolder = nullptr;
int KVFTempFile::theNextFileNumber = 1;

namespace {

// Guards the folder and the counter: files are made on any thread.
std::mutex theFolderLock;
// Held for the life of the folder; tells housekeeping that it is in use.
std::unique_ptr<QLockFile> theInstanceLock;

const QString kInstanceLockName = QStringLiteral(".instance.lock");
const int kPsTimeoutMs = 30000;

QString tempRoot()
{
    return QDir::tempPath();
}

// Serialises housekeeping with the making of folders, so that a folder is
// never seen between its creation and its instance lock.
QString housekeepingLockPath()
{
    return tempRoot() + QLatin1Char('/') + _KVFGetProgramName()
        + QStringLiteral("-housekeep-%1.lock").arg(::getuid());
}

bool isOwnStaleCandidate(const QFileInfo &info, const QRegularExpression &name)
{
    // isDir() follows links, so links are ruled out separately; otherwise a link could lead the
    // cleaning into a folder elsewhere.
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid()
        && name.match(info.fileName()).hasMatch();
}

void removeStaleFolder(const QString &path)
{
    QLockFile lock(path + QLatin1Char('/') + kInstanceLockName);
    // Zero means that age alone does not make a lock stale. With Qt's default of 30 seconds, the
    // folder of a long-running instance could be taken for a leftover.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return; // a running instance holds it
    QDir folder(path);
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &file : files) {
        if (file != kInstanceLockName)
            QFile::remove(path + QLatin1Char('/') + file);
    }
    // unlock() deletes the lock file, and rmdir removes only an empty folder, so the order
    // matters. A folder that contains subfolders stays.
    lock.unlock();
    QDir(tempRoot()).rmdir(QFileInfo(path).fileName());
}

void housekeepOldUnlocked()
{
    if (!KVFTempFile::IsFirstRunningInstance())
        return;
    const QString program = _KVFGetProgramName();
    const QRegularExpression name(QLatin1Char('^') + QRegularExpression::escape(program)
                                  + QStringLiteral("-[A-Za-z0-9]{6}$"));
    const QDir root(tempRoot());
    const QFileInfoList entries
        = root.entryInfoList(QStringList{program + QStringLiteral("-*")},
                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (isOwnStaleCandidate(entry, name))
            removeStaleFolder(entry.absoluteFilePath());
    }
}

void makeFolderUnlocked()
{
    QLockFile housekeeping(housekeepingLockPath());
    housekeeping.setStaleLockTime(0);
    // If the lock cannot be had within 30 seconds, the folder is still made and only the cleaning
    // is left out.
    const bool serialised = housekeeping.tryLock(kPsTimeoutMs);
    if (serialised)
        housekeepOldUnlocked();

    auto folder = std::make_unique<QTemporaryDir>(tempRoot() + QLatin1Char('/') + _KVFGetProgramName()
                                                  + QStringLiteral("-XXXXXX"));
    KVF_REQUIRE(folder->isValid(), "the temporary folder cannot be made");
    auto lock = std::make_unique<QLockFile>(folder->filePath(kInstanceLockName));
    lock->setStaleLockTime(0);
    lock->tryLock(0);
    theInstanceLock = std::move(lock);
    KVFTempFile::theTempFolder = folder.release();
}

} // namespace

KVFTempFile::KVFTempFile()
{
    int number;
    QString folderPath;
    {
        std::lock_guard<std::mutex> locker(theFolderLock);
        if (!theTempFolder)
            makeFolderUnlocked();
        number = theNextFileNumber++;
        folderPath = theTempFolder->path();
    }
    // The number is written in hex, so file 26 is 1a.tmp. housekeep() does not reset the counter,
    // so a later folder does not repeat earlier names.
    theFileName = KVFAppendPath(folderPath, QString::number(number, 16) + QStringLiteral(".tmp"));
    setFileName(theFileName);
}

KVFTempFile::~KVFTempFile()
{
    if (isOpen())
        close();
    QFile::remove(theFileName);
}

bool KVFTempFile::open(OpenMode mode)
{
    return QFile::open(mode);
}

void KVFTempFile::housekeep()
{
    std::lock_guard<std::mutex> locker(theFolderLock);
    if (theInstanceLock)
        theInstanceLock->unlock();
    theInstanceLock.reset();
    // QTemporaryDir deletes the folder with everything in it. With the pointer null, the next
    // KVFTempFile makes a new folder.
    delete theTempFolder;
    theTempFolder = nullptr;
}

void KVFTempFile::HousekeepOld()
{
    QLockFile housekeeping(housekeepingLockPath());
    housekeeping.setStaleLockTime(0);
    if (!housekeeping.tryLock(kPsTimeoutMs))
        return;
    housekeepOldUnlocked();
}

bool KVFTempFile::IsFirstRunningInstance()
{
    QProcess ps;
    ps.start(QStringLiteral("ps"), QStringList{QStringLiteral("-ax")});
    if (!ps.waitForFinished(kPsTimeoutMs)) {
        ps.kill();
        ps.waitForFinished(1000);
        // Without an answer from ps, another instance is assumed and the cleaning is skipped.
        return false;
    }
    const QString base = _KVFGetProgramNameBase();
    const QList<QByteArray> lines = ps.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (QString::fromLocal8Bit(line) == base)
            return false;
    }
    return true;
}

void KVFTempFile::HousekeepSalvage()
{
    const QString folderPath = KVFExpandEnvironmentStrings(KVFSettings::GetSetting(
        QStringLiteral("vem"), QStringLiteral("salvagefolder"),
        KVFAppendPath(KVFGetDataPath(), QStringLiteral("salvage"))));
    const int maxAgeDays = KVFSettings::GetSetting(QStringLiteral("vem"), QStringLiteral("salvagehousekeepdays"), 30);

    const QDir folder(folderPath);
    if (!folder.exists())
        return;
    const QDate today = QDate::currentDate();
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &file : files) {
        if (file.size() < 15)
            continue;
        // The date is expected 15 characters before the end of the name: x_20240131_12.eml ends in
        // "20240131_12.eml", whose first eight characters are the date.
        const QDate date = QDate::fromString(file.right(15).left(8), QStringLiteral("yyyyMMdd"));
        // With a limit of 30, a file dated 30 days ago stays and one of 31 days goes. Names
        // without a readable date are kept.
        if (date.isValid() && date.daysTo(today) > maxAgeDays)
            QFile::remove(folder.filePath(file));
    }
}
