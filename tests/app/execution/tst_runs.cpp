/*
 * Builds small macros out of actions, runs them through the fixture and checks how each run ended:
 * 1 for completed, 2 for cancelled, 3 for failed, and -1 while it is still going. What a run did
 * is read from the events posted to the simulated desktop, the captured log, the dialogs shown and
 * the calls the host received. These records grow as runs go by, so a test with several cases
 * clears them or counts from a remembered start. Dialogs and late reports come in through the main
 * thread's event loop, so tests wait or process events before they count them.
 */
#include "executionfixture.h"
#include "eventloopwait.h"

#include "nwmenu.h"
#include "platform.h"
#include "qmenuwindow.h"
#include "uielementcollection.h"

#include <QFile>
#include <QSettings>

#include <chrono>
#include <thread>

namespace {

class RunTest : public ExecutionTest
{
protected:
    // When the first key-down event was posted, relative to `since`.
    double firstKeyDownAfter(double since) const
    {
        // Takes the first key-down in list order, so events of an earlier run must be cleared
        // first: their time lies before `since` and would give a negative result.
        for (const PostedEvent &event : desktop.postedEvents()) {
            if (event.type == kCGEventKeyDown)
                return event.timestamp - since;
        }
        // With no key-down the result is -1, so a check for a minimum delay fails as well when
        // nothing was typed.
        return -1;
    }

    // Counts since the last clearPostedEvents, not per run.
    int keyDowns() const { return postedTypes().count(kCGEventKeyDown); }

    QString existingFile()
    {
        // The file is left empty: it exists, but has no first line that names an interpreter. Both
        // properties are used below.
        const QString path = folder.filePath(QStringLiteral("exists.txt"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }
};

// The text that opens a failure box; the tests append the reason and compare the whole text.
const char failureLead[] = "An action failed to execute for the following reason:\n\n";

} // namespace

TEST(MacroTimingsTest, DefaultsAreThoseOfTheRunLoop)
{
    // A default-constructed value holds the defaults, whatever timings another test has set for
    // its runs. Times are in milliseconds: with 100 between tries and 2000 until giving up, a
    // failing action has room for about twenty attempts.
    const MacroTimings t;
    EXPECT_EQ(t.escapePollInterval, 50);
    EXPECT_EQ(t.retryInterval, 100);
    EXPECT_EQ(t.failureTimeout, 2000);
    EXPECT_EQ(t.cancelWait, 1000);
    EXPECT_EQ(t.threadStopWait, 1000);
    EXPECT_EQ(t.processStartWait, 5000);
    EXPECT_EQ(t.uiElementTaskTimeout, 15000);
    EXPECT_EQ(t.windowScreenRectTimeout, 100);
    EXPECT_EQ(t.mouseEventPause, 12);
    EXPECT_EQ(t.focusWindowRounds, 100);
    EXPECT_EQ(t.focusWindowRoundInterval, 20);
}

// Both cases hold the run for 80 ms before the key is typed, once by a pause and once by a comment
// with pauseDuring set.
TEST_F(RunTest, PausesAndDisplayedCommentsDelayTheNextElement)
{
    struct Case
    {
        const char *name;
        QList<NWAction *> actions;
    };
    const Case cases[] = {
        {"pause first", {pause(80), keystrokes("a")}},
        {"comment shown for its duration",
         {makeAction("comment", {{"text", "hi"}, {"pauseDuring", true}, {"duration", 80}}), keystrokes("a")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would find the key-down of the first.
        desktop.clearPostedEvents();
        NWMacroAction *macro = addMacro(QString::fromLatin1(c.name), c.actions);
        // Taken before the start, so the time needed to start can only lengthen the measured delay
        // and never makes the check for 80 ms fail.
        const double started = milliseconds();
        finish(start(macro, true));
        EXPECT_GE(firstKeyDownAfter(started), 80.0);
    }
}

TEST_F(RunTest, RetriedFailureEndsTheRunOnceTheTimeOutHasPassed)
{
    // Nothing creates this file, so the action fails at each attempt until the time is up.
    const QString missing = folder.filePath(QStringLiteral("missing.txt"));
    NWMacroAction *macro = addMacro(QStringLiteral("Missing"), {makeAction("openFile", {{"filePath", missing}}),
                                                               keystrokes("a")});
    LogCapture log;
    const double started = milliseconds();
    EXPECT_EQ(run(macro), 3);
    EXPECT_GE(milliseconds() - started, double(macroTimings().failureTimeout));
    // Two logged attempts are enough to prove a retry; the exact number depends on how fast the
    // machine is.
    EXPECT_GE(log.messages().filter("[Macro execution] Action failed, attempt:").size(), 2);
    // The failed action ends the run, so the keystroke behind it is not typed.
    EXPECT_EQ(keyDowns(), 0);
    (void)QTest::qWaitFor([&] { return dialogs.count() == 1; }, hangTimeoutMs);
    // The box may come after the run's end has been reported, hence the wait before. The assertion
    // stops the test here, since last() needs an entry.
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text,
              QString::fromLatin1(failureLead) + "The file:\n\"" + missing + "\"\ndoes not exist\n");
    EXPECT_EQ(dialogs.last().buttonList.value(1).text, "Go To Action");
    EXPECT_TRUE(dialogs.last().buttonList.value(1).enabled);
}

// A keystroke that cannot be typed does not become typable by waiting, so one attempt is logged,
// in contrast to the missing file above.
TEST_F(RunTest, FailureWithoutRetryEndsAtTheFirstAttempt)
{
    NWMacroAction *macro = addMacro(QStringLiteral("Untypable"), {keystrokes("nosuchkey"), keystrokes("a")});
    LogCapture log;
    EXPECT_EQ(run(macro, true), 3);
    EXPECT_EQ(log.messages().filter("[Macro execution] Action failed, attempt:").size(), 1);
    EXPECT_TRUE(log.messages().filter("The following keystroke cannot be typed: nosuchkey").size() == 1);
    // No event at all is posted, neither for the unknown key nor for the second action.
    EXPECT_TRUE(desktop.postedEvents().isEmpty());
}

// The cases show that suppressing applies to the box alone: action 0 shows a box unless
// suppressed, action 1 sounds an alert either way, and action 2 does neither.
TEST_F(RunTest, FailureActionsChooseBoxSoundOrNothing)
{
    struct Case
    {
        int failureAction;
        bool suppress;
        int boxes;
        int sounds;
    };
    const Case cases[] = {{0, false, 1, 0}, {0, true, 0, 0}, {1, false, 0, 1}, {1, true, 0, 1}, {2, false, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.failureAction << " suppress " << c.suppress);
        desktop.clearServiceLog();
        // The dialog count runs on through the loop, so each case looks at the difference: after
        // the first case it stays at 1, and the second expects 1 - 1 = 0.
        const int shown = dialogs.count();
        NWMacroAction *macro = addMacro(QStringLiteral("F"), {makeAction("performSingleKeystroke",
                                                                         {{"keystroke", "nosuchkey"}},
                                                                         c.failureAction)});
        EXPECT_EQ(run(macro, c.suppress), 3);
        // Lets a box that is still queued for the main thread appear before the count is taken.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.count() - shown, c.boxes);
        int sounds = 0;
        for (const SimulatedDesktop::ServiceRecord &record : desktop.serviceLog())
            sounds += record.service == "alertSound";
        EXPECT_EQ(sounds, c.sounds);
    }
}

TEST_F(RunTest, GoToActionSelectsTheFailedActionOfItsMacro)
{
    // The second action fails, at index 1 counted from zero, which is the number at the end of the
    // host's call below.
    NWMacroAction *macro = addMacro(QStringLiteral("Outer"), {pause(0), keystrokes("a nosuchkey")});
    // The answer is set before the run, because it is used up by the next box shown.
    dialogs.answerNextButton(QStringLiteral("Go To Action"));
    EXPECT_EQ(run(macro), 3);
    (void)QTest::qWaitFor([&] { return !host.calls.isEmpty(); }, hangTimeoutMs);
    EXPECT_EQ(host.calls, QStringList{"select @project/Outer 1"});

    // A macro of a project that is not the active one.
    host.active.reset();
    // The same failure without an active project: the box now offers to switch projects first,
    // under another button text.
    EXPECT_EQ(run(macro), 3);
    (void)QTest::qWaitFor([&] { return dialogs.count() == 2; }, hangTimeoutMs);
    EXPECT_EQ(dialogs.last().buttonList.value(1).text, "Switch Active Project and Go To Action");
}

// The pause lasts a minute, so an end before that can only come from the key.
TEST_F(RunTest, EscapeCancelsTheRunDuringAPause)
{
    NWMacroAction *macro = addMacro(QStringLiteral("Long"), {pause(60000), keystrokes("a")});
    LogCapture log;
    const double started = milliseconds();
    const int id = start(macro);
    // The key stays down until the run has ended, so it is seen whenever the run looks at the key
    // state.
    desktop.setKeyDown(53, true);
    const int status = finish(id);
    desktop.setKeyDown(53, false);
    EXPECT_EQ(status, 2);
    EXPECT_LT(milliseconds() - started, 60000.0);
    EXPECT_EQ(keyDowns(), 0) << "the pending element is not performed";
    EXPECT_TRUE(log.contains("Canceling current action"));
}

TEST_F(RunTest, RepeatingRunStopsAfterItsPassWhenToldForItsWindow)
{
    auto *menu = new NWMenu(QStringLiteral("M"), project.data());
    // Two windows on the same menu: a stop request must be matched by window, not by the menu
    // behind it.
    QMenuWindow window(menu);
    QMenuWindow otherWindow(menu);
    NWMacroAction *macro = addMacro(QStringLiteral("Again"), {keystrokes("a"), pause(1)});

    // The cast gives both list elements the same type, without which the list's type cannot be
    // deduced. The null entry stands for the request that names no window.
    for (QMenuWindow *stopper : {&window, static_cast<QMenuWindow *>(nullptr)}) {
        SCOPED_TRACE(stopper ? "for its window" : "for any window");
        desktop.clearPostedEvents();
        const int id = start(macro, false, true, &window);
        (void)QTest::qWaitFor([&] { return keyDowns() >= 3; }, hangTimeoutMs);
        // A request for the wrong window must change nothing.
        manager()->stopRepeatingMacroActionAtNextCycleForWindow(&otherWindow);
        // Each pass types one key, so three more key-downs mean that the run has gone through
        // several cycle ends, where a stop wrongly accepted would have taken effect.
        const int seen = keyDowns();
        (void)QTest::qWaitFor([&] { return keyDowns() >= seen + 3; }, hangTimeoutMs);
        EXPECT_GE(keyDowns(), seen + 3) << "another window leaves it repeating";
        // -1: no end has been reported yet.
        EXPECT_EQ(endOf(id), -1);
        if (stopper)
            manager()->stopRepeatingMacroActionAtNextCycleForWindow(stopper);
        else
            manager()->stopRepeatingMacroActionAtNextCycle();
        // Stopping a repeating run lets the pass finish and counts as completed, 1, not as
        // cancelled, 2.
        EXPECT_EQ(finish(id), 1);
    }
}

// An unknown kind is logged and passed over without failing the run, so the last action is still
// reached.
TEST_F(RunTest, OnlyActionKindsReachASlotInAnyLetterCase)
{
    // Names of the handler's own members are no kinds.
    const QStringList strangers = {"frobnicate", "endCurrentMacro", "deleteLater", "finished", "stopRepeating",
                                   "signalActionFailed", "onStarted"};
    QList<NWAction *> actions;
    for (const QString &kind : strangers)
        actions << makeAction(kind);
    // Written in capitals to show that letter case is ignored when a kind is looked up.
    actions << makeAction("MOVEMOUSE", {{"targetType", 1}, {"targetPositionX", 40}, {"targetPositionY", 50}});
    NWMacroAction *macro = addMacro(QStringLiteral("Strangers"), actions);
    LogCapture log;
    EXPECT_EQ(run(macro), 1);
    // One message for each of the seven strangers, and none for the capitalised action.
    EXPECT_EQ(log.messages().filter("Error: unknown action").size(), strangers.size());
    ASSERT_FALSE(desktop.postedEvents().isEmpty());
    // The target position arrives unchanged as the location of the first event, which shows that
    // the action was really performed.
    EXPECT_EQ(desktop.postedEvents().first().location, QPointF(40, 50));
}

TEST_F(RunTest, RunWithNothingToDoEndsAtOnceAsCompleted)
{
    NWMacroAction *macro = addMacro(QStringLiteral("Nothing"), {keystrokes("")});
    EXPECT_EQ(run(macro), 1);
}

TEST_F(RunTest, SecondStartCancelsTheFirstAndTakesTheNextId)
{
    NWMacroAction *slow = addMacro(QStringLiteral("Slow"), {pause(60000)});
    NWMacroAction *quick = addMacro(QStringLiteral("Quick"), {pause(0)});
    const int first = start(slow);
    const int second = start(quick);
    // Read without waiting: the first run is already reported as cancelled when the second start
    // returns.
    EXPECT_EQ(endOf(first), 2);
    // Ids are handed out in sequence, so two starts in a row differ by one.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(finish(second), 1);
    // Gives a second, late report of either run the chance to arrive, so that the counts below
    // would show it.
    QCoreApplication::processEvents();
    EXPECT_EQ(reportsOf(first), 1);
    EXPECT_EQ(reportsOf(second), 1);
}

TEST_F(RunTest, CancelFromAnotherThread)
{
    const int id = start(addMacro(QStringLiteral("Slow"), {pause(60000)}));
    std::thread canceller([] { MenuActionManager::get()->cancelCurrentMacroAction(); });
    const int status = finish(id);
    // Joined after finish, so the main thread is not blocked in join while the cancel is still
    // under way.
    canceller.join();
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(manager()->macroActionInProgress());
}

// A cancel that the runs' thread cannot take in time (it is busy with other
// work) is reported at once, and only once.
TEST_F(RunTest, CancelThatTimesOutIsReportedAsCancelledOnce)
{
    MacroTimings timings = macroTimings();
    // Shortened from the default of 1000, so that the wait for the blocked thread runs out
    // quickly.
    timings.cancelWait = 30;
    setMacroTimings(timings);
    const int id = start(addMacro(QStringLiteral("Slow"), {pause(60000)}));
    // Both flags are shared with the posted task, which runs on another thread and must not depend
    // on the locals of this function.
    const auto busy = std::make_shared<std::atomic<bool>>(false);
    const auto released = std::make_shared<std::atomic<bool>>(false);
    // The task occupies the runs' thread until `released` is set, so a cancel cannot be handled
    // there in the meantime.
    ActionThreadMailbox::of(manager()->findChild<QThread *>())->post([busy, released] {
        *busy = true;
        while (!*released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // The cancel must not come before the task has taken hold, or the thread would still be free
    // to answer it in time.
    ASSERT_TRUE(waitUntil([&] { return busy->load(); }));
    LogCapture log;
    manager()->cancelCurrentMacroAction();
    // The end is reported by the time the cancel call returns, although the thread is still held
    // by the task.
    EXPECT_EQ(endOf(id), 2);
    EXPECT_TRUE(log.contains("Warning: current macro did not cancel cleanly!"));
    // The run takes the cancel once the thread is free.
    *released = true;
    endRuns();
    QCoreApplication::processEvents();
    // Once freed, the thread handles the cancel too, but this must not add a second report.
    EXPECT_EQ(reportsOf(id), 1);
}

namespace {

// Cancels the run from the main thread while the action thread waits for
// this very look-up, and then finds nothing.
class CancellingFinder : public ActionTargetFinder
{
public:
    // Says that there is an element to look for, so the run goes on to the look-up below.
    bool isNull(const UIElementIdentifier *) override { return false; }
    int findInteractionPoint(const UIElementIdentifier *, QPoint &, bool, UIElementSearchOptions, const QVariant &,
                             UIElement **, UIElementPressTarget *) override
    {
        // The order matters: the run is cancelled first and the failed look-up is returned
        // afterwards, so the failure belongs to a run that is already over.
        MenuActionManager::get()->cancelCurrentMacroAction();
        return 1;
    }
};

} // namespace

// A cancel while the run waits for a look-up (here of an element waited for)
// ends that wait and the run at once; the look-up's failure, coming after
// the cancel, is reported to no one.
TEST_F(RunTest, ACancelDuringALookUpEndsTheRunAtOnceAndItsFailureIsNotReported)
{
    CancellingFinder finder;
    // The finder lives on this function's stack, so the previous one is put back at the end,
    // before it is destroyed.
    ActionTargetFinder *previous = ActionTargetFinder::install(&finder);
    auto *element = new UIElementCollection;
    NWAction *wait = makeAction("waitForUIElement", {{"waitFor", 0}, {"pauseTime", 0}});
    wait->options()->setOption(QStringLiteral("targetUIElement"), element);
    LogCapture log;
    const int id = start(addMacro(QStringLiteral("Wait"), {wait, keystrokes("a")}));
    EXPECT_EQ(finish(id), 2);
    // No warning means that the waiting thread took the cancel within its time limit and did not
    // have to be given up on.
    EXPECT_FALSE(log.contains("Warning: current macro did not cancel cleanly!"));
    // A run after it runs to its end, while anything left of the first comes in.
    EXPECT_EQ(run(addMacro(QStringLiteral("After"), {keystrokes("b")})), 1);
    // The one key-down is the "b" of the second run; the "a" behind the cancelled wait is not
    // typed.
    EXPECT_EQ(keyDowns(), 1);
    EXPECT_EQ(dialogs.count(), 0) << qPrintable(dialogs.count() ? dialogs.last().text : QString());
    EXPECT_TRUE(log.messages().filter("Action failed").isEmpty()) << qPrintable(log.messages().join('\n'));
    // Checked after the second run, so a belated report of the first would be counted here.
    EXPECT_EQ(reportsOf(id), 1);
    ActionTargetFinder::install(previous);
}

// With pauseDuring the key comes only after the 0.3 s command has ended; without it the key is
// typed and the run ends while the command is still going.
TEST_F(RunTest, ProcessesHoldTheRunOnlyWhenAskedTo)
{
    NWMacroAction *waits = addMacro(QStringLiteral("Waits"), {
        makeAction("executeShellCommand", {{"shellCommand", "sleep 0.3"}, {"pauseDuring", true}}), keystrokes("a")});
    const double started = milliseconds();
    EXPECT_EQ(run(waits), 1);
    EXPECT_GE(firstKeyDownAfter(started), 300.0);

    // The command creates this file after its sleep, so the file shows whether the command has
    // finished yet.
    const QString marker = folder.filePath(QStringLiteral("marker"));
    desktop.clearPostedEvents();
    NWMacroAction *goesOn = addMacro(QStringLiteral("GoesOn"), {
        makeAction("executeShellCommand", {{"shellCommand", QStringLiteral("sleep 0.3; touch '%1'").arg(marker)},
                                           {"pauseDuring", false}}),
        keystrokes("a")});
    EXPECT_EQ(run(goesOn), 1);
    EXPECT_EQ(keyDowns(), 1) << "the run went on after the command";
    EXPECT_FALSE(QFile::exists(marker)) << "the run did not wait for the command";
    // The command outlives the run that started it: the file appears later, without the run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, hangTimeoutMs));
}

// The comment's duration is ten minutes, so a run that waited for it would not end within the
// test.
TEST_F(RunTest, ACommentThatDoesNotPauseLetsTheRunGoOn)
{
    NWMacroAction *macro = addMacro(QStringLiteral("Unpaused"), {
        makeAction("comment", {{"text", "hi"}, {"pauseDuring", false}, {"duration", 600000}}), keystrokes("a")});
    EXPECT_EQ(run(macro), 1);
    EXPECT_EQ(keyDowns(), 1);
}

TEST_F(RunTest, ProgramThatCannotStartFailsItsAction)
{
    // The program to start is read from the settings, which lets the test name one that does not
    // exist.
    QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro"))
        .setValue(QStringLiteral("appleScriptProgram"), QStringLiteral("/nonexistent/osascript"));
    // The script itself exists, so the program is the only thing that can fail.
    const QString script = existingFile();
    // A failed start ends the run even when the action would not have waited for the program.
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait);
        LogCapture log;
        NWMacroAction *macro = addMacro(QStringLiteral("Script"), {
            makeAction("runAppleScript", {{"appleScriptPath", script}, {"pauseDuring", wait}}), keystrokes("a")});
        EXPECT_EQ(run(macro, true), 3);
        // Logged once per run: a program that cannot be started is not tried again.
        EXPECT_EQ(log.messages().filter("The following program could not be started: /nonexistent/osascript").size(),
                  1);
    }
    EXPECT_EQ(keyDowns(), 0);
    // Settings are stored outside this object and outlast it, so the entry is removed to give
    // later tests the default again.
    QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro")).remove(QStringLiteral("appleScriptProgram"));
}

TEST_F(RunTest, ScriptProgramThatCannotStartIsNamedWithItsSettingInTheBox)
{
    struct Case
    {
        const char *kind;
        const char *pathOption;
        const char *setting;
    };
    const Case cases[] = {
        {"runAppleScript", "appleScriptPath", "appleScriptProgram"},
        {"runAutomatorWorkflow", "automatorWorkflowPath", "automatorProgram"},
    };
    QSettings settings(QStringLiteral("nordwell"), QStringLiteral("quintaro"));
    const QString script = existingFile();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // A different path for each case, for example one ending in "no-such-automatorProgram", so
        // the text shows that the right setting was read.
        const QString program = folder.filePath(QStringLiteral("no-such-") + c.setting);
        settings.setValue(QLatin1String(c.setting), program);
        // Writes the value out at once, so that it is also seen by readers that do not share this
        // object.
        settings.sync();
        const int shown = dialogs.count();
        NWMacroAction *macro = addMacro(QStringLiteral("Script"), {makeAction(c.kind, {{c.pathOption, script}})});
        EXPECT_EQ(run(macro), 3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.count() > shown; }, hangTimeoutMs));
        // The box names the program, the setting that chose it and the file that holds the
        // setting, so that the user can correct it.
        EXPECT_EQ(dialogs.last().text, QString::fromLatin1(failureLead)
                                           + "The following program could not be started: " + program
                                           + "\n\nThe program is chosen by the setting \"" + c.setting + "\" in "
                                           + settings.fileName() + ".\n");
        // Leaves the next case and later tests with the default program.
        settings.remove(QLatin1String(c.setting));
    }
}

// Out of the box a script or workflow action runs its file: a script
// through the interpreter of its first line, waited for; a file that cannot
// run fails the run at once, saying why.
TEST_F(RunTest, ScriptAndWorkflowFilesRunThemselves)
{
    struct Case
    {
        const char *kind;
        const char *pathOption;
    };
    const Case cases[] = {{"runAppleScript", "appleScriptPath"}, {"runAutomatorWorkflow", "automatorWorkflowPath"}};
    const QString marker = folder.filePath(QStringLiteral("ran"));
    // The space in the name checks that the path is passed on as one argument.
    const QString script = folder.filePath(QStringLiteral("make marker.sh"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script sleeps before it writes, so the marker is there right after the run only if the
    // run waited. It writes its own path, which shows what was run.
    file.write(QStringLiteral("#!/bin/sh\nsleep 0.2\necho \"$0\" >> '%1'\n").arg(marker).toUtf8());
    // Writes out what is buffered; the script must be complete on disk before it is run.
    file.close();
    const QString notes = existingFile();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // The script appends, so without this the second case would find two lines, and the marker
        // would exist even if nothing had run.
        QFile::remove(marker);
        NWMacroAction *ran = addMacro(QStringLiteral("Runs"), {makeAction(c.kind, {{c.pathOption, script}})});
        EXPECT_EQ(run(ran), 1);
        QFile written(marker);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the run waited for the script";
        // The line break is added by echo.
        EXPECT_EQ(written.readAll(), script.toUtf8() + "\n");

        LogCapture log;
        const int shown = dialogs.count();
        NWMacroAction *refused = addMacro(QStringLiteral("Refused"), {makeAction(c.kind, {{c.pathOption, notes}}),
                                                                      keystrokes("a")});
        EXPECT_EQ(run(refused), 3);
        EXPECT_EQ(log.messages().filter("[Macro execution] Action failed, attempt:").size(), 1) << "not retried";
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.count() > shown; }, hangTimeoutMs));
        EXPECT_EQ(dialogs.last().text, QString::fromLatin1(failureLead) + "The file:\n\"" + notes
                                           + "\"\ncannot be run: it is neither an executable file nor a script whose "
                                             "first line (#!) names the program that runs it\n");
    }
    // The keystroke behind the refused file is typed in neither case.
    EXPECT_EQ(keyDowns(), 0);
}

// Unlike a file that cannot be run, a path that is empty, has no project to be relative to, or
// leads to nothing is tried again, so each reason is logged at least twice.
TEST_F(RunTest, FileOptionsAreRetriedUntilTheTimeOut)
{
    struct Case
    {
        const char *path;
        bool withProject;
        const char *reason;
    };
    const Case cases[] = {
        {"", true, "No path to a file was specified"},
        {"relative.txt", false, "Cannot locate a project-relative file when there is no active project"},
        {"/no/such/file", true, "The file:\n\"/no/such/file\"\ndoes not exist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        LogCapture log;
        NWMacroAction *macro = addMacro(QStringLiteral("File"), {makeAction("openFile", {{"filePath", c.path}})});
        // Goes to the manager directly, so that a case can pass a null project; that is what makes
        // the relative path fail.
        const int id = manager()->executeMacroAction(macro, c.withProject ? project : NWProjectSharedPtr(), false,
                                                     nullptr, true);
        EXPECT_EQ(finish(id), 3);
        EXPECT_GE(log.messages().filter(QString::fromUtf8(c.reason)).size(), 2);
    }
}

TEST_F(RunTest, ThreadStopsAndStartsAgain)
{
    const int running = start(addMacro(QStringLiteral("Slow"), {pause(60000)}));
    // Stops the thread in the middle of a pause of one minute; the run's end is known when the
    // call returns.
    manager()->deinitialize();
    EXPECT_EQ(endOf(running), 2) << "a run still going when the thread stops is reported as cancelled";
    manager()->initialize();
    // A complete run shows that the manager can be used again after being initialised a second
    // time.
    EXPECT_EQ(run(addMacro(QStringLiteral("After"), {keystrokes("a")})), 1);
    EXPECT_EQ(keyDowns(), 1);
}
