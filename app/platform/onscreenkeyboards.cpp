// The on-screen keyboards. The Keyboard Viewer's state lives in its manager
// on the main thread, where all its timers, observers and processes run.

#include "onscreenkeyboards.h"

#include "platform.h"
#include "startenvironment.h"
#include "threadhandoff.h"
#include "timedwait.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace {

const QString viewerBundleIdentifier = QStringLiteral("com.apple.KeyboardViewer");
const QString viewerProcessName = QStringLiteral("KeyboardViewer");
const QString viewerApplicationPath = QStringLiteral("/System/Library/Input Methods/KeyboardViewer.app");
const QString inputMenuDomain = QStringLiteral("com.apple.TextInputMenu");
const QString inputMenuAgent = QStringLiteral("com.apple.TextInputMenuAgent");
const QString characterPalette = QStringLiteral("com.apple.CharacterPaletteIM");
const QString axPress = QStringLiteral("AXPress");
const QString extrasMenuBar = QStringLiteral("AXExtrasMenuBar");

// Guards the three variables below, which may be set on one thread and read on another.
std::mutex settingsMutex;
KeyboardViewerTimings currentTimings;
QString helperProgramPath;
std::function<double()> viewerClock;

// Reads the injected clock, or milliseconds() when none is set. The clock runs while settingsMutex
// is held, so it must not call the settings functions of this code: the mutex is not recursive,
// and the thread would wait for itself.
double now()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return viewerClock ? viewerClock() : milliseconds();
}

const char *const cannotTerminate =
    "Error: Cannot invoke Keyboard Viewer. Couldn't terminate existing Keyboard Viewer process.";

QList<int> runningViewers()
{
    return applicationPidsForBundleId(viewerBundleIdentifier);
}

// The copy function returns a retained element; adopting it gives that retain back once the test
// is done.
bool viewerHasWindow()
{
    return !UIElementRef::adopt(copyKeyboardViewerWindowElement()).isNull();
}

// A null reference when no positive pid is found, so callers test the element and need not look at
// the pid.
UIElementRef applicationElementOf(const QString &bundleIdentifier)
{
    const int pid = applicationPidForBundleId(bundleIdentifier);
    return pid > 0 ? UIElementRef::adopt(axCreateApplication(pid)) : UIElementRef();
}

} // namespace

KeyboardViewerTimings keyboardViewerTimings()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return currentTimings;
}

void setKeyboardViewerTimings(const KeyboardViewerTimings &timings)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    currentTimings = timings;
}

void setKeyboardViewerClock(const std::function<double()> &clock)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    viewerClock = clock;
}

// An empty path, as at the start, means the helper beside the program's own executable.
QString showKeyboardViewerProgramPath()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    if (!helperProgramPath.isEmpty())
        return helperProgramPath;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/showKeyboardViewer");
}

void setShowKeyboardViewerProgramPath(const QString &path)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    helperProgramPath = path;
}

// ---- Choosing the keyboard ----

void toggleOnScreenKeyboard(int onScreenKeyboardType, const OnScreenKeyboardDone &done)
{
    // An empty failure text means that there is nothing to report. The wrapper lets each branch
    // report without asking whether the caller passed a callback.
    const OnScreenKeyboardDone report = [done](const QString &failure) {
        if (done)
            done(failure);
    };
    if (!accessibilityAvailable()) {
        qWarning() << "Error: Accessibility must be enabled to use the Toggle On Screen Keyboard action.";
        // Missing accessibility is only logged; the caller is told of no failure.
        report(QString());
        return;
    }
    // The backend is asked first. When it returns true the toggle is its business, and so is the
    // call of `report`; nothing below runs.
    if (platformBackend()->toggleDesktopOnScreenKeyboard(onScreenKeyboardType, report))
        return;
    switch (onScreenKeyboardType) {
    case 0:
        if (isBigSurOrLater()) {
            report(toggleAccessibilityKeyboard());
        } else {
            // Showing and hiding go on in timers and a helper process, so the report that follows
            // says only that the toggle was asked for, not that it worked.
            executeInMainThread([] { KeyboardViewerManager::get()->toggleKeyboardViewer(); });
            report(QString());
        }
        break;
    case 1:
        KeyUpToggle(report);
        break;
    case 2:
        report(toggleAccessibilityKeyboard());
        break;
    default:
        report(QString());
        break;
    }
}

// Returns the first window of the first viewer process, retained for the caller, or null when
// there is no process, no window or the query fails. The process is looked up by its name here,
// while runningViewers goes by the bundle identifier.
AXUIElementRef copyKeyboardViewerWindowElement()
{
    const QList<int> pids = applicationPidsForProcessName(viewerProcessName);
    if (pids.isEmpty())
        return nullptr;
    const UIElementRef application = UIElementRef::adopt(axCreateApplication(pids.first()));
    UIElementArray windows;
    if (copyElementArrayAttribute(application.get(), QStringLiteral("AXWindows"), windows) != kAXErrorSuccess
        || windows.isEmpty())
        return nullptr;
    if (windows.first().isNull()) {
        qWarning() << "Error: Couldn't get Keyboard Viewer window at index 0";
        return nullptr;
    }
    // The array gives up its elements when it goes out of scope. The temporary reference holds the
    // window on its own, and take() hands that hold to the caller, who must adopt or release it.
    return UIElementRef(windows.first()).take();
}

bool keyboardViewerIsInInputMenu()
{
    // No answer from the backend counts as not enabled, which sends performShowKeyboardViewer to
    // the launch route.
    return platformBackend()->inputSourceEnabled(viewerBundleIdentifier).value_or(false);
}

// ---- The Keyboard Viewer's manager ----

namespace {

QPointer<KeyboardViewerManager> &theManager()
{
    static QPointer<KeyboardViewerManager> manager;
    return manager;
}

} // namespace

// The first call may come on any thread: call_once creates one manager and moves it to the
// application's thread. After the manager has been destroyed the guarded pointer is null and stays
// so, since the creation does not run a second time.
KeyboardViewerManager *KeyboardViewerManager::get()
{
    static std::once_flag created;
    std::call_once(created, [] {
        auto *manager = new KeyboardViewerManager;
        if (QCoreApplication *application = QCoreApplication::instance())
            manager->moveToThread(application->thread());
        theManager() = manager;
    });
    return theManager();
}

// theManager() is filled only after this constructor has returned, so the first manager passes
// silently and a further one gets the warning.
KeyboardViewerManager::KeyboardViewerManager()
{
    if (theManager())
        qWarning() << "Error: creating more than one instance of singleton class KeyboardViewerManager";
}

// The timers have no parent that would free them. Those not in use are null, which delete accepts.
KeyboardViewerManager::~KeyboardViewerManager()
{
    releaseObserver();
    for (QTimer *timer : {terminationCheckTimer, observerCreationTimer, showRetryTimer, hideRetryTimer})
        delete timer;
}

// While this is true, showing is refused and hiding counts as already done.
bool KeyboardViewerManager::isTerminating() const
{
    return terminationCheckTimer && terminationCheckTimer->isActive();
}

// The end is exclusive: with quietUntil at 5000, a clock at 4999 is still quiet and one at 5000 is
// not. Showing and hiding are both refused meanwhile, which leaves them to their retry timers.
bool KeyboardViewerManager::isInQuietPeriod() const
{
    return quietUntil && now() < *quietUntil;
}

// A quiet period alone does not count as busy, nor does a viewer that simply stays open.
bool KeyboardViewerManager::isIdle() const
{
    return !terminationCheckTimer && !observerCreationTimer && !showRetryTimer && !hideRetryTimer
        && !toggleDisabled && !showInProgress;
}

// The timer starts at once and has no parent, so it must be stored in a member that removeTimer or
// the destructor clears. Call it on the main thread, whose event loop then fires it.
QTimer *KeyboardViewerManager::createTimer(int interval, bool singleShot, void (KeyboardViewerManager::*slot)())
{
    auto *timer = new QTimer;
    timer->setInterval(interval);
    timer->setSingleShot(singleShot);
    connect(timer, &QTimer::timeout, this, slot);
    timer->start();
    return timer;
}

// Takes the member by reference and nulls it, because isIdle reads null as not in use. It can run
// inside the timer's own timeout slot, where a plain delete would destroy the sender of the signal
// being handled; stop() keeps the timer from firing again before the deferred deletion.
void KeyboardViewerManager::removeTimer(QTimer *&timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

// Timer and start time go together: showKeyboardViewerTimerCallback takes an empty start time as a
// sign that no new retry was begun.
void KeyboardViewerManager::removeShowRetryTimer()
{
    removeTimer(showRetryTimer);
    showRetryStarted.reset();
}

void KeyboardViewerManager::removeHideRetryTimer()
{
    removeTimer(hideRetryTimer);
    hideRetryStarted.reset();
}

// Does nothing while the token is zero, so the many steps that want no observer can call it
// without asking.
void KeyboardViewerManager::releaseObserver()
{
    if (observerToken)
        platformBackend()->removeElementDestroyedObserver(observerToken);
    observerToken = 0;
}

void KeyboardViewerManager::startQuietPeriod(int ms)
{
    quietUntil = now() + ms;
}

// The window is looked for on the main thread and not by the caller, so the choice between hiding
// and showing is made where the manager's state lives.
void KeyboardViewerManager::toggleKeyboardViewer()
{
    executeInMainThread([this] {
        if (viewerHasWindow())
            executeInMainThread([this] { hideStep(); });
        else
            executeInMainThread([this] { showStep(); });
    });
}

// ---- Showing ----

void KeyboardViewerManager::showStep()
{
    // This attempt takes the place of a waiting retry, which would otherwise fire later and try to
    // show once more.
    removeShowRetryTimer();
    performShowKeyboardViewer([this](bool shown) {
        if (!shown)
            createShowKeyboardViewerTimer();
    });
}

// Single shot: one timer stands for one further attempt, made after showRetryDelay.
void KeyboardViewerManager::createShowKeyboardViewerTimer()
{
    removeShowRetryTimer();
    showRetryStarted = now();
    showRetryTimer = createTimer(keyboardViewerTimings().showRetryDelay, true,
                                 &KeyboardViewerManager::showKeyboardViewerTimerCallback);
}

void KeyboardViewerManager::showKeyboardViewerTimerCallback()
{
    // This empties showRetryStarted before the attempt. An attempt that is refused at once
    // therefore finds it empty and ends the retrying; one that fails later may find it set again
    // by a showStep that came in between.
    removeShowRetryTimer();
    performShowKeyboardViewer([this](bool shown) {
        // Only a show step that failed meanwhile keeps the retry going.
        if (!shown && showRetryStarted && now() - *showRetryStarted <= keyboardViewerTimings().showRetryLimit)
            createShowKeyboardViewerTimer();
    });
}

void KeyboardViewerManager::performShowKeyboardViewer(const std::function<void(bool)> &done)
{
    // A refusal changes no state. It covers a show under way, the quiet period, a viewer being
    // ended and a window that is already up; `done` gets false for each, so callers cannot tell
    // these from a failed start.
    if (toggleDisabled || isInQuietPeriod() || isTerminating() || viewerHasWindow()) {
        done(false);
        return;
    }
    // Both flags stay set across the asynchronous part, so that neither a second show nor a hide
    // can cut in before `finish` has run.
    toggleDisabled = true;
    showInProgress = true;
    // Runs when the chosen route has ended, possibly long after this method returned. A failure
    // lifts the block and the quiet period so that the next attempt is not held up. After a
    // success keyboardViewerShown has already lifted the block and begun a quiet period, which has
    // to stay.
    const auto finish = [this, done](bool shown) {
        showInProgress = false;
        if (!shown) {
            toggleDisabled = false;
            quietUntil.reset();
        }
        done(shown);
    };
    if (keyboardViewerIsInInputMenu()) {
        qDebug() << "NB: Using input menu method to toggle Keyboard Viewer";
        showKeyboardUsingInputMenu(finish);
    } else {
        qDebug() << "NB: Using process method to toggle Keyboard Viewer";
        showKeyboardByLaunchingApp(finish);
    }
}

// Clears the way for a new viewer. It drops the timers and the observer that belong to the old
// one, force-terminates each running viewer and then waits without blocking: `next` gets true once
// none is left, or false when timeoutMs has passed. With no viewer running, `next` is called
// before this method returns.
void KeyboardViewerManager::maybeTerminateKeyboardViewerProcessWithTimeoutMS(int timeoutMs,
                                                                             const std::function<void(bool)> &next)
{
    removeTimer(terminationCheckTimer);
    terminationStart.reset();
    releaseObserver();
    removeTimer(observerCreationTimer);
    emit keyboardViewerTerminated();
    const QList<int> pids = runningViewers();
    if (pids.isEmpty()) {
        next(true);
        return;
    }
    for (int pid : pids)
        platformBackend()->forceTerminateApplication(pid);
    asynchronouslyCheckForTermination(timeoutMs, now(), next);
}

// Needs no manager: the timer's lambda holds only values, so checking goes on if the manager is
// destroyed, and `next` has to guard itself. With a timeoutMs of 1000 and a recheck every 300,
// checks fall at about 0, 300, 600, 900 and 1200, and the last one gives up. The processes are
// asked before the clock, so a viewer found gone at 1200 still counts as ended.
void KeyboardViewerManager::asynchronouslyCheckForTermination(int timeoutMs, double startMs,
                                                              const std::function<void(bool)> &next)
{
    if (runningViewers().isEmpty()) {
        next(true);
        return;
    }
    if (now() - startMs >= timeoutMs) {
        next(false);
        return;
    }
    QTimer::singleShot(keyboardViewerTimings().staleProcessRecheck, [timeoutMs, startMs, next] {
        asynchronouslyCheckForTermination(timeoutMs, startMs, next);
    });
}

// Both show routes end here on success. The quiet period keeps a quick second toggle from closing
// a viewer that is still coming up.
void KeyboardViewerManager::keyboardViewerShown()
{
    startQuietPeriod(keyboardViewerTimings().quietAfterShow);
    toggleDisabled = false;
    // An earlier token has to go first: attemptToCreateKeyboardViewerClosedObserverNow takes a
    // nonzero one as already done and would never watch the new window.
    releaseObserver();
    removeTimer(observerCreationTimer);
    // Remembers that the viewer was started from here, so that closing its window also ends its
    // process.
    terminateAfterClose = true;
    createNotificationWhenKeyboardViewerCloses();
}

// Shared start of both routes: `show` runs only after the old viewers are gone. If the manager is
// destroyed during the wait, neither `show` nor `done` is called, because the callback from
// performShowKeyboardViewer uses the manager.
void KeyboardViewerManager::afterStaleViewerEnds(const std::function<void(bool)> &done,
                                                 const std::function<void(KeyboardViewerManager *)> &show)
{
    const QPointer<KeyboardViewerManager> self(this);
    maybeTerminateKeyboardViewerProcessWithTimeoutMS(
        keyboardViewerTimings().staleProcessTimeout, [self, done, show](bool terminated) {
            if (!self)
                return;
            if (!terminated) {
                qWarning() << cannotTerminate;
                done(false);
                return;
            }
            show(self.data());
        });
}

void KeyboardViewerManager::showKeyboardByLaunchingApp(const std::function<void(bool)> &done)
{
    afterStaleViewerEnds(done, [done](KeyboardViewerManager *manager) {
        // A successful launch counts as shown even if the window is not there yet; the observer
        // timer then waits for it.
        if (!platformBackend()->launchApplication(viewerApplicationPath)) {
            qWarning() << "Error: Failed to launch KeyboardViewer.app";
            done(false);
            return;
        }
        manager->keyboardViewerShown();
        done(true);
    });
}

void KeyboardViewerManager::showKeyboardUsingInputMenu(const std::function<void(bool)> &done)
{
    afterStaleViewerEnds(done, [done](KeyboardViewerManager *manager) {
        const QPointer<KeyboardViewerManager> self(manager);
        const QFileInfo program(showKeyboardViewerProgramPath());
        if (!program.exists()) {
            qWarning() << "Error: showKeyboardViewer does not exist";
            done(false);
            return;
        }
        if (!program.isExecutable()) {
            qWarning() << "Error: showKeyboardViewer is not executable";
            done(false);
            return;
        }
        auto *process = new QProcess;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        // Shared, because `end` is copied into several connections and each copy must see that
        // another has already run.
        const auto ended = std::make_shared<bool>(false);
        // Whichever comes first ends the attempt: the program, or its
        // time running out.
        const auto end = [self, done, process, timer, ended](bool timedOut) {
            if (*ended)
                return;
            *ended = true;
            // Deferred, since on a timeout this runs inside the timer's own signal. On the other
            // paths it also keeps the time limit from firing later.
            timer->deleteLater();
            if (timedOut) {
                qWarning() << "Error: showKeyboardViewer failed to finish in a timely manner";
                qWarning() << "QProcess error:" << process->errorString();
                // terminate() only asks the program to stop, so the QProcess has to live until it
                // has finished; destroying it earlier would kill the program and wait for it. The
                // finished signal also calls `end` once more, which returns at its first test.
                QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                                 process, &QObject::deleteLater);
                process->terminate();
                done(false);
                return;
            }
            process->deleteLater();
            // The exit code alone is not enough: it says nothing useful when the program never
            // started or crashed.
            if (process->error() == QProcess::FailedToStart || process->exitStatus() != QProcess::NormalExit
                || process->exitCode() != 0) {
                qWarning() << "Error: showKeyboardViewer failed. Exit code:" << process->exitCode();
                qWarning() << "QProcess error:" << process->errorString();
                done(false);
                return;
            }
            if (self)
                self->keyboardViewerShown();
            done(true);
        };
        QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                         [end] { end(false); });
        // A program that could not be started gives no finished signal, so that error must end the
        // attempt by itself. A crash is followed by finished and is left to that connection.
        QObject::connect(process, &QProcess::errorOccurred, process, [end](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                end(false);
        });
        QObject::connect(timer, &QTimer::timeout, timer, [end] { end(true); });
        timer->start(keyboardViewerTimings().helperProgramTimeout);
        useStartEnvironment(*process);
        // Started after the connections are made, so that an early failure is not missed.
        process->start(program.absoluteFilePath(), QStringList());
    });
}

// ---- Watching for the window closing ----

bool KeyboardViewerManager::createNotificationWhenKeyboardViewerCloses()
{
    // The process can be up before its window, so a first try that fails is repeated by a timer.
    // The caller must have removed an earlier observerCreationTimer, since its pointer would be
    // overwritten below.
    if (attemptToCreateKeyboardViewerClosedObserverNow())
        return true;
    observerCreationTimer = createTimer(keyboardViewerTimings().observerRetryInterval, false,
                                        &KeyboardViewerManager::createObserverTimerCallback);
    return false;
}

// The timer repeats without a limit of its own. It ends when an observer is in place or when
// another step, such as hiding, removes it.
void KeyboardViewerManager::createObserverTimerCallback()
{
    if (attemptToCreateKeyboardViewerClosedObserverNow())
        removeTimer(observerCreationTimer);
}

bool KeyboardViewerManager::attemptToCreateKeyboardViewerClosedObserverNow()
{
    // One observer is enough; true means that one is in place, whether set now or before.
    if (observerToken)
        return true;
    if (runningViewers().isEmpty())
        return false;
    const UIElementRef window = UIElementRef::adopt(copyKeyboardViewerWindowElement());
    if (!window)
        return false;
    // The backend keeps the callback, so it gets a guarded pointer and does nothing once the
    // manager is gone.
    const QPointer<KeyboardViewerManager> self(this);
    int token = 0;
    const int error = platformBackend()->addElementDestroyedObserver(
        window.get(),
        [self] {
            if (self)
                self->keyboardViewerWindowClosed();
        },
        token);
    if (error != kAXErrorSuccess) {
        qWarning() << "Error: failed to add kAXUIElementDestroyedNotification to observer for Keyboard Viewer";
        return false;
    }
    // Stored only on success, because a nonzero token is what marks an observer as present.
    observerToken = token;
    return true;
}

void KeyboardViewerManager::keyboardViewerWindowClosed()
{
    // Zeroed here without a call to the backend, and before ensureKeyboardViewerTerminates, whose
    // releaseObserver would otherwise ask for the removal of an observer that has already
    // reported.
    observerToken = 0;
    removeTimer(observerCreationTimer);
    // Cleared before use, so one successful show leads to at most one termination from here.
    if (terminateAfterClose) {
        terminateAfterClose = false;
        ensureKeyboardViewerTerminates();
    }
    emit keyboardViewerClosed();
}

// ---- Hiding and terminating ----

void KeyboardViewerManager::hideStep()
{
    // A waiting show retry would bring the viewer back after it was hidden.
    removeShowRetryTimer();
    removeHideRetryTimer();
    if (!performHideKeyboardViewer())
        createHideKeyboardViewerTimer();
}

// Unlike the show retry this timer repeats. The start time is set once, and the callback measures
// each further try against it.
void KeyboardViewerManager::createHideKeyboardViewerTimer()
{
    removeHideRetryTimer();
    hideRetryStarted = now();
    hideRetryTimer = createTimer(keyboardViewerTimings().hideRetryInterval, false,
                                 &KeyboardViewerManager::hideKeyboardViewerTimerCallback);
}

void KeyboardViewerManager::hideKeyboardViewerTimerCallback()
{
    if (!performHideKeyboardViewer()) {
        // Returning leaves the repeating timer in place for the next try. With a hideRetryLimit of
        // 3000, a failure at 2900 waits on, while one at 3000 gives up on the close button and has
        // the process ended instead.
        if (hideRetryStarted && now() - *hideRetryStarted < keyboardViewerTimings().hideRetryLimit)
            return;
        ensureKeyboardViewerTerminates();
    }
    removeHideRetryTimer();
}

// True means that no retry is needed: no viewer runs, one is already being ended, or its end has
// just been set going. False means that hiding is blocked for now or that the close button could
// not be had, and asks for another try.
bool KeyboardViewerManager::performHideKeyboardViewer()
{
    if (showInProgress || toggleDisabled || isInQuietPeriod())
        return false;
    if (isTerminating())
        return true;
    // Dropped before the close button is pressed, or the closing window would also run
    // keyboardViewerWindowClosed and start the termination a second time.
    releaseObserver();
    removeTimer(observerCreationTimer);
    if (runningViewers().isEmpty())
        return true;
    qDebug() << "Hiding keyboard viewer";
    const UIElementRef window = UIElementRef::adopt(copyKeyboardViewerWindowElement());
    // A viewer process without a window skips the button and goes straight to termination.
    if (window) {
        QVariant button;
        const int error = axCopyAttributeValue(window.get(), QStringLiteral("AXCloseButton"), button);
        // The variant carries a retained element. Adopting it lets closeButton give that retain
        // back on each way out of this block.
        const UIElementRef closeButton = button.userType() == qMetaTypeId<PlatformElementRef>()
            ? UIElementRef::adopt(button.value<PlatformElementRef>().element)
            : UIElementRef();
        if (error != kAXErrorSuccess || !closeButton) {
            // If the variant holds elements in some other form, no UIElementRef has taken them
            // over, and they have to be released here.
            if (!closeButton)
                axReleaseElementsIn(button);
            qWarning() << "Error: Couldn't get close button property of Keyboard Viewer window, error code:" << error;
            return false;
        }
        const int pressError = axPerformAction(closeButton.get(), axPress);
        // A failed press does not stop the hiding, since the termination below takes the window
        // away with its process.
        if (pressError != kAXErrorSuccess)
            qWarning() << "Error: clicking close button on Keyboard Viewer failed, error code:" << pressError;
    }
    startQuietPeriod(keyboardViewerTimings().quietAfterHide);
    toggleDisabled = false;
    ensureKeyboardViewerTerminates();
    return true;
}

// Starts the termination afresh: a check already running is replaced, and the elapsed time begins
// at zero again. Nothing is ended here; the timer is only armed, which gives a viewer whose window
// was closed time to quit by itself.
void KeyboardViewerManager::ensureKeyboardViewerTerminates()
{
    releaseObserver();
    removeTimer(observerCreationTimer);
    removeTimer(terminationCheckTimer);
    politeTerminationSent = false;
    terminationStart = now();
    terminationCheckTimer = createTimer(keyboardViewerTimings().terminationCheckInterval, false,
                                       &KeyboardViewerManager::checkKeyboardViewerTerminated);
}

// Runs on each tick and raises the pressure with time. With politeTerminationAfter at 1000,
// forcedTerminationAfter at 3000 and a tick every 500, viewers are left alone at 500, asked to
// quit at 1000 and forced at 3000. If none is left at some tick, the checking stops there.
void KeyboardViewerManager::checkKeyboardViewerTerminated()
{
    const QList<int> pids = runningViewers();
    if (pids.isEmpty()) {
        removeTimer(terminationCheckTimer);
        terminationStart.reset();
        emit keyboardViewerTerminated();
        return;
    }
    // One copy for the whole tick, so that both limits come from the same settings even if another
    // thread replaces them.
    const KeyboardViewerTimings timings = keyboardViewerTimings();
    const double elapsed = terminationStart ? now() - *terminationStart : 0;
    // The flag keeps the request to one for each termination, however many ticks follow.
    if (elapsed >= timings.politeTerminationAfter && !politeTerminationSent) {
        for (int pid : pids)
            platformBackend()->terminateApplication(pid);
        politeTerminationSent = true;
    }
    // After a late tick both limits may have passed, and then the force follows the request within
    // the same run. The pids are read again because some viewers may have quit since the list
    // above was made.
    if (elapsed >= timings.forcedTerminationAfter && politeTerminationSent) {
        for (int pid : runningViewers())
            platformBackend()->forceTerminateApplication(pid);
        // Nothing waits for the forced end to take effect: the checking stops and the signal goes
        // out right after the request.
        removeTimer(terminationCheckTimer);
        terminationStart.reset();
        emit keyboardViewerTerminated();
    }
    releaseObserver();
    removeTimer(observerCreationTimer);
}

// ---- KeyUp ----

namespace {

// Main thread only.
QString cachedKeyUpLocation;

// Does nothing when KeyUp is not running.
void setKeyUpHidden(bool hidden)
{
    const UIElementRef application = applicationElementOf(keyUpBundleIdentifier());
    if (application)
        axSetAttributeValue(application.get(), QStringLiteral("AXHidden"), hidden);
}

// The failure, when KeyUp cannot be found or launched.
QString showKeyUp()
{
    // A running KeyUp only has to be unhidden; looking up its path and launching it are for one
    // that is not running.
    if (applicationIsRunning(keyUpBundleIdentifier())) {
        setKeyUpHidden(false);
        return QString();
    }
    if (cachedKeyUpLocation.isEmpty())
        cachedKeyUpLocation = platformBackend()->absolutePathForAppBundleWithIdentifier(keyUpBundleIdentifier());
    if (cachedKeyUpLocation.isEmpty()) {
        const QString failure = QCoreApplication::translate("QObject", "Cannot find %1").arg(QStringLiteral("KeyUp.app"));
        qWarning().noquote() << failure;
        return failure;
    }
    if (!platformBackend()->launchApplication(cachedKeyUpLocation)) {
        const QString failure =
            QCoreApplication::translate("QObject", "Cannot launch %1. Error: ").arg(QStringLiteral("KeyUp.app"))
            + QCoreApplication::translate("QObject", "The application could not be launched.");
        qWarning().noquote() << failure;
        // The remembered path may be out of date, so it is dropped and the next attempt looks it
        // up again.
        cachedKeyUpLocation.clear();
        return failure;
    }
    return QString();
}

} // namespace

QString keyUpBundleIdentifier()
{
    return QStringLiteral("com.irradiatedsoftware.KeyUp");
}

bool KeyUpIsInstalled()
{
    // The condition tests whether the backend has an answer, not what the answer is: a false is
    // returned as it stands, without looking for KeyUp.
    if (const std::optional<bool> installed = platformBackend()->desktopKeyboardProgramInstalled())
        return *installed;
    return !platformBackend()->absolutePathForAppBundleWithIdentifier(keyUpBundleIdentifier()).isEmpty();
}

QString desktopScreenKeyboardName()
{
    return platformBackend()->desktopScreenKeyboardName().value_or(QString());
}

QString KeyUpName()
{
    return platformBackend()->desktopKeyboardProgramName().value_or(QStringLiteral("KeyUp"));
}

bool KeyUpIsVisible()
{
    // KeyUp not running, an unreadable attribute and a value that is not a boolean all give false,
    // so KeyUpToggle takes its showing branch in these cases.
    const UIElementRef application = applicationElementOf(keyUpBundleIdentifier());
    if (!application)
        return false;
    QVariant hidden;
    if (axCopyAttributeValue(application.get(), QStringLiteral("AXHidden"), hidden) != kAXErrorSuccess)
        return false;
    return hidden.userType() == QMetaType::Bool && !hidden.toBool();
}

void KeyUpToggle(const OnScreenKeyboardDone &done)
{
    // The test, the work and `done` all run on the main thread, as cachedKeyUpLocation requires.
    // Only the showing branch can report a failure; a hide passes on an empty text.
    executeInMainThread([done] {
        if (KeyUpIsVisible()) {
            executeInMainThread([done] {
                setKeyUpHidden(true);
                if (done)
                    done(QString());
            });
        } else {
            executeInMainThread([done] {
                const QString failure = showKeyUp();
                if (done)
                    done(failure);
            });
        }
    });
}

// ---- The Accessibility Keyboard ----

namespace {

// The backend's result is a bit mask, and `function` selects the bit to test.
bool hasFunction(int function)
{
    return platformBackend()->accessibilityKeyboardFunctions() & function;
}

void warnIsEnabledMissing()
{
    qWarning() << "Accessibility Keyboard: UAVirtualKeyboardIsEnabled isn't available! Are you running macOS 10.13 "
                  "or later?";
}

QString warned(const QString &failure)
{
    qWarning().noquote() << failure;
    return failure;
}

// From minor version 15 on the keyboard is switched by picking its menu item, and below that
// through setAccessibilityKeyboardEnabledUsingUAMethod.
bool usesInputMenu()
{
    return getOSXMinorVersionNumber() >= 15;
}

void toggleThroughInputMenu()
{
    executeInMainThread(&toggleKeyboardViewerMenuItemUsingKeyboardViewerMenuItem);
}

} // namespace

QString toggleAccessibilityKeyboard()
{
    qDebug() << "Toggling Accessibility Keyboard";
    // The menu item toggles by itself, so the state is not asked. The picking function returns
    // nothing, so its failures reach only the log and the result here is empty.
    if (usesInputMenu()) {
        toggleThroughInputMenu();
        return QString();
    }
    // Without this function the state is unknown, so the toggle can only show.
    if (!hasFunction(PlatformBackend::KeyboardIsEnabledFunction)) {
        warnIsEnabledMissing();
        return showAccessibilityKeyboard();
    }
    if (platformBackend()->accessibilityKeyboardEnabled())
        return hideAccessibilityKeyboard();
    return showAccessibilityKeyboard();
}

QString showAccessibilityKeyboard()
{
    // The menu route below toggles, so a keyboard known to be enabled must be caught here, or
    // showing it would switch it off.
    if (!hasFunction(PlatformBackend::KeyboardIsEnabledFunction))
        warnIsEnabledMissing();
    else if (platformBackend()->accessibilityKeyboardEnabled())
        return QString();
    qDebug() << "Showing Accessibility Keyboard";
    if (!usesInputMenu())
        return setAccessibilityKeyboardEnabledUsingUAMethod(true);
    toggleThroughInputMenu();
    return QString();
}

QString hideAccessibilityKeyboard()
{
    // With the state unknown nothing is hidden, whereas showing goes ahead in the same case.
    if (!hasFunction(PlatformBackend::KeyboardIsEnabledFunction)) {
        warnIsEnabledMissing();
        return QString();
    }
    // The menu route would turn a keyboard that is off back on, so there must be something to hide
    // before it is used.
    if (!platformBackend()->accessibilityKeyboardEnabled())
        return QString();
    qDebug() << "Hiding Accessibility Keyboard";
    if (!usesInputMenu())
        return setAccessibilityKeyboardEnabledUsingUAMethod(false);
    toggleThroughInputMenu();
    return QString();
}

QString setAccessibilityKeyboardEnabledUsingUAMethod(bool enabled)
{
    PlatformBackend *backend = platformBackend();
    // Both functions are required before either is called, so nothing is changed when one of them
    // is absent.
    if (!hasFunction(PlatformBackend::KeyboardSetEnabledFunction)) {
        return warned(QStringLiteral("Accessibility Keyboard: UAVirtualKeyboardSetEnabled isn't available! Are you "
                                     "running macOS 10.13 or later?"));
    }
    if (!hasFunction(PlatformBackend::KeyboardStartStopFunction)) {
        return warned(QStringLiteral("Accessibility Keyboard: UAVirtualKeyboardStartStopProcessesAsNeeded isn't "
                                     "available! Are you running macOS 10.13 or later?"));
    }
    QString failure;
    if (const int result = backend->setAccessibilityKeyboardEnabled(enabled))
        failure = warned(QStringLiteral("Error: UAVirtualKeyboardSetEnabled returns: %1").arg(result));
    // Runs even when the setter failed. A nonzero result is a failure, and the first one is
    // returned: with 5 from the setter and 7 from here, both are logged and the text with 5 goes
    // back.
    if (const int result = backend->startStopAccessibilityKeyboardProcesses()) {
        const QString stopped = warned(QStringLiteral("Error: UAVirtualKeyboardStartStopProcessesAsNeeded returns: %1")
                                           .arg(result));
        if (failure.isEmpty())
            failure = stopped;
    }
    return failure;
}

// Searches from the end, so the last matching item wins. The returned pointer is not retained and
// is good only while `items` lives.
AXUIElementRef findKeyboardViewerMenuItem(const UIElementArray &items)
{
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (UIElementGetStringAttribute(it->get(), QStringLiteral("AXIdentifier")) == QLatin1String("toggle"))
            return it->get();
    }
    return nullptr;
}

// Walks down the agent's accessibility tree: application, extras menu bar, the bar's first item,
// that item's first menu, and in it the item whose identifier is "toggle". A level that is absent
// ends the walk with a log line naming it. The arrays stay in scope to the end because the item
// found is only borrowed from them.
void toggleKeyboardViewerMenuItemUsingKeyboardViewerMenuItem()
{
    const QString failed = QStringLiteral("Error: failed to pick Keyboard Viewer menu item, ");
    if (!ensureKeyboardViewerMenuItemIsAvailable())
        return;
    const UIElementRef agent = applicationElementOf(inputMenuAgent);
    if (!agent) {
        qDebug().noquote() << failed + QStringLiteral("could not create AXUI element for app");
        return;
    }
    const UIElementRef bar = UIElementRef::adopt(copyElementAttribute(agent.get(), extrasMenuBar));
    if (!bar) {
        qDebug().noquote() << failed + QStringLiteral("could not get extras menu bar");
        return;
    }
    const UIElementArray barItems = copyUIElementChildren(bar.get());
    if (barItems.isEmpty()) {
        qDebug().noquote() << failed + QStringLiteral("extras menu bar has no children");
        return;
    }
    const UIElementRef barItem = barItems.first();
    const UIElementArray menus = copyUIElementChildren(barItem.get());
    if (menus.isEmpty()) {
        qDebug().noquote() << failed + QStringLiteral("extras menu bar item has no children");
        return;
    }
    const UIElementArray items = copyUIElementChildren(menus.first().get());
    if (items.isEmpty()) {
        qDebug().noquote() << failed + QStringLiteral("extras menu has no children");
        return;
    }
    AXUIElementRef item = findKeyboardViewerMenuItem(items);
    if (!item) {
        qDebug().noquote() << failed + QStringLiteral("keyboard menu does not include Keyboard Viewer item");
        return;
    }
    if (axPerformAction(item, axPress) != kAXErrorSuccess) {
        qDebug().noquote() << failed + QStringLiteral("could not press menu item");
        return;
    }
    // Reached only when the menu item took its press. A failure here is just logged, since the
    // keyboard item has already been picked.
    if (axPerformAction(barItem.get(), axPress) != kAXErrorSuccess)
        qDebug().noquote() << failed + QStringLiteral("could not press menu bar item");
}

bool ensureKeyboardViewerMenuItemIsAvailable()
{
    const int minor = getOSXMinorVersionNumber();
    // True even if the preparation failed, as that function returns nothing; the search for the
    // menu item then comes to its own result. Below 15 no preparation is made.
    if (minor == 15) {
        ensureKeyboardViewerMenuItemIsAvailableInCatalina();
        return true;
    }
    if (minor > 15 && !showInputMenu()) {
        qDebug() << "Error: failed to show the Input menu";
        return false;
    }
    return true;
}

void ensureKeyboardViewerMenuItemIsAvailableInCatalina()
{
    PlatformBackend *backend = platformBackend();
    // Three answers are possible: none ends the attempt with a log line, true means that nothing
    // has to be done, and false leads on to enabling the palette.
    const std::optional<bool> enabled = backend->inputSourceEnabled(characterPalette);
    if (!enabled) {
        qDebug() << "Error: failed to show input menu, couldn't get a reference to the character palette";
        return;
    }
    if (*enabled)
        return;
    // Read before the palette is enabled, because that can bring the menu up; the old state
    // decides below whether it is hidden again. A preference that is not set counts as hidden.
    const QVariant visible = backend->systemPreference(inputMenuDomain, QStringLiteral("visible"));
    const bool wasVisible = visible.isValid() && visible.toBool();
    qDebug() << "Enabling character palette / keyboard viewer input menu items...";
    if (const int status = backend->enableInputSource(characterPalette))
        qDebug() << "Error: failed to show input menu, TISEnableInputSource error code:" << status;
    if (!wasVisible) {
        qDebug() << "Hiding input menu as it was previously hidden";
        backend->setSystemPreference(inputMenuDomain, QStringLiteral("visible"), false);
    }
}

bool showInputMenu()
{
    PlatformBackend *backend = platformBackend();
    const QVariant visible = backend->systemPreference(inputMenuDomain, QStringLiteral("visible"));
    if (visible.isValid() && visible.toBool())
        return true;
    qDebug() << "Showing the Input menu so we can toggle the Accessibility Keyboard...";
    backend->setSystemPreference(inputMenuDomain, QStringLiteral("visible"), true);
    // The poll below waits for the agent's menu bar. Without a running agent it is not started, so
    // the call fails at once instead of after the full timeout.
    if (!applicationIsRunning(inputMenuAgent)) {
        qDebug() << "Error: TextInputMenuAgent is not running, cannot show the Input menu";
        return false;
    }
    const KeyboardViewerTimings timings = keyboardViewerTimings();
    // The event loop turns while the menu comes up.
    const bool shown = pollWithTimers(
        [] {
            // The agent is looked up afresh in each round. A readable extras menu bar, not the
            // preference, is the sign that the menu is up, because
            // toggleKeyboardViewerMenuItemUsingKeyboardViewerMenuItem needs that bar next.
            const UIElementRef agent = applicationElementOf(inputMenuAgent);
            return agent && UIElementRef::adopt(copyElementAttribute(agent.get(), extrasMenuBar));
        },
        timings.inputMenuTimeout, timings.inputMenuPollInterval);
    if (!shown)
        qDebug() << "Error: timed out while waiting for the Input menu to become visible";
    return shown;
}
