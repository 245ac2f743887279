/*
 * Tests the platform helpers against the real environment, host and process table, and checks the
 * process listing parser on a fixed text as well. Environment variables and hooks are shared by
 * the whole process, so the tests that set them clear or replace them before they end.
 */
#include "kvfhooks.h"
#include "kvfplatform.h"

#include <QFile>
#include <QHostInfo>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(KVFPlatform, UserNamesFromLogname)
{
    const QByteArray saved = qgetenv("LOGNAME");
    qputenv("LOGNAME", "alice");
    EXPECT_EQ(KVFGetUserName(), "alice");
    EXPECT_EQ(KVFGetUserSamCompatibleName(), "OSX\\alice");
    qunsetenv("LOGNAME");
    // An unset variable leaves the reference itself as the user name.
    EXPECT_EQ(KVFGetUserName(), "%LOGNAME%");
    EXPECT_EQ(KVFGetUserSamCompatibleName(), "OSX\\%LOGNAME%");
    qputenv("LOGNAME", saved);
}

TEST(KVFPlatform, ExpandsReferencesAndTemp)
{
    qunsetenv("TEMP");
    qunsetenv("Temp");
    qputenv("KVF_T_A", "va");
    // With TEMP unset, the upper and lower case spellings fall back to /tmp, while the mixed
    // spelling stays as written. Once TEMP is set, its value wins.
    EXPECT_EQ(KVFExpandEnvironmentStrings("%TEMP%/x"), "/tmp/x");
    EXPECT_EQ(KVFExpandEnvironmentStrings("%temp%/x"), "/tmp/x");
    EXPECT_EQ(KVFExpandEnvironmentStrings("%Temp%/x"), "%Temp%/x");
    EXPECT_EQ(KVFExpandEnvironmentStrings("a%KVF_T_A%b%KVF_T_A%"), "avabva");
    // Names are matched by exact case, and an unknown reference keeps its percent signs.
    EXPECT_EQ(KVFExpandEnvironmentStrings("%kvf_t_a% %KVF_T_MISSING%"), "%kvf_t_a% %KVF_T_MISSING%");
    qputenv("TEMP", "/var/t");
    EXPECT_EQ(KVFExpandEnvironmentStrings("%TEMP%/x"), "/var/t/x");
    qunsetenv("TEMP");
    qunsetenv("KVF_T_A");
}

TEST(KVFPlatform, AppendPath)
{
    EXPECT_EQ(KVFAppendPath("D:\\a\\b", "f"), "D:/a/b/f");
    EXPECT_EQ(KVFAppendPath("a/", "f"), "a/f");
    EXPECT_EQ(KVFAppendPath("", "f"), "f");
}

TEST(KVFPlatform, ComputerKeyIsMachineIdOrHostName)
{
    KVFHooks hooks;
    hooks.KVFUseExtendedComputerKey = [] { return false; };
    KVFSetHooks(hooks);
    EXPECT_EQ(GetComputerKeyV2(), QHostInfo::localHostName());

    hooks.KVFUseExtendedComputerKey = [] { return true; };
    KVFSetHooks(hooks);
    const QString uuid = KVFGetPlatformUuid();
    // A machine that yields no UUID falls back to the host name even with the extended key
    // switched on.
    if (uuid.isEmpty()) {
        EXPECT_EQ(GetComputerKeyV2(), QHostInfo::localHostName());
    } else {
        EXPECT_EQ(uuid.size(), 36);
        EXPECT_EQ(uuid, uuid.toUpper());
        EXPECT_EQ(GetComputerKeyV2(), uuid);
    }
    // Nine bytes hold eight characters and the terminating null, so a longer UUID is cut to its
    // first eight.
    char small[9] = {};
    get_platform_uuid(small, sizeof small);
    EXPECT_EQ(QString::fromLatin1(small), uuid.left(8));
    KVFSetHooks(KVFHooks());
}

TEST(KVFPlatform, PsListingMatchesThePidColumnExactly)
{
    const QByteArray listing = "  PID TTY      STAT   TIME COMMAND\n"
                               " 4123 ?        S      0:00 /opt/yorx/yorx\n"
                               "   77 ?        S      0:00 /usr/bin/other 12\n"
                               "  512 ?        S      0:00 /bin/sleep 12 yorx\n";
    struct Case { int pid; bool found; };
    // 12 occurs only as an argument and 412 is only the start of 4123, so neither matches. 77 is a
    // listed process without yorx in its command, while 512 counts because yorx appears among its
    // arguments.
    const Case cases[] = {{4123, true}, {12, false}, {412, false}, {77, false}, {512, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(KVFPsListingHasYorx(listing, c.pid), c.found);
    }
    QByteArray withNul = listing;
    // A null byte ahead of the matching row hides that row from the search.
    withNul.insert(listing.indexOf(" 4123"), '\0');
    EXPECT_FALSE(KVFPsListingHasYorx(withNul, 4123));
}

TEST(KVFPlatform, FindsARealYorxProcessByPid)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("yorx");
    // A copy of sleep under this name gives a real process that the listing shows as yorx.
    ASSERT_TRUE(QFile::copy("/bin/sleep", program));
    QProcess yorx;
    yorx.start(program, {"30"});
    ASSERT_TRUE(yorx.waitForStarted());
    const int pid = int(yorx.processId());
    EXPECT_TRUE(IsYORXRunningWithPID(pid));
    yorx.kill();
    // Waiting also reaps the child; a killed but unreaped process would still hold its place in
    // the process table.
    yorx.waitForFinished();
    EXPECT_FALSE(IsYORXRunningWithPID(pid));
}

TEST(KVFPlatform, FunctionsOfOtherPlatforms)
{
    EXPECT_FALSE(IsWindows64Bit());
    EXPECT_FALSE(KVFIsXPRunning());
    EXPECT_TRUE(KVFAssociatedIconAsPixmap("x").isNull());
    // The death check runs the call in a child process, so the test itself goes on.
    EXPECT_DEATH(GetMyDocuments(), "not available");
    bool ok = false;
    EXPECT_DEATH(RunCommand("ls", ok), "not available");
}
