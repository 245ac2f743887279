#include "apitestkit.h"

#include <QDir>

#include <atomic>
#include <functional>

using ApiMaintenance = DriverTest;

TEST_F(ApiMaintenance, EachVerbSendsItsEntries)
{
    struct Case
    {
        const char *name;
        // The wrapper returns nothing, so a case whose call has a result to check does so inside
        // its lambda.
        std::function<void()> call;
        QStringList sent;
    };
    const Case cases[] = {
        {"display change", [] { NWApiDisplayChange(-1); }, {"mode=display_change", "monitor_count=-1"}},
        {"device change", [] { NWApiDeviceChange(); }, {"mode=device_change"}},
        {"kill", [] { NWApiKillDriver(); }, {"mode=kill_driver"}},
        {"uninstall", [] { NWApiUninstall(); }, {"mode=api_uninstall"}},
        {"restart", [] { NWApiRestartDaemon(); }, {"mode=restart_daemon"}},
        {"reload", [] { NWApiReloadKext(); }, {"mode=reload_kext"}},
        {"resume", [] { INWApiResume(); }, {"mode=resumefromsleep"}},
        {"attach", [] { INWApiUSBAttach(true); }, {"mode=usbattach", "attach=y"}},
        {"detach", [] { INWApiUSBAttach(false); }, {"mode=usbattach", "attach=n"}},
        // The UTF-8 bytes arrive as characters of their own.
        {"notify", [] { INWApiNotify(QStringLiteral("Grüße")); },
         {"mode=notify", QStringLiteral("msg=") + QString::fromLatin1(QStringLiteral("Grüße").toUtf8())}},
        {"dump", [] { EXPECT_EQ(NWApiDumpSettings("out/s.txt"), 1); },
         {"mode=dumpsettings", "filepath=out/s.txt", "cwd=" + QDir::currentPath()}},
        {"load", [] { EXPECT_EQ(NWApiLoadSettings("/etc/s.txt"), 1); },
         {"mode=loadsettings", "filepath=/etc/s.txt", "cwd=" + QDir::currentPath()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        theDaemon.ClearLog();
        c.call();
        // The whole log is compared with a list of one request, so an extra request, a missing
        // entry or a changed order of entries fails the case.
        EXPECT_EQ(requests(), QList<QStringList>{c.sent});
    }

    reply("dumpsettings", DaemonReply::Fail("Read-only folder"));
    EXPECT_EQ(NWApiDumpSettings("s.txt"), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Read-only folder"));
    reply("kill_driver", DaemonReply::Fail("Not allowed"));
    // No result is looked at here; the refusal shows only in the last error.
    NWApiKillDriver();
    EXPECT_EQ(lastError(), QStringLiteral("Not allowed"));
}

TEST_F(ApiMaintenance, HistoryBecomesATableRowPerEntry)
{
    EXPECT_EQ(NWApiGetHistory(), QStringLiteral("<table>"
                                                 "<tr><td align='right';><b>Installed</b></td><td width='20'></td><td>7.0.1</td></tr>"
                                                 "<tr><td align='right';><b>Devices</b></td><td width='20'></td><td>2</td></tr>"
                                                 "</table>"));
    // A reply without a history is still a success and gives an empty table, whereas a refusal
    // gives an empty string.
    reply("gethistory", DaemonReply::Ok());
    EXPECT_EQ(NWApiGetHistory(), QStringLiteral("<table></table>"));
    reply("gethistory", DaemonReply::Fail("Busy"));
    EXPECT_EQ(NWApiGetHistory(), QString());
    EXPECT_EQ(lastError(), QStringLiteral("Busy"));
    // Two histories are one too many.
    reply("gethistory", DaemonReply::Ok({"history:0=a", "history:1=b"}));
    EXPECT_EQ(NWApiGetHistory(), QString());
    EXPECT_EQ(lastError(), QStringLiteral("Internal error"));
}

TEST_F(ApiMaintenance, WaitForInstallAsksUntilTheDaemonIsNotRunning)
{
    // Atomic because the replier counts on the daemon's thread while the test reads the value on
    // its own.
    std::atomic<int> asked{0};
    // Running, then an answer without the flag, then done.
    reply("wait4install", [&](const DaemonMessage &) {
        const int n = ++asked;
        // For n = 1, 2 and 3 the answers are running=Y, no flag and running=n. A missing flag
        // counts as still running, so the wait ends only on the third.
        return n == 1 ? DaemonReply::Ok({"running=Y"}) : n == 2 ? DaemonReply::Ok() : DaemonReply::Ok({"running=n"});
    });
    NWApiWait4Install();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(requests("wait4install").size(), 3);
}

TEST_F(ApiMaintenance, ForwardersReachTheFramework)
{
    // A second connection on loopback where no daemon listens.
    EXPECT_TRUE(NWApiClientCommsInit("127.0.0.2"));
    EXPECT_FALSE(NWApiClientCommsInit("127.0.0.2"));
    qputenv("TACTREL_TEST_WORD", "value");
    // Names match by exact case: the first one becomes "value", while the lower-case one names no
    // variable and stays in the text with its percent signs.
    EXPECT_EQ(TactrelKVFExpandEnvironmentStrings("%TACTREL_TEST_WORD%/x/%tactrel_test_word%"),
              QStringLiteral("value/x/%tactrel_test_word%"));
    TactrelKVFSetProgramCaption("Tools");
}
