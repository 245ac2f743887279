// The Keyboard Viewer's state machine, stepped by hand: its clock is the
// test's, and its repeating timers fire only when a test calls their slot.

#include "desktoptest.h"
#include "onscreenkeyboards.h"
#include "eventloopwait.h"
#include "checkedlists.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

namespace {

// Launches are logged by this path, while running processes are looked up by the identifier below.
const QString viewerPath = QStringLiteral("/System/Library/Input Methods/KeyboardViewer.app");
const QString viewerIdentifier = QStringLiteral("com.apple.KeyboardViewer");

// A launched viewer: one window whose close button closes it.
const char viewerWindow[] = R"({"id": "viewerWindow", "role": "AXWindow", "title": "Keyboard",
    "frame": [100, 600, 800, 250], "attributes": {"AXCloseButton": {"element": "viewerClose"}},
    "children": [{"id": "viewerClose", "role": "AXButton", "subrole": "AXCloseButton",
                  "actions": [{"name": "AXPress", "closes": "viewerWindow"}]}]})";

// Text that does not parse gives an empty object and no error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// One hour in milliseconds, far longer than a test runs, so a timer with this interval does not
// fire by itself.
constexpr int never = 3600000;

// Drives a manager by moving the clock and calling the timer slots directly, which makes each
// limit testable to the millisecond. The viewer is a simulated application whose behaviour a test
// chooses, while the helper is a real shell script steered through files in a temporary folder.
// Real waiting is needed only where a process, a notification or the short recheck for an old
// viewer takes part.
class KeyboardViewerTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        desktop.setOsMinorVersion(14);
        desktop.setBundleRoot(testDataPath("platform/desktop"));
        setViewer({});
        // Later than anything an earlier test left in the program's own manager.
        static double start = 0;
        // Raises the static start first and then copies it, so the first test begins at 1000000 ms
        // and the second at 2000000 ms.
        clock = start += 1e6;
        setKeyboardViewerClock([this] { return clock; });
        KeyboardViewerTimings timings;
        timings.showRetryDelay = timings.hideRetryInterval = never;
        timings.observerRetryInterval = timings.terminationCheckInterval = never;
        // This recheck is the one that runs by itself. It still measures its limit on the test's
        // clock.
        timings.staleProcessRecheck = 1;
        setKeyboardViewerTimings(timings);
        setShowKeyboardViewerProgramPath(helperFolder.filePath(QStringLiteral("showKeyboardViewer")));
        // Created last, so that the clock, the timings and the helper path are in place when it
        // starts.
        manager = std::make_unique<KeyboardViewerManager>();
    }

    void TearDown() override
    {
        // A helper still running would report to the manager.
        if (!QFile::exists(helperFolder.filePath(QStringLiteral("exit"))))
            finishHelper(1);
        // Runs the event loop until the manager has noticed the helper's end. The result is
        // dropped because the clean-up has to go on either way.
        static_cast<void>(QTest::qWaitFor([this] { return !manager->showIsInProgress(); }, hangTimeoutMs));
        // Destroyed before the clock is replaced, because a live manager could still ask for the
        // time and the clock callback captures this.
        manager.reset();
        setKeyboardViewerClock({});
        setKeyboardViewerTimings({});
        setShowKeyboardViewerProgramPath({});
        DesktopTest::TearDown();
    }

    // How the viewer behaves once launched; by default it shows its window
    // and quits when asked.
    struct Viewer
    {
        // Tests fill these fields by position, so their order matters: {true, false} is a viewer
        // that shows its window but ignores a polite request to quit.
        bool hasWindow = true;
        bool quitsWhenAsked = true;
        bool survivesForceQuit = false;
        bool failsToLaunch = false;
    };
    void setViewer(const Viewer &viewer)
    {
        SimulatedDesktop::ApplicationBehaviour behaviour;
        behaviour.quitsWhenAsked = viewer.quitsWhenAsked;
        behaviour.survivesForceQuit = viewer.survivesForceQuit;
        behaviour.failsToLaunch = viewer.failsToLaunch;
        // The root's id is also the place where a test can insert the window later.
        behaviour.elements = QJsonObject{{"id", "viewer"}};
        if (viewer.hasWindow)
            behaviour.elements.insert("children", QJsonArray{json(viewerWindow)});
        desktop.setApplicationBehaviour(viewerIdentifier, behaviour);
    }

    QList<int> viewers() const { return applicationPidsForBundleId(viewerIdentifier); }
    bool viewerHasWindow() const { return !UIElementRef::adopt(copyKeyboardViewerWindowElement()).isNull(); }
    // Returns the arguments of one service in the order of the calls, so a test can check both how
    // often it was used and on what.
    QStringList services(const QString &service) const
    {
        QStringList arguments;
        for (const SimulatedDesktop::ServiceRecord &record : desktop.serviceLog()) {
            if (record.service == service)
                arguments << record.argument;
        }
        return arguments;
    }
    // Counts launches from the desktop's log, including one that a test makes itself in place of
    // the helper.
    int launches() const { return services("launch").count(viewerPath); }
    // Presses the button through the platform and not through the manager, which can learn of it
    // only by watching the window.
    void closeByHand() { platformBackend()->performAction(desktop.element("viewerClose"), "AXPress"); }

    // The helper program: it notes each run and ends with the code written
    // by `finishHelper` (at once when that was written before).
    void writeHelper(bool executable = true)
    {
        QFile script(helperFolder.filePath(QStringLiteral("showKeyboardViewer")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        const QString folder = helperFolder.path();
        // The script adds a line to "runs", then waits for "exit" and ends with the code in it. It
        // also stops, with code 1, once the folder is gone, so it does not outlive the test for
        // long.
        script.write(QStringLiteral("#!/bin/sh\necho run >> '%1/runs'\n"
                                    "while [ ! -e '%1/exit' ] && [ -d '%1' ]; do sleep 0.01; done\n"
                                    "exit $(cat '%1/exit' 2>/dev/null || echo 1)\n")
                         .arg(folder)
                         .toUtf8());
        script.close();
        if (executable)
            script.setPermissions(script.permissions() | QFile::ExeOwner);
        // With the viewer enabled as an input source the manager uses the helper; without it, it
        // launches the application directly. This holds for a script that is not executable as
        // well.
        desktop.setInputSource(viewerIdentifier, true);
    }
    void finishHelper(int code)
    {
        QFile file(helperFolder.filePath(QStringLiteral("exit")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(code));
    }
    // One line for each run, so the newlines are counted; 0 when the helper has not run yet.
    int helperRuns() const
    {
        QFile file(helperFolder.filePath(QStringLiteral("runs")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    }

    // In milliseconds. The manager reads it through the callback, so a change takes effect at its
    // next look.
    double clock = 0;
    QTemporaryDir helperFolder;
    std::unique_ptr<KeyboardViewerManager> manager;
};

} // namespace

TEST_F(KeyboardViewerTest, ShowQuietPeriodHideAndTerminationStepByStep)
{
    QSignalSpy terminated(manager.get(), &KeyboardViewerManager::keyboardViewerTerminated);
    LogCapture log;
    EXPECT_TRUE(manager->isIdle());

    // Showing: with no viewer running nothing is ended and the viewer starts.
    manager->toggleKeyboardViewer();
    // No input source is enabled in this test, so the manager launches the viewer itself.
    EXPECT_TRUE(log.contains("NB: Using process method to toggle Keyboard Viewer"));
    EXPECT_TRUE(services("forceTerminate").isEmpty());
    EXPECT_EQ(launches(), 1);
    EXPECT_EQ(terminated.count(), 1) << "clearing away an old viewer reports its end";
    // Shown: a quiet period, and the window is watched.
    ASSERT_TRUE(viewerHasWindow());
    EXPECT_FALSE(manager->toggleIsDisabled());
    EXPECT_FALSE(manager->showIsInProgress());
    EXPECT_TRUE(manager->isInQuietPeriod());
    EXPECT_TRUE(manager->isWatchingForClose());

    // A toggle within the quiet period finds the window; its hide waits.
    clock += 649;
    // The quiet period after a show lasts 650 ms. At 649 ms the hide still has to wait, and the 1
    // ms added further down ends it.
    manager->toggleKeyboardViewer();
    EXPECT_TRUE(manager->isRetryingHide());
    // Takes the place of the hide timer, whose own interval is an hour here.
    manager->hideKeyboardViewerTimerCallback();
    EXPECT_TRUE(manager->isRetryingHide());
    EXPECT_TRUE(viewerHasWindow());
    EXPECT_TRUE(desktop.performedActions().isEmpty());

    // Hiding: once the period is over the retry presses the close button.
    clock += 1;
    manager->hideKeyboardViewerTimerCallback();
    EXPECT_FALSE(manager->isRetryingHide());
    EXPECT_EQ(desktop.performedActions(), QStringList{"viewerClose:AXPress"});
    EXPECT_TRUE(log.contains("Hiding keyboard viewer"));
    EXPECT_FALSE(viewerHasWindow());
    EXPECT_FALSE(manager->isWatchingForClose());
    // A hide starts a quiet period of its own, this time of 1000 ms: it still holds at 999 ms and
    // is over at 1000.
    EXPECT_TRUE(manager->isInQuietPeriod());

    // Terminating: the process is asked to quit from 1000 ms on.
    EXPECT_TRUE(manager->isTerminating());
    clock += 999;
    manager->checkKeyboardViewerTerminated();
    EXPECT_EQ(viewers().size(), 1);
    EXPECT_TRUE(manager->isInQuietPeriod());
    clock += 1;
    EXPECT_FALSE(manager->isInQuietPeriod());
    // Asks the viewer to quit, which it does at once. The manager does not look again in the same
    // call, so it takes another check to end the termination.
    manager->checkKeyboardViewerTerminated();
    EXPECT_TRUE(viewers().isEmpty());
    EXPECT_TRUE(manager->isTerminating()) << "the next check sees it gone";
    manager->checkKeyboardViewerTerminated();
    EXPECT_FALSE(manager->isTerminating());
    // One report came from the show, which clears away old viewers first, and one from this
    // viewer's real end.
    EXPECT_EQ(terminated.count(), 2);
    EXPECT_TRUE(services("forceTerminate").isEmpty()) << "the polite request was enough";

    // Idle again: the next toggle shows a new viewer.
    EXPECT_TRUE(manager->isIdle());
    manager->toggleKeyboardViewer();
    EXPECT_EQ(launches(), 2);
    EXPECT_TRUE(viewerHasWindow());
}

TEST_F(KeyboardViewerTest, ClosedByHandTheViewerIsForcedToQuitAfterThreeSeconds)
{
    setViewer({true, false});
    QSignalSpy closed(manager.get(), &KeyboardViewerManager::keyboardViewerClosed);
    QSignalSpy terminated(manager.get(), &KeyboardViewerManager::keyboardViewerTerminated);
    manager->toggleKeyboardViewer();
    ASSERT_EQ(viewers().size(), 1);
    const int pid = firstOf(viewers());
    // Drops the report made while showing, so the count below covers only the forced end.
    terminated.clear();

    closeByHand();
    // The close reaches the manager as a notification from the watched window, which needs the
    // event loop.
    ASSERT_TRUE(closed.wait(hangTimeoutMs));
    EXPECT_FALSE(manager->isWatchingForClose());
    EXPECT_TRUE(manager->isTerminating()) << "terminate after close was set";

    clock += 1000;
    manager->checkKeyboardViewerTerminated();   // the polite request goes unheard
    EXPECT_EQ(viewers(), QList<int>{pid});
    EXPECT_TRUE(manager->isTerminating());
    clock += 1999;
    // 1000 + 1999 = 2999 ms since the close, one short of the 3000 ms after which force is used.
    manager->checkKeyboardViewerTerminated();
    EXPECT_TRUE(services("forceTerminate").isEmpty());
    clock += 1;
    manager->checkKeyboardViewerTerminated();
    // Force is aimed at the process id noted at the start, so it is the viewer this test showed.
    EXPECT_EQ(services("forceTerminate"), QStringList{QString::number(pid)});
    EXPECT_TRUE(viewers().isEmpty());
    EXPECT_FALSE(manager->isTerminating());
    EXPECT_EQ(terminated.count(), 1) << "reported without waiting for the next check";
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(KeyboardViewerTest, ShowDuringATerminationIsRetriedOnce)
{
    setViewer({true, false});
    manager->toggleKeyboardViewer();
    clock += 650;
    manager->toggleKeyboardViewer();   // hides at once: the quiet period is over
    ASSERT_FALSE(viewerHasWindow());
    ASSERT_TRUE(manager->isTerminating());
    clock += 1000;   // the hide's quiet period is over; the stubborn viewer still runs
    // Sends the polite request, which this viewer ignores, so the termination goes on while the
    // quiet period is already over.
    manager->checkKeyboardViewerTerminated();
    ASSERT_FALSE(manager->isInQuietPeriod());
    ASSERT_TRUE(manager->isTerminating());

    // With no window open the toggle means a show. It cannot run beside a termination, so it is
    // put off to a retry.
    manager->toggleKeyboardViewer();
    EXPECT_TRUE(manager->isRetryingShow());
    manager->showKeyboardViewerTimerCallback();
    EXPECT_FALSE(manager->isRetryingShow()) << "a failed retry is not retried";
    // Still the launch from the start of the test: neither the toggle nor its retry started a
    // second viewer.
    EXPECT_EQ(launches(), 1);

    // A retry that comes after the termination has ended shows the viewer.
    manager->toggleKeyboardViewer();
    EXPECT_TRUE(manager->isRetryingShow());
    clock += 2000;
    // 1000 + 2000 = 3000 ms since the hide, so this check forces the viewer to quit and ends the
    // termination.
    manager->checkKeyboardViewerTerminated();
    ASSERT_FALSE(manager->isTerminating());
    manager->showKeyboardViewerTimerCallback();
    EXPECT_EQ(launches(), 2);
    EXPECT_TRUE(viewerHasWindow());
    EXPECT_FALSE(manager->isRetryingShow());
}

TEST_F(KeyboardViewerTest, StaleViewerIsEndedBeforeTheShow)
{
    RunningApplication stale;
    stale.bundleIdentifier = viewerIdentifier;
    stale.bundlePath = viewerPath;
    // Adds the process directly, so it has no window and does not appear in the log as a launch.
    const int pid = desktop.addRunningApplication(stale);
    ASSERT_FALSE(viewerHasWindow());

    manager->toggleKeyboardViewer();
    QStringList order;
    for (const SimulatedDesktop::ServiceRecord &record : desktop.serviceLog())
        order << record.service + QLatin1Char(' ') + record.argument;
    // The log holds both services in call order, which proves that the old process was ended
    // before the new one started.
    EXPECT_EQ(order, (QStringList{QStringLiteral("forceTerminate %1").arg(pid), "launch " + viewerPath}));
    EXPECT_EQ(viewers().size(), 1);
    EXPECT_NE(firstOf(viewers()), pid);
    EXPECT_TRUE(viewerHasWindow());
}

TEST_F(KeyboardViewerTest, StaleViewerThatWillNotEndBlocksTheShowAndItsOneRetry)
{
    // Has a window, would quit when asked, but survives being forced. The show uses force at once,
    // so the last value is what blocks it.
    setViewer({true, true, true});
    RunningApplication stale;
    stale.bundleIdentifier = viewerIdentifier;
    stale.bundlePath = viewerPath;
    desktop.addRunningApplication(stale);
    const QString cannotEnd =
        "Error: Cannot invoke Keyboard Viewer. Couldn't terminate existing Keyboard Viewer process.";
    LogCapture log;

    manager->toggleKeyboardViewer();
    EXPECT_EQ(services("forceTerminate").size(), 1);
    EXPECT_TRUE(manager->showIsInProgress()) << "waiting for the old process to end";
    EXPECT_TRUE(manager->toggleIsDisabled());
    // The checks go on every few milliseconds until the clock reaches 300 ms.
    clock += 300;
    // The recheck runs on a real timer of 1 ms but compares against the test's clock, so it gives
    // up soon after the clock has moved by 300 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(cannotEnd); }, hangTimeoutMs));
    EXPECT_FALSE(manager->showIsInProgress());
    EXPECT_FALSE(manager->toggleIsDisabled());
    EXPECT_FALSE(manager->isInQuietPeriod());
    EXPECT_TRUE(manager->isRetryingShow());

    // The retry goes through the whole attempt again, including a second forced quit, and so needs
    // another 300 ms on the clock.
    manager->showKeyboardViewerTimerCallback();
    EXPECT_EQ(services("forceTerminate").size(), 2);
    clock += 300;
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(cannotEnd) == 2; }, hangTimeoutMs));
    // The second failure arms no further retry; otherwise a process that will not end would keep
    // the show repeating.
    EXPECT_FALSE(manager->isRetryingShow());
    EXPECT_EQ(launches(), 0);
}

TEST_F(KeyboardViewerTest, FailedShowsClearTheirStateAndAreRetriedOnce)
{
    // Names the point at which a show breaks: the direct launch, the check for the helper file,
    // the check of its permission, or the helper's own end.
    enum Helper { NoInputMenu, Missing, NotExecutable, Exits };
    const struct
    {
        const char *name;
        Helper helper;
        int exitCode;   // -1: never ends
        const char *warning;
    } cases[] = {
        {"launch fails", NoInputMenu, 0, "Error: Failed to launch KeyboardViewer.app"},
        {"helper missing", Missing, 0, "Error: showKeyboardViewer does not exist"},
        {"helper not executable", NotExecutable, 0, "Error: showKeyboardViewer is not executable"},
        {"helper fails", Exits, 2, "Error: showKeyboardViewer failed. Exit code: 2"},
        {"helper hangs", Exits, -1, "Error: showKeyboardViewer failed to finish in a timely manner"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        manager = std::make_unique<KeyboardViewerManager>();
        // An "exit" file from the row before would end the next helper at once, and an old "runs"
        // file would spoil the count.
        for (const char *file : {"showKeyboardViewer", "exit", "runs"})
            QFile::remove(helperFolder.filePath(QLatin1String(file)));
        Viewer viewer;
        viewer.failsToLaunch = c.helper == NoInputMenu;
        setViewer(viewer);
        desktop.setInputSource(viewerIdentifier, c.helper != NoInputMenu);
        // For Missing nothing is written, so the file stays absent although the input source is
        // enabled.
        if (c.helper == NotExecutable || c.helper == Exits)
            writeHelper(c.helper == Exits);
        // Written before the helper starts, so it ends at once with this code. With -1 there is no
        // file and the helper waits until the manager's time limit.
        if (c.exitCode >= 0)
            finishHelper(c.exitCode);
        // Starts from the current timings so that the long intervals set by the fixture stay in
        // force.
        KeyboardViewerTimings timings = keyboardViewerTimings();
        // 100 ms keeps the hanging row short. The other rows get 10000 ms, so that a slow start of
        // the process is not mistaken for a hang.
        timings.helperProgramTimeout = c.exitCode < 0 ? 100 : 10000;
        setKeyboardViewerTimings(timings);
        LogCapture log;

        manager->toggleKeyboardViewer();
        // Failures around a helper process are reported through the event loop, so each row waits
        // for its message.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(c.warning) == 1; }, hangTimeoutMs));
        EXPECT_FALSE(manager->showIsInProgress());
        EXPECT_FALSE(manager->toggleIsDisabled()) << "the next toggle may try at once";
        EXPECT_FALSE(manager->isInQuietPeriod());
        EXPECT_TRUE(manager->isRetryingShow());

        manager->showKeyboardViewerTimerCallback();
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(c.warning) == 2; }, hangTimeoutMs));
        EXPECT_FALSE(manager->isRetryingShow());
        EXPECT_TRUE(viewers().isEmpty());
        // True only for the row with exit code 2, whose helper ran once for the toggle and once
        // for the retry.
        if (c.exitCode > 0) {
            EXPECT_EQ(helperRuns(), 2);
        }
    }
}

TEST_F(KeyboardViewerTest, HelperShowsTheViewerAndAHideMeanwhileGivesUpAfterFourSeconds)
{
    writeHelper();
    LogCapture log;
    manager->toggleKeyboardViewer();
    EXPECT_TRUE(log.contains("NB: Using input menu method to toggle Keyboard Viewer"));
    // Waits until the script has really started; from here on it stays alive until finishHelper is
    // called.
    ASSERT_TRUE(QTest::qWaitFor([this] { return helperRuns() == 1; }, hangTimeoutMs));
    EXPECT_TRUE(manager->showIsInProgress());
    EXPECT_TRUE(manager->toggleIsDisabled());

    // The helper has brought the viewer up but not yet ended.
    ASSERT_TRUE(desktop.launchApplication(viewerPath));
    // The viewer's window is open by now, so this toggle means a hide even though the show has not
    // finished.
    manager->toggleKeyboardViewer();
    EXPECT_TRUE(manager->isRetryingHide()) << "no hide while the show is in progress";
    clock += 3999;
    // A hide that is held back by a show waits 4000 ms. At 3999 it still retries and leaves the
    // viewer alone.
    manager->hideKeyboardViewerTimerCallback();
    EXPECT_TRUE(manager->isRetryingHide());
    EXPECT_FALSE(manager->isTerminating());
    clock += 1;
    manager->hideKeyboardViewerTimerCallback();
    EXPECT_FALSE(manager->isRetryingHide());
    EXPECT_TRUE(manager->isTerminating()) << "given up: the viewer is ended";
    // Giving up skips the close button and goes straight to ending the process.
    EXPECT_TRUE(desktop.performedActions().isEmpty());

    finishHelper(0);
    // The helper's success completes the show as usual, with its quiet period and the watch on the
    // window, although a termination is already under way.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !manager->showIsInProgress(); }, hangTimeoutMs));
    EXPECT_FALSE(manager->toggleIsDisabled());
    EXPECT_TRUE(manager->isInQuietPeriod());
    EXPECT_TRUE(manager->isWatchingForClose());
    EXPECT_EQ(launches(), 1) << "only the helper's";
}

TEST_F(KeyboardViewerTest, WindowIsWatchedOnceItAppears)
{
    // Sets hasWindow to false: the process runs but shows nothing yet.
    setViewer({false});
    QSignalSpy closed(manager.get(), &KeyboardViewerManager::keyboardViewerClosed);
    manager->toggleKeyboardViewer();
    ASSERT_EQ(viewers().size(), 1);
    // There is no window to watch yet, so the manager keeps trying at intervals and does not treat
    // the show as failed.
    EXPECT_TRUE(manager->isCreatingObserver());
    manager->createObserverTimerCallback();
    EXPECT_TRUE(manager->isCreatingObserver());
    EXPECT_FALSE(manager->isWatchingForClose());

    ASSERT_TRUE(desktop.insertElement(QStringLiteral("viewer"), -1, json(viewerWindow)));
    // The same retry step now finds the window, starts the watch and stops retrying.
    manager->createObserverTimerCallback();
    EXPECT_FALSE(manager->isCreatingObserver());
    EXPECT_TRUE(manager->isWatchingForClose());
    closeByHand();
    ASSERT_TRUE(closed.wait(hangTimeoutMs));
    EXPECT_TRUE(manager->isTerminating());
}

TEST_F(KeyboardViewerTest, TimersRunTheCycleWhenLeftToThemselves)
{
    KeyboardViewerTimings timings = keyboardViewerTimings();
    timings.showRetryDelay = timings.hideRetryInterval = 1;
    timings.observerRetryInterval = timings.terminationCheckInterval = 1;
    setKeyboardViewerTimings(timings);
    setViewer({true, false});
    // Created anew after the timings were changed, so that its timers work with the short
    // intervals.
    manager = std::make_unique<KeyboardViewerManager>();
    QSignalSpy terminated(manager.get(), &KeyboardViewerManager::keyboardViewerTerminated);

    manager->toggleKeyboardViewer();
    ASSERT_TRUE(viewerHasWindow());
    manager->toggleKeyboardViewer();
    EXPECT_TRUE(manager->isRetryingHide()) << "the quiet period holds the hide";
    // The timers fire in real time, but the periods are measured on the test's clock. Without this
    // step the hide would be put off without end.
    clock += 650;
    ASSERT_TRUE(QTest::qWaitFor([this] { return !viewerHasWindow(); }, hangTimeoutMs));
    EXPECT_FALSE(manager->isRetryingHide());
    // Passes the 1000 ms and the 3000 ms limit in one jump. The viewer ignores polite requests, so
    // one forced quit has to end it.
    clock += 3000;
    ASSERT_TRUE(QTest::qWaitFor([this] { return viewers().isEmpty(); }, hangTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([this] { return manager->isIdle(); }, hangTimeoutMs));
    EXPECT_EQ(services("forceTerminate").size(), 1);
    // One report from clearing the way for the show and one from the viewer's end.
    EXPECT_EQ(terminated.count(), 2);
}

// Last two: they leave the program's own manager behind, idle.
TEST_F(KeyboardViewerTest, TheOneManagerLivesOnTheMainThreadWhoeverAsksFirst)
{
    KeyboardViewerManager *fromWorker = nullptr;
    std::thread worker([&fromWorker] { fromWorker = KeyboardViewerManager::get(); });
    // The main thread is blocked here and runs no event loop, so get has to return without its
    // help. The join also makes it safe to read the pointer written by the worker.
    worker.join();
    EXPECT_EQ(fromWorker, KeyboardViewerManager::get());
    // A QObject's thread decides where its timers and queued slots run, so a manager bound to the
    // worker would stop working once that thread ended.
    EXPECT_EQ(fromWorker->thread(), QCoreApplication::instance()->thread());
    LogCapture log;
    // A second object beside the shared one is reported in the log, but its construction is not
    // prevented.
    KeyboardViewerManager second;
    EXPECT_TRUE(log.contains("Error: creating more than one instance of singleton class KeyboardViewerManager"));
}

TEST_F(KeyboardViewerTest, TypeZeroMeansTheViewerUpToCatalinaAndTheAccessibilityKeyboardAfter)
{
    LogCapture log;
    // Minor version 16 comes after Catalina, which is 15, so type 0 must not launch the viewer
    // here.
    desktop.setOsMinorVersion(16);
    toggleOnScreenKeyboard(0);
    EXPECT_TRUE(log.contains("Toggling Accessibility Keyboard"));
    EXPECT_EQ(launches(), 0);

    desktop.setOsMinorVersion(15);
    toggleOnScreenKeyboard(0);
    EXPECT_EQ(launches(), 1);
    // toggleOnScreenKeyboard works with the shared manager and not with the fixture's, so the
    // remaining steps are made on this one.
    KeyboardViewerManager *shared = KeyboardViewerManager::get();
    EXPECT_TRUE(viewerHasWindow());
    clock += 650;
    // At 650 ms the quiet period is just over, so the window closes at once and no retry is
    // needed.
    shared->toggleKeyboardViewer();
    EXPECT_FALSE(viewerHasWindow());
    clock += 1000;
    // The first check asks the viewer to quit and the second sees that it is gone. This leaves the
    // shared manager idle before the fixture takes its clock away.
    shared->checkKeyboardViewerTerminated();
    shared->checkKeyboardViewerTerminated();
    EXPECT_TRUE(shared->isIdle());
}
