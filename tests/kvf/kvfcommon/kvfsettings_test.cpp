/*
 * Exercises the settings store on real ini files: where the file is found, how values are read,
 * written and removed, and what a failed or interrupted save leaves behind. The fixture points the
 * data roots, system store and program folder into a temporary folder. A test first sets the
 * identity, mostly through startProgram, whose Init settles the file; only then may settings be
 * read. Files are also read directly with QSettings to check where a value was stored.
 */
#include "kvfsettings.h"
#include "kvftestenv.h"

#include <killedsave.h>
#include <limitedfilesystem.h>
#include <logcapture.h>
#include <ordinaryfileaccess.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// The file is on disk on return, because the QSettings destructor writes pending changes.
void writeIni(const QString &path, const QString &group, const QString &key, const QString &value)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(group + QLatin1Char('/') + key, value);
}

// Whether the framework's log file holds the text, which it writes in
// pieces on lines of their own where it is long (a long folder makes it so),
// broken at blanks or anywhere.
bool logHolds(const QString &log, const QString &text)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString written;
    // Joins what follows the first ": " of each line, so a message broken over several lines
    // becomes one text again. A line without that mark adds nothing.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n")))
        written += line.section(QStringLiteral(": "), 1);   // after the time stamp
    const QRegularExpression blanks(QStringLiteral("\\s"));
    // Blanks are dropped on both sides, since a break may have replaced one or fallen inside a
    // word. Texts that differ only in blanks therefore count as equal.
    return written.remove(blanks).contains(QString(text).remove(blanks));
}

} // namespace

using KVFSettingsFile = KVFTestEnv;

TEST_F(KVFSettingsFile, SearchOrderBesideProgramThenHiddenAboveThenDataRoot)
{
    // All three candidates exist at first. Each round deletes the winner and calls Init again, so
    // the next in the order comes to light.
    const QString beside = path("bin/client.ini");
    const QString hidden = path(".client.ini");
    const QString inRoot = path("userroot/prog/client.ini");
    QDir().mkpath(path("userroot/prog"));
    writeIni(beside, "g", "k", "beside");
    writeIni(hidden, "g", "k", "hidden");
    writeIni(inRoot, "g", "k", "root");

    startProgram();
    EXPECT_EQ(KVFSettings::SettingsFile(), beside);
    EXPECT_EQ(KVFSettings::GetSetting("g", "k", QString("none")), "beside");

    QFile::remove(beside);
    KVFSettings::Init();
    EXPECT_EQ(KVFSettings::SettingsFile(), hidden);
    EXPECT_EQ(KVFSettings::GetSetting("g", "k", QString("none")), "hidden");

    QFile::remove(hidden);
    KVFSettings::Init();
    EXPECT_EQ(KVFSettings::SettingsFile(), inRoot);
    EXPECT_EQ(KVFSettings::GetSetting("g", "k", QString("none")), "root");
}

TEST_F(KVFSettingsFile, FirstWriteCreatesTheFileInTheDataFolder)
{
    startProgram();
    const QString file = path("userroot/prog/client.ini");
    // The path is already settled though no file exists yet, and reads return the caller's
    // default.
    EXPECT_EQ(KVFSettings::SettingsFile(), file);
    EXPECT_EQ(KVFSettings::GetSetting("g", "k", QString("dflt")), "dflt");
    EXPECT_EQ(KVFSettings::GetSetting("g", "n", 7), 7);
    KVFSettings::SetSetting("g", "k", "v");
    KVFSettings::SetSetting("g", "n", "notanumber");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(KVFSettings::GetSetting("g", "k", QString("dflt")), "v");
    // The default of 7 stands in only for a missing key; a stored text that is no number reads as
    // 0.
    EXPECT_EQ(KVFSettings::GetSetting("g", "n", 7), 0);
    KVFSettings::RemoveSetting("g", "k");
    EXPECT_EQ(KVFSettings::GetSetting("g", "k", QString("dflt")), "dflt");
}

TEST_F(KVFSettingsFile, AllUsersRootAndSystemStoreOverride)
{
    // The sources of the data root are tried from weakest to strongest: the environment variable,
    // the built-in folder once that is unset, then the system store.
    KVFSetUseAllUsers2(true);
    KVFSetProgramName("prog");
    KVFSetDataFolder("prog", QString());
    EXPECT_EQ(KVFGetDataRoot(), path("allroot"));
    qunsetenv(kKVFAllUsersDataRootVariable);
    EXPECT_EQ(KVFGetDataRoot(), "/var/lib/");
    KVFSetUseAllUsers2(false);
    qunsetenv(kKVFUserDataRootVariable);
    EXPECT_EQ(KVFGetDataRoot(), qEnvironmentVariable("HOME") + "/.local/share");

    {
        // The block ends the object's life before the next read, which makes it write the value
        // out.
        QSettings store(QSettings::SystemScope, "velmora", "kvf");
        store.setValue("prog/dataroot", "/srv/progroot");
    }
    EXPECT_EQ(KVFGetDataRoot(), "/srv/progroot");
    {
        QSettings store(QSettings::SystemScope, "velmora", "kvf");
        // The general entry wins over the program's own, which is still in the store.
        store.setValue("dataroot", "/srv/root");
    }
    EXPECT_EQ(KVFGetDataRoot(), "/srv/root");

    // With this data folder, both entries in the system store are passed over.
    KVFSetDataFolder("doderevar", QString());
    EXPECT_EQ(KVFGetDataRoot(), qEnvironmentVariable("HOME") + "/.local/share");
    QSettings(QSettings::SystemScope, "velmora", "kvf").clear();
}

TEST_F(KVFSettingsFile, TactrelReadsKvfGroupFromItsOwnSection)
{
    KVFSetUseAllUsers2(false);
    KVFSetProgramName("tactrelapi");
    KVFSetIniName("tactrel");
    KVFSetDataFolder("tactrel", QString());
    KVFSettings::Init();
    KVFSettings::SetSetting("tactrel", "listeningport", "4200");
    KVFSettings::SetSetting("kvf", "listeningport", "4300");
    // The read of the kvf group is answered from the tactrel section, 4200 and not 4300, while the
    // write above did go to the kvf group of the file, as the direct read below shows.
    EXPECT_EQ(KVFSettings::GetSetting("kvf", "listeningport", 1), 4200);
    QSettings ini(KVFSettings::SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("kvf/listeningport").toString(), "4300");
    KVFSettings::RemoveSetting("kvf", "listeningport");
    // The default comes back, so the removal also reached the value in the tactrel section that
    // answered before.
    EXPECT_EQ(KVFSettings::GetSetting("kvf", "listeningport", 1), 1);
}

TEST_F(KVFSettingsFile, UserSettingsRoundTripUnderTheirOwnName)
{
    startProgram();
    EXPECT_EQ(KVFSettings::GetUserSetting("current_language", QString("en")), "en");
    KVFSettings::SetUserSetting("current_language", "nb");
    EXPECT_EQ(KVFSettings::GetUserSetting("current_language", QString("en")), "nb");
    QSettings ini(KVFSettings::SettingsFile(), QSettings::IniFormat);
    // The name serves twice, as a sub group of user and as the key within it.
    EXPECT_EQ(ini.value("user/current_language/current_language").toString(), "nb");
    KVFSettings::SetSetting("user/count", "count", "5");
    EXPECT_EQ(KVFSettings::GetUserSetting("count", 9), 0);
}

// A full disk does not cut the settings file: a setting that does not fit is
// not written and says so, and every setting written before stays.
TEST_F(KVFSettingsFile, AFullDiskKeepsEverySettingAndSaysSo)
{
    startProgram();
    const QString folder = path("userroot/prog");
    const QString file = KVFSettings::SettingsFile();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString log = path("settings.log");
    // The steps report trouble as text, and an empty text means success; the verdict is given
    // after the run.
    const SmallFileSystemRun run = runOnSmallFileSystem(folder, 64, [&]() -> QString {
        // About 5,000 bytes, part of them after the group that grows.
        for (int i = 0; i < 10; ++i) {
            if (!KVFSettings::SetSetting(QStringLiteral("g%1").arg(i), "k", QString(480, QLatin1Char('a' + i))))
                return "the settings could not be written before the disk filled up";
        }
        QFile saved(file);
        if (!saved.open(QIODevice::ReadOnly))
            return "no settings file";
        const QByteArray before = saved.readAll();
        saved.close();
        // 8,192 bytes would hold another file of the present size, about 5,000, but not one with
        // the 20,000 characters added below. The save thus fails for lack of space, not for a
        // wholly full disk.
        if (!fillFileSystemLeaving(folder, 8192))
            return "the disk never filled up";

        std::vector<QString> out;
        KVFLog::LoggingOn(out, log);
        QString wrong;
        if (KVFSettings::SetSetting("g5", "big", QString(20000, QLatin1Char('n'))))
            wrong += "a setting too large for the disk was written; ";
        KVFLog::LoggingOff();
        const QString diskFull = QString::fromLocal8Bit(std::strerror(ENOSPC));
        if (!logHolds(log, "Error: cannot write the settings file " + file + ": " + diskFull))
            wrong += "the failure was not logged; ";
        // Compares the raw bytes; the loop below then checks that the running program still reads
        // each value too.
        if (!saved.open(QIODevice::ReadOnly) || saved.readAll() != before)
            wrong += "the file changed; ";
        for (int i = 0; i < 10; ++i) {
            const QString group = QStringLiteral("g%1").arg(i);
            if (KVFSettings::GetSetting(group, "k", QString()) != QString(480, QLatin1Char('a' + i)))
                wrong += group + "/k was lost; ";
        }
        // Hidden files are listed as well, so a partly written new file left by the failed save
        // would show up.
        if (QDir(folder).entryList(QDir::Files | QDir::Hidden) != QStringList({"client.ini", "filler"}))
            wrong += "left in the folder: " + QDir(folder).entryList(QDir::Files | QDir::Hidden).join(", ");
        return wrong;
    });
    // Mounting may need rights the test run does not have, so this is a skip and not a failure.
    if (!run.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << run.text.toStdString();
    EXPECT_TRUE(run.text.isEmpty()) << run.text.toStdString();
}

// With the framework's log off, a write that fails is still told, in the
// program's log.
TEST_F(KVFSettingsFile, AFailedWriteIsToldInTheProgramsLog)
{
    startProgram();
    const QString folder = path("userroot/prog");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(KVFSettings::SetSetting("kvf", "port", "1"));
    // The settings file stays writable and only its folder is closed. The save fails even so,
    // because it needs to create a new file beside the old one.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    LogCapture log;
    {
        // Root is not held back by mode bits, so the write runs under this guard, which ends
        // before the mode is restored.
        OrdinaryFileAccess asAUser;
        EXPECT_FALSE(KVFSettings::SetSetting("kvf", "port", "2"));
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(log.messages(), QStringList("Warning: cannot write the settings file \"" + KVFSettings::SettingsFile()
                                          + "\": " + QString::fromLocal8Bit(std::strerror(EACCES))));
    // The refused value must not linger in memory either: the old one is still read.
    EXPECT_EQ(KVFSettings::GetSetting("kvf", "port", QString()), "1");
}

// Saves of the settings file that died left their new file beside it: the
// next start removes them.
TEST_F(KVFSettingsFile, TheStartRemovesWhatSavesThatDiedLeftBesideTheFile)
{
    startProgram();
    ASSERT_TRUE(KVFSettings::SetSetting("kvf", "port", "1"));
    const QString file = KVFSettings::SettingsFile();
    // Proves there is a leftover to remove; otherwise the check after Init could pass with nothing
    // cleaned up.
    ASSERT_EQ(killedSave(file).size(), 1);
    KVFSettings::Init();
    EXPECT_EQ(filesBesideOf(file).filter(".kvfsave"), QStringList());
    EXPECT_TRUE(filesBesideOf(file).contains("client.ini"));
    EXPECT_EQ(KVFSettings::GetSetting("kvf", "port", QString()), "1");
}

TEST(KVFSettingsPaths, WindowsFormsAndBaseName)
{
    // Doubled slashes are halved in one pass, apart from the leading pair of a server path. Three
    // slashes therefore leave two backslashes.
    EXPECT_EQ(KVFSettings::MakeFilePath("//server//share/a"), "\\\\server\\share\\a");
    EXPECT_EQ(KVFSettings::MakeFilePath("a///b"), "a\\\\b");
    // The save form also turns the whole path to lower case.
    EXPECT_EQ(KVFSettings::MakeSaveFilePath("D:/Data/File.TXT"), "d:\\data\\file.txt");
    KVFSettings::theApplicationFileName = "mytool.beta.exe";
    // Only the last suffix is cut off, so "mytool.beta.exe" keeps ".beta".
    EXPECT_EQ(KVFSettings::GetApplicationBaseName(), "mytool.beta");
    KVFSettings::theApplicationFileName = "mytool";
    EXPECT_EQ(KVFSettings::GetApplicationBaseName(), "mytool");
    KVFSettings::Reset();
}

TEST(KVFSettingsDeath, ReadBeforeInitStopsTheProcess)
{
    // An Init from an earlier test would let the read succeed.
    KVFSettings::Reset();
    EXPECT_DEATH(KVFSettings::GetSetting("g", "k", QString()), "before KVFSettings::Init");
}
