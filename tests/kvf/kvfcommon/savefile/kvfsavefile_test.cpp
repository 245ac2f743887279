#include "kvfsavefile.h"
#include "kvfsettingsfile.h"

#include <killedsave.h>
#include <limitedfilesystem.h>
#include <ordinaryfileaccess.h>
#include <qtprinters.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <utility>

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Syncs that fail when a test says so. This program's fsync stands in for the
// system's, which it calls unless a failure is due.
struct SyncFaults
{
    // The next sync of a file, or of a folder, fails with this error.
    int fileError = 0;
    int folderError = 0;
    // Runs at each sync of a folder.
    std::function<void()> atFolderSync;
};
SyncFaults syncFaults;

// The action of SIGXFSZ that this program was started with, before any save.
const struct sigaction startingFileSizeAction = [] {
    struct sigaction action = {};
    ::sigaction(SIGXFSZ, nullptr, &action);
    return action;
}();

} // namespace

extern "C" int fsync(int descriptor)
{
    struct stat status = {};
    const bool folder = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
    if (folder && syncFaults.atFolderSync)
        syncFaults.atFolderSync();
    int &error = folder ? syncFaults.folderError : syncFaults.fileError;
    if (error != 0) {
        errno = std::exchange(error, 0);
        return -1;
    }
    return int(::syscall(SYS_fsync, descriptor));
}

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

mode_t modeOf(const QString &path)
{
    struct stat status = {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode;
}

// The size of the file of the report (a project of 2,326 bytes): less than
// what a buffered device keeps before it writes anything.
const QByteArray smallFile(2326, 's');
const QByteArray largeFile(40000, 'L');

} // namespace

TEST(KVFSaveFile, ReplacesTheFileWholeKeepingItsModeAndItsLink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    EXPECT_EQ(KVFSaveFile::WriteWholeFile(path, "first"), 0);
    EXPECT_EQ(readFile(path), QByteArray("first"));

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    KVFSaveFile file(path);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("sec"));
    ASSERT_TRUE(file.Write(QByteArray("ond")));
    // Until the commit the old file is all there is to read.
    EXPECT_EQ(readFile(path), QByteArray("first"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(readFile(path), QByteArray("second"));
    EXPECT_EQ(modeOf(path) & 07777, mode_t(0640));

    // A link stays a link: the file it names is replaced.
    const QString link = dir.filePath("link.ini");
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(KVFSaveFile::WriteWholeFile(link, "third"), 0);
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    EXPECT_EQ(readFile(path), QByteArray("third"));

    // A write that is cancelled, or never committed, leaves nothing behind.
    {
        KVFSaveFile dropped(path);
        ASSERT_TRUE(dropped.Open());
        ASSERT_TRUE(dropped.Write("dropped"));
    }
    KVFSaveFile cancelled(path);
    ASSERT_TRUE(cancelled.Open());
    cancelled.Cancel();
    EXPECT_FALSE(cancelled.Commit());
    EXPECT_EQ(readFile(path), QByteArray("third"));
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"link.ini", "settings.ini"}));
}

// A name as long as the folder allows still saves: the temporary file beside
// it is shortened, never cut inside a character.
TEST(KVFSaveFile, ANameAsLongAsTheFolderAllowsIsSaved)
{
    QTemporaryDir dir;
    const QString names[] = {
        QString(255, QLatin1Char('m')),
        QString::fromUtf8("\xf0\x9f\x98\x80").repeated(63) + QStringLiteral("abc"),
        QStringLiteral("a") + QString::fromUtf8("\xc3\xa9").repeated(127),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_EQ(QFile::encodeName(name).size(), 255);
        const QString path = dir.filePath(name);
        EXPECT_EQ(KVFSaveFile::WriteWholeFile(path, "whole"), 0);
        EXPECT_EQ(readFile(path), QByteArray("whole"));
        EXPECT_EQ(entriesOf(dir.path()), QStringList{name});
        QFile::remove(path);
    }
}

TEST(KVFSaveFile, FailuresKeepTheirErrorNumberAndTheOldFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("file");
    ASSERT_TRUE(writeFile(file, "old"));
    const QString readOnly = dir.filePath("readonly");
    ASSERT_TRUE(writeFile(readOnly, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);

    struct Case { const char *name; QString path; int error; };
    const Case cases[] = {
        {"missing folder", dir.filePath("gone/file"), ENOENT},
        {"a file for a folder", file + "/inside", ENOTDIR},
        {"a folder in the way", locked, EISDIR},
        {"a pipe", dir.filePath("fifo"), EINVAL},
        {"a file that may not be written", readOnly, EACCES},
        {"a folder that may not be written", locked + "/new", EACCES},
        {"a zero byte", file + QChar(0) + "x", EINVAL},
        {"a name one byte over the limit", dir.filePath(QString(256, 'n')), ENAMETOOLONG},
        {"links that lead to each other", dir.filePath("loop"), ELOOP},
        {"a file of a folder that takes no new files", "/proc/self/mem", EPERM},
    };
    ASSERT_TRUE(QFile::link(dir.filePath("loop"), dir.filePath("loop")));
    OrdinaryFileAccess asAUser;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KVFSaveFile::WriteWholeFile(c.path, "new"), c.error);
    }
    EXPECT_EQ(readFile(file), QByteArray("old"));
    EXPECT_EQ(readFile(readOnly), QByteArray("old"));
    EXPECT_EQ(entriesOf(locked), QStringList());
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"fifo", "file", "locked", "loop", "readonly"}));
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

// Past the file-size limit a write fails with EFBIG; the signal that would
// end the process (and everything unsaved in it) is stopped.
TEST(KVFSaveFile, TheFileSizeLimitFailsTheWriteAndNotTheProcess)
{
    QTemporaryDir dir;
    for (const QByteArray &bytes : {smallFile, largeFile}) {
        SCOPED_TRACE(bytes.size());
        const QString path = dir.filePath("project.qnproj");
        ASSERT_TRUE(writeFile(path, "old project"));
        {
            FileSizeLimit limit(1000);
            ASSERT_TRUE(limit.isSet());
            KVFSaveFile file(path);
            ASSERT_TRUE(file.Open());
            EXPECT_FALSE(file.Write(bytes) && file.Commit());
            EXPECT_EQ(file.Error(), EFBIG);
            EXPECT_FALSE(file.ErrorString().isEmpty());
        }
        EXPECT_EQ(readFile(path), QByteArray("old project"));
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"project.qnproj"});
    }
}

// A save is done once it would outlast a power cut: the new file is synced
// before it takes the old one's name, and the folder after, so that the name
// lasts too.
TEST(KVFSaveFile, ASaveIsDoneOnceTheFileAndThenItsFolderAreSynced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("project.qnproj");
    ASSERT_TRUE(writeFile(path, "old"));

    QByteArray namedAtFolderSync;
    syncFaults.atFolderSync = [&] { namedAtFolderSync = readFile(path); };
    EXPECT_EQ(KVFSaveFile::WriteWholeFile(path, "new"), 0);
    syncFaults.atFolderSync = nullptr;
    EXPECT_EQ(namedAtFolderSync, QByteArray("new"));

    // A file that cannot be synced never takes the old one's place.
    syncFaults.fileError = EIO;
    KVFSaveFile file(path);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("unsynced"));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), EIO);
    EXPECT_FALSE(file.Written());
    EXPECT_EQ(readFile(path), QByteArray("new"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"project.qnproj"});

    // A name that cannot be synced is no save either, although the new file
    // has taken the old one's place by then, and says so.
    syncFaults.folderError = EIO;
    bool written = false;
    EXPECT_EQ(KVFSaveFile::WriteWholeFile(path, "unnamed", &written), EIO);
    EXPECT_TRUE(written);
    EXPECT_EQ(readFile(path), QByteArray("unnamed"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"project.qnproj"});

    // File systems that cannot sync say so; that fails nothing.
    syncFaults.fileError = EINVAL;
    syncFaults.folderError = EINVAL;
    EXPECT_EQ(KVFSaveFile::WriteWholeFile(path, "last"), 0);
    EXPECT_EQ(readFile(path), QByteArray("last"));
}

// Keeping the process alive past the file-size limit changes nothing for
// other threads, nor for the programs started afterwards: under a limit of
// their own they still end with the signal.
TEST(KVFSaveFile, TheFileSizeLimitLeavesTheSignalAsTheProgramStarted)
{
    if (startingFileSizeAction.sa_handler != SIG_DFL || (startingFileSizeAction.sa_flags & SA_SIGINFO))
        GTEST_SKIP() << "the tests were started with SIGXFSZ ignored or handled";
    QTemporaryDir dir;
    {
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.isSet());
        EXPECT_EQ(KVFSaveFile::WriteWholeFile(dir.filePath("big"), largeFile), EFBIG);
    }
    struct sigaction action = {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
    sigset_t blocked;
    sigset_t pending;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_FALSE(sigismember(&blocked, SIGXFSZ));
    EXPECT_FALSE(sigismember(&pending, SIGXFSZ));

    const QByteArray command = "cd '" + QFile::encodeName(dir.path())
        + "' && ulimit -f 1 && head -c 4096 /dev/zero > child 2>/dev/null; echo $?";
    FILE *child = ::popen(command.constData(), "r");
    ASSERT_NE(child, nullptr);
    char status[16] = {};
    const bool read = std::fgets(status, sizeof status, child) != nullptr;
    ::pclose(child);
    ASSERT_TRUE(read);
    EXPECT_EQ(QByteArray(status).trimmed(), QByteArray::number(128 + SIGXFSZ));
}

// A full disk, small files too: the old file stays whole and no new file is
// left behind; a read-only disk refuses the write before anything is made.
TEST(KVFSaveFile, AFullOrReadOnlyDiskFailsWithItsReasonAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const SmallFileSystemRun run = runOnSmallFileSystem(disk, 64, [&]() -> QString {
        const QString path = disk + "/project.qnproj";
        const QByteArray old(2326, 'o');
        if (KVFSaveFile::WriteWholeFile(path, old) != 0)
            return "the first save failed";
        if (!fillFileSystem(disk))
            return "the disk never filled up";
        QString wrong;
        for (const QByteArray &bytes : {smallFile, largeFile}) {
            const int error = KVFSaveFile::WriteWholeFile(path, bytes);
            if (error != ENOSPC)
                wrong += QStringLiteral("%1 bytes on a full disk: error %2; ").arg(bytes.size()).arg(error);
            if (QFile(path).size() != old.size() || readFile(path) != old)
                wrong += QStringLiteral("%1 bytes on a full disk changed the old file; ").arg(bytes.size());
        }
        QFile::remove(disk + "/filler");
        if (!remountReadOnly(disk))
            return "cannot remount the disk read-only";
        const int error = KVFSaveFile::WriteWholeFile(path, smallFile);
        if (error != EROFS)
            wrong += QStringLiteral("on a read-only disk: error %1; ").arg(error);
        if (readFile(path) != old)
            wrong += "a read-only disk changed the old file; ";
        if (entriesOf(disk) != QStringList{"project.qnproj"})
            wrong += "left behind: " + entriesOf(disk).join(", ");
        return wrong;
    });
    if (!run.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << run.text.toStdString();
    EXPECT_EQ(run.text, QString());
}

// A folder that may be written but not read (a drop box) cannot be opened to
// be synced; the save goes on without that sync.
TEST(KVFSaveFile, AFolderThatMayBeWrittenButNotReadIsSavedInto)
{
    QTemporaryDir dir;
    const QString dropBox = dir.filePath("dropbox");
    ASSERT_TRUE(QDir().mkpath(dropBox));
    ASSERT_EQ(::chmod(QFile::encodeName(dropBox).constData(), 0300), 0);
    const QString path = dropBox + "/project.qnproj";
    {
        OrdinaryFileAccess asAUser;
        DIR *listing = ::opendir(QFile::encodeName(dropBox).constData());
        const bool readable = listing != nullptr;
        if (listing)
            ::closedir(listing);
        ASSERT_FALSE(readable) << "the folder can be read: permissions are not checked here";
        EXPECT_EQ(KVFSaveFile::WriteWholeFile(path, "first"), 0);
        EXPECT_EQ(KVFSaveFile::WriteWholeFile(path, "second"), 0);
    }
    ::chmod(QFile::encodeName(dropBox).constData(), 0700);
    EXPECT_EQ(readFile(path), QByteArray("second"));
    EXPECT_EQ(entriesOf(dropBox), QStringList{"project.qnproj"});
}

// Saves that died leave their new file; the next save of the same file
// removes it, but never a file that a save still writes, one that no save of
// this file made (a person's file of the same look included), nor one that
// may not be removed as a leftover (another user's, a second name, a link).
TEST(KVFSaveFile, ASaveRemovesWhatSavesOfTheFileLeftWhenTheyDied)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("project.qnproj");
    ASSERT_EQ(KVFSaveFile::WriteWholeFile(path, "old"), 0);

    const QStringList firstLeft = killedSave(path);
    ASSERT_EQ(firstLeft.size(), 1);
    const QString leftover = firstLeft.first();
    EXPECT_TRUE(leftover.startsWith("project.qnproj.") && leftover.endsWith(".kvfsave")) << leftover.toStdString();
    EXPECT_GT(QFileInfo(dir.filePath(leftover)).size(), 0);
    // A save that dies after another one leaves only its own.
    const QStringList secondLeft = killedSave(path);
    ASSERT_EQ(secondLeft.size(), 1);
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"project.qnproj", secondLeft.first()}));
    EXPECT_EQ(readFile(path), QByteArray("old"));

    // Files of the same look that no save of this file made.
    const QString suffix = leftover.mid(QString("project.qnproj").size());
    QString wrongCheck = leftover;
    const int lastDigit = wrongCheck.size() - int(strlen(".kvfsave")) - 1;
    wrongCheck[lastDigit] = wrongCheck.at(lastDigit) == '0' ? '1' : '0';
    QStringList kept = {
        "project.qnproj.abc123",           // no mark
        "project.qnproj.backup.kvfsave",   // a person's name of the older form
        "project.qnproj.abcdef.kvfsave",
        wrongCheck,                        // digits that do not check
        "other.qnproj" + suffix,           // another file's
        leftover + "~",                    // more after the mark
    };
    for (const QString &name : kept)
        ASSERT_TRUE(writeFile(dir.filePath(name), "theirs"));
    // A person's file of that look stays even while a program holds it open.
    QFile heldOpen(dir.filePath("project.qnproj.backup.kvfsave"));
    ASSERT_TRUE(heldOpen.open(QIODevice::ReadOnly));

    // Leftovers that may not be removed: a second name of a file, a link in
    // a leftover's place, another user's.
    const QString linked = killedSave(path).value(0);
    ASSERT_FALSE(linked.isEmpty());
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath(linked)).constData(),
                     QFile::encodeName(dir.filePath("linked")).constData()),
              0);
    kept << linked << "linked";
    const QString symbolic = killedSave(path).value(0);
    ASSERT_FALSE(symbolic.isEmpty());
    ASSERT_TRUE(QFile::remove(dir.filePath(symbolic)));
    ASSERT_TRUE(QFile::link(dir.filePath(secondLeft.first()), dir.filePath(symbolic)));
    kept << symbolic;
    const QString others = killedSave(path).value(0);
    ASSERT_FALSE(others.isEmpty());
    if (::chown(QFile::encodeName(dir.filePath(others)).constData(), 65534, 65534) == 0)
        kept.append(others);
    else
        QFile::remove(dir.filePath(others));

    // A save that is under way.
    KVFSaveFile writing(path);
    ASSERT_TRUE(writing.Open());
    ASSERT_TRUE(writing.Write("writing"));

    ASSERT_EQ(KVFSaveFile::WriteWholeFile(path, "new"), 0);
    EXPECT_EQ(readFile(path), QByteArray("new"));
    QStringList left = entriesOf(dir.path());
    for (const QString &name : kept)
        EXPECT_TRUE(left.removeOne(name)) << name.toStdString();
    EXPECT_TRUE(left.removeOne("project.qnproj"));
    ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
    EXPECT_NE(left.first(), secondLeft.first());
    EXPECT_EQ(readFile(dir.filePath(left.first())), QByteArray("writing"));
    ASSERT_TRUE(writing.Commit());
    EXPECT_EQ(readFile(path), QByteArray("writing"));
}

// Leftovers are removed when they are found, also without a save.
TEST(KVFSaveFile, LeftoversCanBeRemovedBeforeTheFileIsSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    ASSERT_EQ(KVFSaveFile::WriteWholeFile(path, "old"), 0);
    ASSERT_EQ(killedSave(path).size(), 1);
    KVFSaveFile::RemoveLeftBehind(path);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"settings.ini"});
    EXPECT_EQ(readFile(path), QByteArray("old"));
}

// A name as long as the folder allows has shortened temporary files: those
// that died are found all the same, and a save of another long name that
// begins the same way leaves them alone.
TEST(KVFSaveFile, LeftoversOfALongNameAreRemovedByItsOwnSavesOnly)
{
    QTemporaryDir dir;
    const QString common = "a" + QString::fromUtf8("\xc3\xa9").repeated(126);
    const QString path = dir.filePath(common + "1");
    const QString other = dir.filePath(common + "2");
    ASSERT_EQ(KVFSaveFile::WriteWholeFile(path, "old"), 0);
    ASSERT_EQ(KVFSaveFile::WriteWholeFile(other, "other"), 0);
    const QStringList left = killedSave(path);
    ASSERT_EQ(left.size(), 1);
    ASSERT_EQ(killedSave(other).size(), 1);
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    const QStringList targets = sorted({QFileInfo(path).fileName(), QFileInfo(other).fileName()});
    ASSERT_EQ(KVFSaveFile::WriteWholeFile(other, "other's new"), 0);
    EXPECT_EQ(sorted(entriesOf(dir.path())), sorted(targets + left));
    ASSERT_EQ(KVFSaveFile::WriteWholeFile(path, "new"), 0);
    EXPECT_EQ(sorted(entriesOf(dir.path())), targets);
}

// A settings change takes the lock file that QSettings takes, as QLockFile
// makes it: QLockFile waits for it while the change is written and never
// takes it for a stale one.
TEST(KVFSettingsFile, AChangeHoldsTheLockFileThatQLockFileMakes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quintaro.conf");
    QByteArray qLockFileMakes;
    {
        QLockFile other(dir.filePath("other.lock"));
        ASSERT_TRUE(other.tryLock(0));
        qLockFileMakes = readFile(dir.filePath("other.lock"));
    }
    QByteArray held;
    bool taken = true;
    syncFaults.atFolderSync = [&] {
        held = readFile(path + ".lock");
        QLockFile waiting(path + ".lock");
        waiting.setStaleLockTime(0);
        taken = waiting.tryLock(0);
    };
    EXPECT_EQ(KVFSettingsFile::SetValue(path, "k", "v"), 0);
    syncFaults.atFolderSync = nullptr;
    EXPECT_EQ(held, qLockFileMakes);
    EXPECT_FALSE(taken);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"quintaro.conf"});
}
