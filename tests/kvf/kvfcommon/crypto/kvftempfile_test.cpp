/*
 * Tests temporary files that share one folder per process, and the housekeeping that clears
 * leftover folders and aged salvage files. The folder pointer and the next file number are
 * process-wide statics, so the fixture resets the number before each test and the base class calls
 * housekeep after it; expected names such as 1.tmp depend on that. The base class also points
 * TMPDIR into the test's own folder, so leftovers planted there are what the clean-up finds.
 */
#include "cryptoenv.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvftempfile.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QTemporaryDir>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

class KVFTempFileTest : public CryptoEnv
{
protected:
    void SetUp() override
    {
        CryptoEnv::SetUp();
        KVFTempFile::theNextFileNumber = 1; // process-wide, so tests start it over
    }

    // A folder as an earlier run of a program leaves it, with one file.
    QString makeLeftover(const QString &name)
    {
        const QString folder = tmp() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        QFile file(folder + "/1.tmp");
        file.open(QIODevice::WriteOnly);
        file.write("left behind");
        return folder;
    }

    QString program() const { return _KVFGetProgramName(); }
};

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

TEST_F(KVFTempFileTest, FilesShareOneFolderAndAreNumbered)
{
    // Held by pointer so that the test can destroy this file while the second one is still alive.
    auto first = std::make_unique<KVFTempFile>();
    KVFTempFile second;
    const QFileInfo a(first->fileName());
    const QFileInfo b(second.fileName());
    EXPECT_EQ(a.fileName(), "1.tmp");
    EXPECT_EQ(b.fileName(), "2.tmp");
    EXPECT_EQ(a.absolutePath(), b.absolutePath());
    EXPECT_EQ(a.absolutePath(), QFileInfo(KVFTempFile::theTempFolder->path()).absoluteFilePath());
    // This prefix is what later lets housekeeping recognise the folder as one of this program's.
    EXPECT_TRUE(QFileInfo(a.absolutePath()).fileName().startsWith(program() + "-"));
    EXPECT_EQ(QFileInfo(a.absolutePath()).absolutePath(), QFileInfo(tmp()).absoluteFilePath());
    EXPECT_FALSE(a.exists()); // neither created nor opened

    ASSERT_TRUE(first->open(QIODevice::WriteOnly));
    first->write("one");
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write("two");
    second.flush();
    // Destroying the object deletes its file, without an explicit close, but must leave the shared
    // folder and the other file alone.
    first.reset();
    EXPECT_FALSE(QFile::exists(a.absoluteFilePath()));
    EXPECT_TRUE(QFile::exists(b.absoluteFilePath()));
}

TEST_F(KVFTempFileTest, TenthFileIsNamedInHex)
{
    std::vector<std::unique_ptr<KVFTempFile>> files;
    for (int i = 0; i < 10; ++i)
        files.push_back(std::make_unique<KVFTempFile>());
    // Numbers start at 1, so the tenth file has number 10, written as a lower-case hex digit
    // without padding.
    EXPECT_EQ(QFileInfo(files.back()->fileName()).fileName(), "a.tmp");
}

TEST_F(KVFTempFileTest, HousekeepRemovesTheFolderAndTheNextFileMakesANewOne)
{
    QString firstFolder;
    {
        KVFTempFile file;
        file.open(QIODevice::WriteOnly);
        firstFolder = KVFTempFile::theTempFolder->path();
    }
    KVFTempFile::housekeep();
    EXPECT_EQ(KVFTempFile::theTempFolder, nullptr);
    EXPECT_FALSE(QFileInfo::exists(firstFolder));

    // Constructing the object is enough to create the new folder; the file is never opened here.
    KVFTempFile next;
    ASSERT_NE(KVFTempFile::theTempFolder, nullptr);
    EXPECT_NE(KVFTempFile::theTempFolder->path(), firstFolder);
}

TEST_F(KVFTempFileTest, HousekeepingRemovesOnlyThisUsersStaleFoldersOfThisProgram)
{
    const QString stale = makeLeftover(program() + "-Ab3xYz");
    const QString otherProgram = makeLeftover("otherprog-Ab3xYz");
    // Starts like a stale folder but goes on after the six characters, so it must stay: the whole
    // name has to match, not just its beginning.
    const QString longerName = makeLeftover(program() + "-Ab3xYz-keep");
    // Housekeeping deletes the files in such a folder but does not descend into subfolders, so the
    // folder itself survives with inner in it.
    const QString withSubfolder = makeLeftover(program() + "-Sub123");
    QDir().mkpath(withSubfolder + "/inner");

    // A folder that a running instance holds.
    const QString live = makeLeftover(program() + "-Live12");
    // The held lock is what marks the folder as in use; once it is released further down, the same
    // folder is removed.
    QLockFile liveLock(live + "/.instance.lock");
    ASSERT_TRUE(liveLock.tryLock(0));

    // A link with the right name to a folder elsewhere.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(touch(elsewhere.filePath("precious")));
    // If housekeeping followed the link, it would delete precious in the folder behind it.
    const QString link = tmp() + QLatin1Char('/') + program() + "-Link12";
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));

    // A folder of another user.
    QString foreign;
    // Giving a folder to another user needs root. For other users foreign stays empty and its
    // check below is skipped.
    if (::getuid() == 0) {
        foreign = makeLeftover(program() + "-Other1");
        ASSERT_EQ(::chown(foreign.toLocal8Bit().constData(), 54321, 54321), 0);
    }

    KVFTempFile::HousekeepOld();

    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(otherProgram + "/1.tmp"));
    EXPECT_TRUE(QFileInfo::exists(longerName + "/1.tmp"));
    EXPECT_TRUE(QFileInfo::exists(withSubfolder + "/inner"));
    EXPECT_FALSE(QFileInfo::exists(withSubfolder + "/1.tmp"));
    EXPECT_TRUE(QFileInfo::exists(live + "/1.tmp"));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("precious")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    if (!foreign.isEmpty()) {
        EXPECT_TRUE(QFileInfo::exists(foreign + "/1.tmp"));
    }

    // The first file of a process clears old folders but never its own.
    KVFTempFile file;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.flush();
    // Turns live into an ordinary leftover, so the next call must remove it while keeping the
    // folder of the file that is still open.
    liveLock.unlock();
    KVFTempFile::HousekeepOld();
    EXPECT_FALSE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(file.fileName()));
}

TEST_F(KVFTempFileTest, PsNeverListsTheBareProgramName)
{
    EXPECT_TRUE(KVFTempFile::IsFirstRunningInstance());
}

TEST_F(KVFTempFileTest, SalvageHousekeepingRemovesOnlyFilesPastTheAgeLimit)
{
    const QString salvage = path("salvage");
    KVFSettings::SetSetting("vem", "salvagefolder", salvage);
    KVFSettings::SetSetting("vem", "salvagehousekeepdays", "30");
    QDir().mkpath(salvage);

    const QDate today = QDate::currentDate();
    auto stamp = [&](int daysAgo) { return today.addDays(-daysAgo).toString("yyyyMMdd"); };
    // With a limit of 30 days, 31 days is past it and exactly 30 is not. All these files were
    // created just now, so the age must come from the date in the name and not from the file time.
    const QString old31 = "report" + stamp(31) + "-120000";
    const QString old30 = "report" + stamp(30) + "-120000";
    // In this name, as in the report names, the date is the eight characters before the last
    // seven. Here digits follow it directly, so it can only be found by its position counted from
    // the end.
    const QString dateAtEnd = "x" + stamp(400) + "1234567";
    const QString noDate = "notadate-of-any-kind";
    // With five characters, this name is too short to hold a date at that position.
    const QString shortName = "a.txt";
    for (const QString &name : {old31, old30, dateAtEnd, noDate, shortName})
        ASSERT_TRUE(touch(salvage + "/" + name));

    KVFTempFile::HousekeepSalvage();

    EXPECT_FALSE(QFile::exists(salvage + "/" + old31));
    EXPECT_TRUE(QFile::exists(salvage + "/" + old30));
    EXPECT_FALSE(QFile::exists(salvage + "/" + dateAtEnd));
    EXPECT_TRUE(QFile::exists(salvage + "/" + noDate));
    EXPECT_TRUE(QFile::exists(salvage + "/" + shortName));

    // A missing folder is no error.
    KVFSettings::SetSetting("vem", "salvagefolder", path("missing"));
    KVFTempFile::HousekeepSalvage();
}

TEST_F(KVFTempFileTest, FilesMadeOnManyThreadsGetDistinctNames)
{
    std::mutex lock;
    QSet<QString> names;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                // The temporary object is gone by the end of this statement, before the mutex is
                // taken. Files are thus created and destroyed concurrently, and the mutex guards
                // only the set. A name must not come back even after its file is gone.
                const QString name = KVFTempFile().fileName();
                std::lock_guard<std::mutex> guard(lock);
                names.insert(name);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    // 8 threads times 20 files make 160 names; the set drops duplicates, so one repeated name
    // would lower the count.
    EXPECT_EQ(names.size(), 160);
}
