/*
 * Plays a queue of actions one at a time on the handler's thread, driven by timers and posted
 * calls rather than a loop. queueNextAction works out a delay and starts a single-shot timer,
 * performCurrentAction dispatches the element to its slot, and maybeProceedToNextAction reads the
 * actionState the slot left to advance, wait, retry or end. Work on the main thread reports back
 * through a shared Link that can outlive the handler. Completion, failure and cancel meet in
 * endRun, which wakes whoever blocks in waitUntilFinished.
 */
#include "actionexecutionhandler.h"

#include "actionthreadmailbox.h"
#include "macrotimings.h"
#include "nwaction.h"
#include "nwproject.h"
#include "platform.h"
#include "qmenuwindow.h"
#include "threadhandoff.h"
#include "waitinterruption.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace {

using ActionSlot = void (ActionExecutionHandler::*)(const NWAction &);

// The kinds that have a slot, by lower-cased kind. Only these dispatch: a
// stored kind never reaches any other member.
const QHash<QByteArray, ActionSlot> &actionSlots()
{
    // Keys must be lower case, since methodNameFromActionName lower-cases the kind before the
    // lookup. "pause" has no entry because invokeActionByMethodName returns before looking it up.
    static const QHash<QByteArray, ActionSlot> table = {
        {"performkeystroke", &ActionExecutionHandler::performKeystroke},
        {"performsinglekeystroke", &ActionExecutionHandler::performSingleKeystroke},
        {"executeshellcommand", &ActionExecutionHandler::executeShellCommand},
        {"runapplescript", &ActionExecutionHandler::runAppleScript},
        {"runautomatorworkflow", &ActionExecutionHandler::runAutomatorWorkflow},
        {"openfile", &ActionExecutionHandler::openFile},
        {"openproject", &ActionExecutionHandler::openProject},
        {"closeproject", &ActionExecutionHandler::closeProject},
        {"openclosemenu", &ActionExecutionHandler::openCloseMenu},
        {"click", &ActionExecutionHandler::click},
        {"clickanddrag", &ActionExecutionHandler::clickAndDrag},
        {"scroll", &ActionExecutionHandler::scroll},
        {"movemouse", &ActionExecutionHandler::moveMouse},
        {"pickmenuitem", &ActionExecutionHandler::pickMenuItem},
        {"uielementaction", &ActionExecutionHandler::UIElementAction},
        {"waitforuielement", &ActionExecutionHandler::waitForUIElement},
        {"highlightuielement", &ActionExecutionHandler::highlightUIElement},
        {"activateapplication", &ActionExecutionHandler::activateApplication},
        {"quitapplication", &ActionExecutionHandler::quitApplication},
        {"toggleapplication", &ActionExecutionHandler::toggleApplication},
        {"movewindow", &ActionExecutionHandler::moveWindow},
        {"resizewindow", &ActionExecutionHandler::resizeWindow},
        {"closewindow", &ActionExecutionHandler::closeWindow},
        {"minimizewindow", &ActionExecutionHandler::minimizeWindow},
        {"fullscreenwindow", &ActionExecutionHandler::fullScreenWindow},
        {"zoomwindow", &ActionExecutionHandler::zoomWindow},
        {"focuswindow", &ActionExecutionHandler::focusWindow},
        {"comment", &ActionExecutionHandler::comment},
        {"messagebox", &ActionExecutionHandler::messageBox},
        {"midievent", &ActionExecutionHandler::midiEvent},
        {"toggleonscreenkeyboard", &ActionExecutionHandler::toggleOnScreenKeyboard},
        {"togglemagnification", &ActionExecutionHandler::toggleMagnification},
        {"increasemagnification", &ActionExecutionHandler::increaseMagnification},
        {"decreasemagnification", &ActionExecutionHandler::decreaseMagnification},
    };
    return table;
}

// A null action gives an empty kind, which matches none of the names it is compared with, so
// callers need no null check of their own.
QString kindOf(const QSharedPointer<NWAction> &action)
{
    return action ? action->name() : QString();
}

// Dereferences the action unchecked: call it only after kindOf has matched a name, which rules out
// null.
QVariant optionOf(const QSharedPointer<NWAction> &action, const char *name)
{
    return action->options()->getOption(QLatin1String(name));
}

} // namespace

ActionExecutionHandler::ActionExecutionHandler(QThread *thread, const QList<MenuActionManager::ActionData> &queue,
                                               QSharedPointer<NWProject> runProject, bool repeatRun,
                                               QMenuWindow *window, bool suppress, QObject *parent)
    : QObject(parent)
    , link(std::make_shared<Link>())
    , suppressErrors(suppress)
    , executionQueue(queue)
    , repeat(repeatRun)
    , triggeringMenuWindow(window)
    , guardedTriggeringMenuWindow(window)
    , failureTimeout(macroTimings().failureTimeout)
    , project(runProject)
    , savedPointerPosition(currentMouseLocation())
{
    // Reports hold the Link rather than the handler, so they can still be called after the handler
    // is deleted.
    link->handler = this;
    link->mailbox = ActionThreadMailbox::of(thread);
}

// Clearing the pointer under the lock turns later posts, and those already queued, into dropped
// calls. The lock is not held while a posted call runs, so the handler has to be deleted on its
// own thread, where no such call can be in progress.
ActionExecutionHandler::~ActionExecutionHandler()
{
    std::lock_guard<std::mutex> lock(link->mutex);
    link->handler = nullptr;
}

// Returns false if the run is still going after timeoutMs. The predicate covers a run that
// finished before the call as well as spurious wake-ups. Calling this on the handler's thread
// would block the timers that move the run forward, so it belongs on another thread.
bool ActionExecutionHandler::waitUntilFinished(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(finishMutex);
    return finishCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return isFinished(); });
}

// Hands the position out once: the first call clears the flag, and later ones return false and
// leave the argument untouched.
bool ActionExecutionHandler::takeSavedPointerPosition(QPoint &position)
{
    std::lock_guard<std::mutex> lock(pointerMutex);
    if (!pointerPositionSaved)
        return false;
    position = savedPointerPosition;
    pointerPositionSaved = false;
    return true;
}

// The index equals the queue's size once the last element is done, and with an empty queue; both
// give a null pointer instead of an out-of-range access.
QSharedPointer<NWAction> ActionExecutionHandler::currentAction() const
{
    if (currentIndex < 0 || currentIndex >= executionQueue.size())
        return {};
    return executionQueue.at(currentIndex).action;
}

// ---- Reaching the handler's thread ----

void ActionExecutionHandler::postToHandler(const std::shared_ptr<Link> &target,
                                           const std::function<void(ActionExecutionHandler *)> &call,
                                           const std::function<void()> &whenGone)
{
    // The lock covers just the look at the Link and is released before posting or calling
    // whenGone, because the mutex is not recursive and either may lead back to the same Link.
    ActionThreadMailbox *mailbox = nullptr;
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        mailbox = target->handler ? target->mailbox : nullptr;
    }
    if (!mailbox) {
        if (whenGone)
            whenGone();
        return;
    }
    // The handler goes on its own thread, so whether it is still there is
    // known only when the call runs; a call for a handler gone is dropped.
    mailbox->post([target, call, whenGone] {
        ActionExecutionHandler *handler = nullptr;
        {
            std::lock_guard<std::mutex> lock(target->mutex);
            // The pointer is copied and the lock released before the call, which may itself post
            // through this Link. It stays valid meanwhile because the handler is deleted on this
            // same thread.
            handler = target->handler;
        }
        if (handler)
            call(handler);
        else if (whenGone)
            whenGone();
    });
}

void ActionExecutionHandler::logFailureAfterEnd(const QString &reason)
{
    qDebug().noquote() << "[Macro execution] Reported after the run's end:" << reason;
}

// Compares with the thread the object lives in now, so the answer changes if the handler is moved
// to another thread.
bool ActionExecutionHandler::onHandlerThread() const
{
    return QThread::currentThread() == thread();
}

// No whenGone is passed, so the function is dropped if the handler has gone; that is what lets
// callers capture this in it.
void ActionExecutionHandler::executeInMacroThread(const std::function<void()> &function)
{
    postToHandler(link, [function](ActionExecutionHandler *) { function(); });
}

// ---- The run ----

void ActionExecutionHandler::onStarted()
{
    // The timers are created here and not in the constructor so that they belong to the thread
    // running this slot: a QTimer can be started and stopped only from its own thread.
    const MacroTimings timings = macroTimings();
    escapeTimer = new QTimer(this);
    escapeTimer->setInterval(timings.escapePollInterval);
    connect(escapeTimer, &QTimer::timeout, this, &ActionExecutionHandler::checkForUserCancelOfAction);
    actionTimer = new QTimer(this);
    actionTimer->setSingleShot(true);
    // A pause never ends early.
    actionTimer->setTimerType(Qt::PreciseTimer);
    connect(actionTimer, &QTimer::timeout, this, &ActionExecutionHandler::performCurrentAction);
    escapeTimer->start();
    // -1 stands for no previous element, so no pause is carried over into the first one.
    queueNextAction(-1);
}

// Polled by a timer, so the key is noticed only when the handler's thread is back in its event
// loop.
void ActionExecutionHandler::checkForUserCancelOfAction()
{
    if (isFinished() || !escapeKeyIsDown())
        return;
    qWarning() << "Canceling current action";
    endRun(MenuActionManager::kEndCancelled);
}

void ActionExecutionHandler::queueNextAction(int previousIndex)
{
    if (isFinished() || endIfCancelRequested())
        return;
    if (currentIndex >= executionQueue.size()) {
        qWarning() << "Error: current action index is beyond the number of actions. Current index:" << currentIndex
                   << ", number of actions:" << executionQueue.size();
        // Nothing is left to run (an empty queue): the run has completed.
        endRun(MenuActionManager::kEndCompleted);
        return;
    }
    // The wait comes before the element is performed. A pause with pauseTime 2000 starts the timer
    // with 2000 ms and then does nothing when performed. A click after a highlightUIElement with
    // pauseDuring set and duration 500 starts 500 ms later. If a pause follows that highlight, its
    // own pauseTime applies alone; the two are not added.
    int delay = 0;
    // A new element, not a retry. A repeating run of one element steps from
    // it to itself and still keeps its pauses.
    if (previousIndex != currentIndex || actionState != kActionFailed) {
        const QSharedPointer<NWAction> action = currentAction();
        if (kindOf(action) == QLatin1String("pause")) {
            delay = optionOf(action, "pauseTime").toInt();
        } else if (previousIndex >= 0 && previousIndex < executionQueue.size()) {
            const QSharedPointer<NWAction> previous = executionQueue.at(previousIndex).action;
            const QString previousKind = kindOf(previous);
            if ((previousKind == QLatin1String("highlightUIElement") || previousKind == QLatin1String("comment"))
                && optionOf(previous, "pauseDuring").toBool())
                delay = optionOf(previous, "duration").toInt();
        }
    }
    if (actionState == kActionFailed)
        delay = macroTimings().retryInterval;
    // A pause that could not be read (-1) must not stall the run.
    actionTimer->start(qMax(0, delay));
}

void ActionExecutionHandler::performCurrentAction()
{
    if (isFinished() || endIfCancelRequested())
        return;
    // Started at the first attempt and left running through retries, so the failure time-out spans
    // them all together. maybeProceedToNextAction invalidates it when the element is done.
    if (!attemptTimer.isValid())
        attemptTimer.start();
    // Success is the default: a slot that reports nothing counts as done. A slot that fails or
    // hands work elsewhere changes the state before it returns. Setting this after the dispatch
    // would erase its result.
    actionState = kActionDone;
    failureMessage.clear();
    const QSharedPointer<NWAction> action = currentAction();
    if (action) {
        // A cancel ends what the action waits for, so that the run ends now.
        const ScopedWaitInterruption interruption([this] { return cancelRequested.load(); });
        invokeActionByMethodName(methodNameFromActionName(action->name()), *action);
    }
    // Needed after each attempt, since a slot just sets the state. For a waiting action this call
    // does nothing, and the later report resumes the run.
    maybeProceedToNextAction();
}

// "UIElementAction" becomes "uielementaction", the form used as a key in actionSlots.
QByteArray ActionExecutionHandler::methodNameFromActionName(const QString &kind)
{
    return kind.toLower().toLatin1();
}

QList<QByteArray> ActionExecutionHandler::dispatchedMethodNames()
{
    return actionSlots().keys();
}

// Pauses, empty kinds and unknown kinds leave the state at done, so the run goes on to the next
// element; an unknown kind is logged but is not a failure.
void ActionExecutionHandler::invokeActionByMethodName(const QByteArray &methodName, const NWAction &action)
{
    if (methodName.isEmpty() || methodName == "pause")
        return;
    const ActionSlot slot = actionSlots().value(methodName, nullptr);
    if (!slot) {
        qWarning() << "Error: unknown action" << action.name();
        return;
    }
    (this->*slot)(action);
}

void ActionExecutionHandler::maybeProceedToNextAction()
{
    if (!onHandlerThread()) {
        executeInMacroThread([this] { maybeProceedToNextAction(); });
        return;
    }
    if (isFinished() || endIfCancelRequested())
        return;
    switch (actionState) {
    case kActionDone: {
        // Kept so that queueNextAction can apply a pause asked for by the element just finished,
        // even across a repeat. With three elements, finishing index 2 makes currentIndex 3, then
        // 0, and queueNextAction(2) still honours element 2's pause before element 0 starts.
        const int previousIndex = currentIndex;
        ++currentIndex;
        attemptTimer.invalidate();
        // Read afresh for the next element, so a time-out left from the finished one does not
        // carry over.
        failureTimeout = macroTimings().failureTimeout;
        attempts = 0;
        pendingElementTask.reset();
        if (currentIndex >= executionQueue.size()) {
            // The repeat flag is looked at only here, at the end of a pass, so clearing it lets
            // the current pass finish.
            if (!repeat) {
                endRun(MenuActionManager::kEndCompleted);
                return;
            }
            currentIndex = 0;
        }
        queueNextAction(previousIndex);
        break;
    }
    case kActionWaiting:
        // Nothing is queued: executionInMainThreadCompleted or a failure report takes the run up
        // again.
        break;
    case kActionFailed:
        // The time-out may pass between the failure report and this call:
        // the run then ends here instead of waiting for a retry never queued.
        if (failureTimeoutHasPassed()) {
            stopExecutingActionsDueToFailure();
            break;
        }
        queueNextAction(currentIndex);
        break;
    default:
        break;
    }
}

// Records a failure but does not queue the retry; maybeProceedToNextAction must follow, as it does
// in performCurrentAction and failureReport. When no retry is allowed or the time-out has passed,
// the run ends right here and that following call finds it finished.
void ActionExecutionHandler::signalActionFailed(const QString &reason, bool retry)
{
    if (!onHandlerThread()) {
        executeInMacroThread([this, reason, retry] { signalActionFailed(reason, retry); });
        return;
    }
    // A failure that comes of the cancel itself is none.
    if (isFinished() || endIfCancelRequested()) {
        logFailureAfterEnd(reason);
        return;
    }
    actionState = kActionFailed;
    failureMessage = reason;
    ++attempts;
    qDebug().noquote() << "[Macro execution] Action failed, attempt:" << attempts << ", reason:" << reason;
    if (!retry || failureTimeoutHasPassed())
        stopExecutingActionsDueToFailure();
}

// An invalid timer means the current element has not been attempted, so nothing has timed out.
// With a failureTimeout of 3000, failures 1000 and 2900 ms after the first attempt began are
// retried, and one at 3000 ends the run.
bool ActionExecutionHandler::failureTimeoutHasPassed() const
{
    // A time-out of 0 has passed at the first failure.
    return attemptTimer.isValid() && attemptTimer.elapsed() >= failureTimeout;
}

void ActionExecutionHandler::stopExecutingActionsDueToFailure()
{
    // A cancel takes precedence: the run then ends as cancelled, without sound or dialog.
    if (endIfCancelRequested())
        return;
    const QString text = tr("An action failed to execute for the following reason:") + QLatin1String("\n\n")
        + failureMessage;
    const QSharedPointer<NWAction> action = currentAction();
    // Without an action the default is to stop with an error. A failure action that is neither of
    // the two handled below stops the run silently, yet it still ends as failed.
    const int failureAction = action ? action->failureAction() : NWAction::kFailureStopWithError;
    if (failureAction == NWAction::kFailureStopWithAlertSound) {
        playSystemAlertSound();
    } else if (failureAction == NWAction::kFailureStopWithError && currentIndex < executionQueue.size()) {
        const MenuActionManager::ActionData &element = executionQueue.at(currentIndex);
        displayErrorDialogInMainThread(text, element.macroActionPath, element.actionIndex);
    }
    endRun(MenuActionManager::kEndFailed);
}

void ActionExecutionHandler::displayErrorDialogInMainThread(const QString &text, const QStringList &macroActionPath,
                                                            int actionIndex)
{
    // Suppresses just the dialog; the alert sound and the failed end status are unaffected.
    if (suppressErrors)
        return;
    // The closure holds copies and a shared pointer to the project, not this, so the dialog can
    // still be shown after the handler has been deleted.
    const QSharedPointer<NWProject> runProject = project;
    executeInMainThread([text, macroActionPath, actionIndex, runProject] {
        MenuActionManager::get()->displayErrorDialog(text, macroActionPath, actionIndex, runProject);
    });
}

// Does not hop threads as signalActionFailed does, so call it on the handler's thread: endRun
// stops timers that belong there.
void ActionExecutionHandler::endCurrentMacro(int reason)
{
    endRun(reason);
}

void ActionExecutionHandler::endRun(int status)
{
    // The first status wins. isFinished() alone would not do, because slots of finished() may call
    // back into the run before finishedFlag is set; ending covers that interval.
    if (ending || isFinished())
        return;
    ending = true;
    recordedEndStatus = status;
    setProperty("endStatus", status);
    // Both timers are null if the run ends before onStarted has created them.
    if (escapeTimer)
        escapeTimer->stop();
    if (actionTimer)
        actionTimer->stop();
    // Announced before the run counts as finished, so that whoever sees it
    // finished (and may then disconnect and delete the handler) comes after
    // the slots of the announcement.
    emit finished();
    {
        // Set under the mutex the waiter uses; otherwise the change could fall between its check
        // and its going to sleep, and the wake-up would be lost.
        std::lock_guard<std::mutex> lock(finishMutex);
        finishedFlag = true;
    }
    finishCondition.notify_all();
}

// A request takes effect when the handler's thread reaches one of these checks. A true result
// means the run is over and the caller must return at once.
bool ActionExecutionHandler::endIfCancelRequested()
{
    if (!cancelRequested)
        return false;
    endRun(MenuActionManager::kEndCancelled);
    return true;
}

// A null window stops the repeating whatever window triggered the run. The pointers are only
// compared, never dereferenced.
void ActionExecutionHandler::stopRepeating(QMenuWindow *window)
{
    if (!window || window == triggeringMenuWindow)
        repeat = false;
}

// ---- Work elsewhere ----

void ActionExecutionHandler::maybeExecuteInMainThreadAndContinueWhenFinished(const std::function<void()> &function)
{
    // Set before the slot returns, or performCurrentAction would see the action as done and start
    // the next one while the function is still pending.
    actionState = kActionWaiting;
    const std::function<void()> done = completionReport();
    executeInMainThreadWithMaximumPriority([function, done] {
        function();
        done();
    });
}

// The returned function captures the Link alone, so it may be called from another thread and after
// the handler is gone, when it does nothing.
std::function<void()> ActionExecutionHandler::completionReport() const
{
    const std::shared_ptr<Link> target = link;
    return [target] {
        postToHandler(target, [](ActionExecutionHandler *handler) { handler->executionInMainThreadCompleted(); });
    };
}

std::function<void(const QString &, bool)> ActionExecutionHandler::failureReport() const
{
    const std::shared_ptr<Link> target = link;
    return [target](const QString &reason, bool retry) {
        postToHandler(
            target,
            [reason, retry](ActionExecutionHandler *handler) {
                // Both calls run in one posted step on the handler's thread: the first records the
                // failure, the second queues the retry, or returns if the first ended the run.
                handler->signalActionFailed(reason, retry);
                handler->maybeProceedToNextAction();
            },
            [reason] { logFailureAfterEnd(reason); });
    };
}

void ActionExecutionHandler::executionInMainThreadCompleted()
{
    // Drops a completion nobody waits for any more. If a failure report came first, the state is
    // failed and a retry may be queued; advancing here would skip it.
    if (actionState != kActionWaiting)
        return;
    actionState = kActionDone;
    maybeProceedToNextAction();
}

// Takes ownership of the process: it is deleted here if it fails to start, otherwise on the main
// thread once it has ended. It must live on the calling thread, because moveToThread can only push
// an object away from its current thread.
void ActionExecutionHandler::handleProcess(QProcess *process, bool waitForFinish, const QString &programSetting)
{
    if (!process) {
        signalActionFailed(tr("The program could not be started"), false);
        return;
    }
    // A program that cannot start fails its action instead of being waited for.
    if (!process->waitForStarted(macroTimings().processStartWait)
        && process->error() == QProcess::FailedToStart) {
        QString reason = tr("The following program could not be started: %1").arg(process->program());
        if (!programSetting.isEmpty())
            reason += tr("\n\nThe program is chosen by the setting \"%1\" in %2.")
                          .arg(programSetting, scriptProgramSettingsFile());
        delete process;
        signalActionFailed(reason, false);
        return;
    }
    // Left empty when the action does not wait; the process is then just cleaned up at its end
    // while the run goes on.
    const std::function<void()> done = waitForFinish ? completionReport() : std::function<void()>();
    if (waitForFinish)
        actionState = kActionWaiting;
    // The main thread's event loop watches the process from now on. It is
    // connected there; a process that has ended by then has ended there
    // too, since only that loop reports the end.
    QCoreApplication *application = QCoreApplication::instance();
    process->moveToThread(application ? application->thread() : nullptr);
    executeInMainThreadWithMaximumPriority([process, done] {
        const auto ended = QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished);
        // A process that ended before the connections were made will not emit finished again, so
        // its cleanup and report happen here; otherwise a waiting action would never resume.
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
            if (done)
                done();
            return;
        }
        // deleteLater defers the deletion to the event loop, so the report connected after it is
        // still called. The exit code is not examined: a program that ends with an error also
        // completes its action.
        QObject::connect(process, ended, process, &QObject::deleteLater);
        if (done)
            QObject::connect(process, ended, process, [done] { done(); });
    });
}

// On false the failure has already been signalled, so the caller should simply return. These
// failures allow retries, so a file that appears before the time-out lets the action succeed.
// fullPath may have been written even when the result is false.
bool ActionExecutionHandler::getAndCheckFullFilePathForOption(QString &fullPath, const NWAction &action,
                                                              const QString &optionName)
{
    const QString value = action.options()->getOption(optionName).toString();
    if (value.isEmpty()) {
        signalActionFailed(tr("No path to a file was specified"), true);
        return false;
    }
    fullPath = NWProject::fullPathOfProjectFile(project.data(), value);
    // A null path means a project-relative value with no project to resolve it against, which gets
    // a message of its own instead of the one for a missing file.
    if (fullPath.isNull()) {
        signalActionFailed(tr("Cannot locate a project-relative file when there is no active project"), true);
        return false;
    }
    if (QFileInfo::exists(fullPath))
        return true;
    signalActionFailed(tr("The file:\n\"%1\"\ndoes not exist").arg(fullPath), true);
    return false;
}
