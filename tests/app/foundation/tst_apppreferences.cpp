#include "apppreferences.h"

#include "eventloopwait.h"
#include "killedsave.h"
#include "kvfinitext.h"
#include "kvfsettingsfile.h"
#include "limitedfilesystem.h"
#include "logcapture.h"
#include "ordinaryfileaccess.h"
#include "pipehangup.h"
#include "preferencesreset.h"
#include "processstate.h"
#include "privatetemporaryfile.h"
#include "qtprinters.h"
#include "scopedenvironment.h"
#include "testdata.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QSize>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(text) == text.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class AppPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override { clearStore(); }
    void TearDown() override { clearStore(); }
    static void clearStore()
    {
        resetAppPreferences();
    }
};

TEST_F(AppPreferencesTest, ReadsComeFromMemoryAndWritesGoStraightToTheStore)
{
    QSettings store("nordwell", "quintaro");
    EXPECT_EQ(getAppPreference("showDockIcon").toInt(), 1);
    setAppPreference("showDockIcon", 2);
    // A handle that was open reads the file again when it syncs.
    store.sync();
    EXPECT_EQ(store.value("showDockIcon").toInt(), 2);

    // A change behind the preferences is seen once they read the store again.
    store.setValue("showDockIcon", 3);
    store.setValue("recentProjects", QStringList{"/p"});
    store.sync();
    EXPECT_EQ(getAppPreference("showDockIcon").toInt(), 2);
    reloadAppPreferences();
    EXPECT_EQ(getAppPreference("showDockIcon").toInt(), 3);
    EXPECT_EQ(getRecentProjects(), QStringList{"/p"});

    // A removed group goes with every key in it.
    const QString box = QStringLiteral("{0b7c4a51-2f1e-4d8e-9a62-3c1d5e7f9a0a}");
    setMessageBoxActionDontShowAgain(box, true);
    EXPECT_TRUE(getMessageBoxActionDontShowAgain(box));
    resetAllWarningDialogPreferences();
    EXPECT_FALSE(getMessageBoxActionDontShowAgain(box));
    store.sync();
    EXPECT_FALSE(store.contains(messageBoxDontShowAgainKey(box)));
}

TEST_F(AppPreferencesTest, EmptyStoreReadsEveryDefaultWithItsType)
{
    struct Case { const char *key; QVariant value; };
    const Case cases[] = {
        {"keystrokeEditorLastPauseDuration", 200},
        {"reopenLastProjectsAtLaunch", true},
        {"moveUpKeystroke", QStringLiteral("Down")},
        {"moveDownKeystroke", QStringLiteral("Up")},
        {"showDockIcon", 1},
        {"trustedSources", QStringList()},
        {"defaultMIDIDevice", QString()},
        {"firstTimeLaunch", true},
        {"runMacroKeystroke", QStringLiteral("Cmd+Ctrl+M")},
        {"runActionKeystroke", QStringLiteral("Cmd+Ctrl+A")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant value = getAppPreference(c.key);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(value.userType(), c.value.userType());
    }
}

TEST_F(AppPreferencesTest, UnknownKeyWarnsOnEveryReadEvenWhenStored)
{
    LogCapture log;
    EXPECT_FALSE(getAppPreference("noSuchKey").isValid());
    setAppPreference("noSuchKey", 5);
    EXPECT_EQ(getAppPreference("noSuchKey").toInt(), 5);
    EXPECT_EQ(log.count("Error: tried to get default value for non-existent app preference: \"noSuchKey\""), 2);
}

TEST_F(AppPreferencesTest, WritesSignalAndWarningKeysSignalTwice)
{
    auto *signaller = ApplicationPreferencesSignaller::get();
    QSignalSpy changed(signaller, &ApplicationPreferencesSignaller::preferenceChanged);
    QSignalSpy warning(signaller, &ApplicationPreferencesSignaller::warningDialogPreferenceChanged);
    setAppPreference("showDockIcon", 2);
    setAppPreference("showDockIcon", 2);
    setAppPreference("dontShowGlobalMacroWarning", true);
    EXPECT_EQ(changed.count(), 3);
    ASSERT_EQ(warning.count(), 1);
    EXPECT_EQ(warning.at(0).at(0).toString(), "dontShowGlobalMacroWarning");
}

TEST_F(AppPreferencesTest, RecentProjectsKeepTenNewestWithoutDuplicatesOrBuiltIns)
{
    for (int i = 0; i < 11; ++i)
        addRecentProject(QStringLiteral("/p/%1.qnproj").arg(i));
    QStringList recent = getRecentProjects();
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), "/p/10.qnproj");
    EXPECT_FALSE(recent.contains("/p/0.qnproj"));

    addRecentProject("/p/5.qnproj");
    recent = getRecentProjects();
    EXPECT_EQ(recent.first(), "/p/5.qnproj");
    EXPECT_EQ(recent.count("/p/5.qnproj"), 1);

    QSignalSpy changed(ApplicationPreferencesSignaller::get(), &ApplicationPreferencesSignaller::preferenceChanged);
    addRecentProject(":/eval_projects/Demo.qnproj");
    EXPECT_EQ(getRecentProjects(), recent);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(AppPreferencesTest, PurgeKeepsExistingPathsAndAlwaysRewrites)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("a.qnproj");
    QFile(existing).open(QIODevice::WriteOnly);
    addRecentProject(dir.filePath("gone.qnproj"));
    addRecentProject(existing);
    QSignalSpy changed(ApplicationPreferencesSignaller::get(), &ApplicationPreferencesSignaller::preferenceChanged);
    purgeDeletedRecentProjects();
    EXPECT_EQ(getRecentProjects(), QStringList{existing});
    purgeDeletedRecentProjects();
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(AppPreferencesTest, LastOpenedProjectsPutTheActiveOneLast)
{
    setLastOpenedProjects({"A", "B", "C"}, "A");
    EXPECT_EQ(getLastOpenedProjects(), (QStringList{"B", "C", "A"}));
    setLastOpenedProjects({"A", ":/eval_projects/X.qnproj", "B"}, ":/eval_projects/X.qnproj");
    EXPECT_EQ(getLastOpenedProjects(), (QStringList{"A", "B"}));
    clearLastOpenedProjects();
    EXPECT_TRUE(getLastOpenedProjects().isEmpty());
}

TEST_F(AppPreferencesTest, TrustedSourcesAreCaseSensitiveAndAppended)
{
    addTrustedSource("abc");
    addTrustedSource("abc");
    EXPECT_TRUE(sourceIsTrusted("abc"));
    EXPECT_FALSE(sourceIsTrusted("ABC"));
    EXPECT_EQ(getAppPreference("trustedSources").toStringList().size(), 2);
}

TEST_F(AppPreferencesTest, WarningDialogAndMessageBoxAnswers)
{
    auto *signaller = ApplicationPreferencesSignaller::get();
    QSignalSpy changed(signaller, &ApplicationPreferencesSignaller::preferenceChanged);
    QSignalSpy boxes(signaller, &ApplicationPreferencesSignaller::messageBoxDontShowAgainPreferencesChanged);

    LogCapture log;
    EXPECT_FALSE(getMessageBoxActionDontShowAgain("never"));
    EXPECT_TRUE(log.messages().isEmpty());

    EXPECT_FALSE(anyWarningDialogPreferencesSet());
    resetAllWarningDialogPreferences();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(boxes.count(), 0);

    const QString box1 = QStringLiteral("{0b7c4a51-2f1e-4d8e-9a62-3c1d5e7f9a01}");
    setMessageBoxActionDontShowAgain(box1, true);
    EXPECT_TRUE(getMessageBoxActionDontShowAgain(box1));
    EXPECT_TRUE(anyWarningDialogPreferencesSet());
    setAppPreference("dontShowProjectBackupWarning", true);
    changed.clear();
    boxes.clear();

    resetAllWarningDialogPreferences();
    EXPECT_FALSE(anyWarningDialogPreferencesSet());
    EXPECT_FALSE(getMessageBoxActionDontShowAgain(box1));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(boxes.count(), 1);
}

// A remembered choice is named only by a braced UUID: an empty or slashed
// identifier would name the whole group, and clearing it would forget every
// choice.
TEST_F(AppPreferencesTest, OnlyBracedUUIDsNameRememberedChoices)
{
    const QString kept = QStringLiteral("{0b7c4a51-2f1e-4d8e-9a62-3c1d5e7f9a01}");
    setMessageBoxActionDontShowAgain(kept, true);
    const QString hostile[] = {QString(), QStringLiteral("/"), QStringLiteral("a/b"),
                               QStringLiteral("0b7c4a51-2f1e-4d8e-9a62-3c1d5e7f9a01"),
                               QStringLiteral("{0b7c4a51-2f1e-4d8e-9a62-3c1d5e7f9a01}/x"), QStringLiteral("{}")};
    for (const QString &identifier : hostile) {
        SCOPED_TRACE(identifier.toStdString());
        EXPECT_FALSE(isMessageBoxIdentifier(identifier));
        setMessageBoxActionDontShowAgain(identifier, true);
        EXPECT_FALSE(getMessageBoxActionDontShowAgain(identifier));
        clearMessageBoxActionDontShowAgain(identifier);
        EXPECT_TRUE(getMessageBoxActionDontShowAgain(kept));
    }
    EXPECT_TRUE(isMessageBoxIdentifier(kept));
    EXPECT_TRUE(isMessageBoxIdentifier(kept.toUpper()));
}

TEST_F(AppPreferencesTest, DockIconModeIsFixedForTheRunAndZeroReadsAsOne)
{
    setAppPreference("showDockIcon", 0);
    EXPECT_EQ(getDockIconPreferenceForRunningInstance(), 1);
    setAppPreference("showDockIcon", 2);
    EXPECT_EQ(getDockIconPreferenceForRunningInstance(), 1);
}

// A full disk does not cut the file: a preference that does not fit is not
// saved and says so, and the next start reads every preference saved before.
TEST_F(AppPreferencesTest, AFullDiskKeepsEveryPreferenceAndSaysSo)
{
    const QString file = QSettings("nordwell", "quintaro").fileName();
    const QString folder = QFileInfo(file).path();
    ASSERT_TRUE(QDir().mkpath(folder));
    const SmallFileSystemRun run = runOnSmallFileSystem(folder, 64, [&]() -> QString {
        // About 5,000 bytes, part of them after the key that grows.
        QStringList recent;
        for (int i = 0; i < 10; ++i)
            recent.append(QStringLiteral("/projects/%1/").arg(i) + QString(400, QLatin1Char('a' + i)));
        for (int i = recent.size() - 1; i >= 0; --i)
            addRecentProject(recent.at(i));
        setAppPreference("acceptKeystroke", "Tab");
        setAppPreference("trustedSources", QStringList{"ABC", "DEF"});
        reloadAppPreferences();
        if (getRecentProjects() != recent)
            return "the preferences could not be saved before the disk filled up";
        QFile saved(file);
        if (!saved.open(QIODevice::ReadOnly))
            return "no preferences file";
        const QByteArray before = saved.readAll();
        saved.close();
        if (!fillFileSystemLeaving(folder, 8192))
            return "the disk never filled up";

        QString wrong;
        LogCapture log;
        if (setAppPreference("defaultMIDIDevice", QString(20000, QLatin1Char('m'))))
            wrong += "a preference too large for the disk was saved; ";
        const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
        if (appPreferencesWriteError() != reason)
            wrong += "the reason told was " + appPreferencesWriteError() + "; ";
        if (!log.contains(QStringLiteral("Error: the preferences could not be saved to \"%1\": %2").arg(file, reason)))
            wrong += "logged: " + log.messages().join(" | ") + "; ";
        // The run goes on with the value.
        if (getAppPreference("defaultMIDIDevice").toString().size() != 20000)
            wrong += "the run lost the value; ";
        if (!saved.open(QIODevice::ReadOnly) || saved.readAll() != before)
            wrong += "the file changed; ";
        if (QDir(folder).entryList(QDir::Files | QDir::Hidden) != QStringList({"filler", "quintaro.conf"}))
            wrong += "left in the folder: " + QDir(folder).entryList(QDir::Files | QDir::Hidden).join(", ") + "; ";
        reloadAppPreferences();
        if (getRecentProjects() != recent || getAppPreference("acceptKeystroke") != "Tab"
            || getAppPreference("trustedSources") != QStringList({"ABC", "DEF"})
            || !getAppPreference("defaultMIDIDevice").toString().isEmpty())
            wrong += "the next start reads other preferences";
        return wrong;
    });
    if (!run.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << run.text.toStdString();
    EXPECT_EQ(run.text, QString());
}

// A value that QSettings would read by reserving what no memory holds (a
// list of 2^31 texts), or could not write back (a date in a time zone that
// this system does not know), is taken as absent; everything else reads, and
// the next write leaves it out.
TEST_F(AppPreferencesTest, AValueThatCannotBeReadOrWrittenBackIsTakenAsAbsent)
{
    for (const char *crafted : {"crafted-variant.conf", "unknown-time-zone.conf"}) {
        SCOPED_TRACE(crafted);
        const QString file = QSettings("nordwell", "quintaro").fileName();
        QFile::remove(file);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(QFile::copy(testDataPath(QStringLiteral("preferences/") + crafted), file));
        reloadAppPreferences();
        LogCapture log;
        EXPECT_EQ(getAppPreference("acceptKeystroke"), "Tab");
        EXPECT_EQ(getAppPreference("trustedSources").toStringList(), QStringList({"ABC", "DEF"}));
        EXPECT_FALSE(appSettingValue("crafted").isValid());
        EXPECT_TRUE(getSavedWindowGeometry("info").isEmpty());
        EXPECT_EQ(getSavedWindowGeometry("other"), QByteArray("\x1\x2"));
        for (const char *key : {"crafted", "savedWindowGeometry/info"})
            EXPECT_EQ(log.count(QStringLiteral("Warning: the preference \"%1\" cannot be read and is taken as absent")
                                    .arg(key)),
                      1)
                << log.messages().join('\n').toStdString();

        EXPECT_TRUE(setAppPreference("showDockIcon", 2));
        const QSettings store("nordwell", "quintaro");
        EXPECT_EQ(store.value("acceptKeystroke"), "Tab");
        EXPECT_EQ(store.value("showDockIcon").toInt(), 2);
        EXPECT_FALSE(store.contains("crafted"));
        EXPECT_FALSE(store.contains("savedWindowGeometry/info"));
    }
}

// What QSettings writes, streamed values too, reads as it wrote it.
TEST_F(AppPreferencesTest, ValuesThatQSettingsWroteReadAsItWroteThem)
{
    const QVariantMap map{{"a", 1}, {"b", QStringList{"x", "y"}}};
    const QDateTime when(QDate(2026, 12, 16), QTime(4, 5, 6), Qt::UTC);
    {
        QSettings store("nordwell", "quintaro");
        store.setValue("map", map);
        store.setValue("when", when);
        store.setValue("size", QSize(3, 4));
        store.setValue("savedWindowGeometry/info", QByteArray("\0\x01", 2));
    }
    reloadAppPreferences();
    LogCapture log;
    EXPECT_EQ(appSettingValue("map"), map);
    EXPECT_EQ(appSettingValue("when"), when);
    EXPECT_EQ(appSettingValue("size"), QSize(3, 4));
    EXPECT_EQ(getSavedWindowGeometry("info"), QByteArray("\0\x01", 2));
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

// An administrator's files (in XDG_CONFIG_DIRS, else /etc/xdg) give what
// the user's own do not hold, read in QSettings' order: the program's file
// in each folder, then the organisation's in each. Writes go to the user's
// file only; a removed key reads the system-wide value again.
TEST_F(AppPreferencesTest, SystemWideFilesGiveWhatTheUsersOwnDoNotHold)
{
    QTemporaryDir system;
    ASSERT_TRUE(system.isValid());
    const QString first = system.filePath("first");
    const QString second = system.filePath("second");
    const ScopedEnvironmentVariable folders("XDG_CONFIG_DIRS", QFile::encodeName(first + ':' + second));
    const QString user = QSettings("nordwell", "quintaro").fileName();
    const QString box = QStringLiteral("{0b7c4a51-2f1e-4d8e-9a62-3c1d5e7f9a0a}");
    const struct
    {
        QString path;
        QByteArray text;
    } files[] = {
        {user, "[General]\nacceptKeystroke=Tab\n"},
        {QFileInfo(user).path() + ".conf", "[General]\nacceptKeystroke=F2\ncancelKeystroke=F1\n"},
        {first + "/nordwell/quintaro.conf",
         "[General]\nacceptKeystroke=F3\nautomaticUpdates=false\nupdateFeedURL=https://first.example/feed\n"},
        {second + "/nordwell/quintaro.conf",
         "[General]\nupdateFeedURL=https://second.example/feed\nappleScriptProgram=/usr/bin/second\n"},
        {first + "/nordwell.conf", "[General]\nappleScriptProgram=/usr/bin/organisation\nshowDockIcon=2\n"},
        {second + "/nordwell.conf",
         "[General]\nshowDockIcon=3\n\n[messageBox_dontShowAgain]\n" + box.toLatin1() + "=true\n"},
    };
    for (const auto &file : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file.path).path()));
        QFile out(file.path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(file.text), file.text.size());
    }
    reloadAppPreferences();

    const auto sameAsQSettings = [&] {
        const QSettings settings("nordwell", "quintaro");
        QString wrong;
        for (const QString &key : settings.allKeys()) {
            if (appSettingValue(key) != settings.value(key))
                wrong += QStringLiteral("%1: %2 beside %3; ")
                             .arg(key, appSettingValue(key).toString(), settings.value(key).toString());
        }
        return wrong;
    };
    EXPECT_EQ(sameAsQSettings(), QString());
    EXPECT_EQ(getAppPreference("acceptKeystroke"), "Tab");
    EXPECT_EQ(getAppPreference("cancelKeystroke"), "F1");
    EXPECT_FALSE(getAppPreference("automaticUpdates").toBool());
    EXPECT_EQ(getAppPreference("updateFeedURL"), "https://first.example/feed");
    EXPECT_EQ(appSettingValue("appleScriptProgram"), "/usr/bin/second");
    EXPECT_EQ(getAppPreference("showDockIcon").toInt(), 2);
    EXPECT_TRUE(getMessageBoxActionDontShowAgain(box));

    setAppPreference("updateFeedURL", "https://user.example/feed");
    setMessageBoxActionDontShowAgain(box, false);
    EXPECT_EQ(getAppPreference("updateFeedURL"), "https://user.example/feed");
    EXPECT_FALSE(getMessageBoxActionDontShowAgain(box));
    clearMessageBoxActionDontShowAgain(box);
    EXPECT_TRUE(getMessageBoxActionDontShowAgain(box));
    EXPECT_EQ(sameAsQSettings(), QString());
    for (const auto &file : files) {
        if (file.path == user)
            continue;
        QFile in(file.path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), file.text) << qPrintable(file.path);
    }
    reloadAppPreferences();
    EXPECT_EQ(getAppPreference("updateFeedURL"), "https://user.example/feed");
    QFile::remove(QFileInfo(user).path() + ".conf");
}

// A preferences file that only QSettings reads (CRLF line ends, a byte-order
// mark, a "#" line, a key written twice) is read through a private file in
// the system's temporary folder, also where TMPDIR names none: never in a
// folder made at the root of the file system (or refused to another user
// than root, when every preference read as its default).
TEST_F(AppPreferencesTest, AFileThatOnlyQSettingsReadsIsReadWhereTMPDIRNamesNoFolder)
{
    const QString file = QSettings("nordwell", "quintaro").fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    const QByteArray texts[] = {
        "[General]\r\nacceptKeystroke=Tab\r\ncancelKeystroke=F1\r\n",
        "\xEF\xBB\xBF[General]\nacceptKeystroke=Tab\ncancelKeystroke=F1\n",
        "[General]\n# by hand\nacceptKeystroke=Tab\ncancelKeystroke=F1\n",
        "[General]\nacceptKeystroke=Esc\ncancelKeystroke=F1\nacceptKeystroke=Tab\n",
    };
    for (const char *missing : {"/no/such/folder", "relative"}) {
        const ScopedEnvironmentVariable temporary("TMPDIR", missing);
        EXPECT_TRUE(PrivateTemporaryFile().path().startsWith("/tmp/quintaro-")) << qPrintable(PrivateTemporaryFile().path());
        for (const QByteArray &text : texts) {
            SCOPED_TRACE(missing + (": " + text.toStdString()));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(text), text.size());
            out.close();
            reloadAppPreferences();
            LogCapture log;
            EXPECT_EQ(getAppPreference("acceptKeystroke"), "Tab");
            EXPECT_EQ(getAppPreference("cancelKeystroke"), "F1");
            EXPECT_TRUE(setAppPreference("showDockIcon", 2));
            EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
        }
    }
}

// Saves of the store that died left their new file beside it: the store
// removes them when it is first used, as at the program's start.
TEST_F(AppPreferencesTest, TheFirstUseRemovesWhatSavesThatDiedLeftBesideTheStore)
{
    setAppPreference("acceptKeystroke", "Tab");
    const QString file = QSettings("nordwell", "quintaro").fileName();
    ASSERT_EQ(killedSave(file).size(), 1);
    reloadAppPreferences();
    EXPECT_EQ(getAppPreference("acceptKeystroke"), "Tab");
    EXPECT_EQ(filesBesideOf(file), QStringList{"quintaro.conf"});
}

TEST_F(AppPreferencesTest, WindowGeometryRoundTrips)
{
    EXPECT_TRUE(getSavedWindowGeometry("info").isEmpty());
    setSavedWindowGeometry("info", QByteArray("\x01\x02", 2));
    EXPECT_EQ(getSavedWindowGeometry("info"), QByteArray("\x01\x02", 2));
}

// A writer killed after it wrote into the lock file beside the preferences
// left it naming its ended process; one that QLockFile would find stale is
// older than its half minute. No writer holds either, and the next write
// takes it over at once: at its first look, not after waiting for a writer.
TEST_F(AppPreferencesTest, ALockThatNoWriterHoldsIsTakenOverAtOnce)
{
    const QString lock = QSettings("nordwell", "quintaro").fileName() + ".lock";
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const QByteArray ended = QByteArray::number(child) + "\nquintaro\n" + QSysInfo::machineHostName().toUtf8() + '\n'
        + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
    const struct
    {
        const char *name;
        QByteArray text;
        int madeSecondsAgo;
    } cases[] = {{"naming an ended process", ended, 5}, {"empty, made before QLockFile's half minute", "", 40}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(lock, c.text));
        QFile made(lock);
        ASSERT_TRUE(made.open(QIODevice::ReadWrite));
        ASSERT_TRUE(made.setFileTime(QDateTime::currentDateTime().addSecs(-c.madeSecondsAgo),
                                     QFileDevice::FileModificationTime));
        made.close();
        // Each look at the lock file opens and closes it (with the close
        // watched too, so that the events of two looks are not merged).
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(lock).constData(), IN_OPEN | IN_CLOSE), 0);
        EXPECT_TRUE(setAppPreference("showDockIcon", 2)) << qPrintable(appPreferencesWriteError());
        int looks = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t size; (size = ::read(watch, events, sizeof events)) > 0;) {
            for (char *at = events; at < events + size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                looks += (event->mask & IN_OPEN) ? 1 : 0;
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        EXPECT_EQ(looks, 1);
        EXPECT_FALSE(QFileInfo::exists(lock));
        reloadAppPreferences();
        EXPECT_EQ(getAppPreference("showDockIcon").toInt(), 2);
        setAppPreference("showDockIcon", 1);
    }
}

// A lock that a live writer holds (QSettings' QLockFile, in this process as
// in another) is left to it, however long it has been there and whatever it
// holds. So is an empty one that no process has locked yet, which may be a
// writer's that has just made it (QLockFile makes it so before it locks
// it), until QLockFile's half minute has passed. The write waits until the
// writer lets it go.
TEST_F(AppPreferencesTest, ALockThatAWriterHoldsIsWaitedFor)
{
    const QString lock = QSettings("nordwell", "quintaro").fileName() + ".lock";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(lock).path()));
    QLockFile held(lock);
    const struct
    {
        const char *name;
        std::function<bool()> make;
        std::function<void()> letGo;
        int madeSecondsAgo;
    } cases[] = {
        {"held by QLockFile", [&] { return held.tryLock(0); }, [&] { held.unlock(); }, 60},
        {"made, not locked yet", [&] { return writeFile(lock, QByteArray()); }, [&] { QFile::remove(lock); }, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        {
            // As empty as one that its writer left behind, and as old as
            // the case says.
            QFile file(lock);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-c.madeSecondsAgo),
                                         QFileDevice::FileModificationTime));
        }
        // Kept open, so that no new file takes its number while it is gone.
        const int kept = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(kept, 0);
        struct stat heldFile = {};
        ASSERT_EQ(::fstat(kept, &heldFile), 0);
        // The write looks at the lock file; once it has, the writer lets go.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(lock).constData(), IN_CLOSE_NOWRITE), 0);
        bool lookedAt = false;
        bool keptWhileHeld = false;
        std::thread writer([&] {
            pollfd events{watch, POLLIN, 0};
            lookedAt = ::poll(&events, 1, hangTimeoutMs) == 1;
            struct stat now = {};
            keptWhileHeld = ::stat(QFile::encodeName(lock).constData(), &now) == 0 && now.st_ino == heldFile.st_ino;
            c.letGo();
        });
        const bool written = setAppPreference("showDockIcon", 2);
        writer.join();
        ::close(watch);
        ::close(kept);
        EXPECT_TRUE(lookedAt);
        EXPECT_TRUE(keptWhileHeld);
        EXPECT_TRUE(written) << qPrintable(appPreferencesWriteError());
    }
}

// The preferences read regular files only, without waiting on anything
// else: a named pipe or a link to /dev/zero in place of the user's file, the
// organisation's or a system-wide one is said once in the log and gone
// without, and the other files give their values. The user's file is not
// written over.
TEST_F(AppPreferencesTest, AFileThatIsNoRegularFileIsSaidAndGoneWithout)
{
    QTemporaryDir system;
    ASSERT_TRUE(system.isValid());
    const ScopedEnvironmentVariable folders("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
    const QString user = appPreferencesFile();
    const struct
    {
        QString path;
        const char *key;
        const char *value;
        const char *defaultValue;
    } places[] = {
        {user, "acceptKeystroke", "Tab", "Return"},
        {QFileInfo(user).path() + ".conf", "cancelKeystroke", "F1", "Esc"},
        {system.filePath("nordwell/quintaro.conf"), "moveUpKeystroke", "F2", "Down"},
    };
    const struct
    {
        const char *name;
        std::function<bool(const QString &)> make;
        QString said;
    } kinds[] = {
        {"named pipe", [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         "it is a named pipe (FIFO), not a regular file"},
        {"link to /dev/zero", [](const QString &path) { return QFile::link("/dev/zero", path); },
         "it is a character device, not a regular file (a link to \"/dev/zero\")"},
    };
    const auto removeAll = [&] {
        for (const auto &place : places)
            QFile::remove(place.path);
    };
    for (const auto &kind : kinds) {
        for (const auto &odd : places) {
            SCOPED_TRACE(kind.name + (" as " + odd.path.toStdString()));
            removeAll();
            for (const auto &place : places) {
                ASSERT_TRUE(&place == &odd ? QDir().mkpath(QFileInfo(place.path).path()) && kind.make(place.path)
                                           : writeFile(place.path, QStringLiteral("[General]\n%1=%2\n")
                                                                       .arg(place.key, place.value).toLatin1()));
            }
            LogCapture log;
            bool saved = false;
            const bool inTime = returnsWithoutWaitingOnPipes({odd.path}, [&] {
                reloadAppPreferences();
                for (const auto &place : places) {
                    const QVariant value = getAppPreference(place.key);
                    EXPECT_EQ(value, &place == &odd ? place.defaultValue : place.value) << place.key;
                }
                saved = setAppPreference("showDockIcon", 2);
            });
            EXPECT_TRUE(inTime) << "the preferences waited on the file";
            const QString said = QStringLiteral("Error: the preferences cannot be read from \"%1\": %2")
                                     .arg(odd.path, kind.said);
            EXPECT_EQ(log.count(said), 1) << qPrintable(log.messages().join('\n'));
            EXPECT_EQ(saved, odd.path != user);
            struct stat left = {};
            EXPECT_TRUE(::lstat(QFile::encodeName(odd.path).constData(), &left) == 0 && !S_ISREG(left.st_mode));
        }
    }
    // Before the store is cleared through QSettings, which would wait.
    removeAll();
}

// A big streamed value (an image) is kept as the text of its line until it
// is asked for: reads and writes of other preferences neither decode it nor
// encode it again, and leave its line as it was.
TEST_F(AppPreferencesTest, ABigStreamedValueIsKeptAsItsTextUntilItIsAskedFor)
{
    QImage image(640, 640, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate());
    }
    const QString user = appPreferencesFile();
    {
        QSettings store("nordwell", "quintaro");
        store.setValue("big", image);
        store.setValue("acceptKeystroke", "Tab");
    }
    const QByteArray before = fileBytes(user);
    const int start = before.indexOf("\nbig=");
    ASSERT_GE(start, 0);
    const QByteArray line = before.mid(start, before.indexOf('\n', start + 1) - start + 1);
    ASSERT_GT(line.size(), 1 << 20);

    reloadAppPreferences();
    EXPECT_EQ(getAppPreference("acceptKeystroke"), "Tab");
    EXPECT_TRUE(setAppPreference("showDockIcon", 2));
    EXPECT_TRUE(fileBytes(user).contains(line));
    KVFSettingsFile::Values values;
    ASSERT_EQ(KVFSettingsFile::Read(user, values), 0);
    EXPECT_EQ(values.value("big").userType(), qMetaTypeId<KVFIniValueText>()) << values.value("big").typeName();
    EXPECT_EQ(values.value("showDockIcon").toInt(), 2);
    // Decoded when it is asked for.
    EXPECT_EQ(appSettingValue("big").value<QImage>().convertToFormat(QImage::Format_RGB32), image);
}

// Dates that QSettings reads as null, or from a stream cut short, keep their
// line while other preferences are written, and one written back as it was
// read reads again.
TEST_F(AppPreferencesTest, NullDatesKeepTheirLineAndReadAgainOnceWrittenBack)
{
    const char *const forms[] = {
        "@DateTime(\\0\\0\\0)",
        "@DateTime(\\0\\0\\0\\x10\\x1)",
        "@DateTime(\\0\\0\\0\\x10\\x1\\x80\\0\\0\\0\\0\\0\\0\\0\\xff\\xff\\xff\\xff\\0)",
    };
    const QString user = appPreferencesFile();
    for (const char *form : forms) {
        SCOPED_TRACE(form);
        const QByteArray line = QByteArray("\nwhen=") + form + '\n';
        ASSERT_TRUE(writeFile(user, "[General]\nacceptKeystroke=Tab" + line));
        reloadAppPreferences();
        LogCapture log;
        EXPECT_TRUE(setAppPreference("showDockIcon", 2));
        EXPECT_TRUE(fileBytes(user).contains(line)) << fileBytes(user).constData();

        const QVariant read = appSettingValue("when");
        EXPECT_TRUE(setAppPreference("when", read));
        reloadAppPreferences();
        const QVariant again = appSettingValue("when", "absent");
        EXPECT_EQ(again.userType(), read.userType()) << again.typeName() << " beside " << read.typeName();
        EXPECT_EQ(again.toDateTime(), read.toDateTime());
        EXPECT_TRUE(log.messages().isEmpty()) << qPrintable(log.messages().join('\n'));
    }
}

// A system-wide file that cannot be read is said once in the run, however
// many preferences are read that were not read before.
TEST_F(AppPreferencesTest, ASystemWideFileThatCannotBeReadIsSaidOnce)
{
    QTemporaryDir system;
    ASSERT_TRUE(system.isValid());
    const ScopedEnvironmentVariable folders("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
    const QString file = system.filePath("nordwell/quintaro.conf");
    ASSERT_TRUE(writeFile(file, "[General]\nacceptKeystroke=F3\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0);
    reloadAppPreferences();
    LogCapture log;
    {
        OrdinaryFileAccess asAUser;
        for (int i = 0; i < 10; ++i)
            appSettingValue(QStringLiteral("program%1").arg(i));
        for (const QString &key : warningDialogPreferenceKeys())
            getAppPreference(key);
        EXPECT_EQ(getAppPreference("acceptKeystroke"), "Return");
        EXPECT_EQ(getAppPreference("cancelKeystroke"), "Esc");
    }
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Error: the preferences cannot be read from \"%1\": %2")
                                              .arg(file, QString::fromLocal8Bit(std::strerror(EACCES)))});
}

// A writer of the preferences in a process of its own, held at the moments
// that `stopAt` names (holdpoints_preload.c), each until the test lets it go
// on.
class HeldWriter
{
public:
    HeldWriter(const QString &key, const QString &value, const QString &stopAt)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", HOLD_POINTS_LIBRARY);
        environment.insert("QUINTARO_TEST_STOP_AT", stopAt);
        process.setProcessEnvironment(environment);
        process.start(PREFERENCE_WRITER, {key, value});
    }
    ~HeldWriter()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(hangTimeoutMs);
    }

    bool ended() { return process.state() == QProcess::NotRunning || process.waitForFinished(0); }
    bool stopped() const { return processState(process.processId()) == 'T'; }
    bool waitUntilStopped()
    {
        return QTest::qWaitFor([&] { return ended() || stopped(); }, hangTimeoutMs) && stopped();
    }
    void goOn() const { ::kill(pid_t(process.processId()), SIGCONT); }
    // Whether it wrote its preference; else why not.
    QString failure()
    {
        if (!ended() && !process.waitForFinished(hangTimeoutMs))
            return QStringLiteral("it does not end");
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QStringLiteral("it failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return QString();
    }

    QProcess process;
};

// A writer held between making its lock file and locking it (stopped, as a
// starved process is) keeps its lock: a second writer meanwhile finds none,
// or waits for it. Let go while the second holds the lock, the first waits
// for it in turn, and the file ends with both keys: the second once took
// over a lock older than a second that no writer had locked, so that both
// read and wrote the file at once and the first's change was lost.
TEST_F(AppPreferencesTest, AWriterHeldWhileItMakesItsLockLosesNoChange)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must come first in a program's preloaded libraries";
#endif
    HeldWriter first("first", "1", "lockfile,lockbusy");
    ASSERT_TRUE(first.waitUntilStopped()) << qPrintable(first.failure());
    // Held with the lock taken, right before its file takes its place.
    HeldWriter second("second", "2", "preferences");
    ASSERT_TRUE(second.waitUntilStopped()) << qPrintable(second.failure());
    // The first goes on until it finds the lock taken, or to its end.
    first.goOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.ended() || first.stopped(); }, hangTimeoutMs));
    second.goOn();
    EXPECT_EQ(second.failure(), QString());
    first.goOn();
    EXPECT_EQ(first.failure(), QString());
    const QSettings written(appPreferencesFile(), QSettings::IniFormat);
    EXPECT_EQ(written.value("first").toString(), "1");
    EXPECT_EQ(written.value("second").toString(), "2");
    EXPECT_FALSE(QFileInfo::exists(appPreferencesFile() + ".lock"));
}

// A writer removes its own lock file when it is done, and only that: a
// lock file that has taken the name meanwhile (its own was taken for one
// left behind) is the other writer's, and stays.
TEST_F(AppPreferencesTest, AWriterRemovesOnlyItsOwnLock)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must come first in a program's preloaded libraries";
#endif
    const QString lock = appPreferencesFile() + ".lock";
    HeldWriter writer("mine", "1", "preferences");
    ASSERT_TRUE(writer.waitUntilStopped()) << qPrintable(writer.failure());
    ASSERT_TRUE(QFile::remove(lock));
    QLockFile other(lock);
    ASSERT_TRUE(other.tryLock(0));
    writer.goOn();
    EXPECT_EQ(writer.failure(), QString());
    EXPECT_EQ(QSettings(appPreferencesFile(), QSettings::IniFormat).value("mine").toString(), "1");
    EXPECT_TRUE(QFileInfo::exists(lock));
    other.unlock();
}

// A write that waited its time for another writer's lock says why in a
// user's words, and leaves the file as it was.
TEST_F(AppPreferencesTest, AWriteThatWaitedForAnotherWriterSaysAnotherQuintaroIsSaving)
{
    const QString file = appPreferencesFile();
    ASSERT_TRUE(setAppPreference("acceptKeystroke", "Tab"));
    const QByteArray before = fileBytes(file);
    QLockFile other(file + ".lock");
    ASSERT_TRUE(other.tryLock(0));
    LogCapture log;
    EXPECT_FALSE(setAppPreference("showDockIcon", 2));
    const QString reason = QStringLiteral("Another Quintaro is saving the preferences");
    EXPECT_EQ(appPreferencesWriteError(), reason);
    EXPECT_EQ(log.messages(),
              QStringList{QStringLiteral("Error: the preferences could not be saved to \"%1\": %2").arg(file, reason)});
    EXPECT_EQ(fileBytes(file), before);
    other.unlock();
}

} // namespace
