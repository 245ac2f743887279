#include "executionfixture.h"
#include "eventloopwait.h"

#include "desktopopener.h"

#include "qmagnifierwindow.h"

#include <QFile>
#include <QFileInfo>

namespace {

class ProjectAndMenuActionTest : public ExecutionTest
{
protected:
    QString touch(const QString &name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }

    // A shell line that waits until `name` of the test's folder exists, or
    // the test is over (DesktopOpener::waitForFile).
    QByteArray waitForFile(const QString &name) const
    {
        return DesktopOpener::waitForFile("'" + QFile::encodeName(name) + "'",
                                          "'" + QFile::encodeName(folder.path()) + "'");
    }

    // Runs one action; the end status, with the failure reason in `reason`
    // and what the run logged in `logged`.
    int runOne(NWAction *action, QString *reason = nullptr, bool withProject = true, QStringList *logged = nullptr)
    {
        LogCapture log;
        NWMacroAction *macro = addMacro(QStringLiteral("One"), {action});
        const int status = finish(manager()->executeMacroAction(
            macro, withProject ? project : NWProjectSharedPtr(), false, nullptr, true));
        if (reason) {
            const QStringList failures = log.messages().filter("[Macro execution] Action failed");
            *reason = failures.isEmpty() ? QString() : failures.last().section(", reason: ", 1);
        }
        if (logged)
            *logged = log.messages();
        return status;
    }
};

} // namespace

TEST_F(ProjectAndMenuActionTest, OpenFileAsksTheWorkspace)
{
    const QString path = touch(QStringLiteral("doc.txt"));
    EXPECT_EQ(runOne(makeAction("openFile", {{"filePath", path}})), 1);
    ASSERT_FALSE(desktop.serviceLog().isEmpty());
    EXPECT_EQ(desktop.serviceLog().last().service, "openFile");
    EXPECT_EQ(desktop.serviceLog().last().argument, path);
}

// With the desktop's services the file goes to the desktop's opener; where
// there is none the action fails and says why, instead of ending as done.
TEST_F(ProjectAndMenuActionTest, OpenFileGoesToTheDesktopsOpenerAndFailsWithoutOne)
{
    const QString path = touch(QStringLiteral("doc.txt"));
    desktop.setUsesRealSystemServices(true);
    {
        DesktopOpener opener;
        EXPECT_EQ(runOne(makeAction("openFile", {{"filePath", path}})), 1);
        EXPECT_TRUE(opener.waitForAddresses(1));
        EXPECT_EQ(opener.addresses(), QStringList{QUrl::fromLocalFile(path).toString()});
    }
    QString reason;
    {
        DesktopOpener none(DesktopOpener::Missing);
        EXPECT_EQ(runOne(makeAction("openFile", {{"filePath", path}}), &reason), 3);
    }
    desktop.setUsesRealSystemServices(false);
    EXPECT_TRUE(reason.contains(path) && reason.contains(QLatin1String("xdg-open"))) << qPrintable(reason);
}

// The opener ends at once when it cannot open the file: the action fails
// with its last line, said once. One that stays running is opening the
// file: the action is done, and once the opener ends it is not left behind
// as a zombie.
TEST_F(ProjectAndMenuActionTest, OpenFileFailsWithTheOpenersReasonAndIsDoneWhileTheOpenerRuns)
{
    const QString path = touch(QStringLiteral("doc.xyz"));
    desktop.setUsesRealSystemServices(true);
    QString reason;
    QStringList logged;
    {
        DesktopOpener failing(DesktopOpener::Failing);
        EXPECT_EQ(runOne(makeAction("openFile", {{"filePath", path}}), &reason, true, &logged), 3);
    }
    EXPECT_TRUE(reason.contains(path) && reason.endsWith(": " + DesktopOpener::failureLine())) << qPrintable(reason);
    EXPECT_FALSE(reason.contains(QLatin1String("looking for a program"))) << qPrintable(reason);
    EXPECT_EQ(logged.filter(DesktopOpener::failureLine()).size(), 1) << qPrintable(logged.join('\n'));
    EXPECT_TRUE(logged.filter(QLatin1String("failed to open file")).isEmpty()) << qPrintable(logged.join('\n'));

    DesktopOpener running(DesktopOpener::Running);
    EXPECT_EQ(runOne(makeAction("openFile", {{"filePath", path}}), &reason), 1) << qPrintable(reason);
    EXPECT_EQ(running.addresses(), QStringList{QUrl::fromLocalFile(path).toString()});
    const QList<int> pids = running.stopRunning();
    desktop.setUsesRealSystemServices(false);
    ASSERT_EQ(pids.size(), 1);
    const QString process = QStringLiteral("/proc/%1").arg(pids.first());
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(process); }, 60000)) << "left as a zombie";
}

// A cancel while the opener has not yet said whether it opens the file ends
// the run at once; a run started then runs at once, and the opener's
// failure, when it comes, is a developer line: no box, no failed action.
TEST_F(ProjectAndMenuActionTest, ACancelDuringTheOpenersVerdictEndsTheRunAtOnceAndWhatItHearsAfterIsADeveloperLine)
{
    const QString path = touch(QStringLiteral("doc.txt"));
    const QString release = folder.filePath(QStringLiteral("release"));
    const QString ended = folder.filePath(QStringLiteral("ended"));
    // It fails once released.
    DesktopOpener opener(waitForFile(release) + "echo '"
                         + DesktopOpener::failureLine().toUtf8() + "' >&2\ntouch '" + QFile::encodeName(ended)
                         + "'\nexit 3\n");
    desktop.setUsesRealSystemServices(true);
    LogCapture log;
    const int id = start(addMacro(QStringLiteral("Open"), {makeAction("openFile", {{"filePath", path}})}));
    ASSERT_TRUE(opener.waitForAddresses(1));
    manager()->cancelCurrentMacroAction();
    EXPECT_EQ(endOf(id), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("Warning: current macro did not cancel cleanly!")))
        << "the cancel waited for the opener";

    // The opener fails now, while the next run goes.
    QFile(release).open(QIODevice::WriteOnly);
    EXPECT_EQ(run(addMacro(QStringLiteral("Type"), {keystrokes(QStringLiteral("a"))})), 1);
    EXPECT_EQ(postedTypes().count(kCGEventKeyDown), 1);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ended); }));
    // Runs to the end once more, while the opener's end comes in.
    EXPECT_EQ(run(addMacro(QStringLiteral("After"), {keystrokes(QStringLiteral("b"))})), 1);
    const auto heard = [&] {
        return log.messages().filter(QStringLiteral("[Macro execution] Reported after the run's end:"));
    };
    ASSERT_TRUE(waitUntil([&] { return !heard().isEmpty(); })) << qPrintable(log.messages().join('\n'));
    desktop.setUsesRealSystemServices(false);
    EXPECT_EQ(heard().size(), 1);
    EXPECT_TRUE(heard().first().endsWith(": " + DesktopOpener::failureLine())) << qPrintable(heard().first());
    EXPECT_EQ(dialogs.count(), 0) << qPrintable(dialogs.count() ? dialogs.last().text : QString());
    EXPECT_TRUE(log.messages().filter(QStringLiteral("Action failed")).isEmpty())
        << qPrintable(log.messages().join('\n'));
    EXPECT_EQ(reportsOf(id), 1);
}

// Where the opener runs the program that opens the file and waits for it
// (xdg-open without a known desktop), the file counts as opened once that
// program has started: the run goes on while the program still runs.
TEST_F(ProjectAndMenuActionTest, OpenFileIsDoneOnceTheProgramThatTheOpenerWaitsForHasStarted)
{
    MacroTimings timings = macroTimings();
    // Only the program's start can end the wait.
    timings.openerLimit = 10 * hangTimeoutMs;
    setMacroTimings(timings);
    runEndWait = hangTimeoutMs;
    const QString path = touch(QStringLiteral("doc.txt"));
    const QString after = folder.filePath(QStringLiteral("after"));
    // The program stays until the action after the opening has run.
    const QString viewer = folder.filePath(QStringLiteral("viewer"));
    {
        QFile file(viewer);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + waitForFile(after));
        file.close();
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }
    const QString ended = folder.filePath(QStringLiteral("ended"));
    DesktopOpener opener("'" + QFile::encodeName(viewer) + "' \"$1\"\ntouch '" + QFile::encodeName(ended)
                         + "'\nexit 4\n");
    desktop.setUsesRealSystemServices(true);
    NWAction *next = makeAction("executeShellCommand",
                                {{"shellCommand", QStringLiteral("touch '%1'").arg(after)}, {"pauseDuring", true}});
    const int status = run(addMacro(QStringLiteral("Open"), {makeAction("openFile", {{"filePath", path}}), next}));
    QFile(after).open(QIODevice::WriteOnly);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(ended); })) << "the program and its opener went on";
    desktop.setUsesRealSystemServices(false);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(opener.addresses(), QStringList{QUrl::fromLocalFile(path).toString()});
}

// Without a known desktop xdg-open looks for a program through a chain of
// helpers, which takes many seconds on a busy machine. The action waits for
// it: it fails with xdg-open's reason when nothing opens the file, and goes
// on once the program that opens it has started, also after a search as
// long as a busy machine's twenty seconds: only one that has found nothing
// after a minute is stuck.
TEST_F(ProjectAndMenuActionTest, OpenFileWaitsWhileTheOpenerSlowlyLooksForAProgram)
{
    runEndWait = 2 * MacroTimings().openerLimit;
    const QString path = folder.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Some notes.\n");
    }
    desktop.setUsesRealSystemServices(true);
    {
        GenericDesktopOpener opener(6000);
        QString reason;
        EXPECT_EQ(runOne(makeAction("openFile", {{"filePath", path}}), &reason), 3);
        EXPECT_TRUE(opener.searched());
        EXPECT_TRUE(reason.contains(path) && reason.contains(QLatin1String("no method available for opening")))
            << qPrintable(reason);
    }

    GenericDesktopOpener opener(20000);
    // The program stays until the action after the opening has run, which
    // notes whether it was running by then. It is looked for by its process
    // name, its file's, as the opener's watch takes it for the program that
    // opens the file from its start on, whatever it has done by then.
    const QString name = QStringLiteral("viewer-%1").arg(QCoreApplication::applicationPid());
    const QString after = folder.filePath(QStringLiteral("after"));
    const QString viewer = folder.filePath(name);
    {
        QFile file(viewer);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + waitForFile(after));
        file.close();
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }
    opener.addHandler(viewer);
    const QString note = QStringLiteral("if pgrep -x '%1' > /dev/null; then echo started > '%2'; "
                                        "else echo waiting > '%2'; fi")
                             .arg(name, after);
    EXPECT_EQ(run(addMacro(QStringLiteral("Open"),
                           {makeAction("openFile", {{"filePath", path}}),
                            makeAction("executeShellCommand", {{"shellCommand", note}, {"pauseDuring", true}})})),
              1);
    desktop.setUsesRealSystemServices(false);
    EXPECT_TRUE(opener.searched());
    QFile noted(after);
    ASSERT_TRUE(noted.open(QIODevice::ReadOnly));
    EXPECT_EQ(noted.readAll(), QByteArray("started\n")) << "the run went on while xdg-open still looked";
}

// An opener that runs only its helpers for too long fails the action, saying
// so, and it and its helpers are stopped: nothing opens after the failure.
TEST_F(ProjectAndMenuActionTest, AnOpenerThatFindsNoProgramInTimeFailsTheActionAndIsStopped)
{
    MacroTimings timings = macroTimings();
    timings.openerLimit = 2000;
    setMacroTimings(timings);
    runEndWait = hangTimeoutMs;
    const QString path = touch(QStringLiteral("doc.txt"));
    DesktopOpener opener("echo $$ > '" + QFile::encodeName(folder.filePath("pids")) + "'\nperl -e 'sleep 600' &\n"
                         "echo $! >> '" + QFile::encodeName(folder.filePath("pids")) + "'\nwait\n");
    desktop.setUsesRealSystemServices(true);
    QString reason;
    EXPECT_EQ(runOne(makeAction("openFile", {{"filePath", path}}), &reason), 3);
    desktop.setUsesRealSystemServices(false);
    EXPECT_TRUE(reason.contains(path) && reason.endsWith(": xdg-open started no program to open it within 2 seconds "
                                                         "and was stopped"))
        << qPrintable(reason);
    QFile pids(folder.filePath("pids"));
    ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = pids.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    for (const QByteArray &pid : lines) {
        SCOPED_TRACE(pid.constData());
        // A process that has ended, reaped or not, has no command line.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(pid)));
        EXPECT_TRUE(waitUntil([&] {
            commandLine.close();
            return !commandLine.open(QIODevice::ReadOnly) || commandLine.readAll().isEmpty();
        })) << "still running";
    }
}

TEST_F(ProjectAndMenuActionTest, OpenProjectWaitsForTheApplication)
{
    const QString path = touch(QStringLiteral("other.qnproj"));
    host.opened = project;
    EXPECT_EQ(runOne(makeAction("openProject", {{"projectPath", "other.qnproj"}, {"setActiveProject", true}})), 1);
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("openProject %1 1").arg(path)});
}

// A file that opens no project (not a project, refused by the user) fails
// the action with the application's reason, without a retry.
TEST_F(ProjectAndMenuActionTest, OpenProjectThatOpensNothingFailsWithTheReason)
{
    const QString path = touch(QStringLiteral("notes.txt"));
    const struct
    {
        const char *name;
        QString whyNot;
        QString reason;
    } cases[] = {
        {"with a reason", QStringLiteral("could not open the project: The file's format is invalid."),
         QStringLiteral("The project:\n\"%1\"\nwas not opened: could not open the project: The file's format is "
                        "invalid.")
             .arg(path)},
        {"without one", QString(), QStringLiteral("The project:\n\"%1\"\nwas not opened.").arg(path)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.whyNotOpened = c.whyNot;
        QString reason;
        EXPECT_EQ(runOne(makeAction("openProject", {{"projectPath", "notes.txt"}}), &reason), 3);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(host.calls, QStringList{QStringLiteral("openProject %1 0").arg(path)});
    }
}

TEST_F(ProjectAndMenuActionTest, CloseProjectOutcomes)
{
    const QString open = touch(QStringLiteral("p.qnproj"));
    const QString closed = touch(QStringLiteral("closed.qnproj"));
    struct Case
    {
        const char *name;
        QString path;
        bool failIfNotOpen;
        bool userCancels;
        int status;
        const char *reason;
    };
    const Case cases[] = {
        {"not open", closed, false, false, 1, ""},
        {"not open and required", closed, true, false, 3, "The project is not open"},
        {"user cancels", open, false, true, 3, "User canceled closing the project"},
        {"closes", open, false, false, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.userCancelsClosing = c.userCancels;
        QString reason;
        EXPECT_EQ(runOne(makeAction("closeProject", {{"projectPath", c.path}, {"failIfNotOpen", c.failIfNotOpen}}),
                         &reason),
                  c.status);
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(host.calls.filter("closeProject").size(), c.path == open ? 1 : 0);
    }
}

TEST_F(ProjectAndMenuActionTest, MenuActionsFindTheirProject)
{
    auto other = QSharedPointer<NWProject>::create(folder.filePath(QStringLiteral("other.qnproj")));
    struct Case
    {
        const char *name;
        bool identifier;
        bool runProject;
        int kind;
        NWProjectSharedPtr identified;
        int candidates;
        int status;
        const char *reason;
        const char *menuCall;
    };
    const Case cases[] = {
        {"run's project", false, true, 3, {}, 0, 1, "", "menus A,B 3 p 1"},
        {"no project", false, false, 3, {}, 0, 3, "Cannot open, close, or toggle menus when there is no project loaded",
         nullptr},
        {"closing the current menu needs none", false, false, 4, {}, 0, 1, "", "menus A,B 4 none 1"},
        {"identified project", true, true, 6, other, 1, 1, "", "menus A,B 6 other 1"},
        {"identified project not open", true, true, 3, {}, 1, 3, "The menu action's target project is not open",
         nullptr},
        {"closing menus of a project not open", true, true, 5, {}, 0, 1, "", nullptr},
        {"current menu without the project", true, true, 4, {}, 0, 1, "", "menus A,B 4 none 1"},
        {"several candidates", true, true, 7, {}, 2, 3,
         "There is more than one open project that can match this action's target project", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.identifiedProject = c.identified;
        host.identifierCandidates.clear();
        for (int i = 0; i < c.candidates; ++i)
            host.identifierCandidates << other;
        NWAction *action = makeAction("openCloseMenu", {{"menus", QStringList{"A", "B"}}, {"menuWindowAction", c.kind},
                                                        {"force", true}});
        if (c.identifier) {
            auto *identifier = new NWProjectIdentifier(action->options());
            identifier->setUuid(QStringLiteral("U-1"));
            action->options()->setOption(QStringLiteral("menusProject"), QVariant::fromValue<QObject *>(identifier));
        }
        QString reason;
        EXPECT_EQ(runOne(action, &reason, c.runProject), c.status);
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
        (void)QTest::qWaitFor([&] { return !c.menuCall || !host.calls.filter("menus").isEmpty(); }, hangTimeoutMs);
        EXPECT_EQ(host.calls.filter("menus"), c.menuCall ? QStringList{c.menuCall} : QStringList());
        if (c.identifier) {
            EXPECT_TRUE(host.calls.contains("identify U-1"));
        }
    }
}

TEST_F(ProjectAndMenuActionTest, KeystrokesReleaseTheirKeysAndGiveBackTheUsersModifiers)
{
    constexpr quint64 shift = 0x20000, command = 0x100000;
    desktop.setModifierFlags(shift);   // the user holds Shift through the run
    desktop.clearPostedEvents();
    EXPECT_EQ(run(addMacro(QStringLiteral("Keys"), {keystrokes(QStringLiteral("command+a b"))})), 1);
    const int fc = kCGEventFlagsChanged, kd = kCGEventKeyDown, ku = kCGEventKeyUp;
    const QList<std::tuple<int, int, quint64>> expected{
        {fc, 0, command}, {kd, 0, command}, {ku, 0, command}, {fc, 0, shift},
        {fc, 0, 0},       {kd, 11, 0},      {ku, 11, 0},      {fc, 0, shift},
    };
    QList<std::tuple<int, int, quint64>> posted;
    for (const PostedEvent &event : desktop.postedEvents())
        posted.append({event.type, event.type == fc ? 0 : event.keyCode, event.flags});
    EXPECT_EQ(posted, expected);
    EXPECT_FALSE(desktop.keyIsDown(0));
    EXPECT_FALSE(desktop.keyIsDown(11));
    EXPECT_EQ(desktop.modifierFlags(), shift);
    EXPECT_EQ(getCurrentModifiers(), Qt::ShiftModifier);
}

TEST_F(ProjectAndMenuActionTest, MagnifierAndOnScreenKeyboardActions)
{
    class MagnifierHost : public RecordingHost
    {
    public:
        QMagnifierWindow *window = nullptr;
        QMagnifierWindow *getMagnifierWindow() override { return window; }
    } magnifierHost;
    QMagnifierWindow window;
    magnifierHost.window = &window;
    MacroExecutionHost *previous = MacroExecutionHost::install(&magnifierHost);

    EXPECT_EQ(runOne(makeAction("toggleMagnification", {{"ellipitcalMagnifier", true},
                                                        {"magnifierWidth", 400},
                                                        {"magnifierHeight", 250},
                                                        {"magnification", 300}})),
              1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, hangTimeoutMs));
    EXPECT_EQ(window.shape(), NWMagnifierShapeElliptical);
    EXPECT_EQ(window.size(), QSize(400, 250));
    EXPECT_DOUBLE_EQ(window.magnification(), 3.0);

    EXPECT_EQ(runOne(makeAction("increaseMagnification")), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.magnification() == 4.5; }, hangTimeoutMs));
    EXPECT_EQ(runOne(makeAction("decreaseMagnification")), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return qAbs(window.magnification() - 3.0) < 1e-9; }, hangTimeoutMs));

    // Shown, the lens keeps its shape and size; the toggle hides it.
    EXPECT_EQ(runOne(makeAction("toggleMagnification", {{"magnifierWidth", 100}, {"magnifierHeight", 100}})), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isHidden(); }, hangTimeoutMs));
    EXPECT_EQ(window.shape(), NWMagnifierShapeElliptical);
    EXPECT_EQ(window.size(), QSize(400, 250));
    MacroExecutionHost::install(previous);

    desktop.setOsMinorVersion(14);
    SimulatedDesktop::UniversalAccess access;
    access.functions = PlatformBackend::KeyboardIsEnabledFunction | PlatformBackend::KeyboardSetEnabledFunction
                       | PlatformBackend::KeyboardStartStopFunction;
    desktop.setUniversalAccess(access);
    EXPECT_EQ(runOne(makeAction("toggleOnScreenKeyboard", {{"onScreenKeyboardType", 2}})), 1);
    EXPECT_TRUE(desktop.universalAccess().keyboardEnabled);

    // A keyboard that cannot be found or switched fails the action.
    QString reason;
    EXPECT_EQ(runOne(makeAction("toggleOnScreenKeyboard", {{"onScreenKeyboardType", 1}}), &reason), 3);
    EXPECT_EQ(reason, QStringLiteral("Cannot find KeyUp.app"));
    access.functions = PlatformBackend::KeyboardIsEnabledFunction;
    desktop.setUniversalAccess(access);
    EXPECT_EQ(runOne(makeAction("toggleOnScreenKeyboard", {{"onScreenKeyboardType", 2}}), &reason), 3);
    EXPECT_TRUE(reason.contains("UAVirtualKeyboardSetEnabled isn't available")) << qPrintable(reason);
}
