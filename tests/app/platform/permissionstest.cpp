/*
 * Checks the accessibility and screen recording permission helpers against a simulated desktop,
 * whose system version and grants each test sets before it calls them. What the helpers ask of the
 * system is read back from the desktop's service log; a failure shows as a scripted dialog and a
 * log line. The relaunch test works with real processes instead, and follows a small shell script
 * that leaves its environment behind in a file.
 */
#include "desktoptest.h"
#include "eventloopwait.h"

#include "scripteddialogresponder.h"
#include "startenvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

class PermissionsTest : public DesktopTest
{
protected:
    // Joins service and argument with a blank, so a service without an argument keeps a trailing
    // blank, as in "requestScreenRecording "; expected lists have to spell it out.
    QStringList services() const
    {
        QStringList out;
        for (const SimulatedDesktop::ServiceRecord &r : desktop.serviceLog())
            out << r.service + ' ' + r.argument;
        return out;
    }
};

const char accessibilityPane[] = "openFile /System/Library/PreferencePanes/Security.prefPane";
const char accessibilityURL[] = "openURL x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
const char screenCaptureURL[] = "openURL x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";

} // namespace

TEST_F(PermissionsTest, AccessibilityPermissionBySystemVersion)
{
    // The two switches are opposite in each row, so the result tells which one was consulted: at
    // minor version 8 the answer follows apiEnabled, at 9 it follows trusted.
    const struct
    {
        int minor;
        bool trusted;
        bool apiEnabled;
        bool available;
    } cases[] = {
        {8, false, true, true}, {8, true, false, false}, {9, true, false, true}, {9, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.minor << " " << c.trusted << " " << c.apiEnabled);
        desktop.setOsMinorVersion(c.minor);
        desktop.setAccessibilityTrusted(c.trusted);
        desktop.setAccessibilityAPIEnabled(c.apiEnabled);
        EXPECT_EQ(accessibilityAvailable(), c.available);
    }
}

TEST_F(PermissionsTest, PreferencePanesBySystemVersion)
{
    desktop.setOsMinorVersion(9);
    openAccessibilityPreferences();
    desktop.setOsMinorVersion(10);
    openAccessibilityPreferences();
    EXPECT_EQ(services(), (QStringList{accessibilityPane, accessibilityURL}));
}

TEST_F(PermissionsTest, ScreenRecordingOnlyFromMinorVersionFifteen)
{
    // The refusal stays in force for both halves. Below 15 it has no effect: the permission counts
    // as given and the request leaves no entry, so only the opened URL is logged.
    desktop.setScreenRecordingAllowed(false);
    desktop.setOsMinorVersion(14);
    EXPECT_TRUE(hasScreenRecordingPermission());
    requestScreenRecordingPermission();
    openScreenRecordingPreferences();
    EXPECT_EQ(services(), QStringList{screenCaptureURL}) << "nothing asked of the system";

    desktop.clearServiceLog();
    desktop.setOsMinorVersion(15);
    EXPECT_FALSE(hasScreenRecordingPermission());
    requestScreenRecordingPermission();
    openScreenRecordingPreferences();
    EXPECT_EQ(services(), (QStringList{"requestScreenRecording ", "requestScreenRecording ", screenCaptureURL}));
}

TEST_F(PermissionsTest, LegacyEnablingReportsItsFailure)
{
    ScriptedDialogResponder dialogs;
    QSettings settings(QStringLiteral("nordwell"), QStringLiteral("quintaro"));
    desktop.setOsMinorVersion(8);

    desktop.setAccessibilityAPIEnabled(true);
    enableAccessibilityInterfaceLegacy();
    EXPECT_EQ(dialogs.count(), 0) << "already enabled";

    desktop.setAccessibilityAPIEnabled(false);
    // Neither program enables the API: the first cannot start, the second exits with 0 without
    // doing anything. An exit code of 0 alone must therefore not pass for success.
    for (const char *program : {"/nonexistent/osascript", "/bin/true"}) {
        SCOPED_TRACE(program);
        settings.setValue(QStringLiteral("appleScriptProgram"), QLatin1String(program));
        const int before = dialogs.count();
        LogCapture log;
        enableAccessibilityInterfaceLegacy();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.count() == before + 1; }, hangTimeoutMs));
        EXPECT_EQ(dialogs.last().text,
                  "Failed to enable Accessibility. See the system log for details.");
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
        EXPECT_TRUE(log.contains("Enabling Access for Assisitive Devices failed."));
    }
    // The setting outlives this object, and a value left behind would choose the program for
    // scripts run later.
    settings.remove(QStringLiteral("appleScriptProgram"));
}

// The program comes back in the environment it was first started with, not
// with what it set for itself meanwhile.
TEST_F(PermissionsTest, RelaunchWaitsForTheProcessToEndAndKeepsQuotesInThePath)
{
    // Has to come before qputenv(): the start environment must not hold the variable, or the last
    // check could not hold.
    startEnvironment();
    qputenv("KVFDATAFOLDER", "tactrel");
    QTemporaryDir dir;
    // An unescaped apostrophe would end a single-quoted shell string.
    const QString folder = dir.filePath(QStringLiteral("it's here"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/relaunched");
    const QString marker = dir.filePath(QStringLiteral("started"));
    {
        // The block closes the file before it is run; Linux refuses to execute a file that is
        // still open for writing.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The environment goes to a .part file that is then renamed, so the marker is complete as
        // soon as it exists.
        script.write(QStringLiteral("#!/bin/sh\ncat /proc/$$/environ > '%1.part' && mv '%1.part' '%1'\n")
                         .arg(marker)
                         .toUtf8());
    }
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_FALSE(relaunchAfterExitScript().contains(QLatin1String("relaunched")));

    QProcess running;
    // "read line" blocks until its input ends, so closing the write channel below decides when
    // this process exits.
    running.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line")});
    ASSERT_TRUE(running.waitForStarted());
    ASSERT_TRUE(startRelaunchAfterExit(running.processId(), program));
    // While the process runs, nothing starts.
    EXPECT_FALSE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 1200));
    running.closeWriteChannel();
    ASSERT_TRUE(running.waitForFinished());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, hangTimeoutMs));
    qunsetenv("KVFDATAFOLDER");
    QFile given(marker);
    ASSERT_TRUE(given.open(QIODevice::ReadOnly));
    // Entries in /proc/<pid>/environ end with a NUL byte, so each piece is one whole NAME=value.
    const QList<QByteArray> variables = given.readAll().split('\0');
    EXPECT_TRUE(variables.contains("HOME=" + qgetenv("HOME")));
    EXPECT_FALSE(variables.contains("KVFDATAFOLDER=tactrel"));
}
