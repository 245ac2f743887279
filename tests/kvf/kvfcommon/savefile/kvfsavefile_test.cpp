#include "kvfsavefile.h"

#include <limitedfilesystem.h>
#include <ordinaryfileaccess.h>
#include <qtprinters.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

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
    };
    OrdinaryFileAccess asAUser;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KVFSaveFile::WriteWholeFile(c.path, "new"), c.error);
    }
    EXPECT_EQ(readFile(file), QByteArray("old"));
    EXPECT_EQ(readFile(readOnly), QByteArray("old"));
    EXPECT_EQ(entriesOf(locked), QStringList());
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"fifo", "file", "locked", "readonly"}));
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
