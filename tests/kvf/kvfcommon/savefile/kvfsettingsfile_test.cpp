/*
 * Checks that KVFSettingsFile and QSettings can work on the same INI file and see each other's
 * changes. Changes go in through SetValue and Remove, which answer 0 or an errno value. The result
 * is judged from the file's raw bytes, through a new QSettings object or through
 * KVFSettingsFile::Read. Each test has its own temporary folder, so no file carries over between
 * them.
 */
#include "kvfsettingsfile.h"

#include <limitedfilesystem.h>
#include <ordinaryfileaccess.h>
#include <qtprinters.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include <sys/stat.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The text that QSettings writes for these values into a new file.
QByteArray writtenByQSettings(const QString &path, const QVariantMap &values)
{
    {
        // The inner block matters: QSettings writes its pending values when it is destroyed, so
        // the file is complete before it is read below.
        QSettings settings(path, QSettings::IniFormat);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            settings.setValue(it.key(), it.value());
    }
    return fileBytes(path);
}

QStringList keysOf(const QString &path)
{
    QStringList keys = QSettings(path, QSettings::IniFormat).allKeys();
    keys.sort();
    return keys;
}

} // namespace

// Each change leaves the text that QSettings writes for the same values, and
// QSettings reads every value back.
TEST(KVFSettingsFile, AChangedFileIsTheTextThatQSettingsWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nordwell/quintaro.conf");
    // The values cover what the INI format must escape or mark: separators inside list items, an
    // empty list, quotes, a backslash, a leading @ (QSettings marks typed values with it) and a
    // zero byte, which the explicit length 7 keeps in the array. general/x must stay apart from
    // keys without a group, which QSettings writes under [General].
    const QList<QPair<QString, QVariant>> changes = {
        {"showDockIcon", 2},
        {"firstTimeLaunch", false},
        {"recentProjects", QStringList{"/a b/x.qnproj", "/c,d=e;f"}},
        {"trustedSources", QStringList()},
        {"savedWindowGeometry/Project Information", QByteArray("\x01\xd9\xd0\xcb\0\x03\xff", 7)},
        {"messageBox_dontShowAgain/{0b7c4a51-2f1e-4d8e-9a62-3c1d5e7f9a0a}", true},
        {"user/current_language/current_language", QString::fromUtf8("nb \"\xc3\xb8\" \\")},
        {"general/x", "@at"},
        {"//kvf//listeningport/", 4146},
        {"showDockIcon", 1},
    };
    QVariantMap expected;
    int step = 0;
    for (const auto &change : changes) {
        SCOPED_TRACE(change.first.toStdString());
        ASSERT_EQ(KVFSettingsFile::SetValue(path, change.first, change.second), 0);
        // Leading, trailing and doubled slashes drop out of a key, so //kvf//listeningport/ is
        // stored as kvf/listeningport.
        const QString key = change.first == "//kvf//listeningport/" ? "kvf/listeningport" : change.first;
        expected.insert(key, change.second);
        // QSettings gets a new file at every step, qsettings0.ini to qsettings9.ini, so its text
        // comes from the values alone and not from the layout of an earlier file.
        EXPECT_EQ(fileBytes(path), writtenByQSettings(dir.filePath(QString("qsettings%1.ini").arg(step++)), expected));
    }
    QSettings settings(path, QSettings::IniFormat);
    EXPECT_EQ(settings.value("recentProjects").toStringList(), (QStringList{"/a b/x.qnproj", "/c,d=e;f"}));
    EXPECT_EQ(settings.value("savedWindowGeometry/Project Information").toByteArray(),
              QByteArray("\x01\xd9\xd0\xcb\0\x03\xff", 7));
    EXPECT_EQ(settings.value("user/current_language/current_language").toString(),
              QString::fromUtf8("nb \"\xc3\xb8\" \\"));
    EXPECT_EQ(settings.value("kvf/listeningport").toInt(), 4146);
}

// A key lies below another when it begins with the other's name and a slash: removing a takes a,
// a/b and a/b/c, while ab stays.
TEST(KVFSettingsFile, RemovingAKeyRemovesEveryKeyBelowIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("client.ini");
    for (const char *key : {"a", "a/b", "a/b/c", "ab", "kvf/port", "kvf/x"})
        ASSERT_EQ(KVFSettingsFile::SetValue(path, key, 1), 0);
    EXPECT_EQ(KVFSettingsFile::Remove(path, "a"), 0);
    EXPECT_EQ(keysOf(path), (QStringList{"ab", "kvf/port", "kvf/x"}));
    EXPECT_EQ(KVFSettingsFile::Remove(path, "kvf/port"), 0);
    EXPECT_EQ(KVFSettingsFile::Remove(path, "missing"), 0);
    EXPECT_EQ(keysOf(path), (QStringList{"ab", "kvf/x"}));
    EXPECT_EQ(KVFSettingsFile::Remove(path, ""), 0);
    EXPECT_EQ(keysOf(path), QStringList());
    // A lone slash leaves no name for the key, so SetValue refuses it with EINVAL.
    EXPECT_EQ(KVFSettingsFile::SetValue(path, "/", 1), EINVAL);
}

// QSettings keeps what it read of a file while the file's size and time stay:
// a change of the same size within the same moment is still seen at once
// (on a tmpfs, where a save takes no time).
TEST(KVFSettingsFile, QSettingsSeesEveryChangeAtOnce)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const SmallFileSystemRun run = runOnSmallFileSystem(disk, 64, [&]() -> QString {
        const QString path = disk + "/quintaro.conf";
        for (int i = 0; i < 40; ++i) {
            // The values alternate b, a, b and so on, one letter each, so the file keeps its size
            // from one change to the next, and stale contents would show up as the other letter.
            const QString value = i % 2 ? "a" : "b";
            if (KVFSettingsFile::SetValue(path, "k", value) != 0)
                return QStringLiteral("change %1 failed").arg(i);
            if (QSettings(path, QSettings::IniFormat).value("k").toString() != value)
                return QStringLiteral("change %1 was not seen").arg(i);
        }
        return QString();
    });
    if (!run.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << run.text.toStdString();
    EXPECT_EQ(run.text, QString());
}

// What cannot be read is never written over with the rest of it missing.
TEST(KVFSettingsFile, AFileThatCannotBeReadIsLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quintaro.conf");
    ASSERT_EQ(KVFSettingsFile::SetValue(path, "kept", "yes"), 0);
    const QByteArray before = fileBytes(path);
    // Mode 0200 allows writing but not reading, so the refusal has to come from the failed read;
    // going on without it would lose the key kept.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0200), 0);
    {
        OrdinaryFileAccess asAUser;
        EXPECT_EQ(KVFSettingsFile::SetValue(path, "new", "value"), EACCES);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"quintaro.conf"});
}

// The values kept between changes never hide what another writer wrote
// meanwhile: QSettings, an editor that writes the file in place, a copy
// renamed over it.
TEST(KVFSettingsFile, AChangeKeepsWhatOtherWritersWroteMeanwhile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quintaro.conf");
    const auto inPlace = [&](const QByteArray &text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    };
    // The flush comes before the rename because QFile buffers small writes: without it, path could
    // name a file that is still empty.
    const auto renamed = [&](const QByteArray &text) {
        QFile copy(dir.filePath("copy"));
        return copy.open(QIODevice::WriteOnly) && copy.write(text) == text.size() && copy.flush()
            && ::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(path).constData()) == 0;
    };
    // write gets the current bytes of the file and must leave a key theirs whose value is the
    // writer's name. An appended line is enough because the file holds just keys without a group,
    // so it falls into their section.
    struct Case { const char *writer; std::function<bool(const QByteArray &)> write; };
    const Case cases[] = {
        {"QSettings", [&](const QByteArray &) {
             QSettings settings(path, QSettings::IniFormat);
             settings.setValue("theirs", "QSettings");
             return true;
         }},
        {"in place", [&](const QByteArray &text) { return inPlace(text + "theirs=in place\n"); }},
        {"renamed", [&](const QByteArray &text) { return renamed(text + "theirs=renamed\n"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.writer);
        QFile::remove(path);
        ASSERT_EQ(KVFSettingsFile::SetValue(path, "ours", 1), 0);
        // This read comes before the other writer, so values kept from it would be out of date by
        // the next SetValue, which must still find theirs. Values are text: the number 1 reads
        // back as "1".
        KVFSettingsFile::Values values;
        ASSERT_EQ(KVFSettingsFile::Read(path, values), 0);
        EXPECT_EQ(values, (KVFSettingsFile::Values{{"ours", "1"}}));
        ASSERT_TRUE(c.write(fileBytes(path)));
        ASSERT_EQ(KVFSettingsFile::SetValue(path, "after", 2), 0);
        EXPECT_EQ(keysOf(path), (QStringList{"after", "ours", "theirs"}));
        EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("theirs"), c.writer);
        ASSERT_EQ(KVFSettingsFile::Read(path, values), 0);
        EXPECT_EQ(values.value("theirs"), c.writer);
    }
}
