#pragma once

#include "elementactionreply.h"
#include "menuactionmanager.h"
#include "nativeuielement.h"
#include "uielementpresstarget.h"
#include "uielementsearchoption.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class ActionThreadMailbox;
class NWAction;
class QMenuWindow;
class QProcess;
class QThread;
class QTimer;
class UIElement;

// One run of an execution queue on the action thread: each element after its
// pause, by the slot of its kind, retried while it fails and may be retried,
// until the queue ends, an action fails for good or the user holds Escape.
//
// Contract of an action slot: it is called on the action thread with the
// action state at 0. It returns with the state still 0 (done), reports a
// failure through signalActionFailed(), or leaves the state at 1 while work
// on the main thread or a process goes on; that work reports back through
// executionInMainThreadCompleted() or signalActionFailed().
class ActionExecutionHandler : public QObject
{
    Q_OBJECT
public:
    enum ActionState { kActionDone = 0, kActionWaiting = 1, kActionFailed = 2 };

    ActionExecutionHandler(QThread *thread, const QList<MenuActionManager::ActionData> &queue,
                           QSharedPointer<NWProject> project, bool repeat, QMenuWindow *triggeringMenuWindow,
                           bool suppressErrors, QObject *parent = nullptr);
    ~ActionExecutionHandler() override;

    // Safe on any thread.
    bool isFinished() const { return finishedFlag.load(); }
    int endStatus() const { return recordedEndStatus.load(); }
    // Waits at most `timeoutMs` for the run to end; true when it has.
    bool waitUntilFinished(int timeoutMs);
    // The pointer position still to be restored, if any; clears it.
    bool takeSavedPointerPosition(QPoint &position);
    // Safe on any thread: the run is to end as cancelled. Its waits for work
    // elsewhere end at once, and nothing it still hears of (a failure, a
    // completion) is reported or goes on to another action.
    void requestCancel() { cancelRequested = true; }

    QSharedPointer<NWAction> currentAction() const;
    static QByteArray methodNameFromActionName(const QString &kind);
    // The kinds that reach a slot, lower-cased.
    static QList<QByteArray> dispatchedMethodNames();
    void invokeActionByMethodName(const QByteArray &methodName, const NWAction &action);

    void queueNextAction(int previousIndex);
    // Callable from any thread.
    void maybeProceedToNextAction();
    void signalActionFailed(const QString &reason, bool retry);
    // Runs `function` later on the handler's thread; dropped when the handler
    // is gone by then.
    void executeInMacroThread(const std::function<void()> &function);
    void stopExecutingActionsDueToFailure();
    void displayErrorDialogInMainThread(const QString &text, const QStringList &macroActionPath, int actionIndex);

    // What a look-up of a recorded element on the main thread gives back.
    struct ElementTaskResult
    {
        int code = 4;
        NativeUIElement element;
        QRect rect;
        bool disabled = false;   // found, and not acted on: it said it was disabled
        bool unanswered = false;   // an application left requests of the look-up unanswered
        std::shared_ptr<ElementActionReply> reply;   // of the action sent
    };
    // Which frame of an element acted on becomes the target point hint.
    enum class HintFrame {
        BeforeTheAction,   // an item picked closes its menu, and with it its frame
        AfterTheAction,    // where it still has one once the action is sent
    };

    // Helpers of the action slots.
    bool getAndCheckFullFilePathForOption(QString &fullPath, const NWAction &action, const QString &optionName);
    // `programSetting` names the setting that chooses the program, for the
    // message when it cannot start.
    void handleProcess(QProcess *process, bool waitForFinish, const QString &programSetting = QString());
    // Runs the file of the path option as the setting `programSetting`
    // chooses, through `start`; a file that cannot run fails the action.
    void runScriptFile(const NWAction &action, const QString &pathOption, const QString &programSetting,
                       QProcess *(*start)(QString));
    void maybeExecuteInMainThreadAndContinueWhenFinished(const std::function<void()> &function);
    int attemptCount() const { return attempts; }
    int currentActionState() const { return actionState; }
    QString lastFailureMessage() const { return failureMessage; }
    void setFailureTimeout(int milliseconds) { failureTimeout = milliseconds; }

    // Keystroke, process, project and menu actions.
    void performKeystroke(const NWAction &action);
    void performSingleKeystroke(const NWAction &action);
    void executeShellCommand(const NWAction &action);
    void runAppleScript(const NWAction &action);
    void runAutomatorWorkflow(const NWAction &action);
    void openFile(const NWAction &action);
    void openProject(const NWAction &action);
    void closeProject(const NWAction &action);
    void openCloseMenu(const NWAction &action);

    // Mouse actions.
    void click(const NWAction &action);
    void clickAndDrag(const NWAction &action);
    void scroll(const NWAction &action);
    void moveMouse(const NWAction &action);

    // Menu-item and UI-element actions.
    void pickMenuItem(const NWAction &action);
    void UIElementAction(const NWAction &action);
    void waitForUIElement(const NWAction &action);
    void highlightUIElement(const NWAction &action);

    // Application and window actions.
    void activateApplication(const NWAction &action);
    void quitApplication(const NWAction &action);
    void toggleApplication(const NWAction &action);
    void moveWindow(const NWAction &action);
    void resizeWindow(const NWAction &action);
    void closeWindow(const NWAction &action);
    void minimizeWindow(const NWAction &action);
    void fullScreenWindow(const NWAction &action);
    void zoomWindow(const NWAction &action);
    void focusWindow(const NWAction &action);

    // Comment, message box and MIDI event actions.
    void comment(const NWAction &action);
    void messageBox(const NWAction &action);
    void midiEvent(const NWAction &action);
    // A bend in percent, -100 to 100, as the value sent: 0 to 16383.
    static int pitchBendValue(double percent);

    // On-screen keyboard and magnification actions.
    void toggleOnScreenKeyboard(const NWAction &action);
    void toggleMagnification(const NWAction &action);
    void increaseMagnification(const NWAction &action);
    void decreaseMagnification(const NWAction &action);

    // What the interaction point of a recorded element is wanted for.
    enum class PointUse {
        // Pressed (click, drag, scroll): the element must be enabled and
        // show at its point, uncovered, with nothing else taking the press.
        Press,
        // Pointed at: anywhere in its frame.
        PointAt,
        // Waited for: one that does not show is not there yet, and nothing
        // is brought forward.
        AwaitShowing,
    };
    // What a look-up for a press found, to be checked again right before
    // the press, and the recorded element that matched it.
    struct PressTarget
    {
        bool lookedUp = false;   // false for a screen position
        UIElementPressTarget element;
        UIElement *matched = nullptr;
        QSharedPointer<NWAction> keptAction;
    };
    // Targets of the actions. Each reports its own failure and returns false.
    // An element found but not clickable is brought forward for the next
    // attempt (but where it is awaited). `pressTarget`, when given, receives
    // what was found.
    bool getUIElementInteractionPointOrHandleFailure(QPoint &point, const NWAction &action, const QString &optionName,
                                                     const QString &elementDescription, PointUse use,
                                                     PressTarget *pressTarget = nullptr);
    bool getActionTargetPosition(QPoint &point, const NWAction &action);
    bool getWindowTargetPosition(QPoint &point, const NWAction &action, const NativeUIElement &window);
    bool getTargetWindow(NativeUIElement &window, const NWAction &action);
    // The search options of every lookup, from the preferences.
    static UIElementSearchOptions uiElementSearchOptions();
    static Qt::KeyboardModifiers actionModifiers(const NWAction &action, const QString &superOption,
                                                 const QString &altOption, const QString &shiftOption,
                                                 const QString &controlOption);

public slots:
    void onStarted();
    void checkForUserCancelOfAction();
    void performCurrentAction();
    void endCurrentMacro(int reason);
    void stopRepeating(QMenuWindow *window = nullptr);
    void executionInMainThreadCompleted();
    // The message box's answer: 0 cancels the run, anything else goes on.
    void onMessageBoxFinished(int result);

signals:
    void finished();

private:
    // Lets other threads reach the handler for as long as it exists,
    // through the mailbox of its thread.
    struct Link
    {
        std::mutex mutex;
        ActionExecutionHandler *handler = nullptr;
        ActionThreadMailbox *mailbox = nullptr;
    };
    // `whenGone` runs instead of `call` when the handler has gone.
    static void postToHandler(const std::shared_ptr<Link> &link,
                              const std::function<void(ActionExecutionHandler *)> &call,
                              const std::function<void()> &whenGone = {});
    // A failure that comes once its run has ended is told to developers only.
    static void logFailureAfterEnd(const QString &reason);
    // For work on other threads: what reports its end to the handler.
    std::function<void()> completionReport() const;
    std::function<void(const QString &reason, bool retry)> failureReport() const;
    bool onHandlerThread() const;
    bool failureTimeoutHasPassed() const;
    void endRun(int status);
    // Ends the run as cancelled when a cancel was asked for; true then.
    bool endIfCancelRequested();

    void savePointerPosition();
    void restorePointerPosition();
    void pauseAfterMouseEvent() const;
    // Waits until the system has taken the button events posted since
    // `heldBefore` was read, then puts the pointer back; when it has not in
    // time, fails with `failure`, leaving the pointer where it is.
    void restorePointerOnceButtonsAreTaken(int heldBefore, const QString &failure);
    bool getPointTarget(QPoint &point, const NWAction &action, const QString &elementOption,
                        const QString &elementDescription, PointUse use, PressTarget *pressTarget = nullptr);
    // With the pointer at `point`, checks on the main thread that a press
    // there still reaches the element looked up, and runs `press` there at
    // once after the check's last read, so that nothing the check missed
    // has time to change; otherwise puts the pointer back and fails as the
    // look-up would. A screen position is pressed unchecked.
    bool pressIfTargetStillTakesIt(const PressTarget &target, const QPoint &point,
                                   const QString &elementDescription, const std::function<void()> &press);
    // Reports a look-up's result code other than found, bringing an element
    // found but not clickable forward for the next attempt.
    void signalLookupFailure(int code, const QString &elementDescription, bool unanswered, UIElement *matched,
                             const QSharedPointer<NWAction> &keptAction);
    // Whether pointer events posted at each point reach a program, and for
    // a press, whether a screen shows the point; fails otherwise.
    bool pointerReachesTargets(std::initializer_list<QPoint> points, PointUse use = PointUse::Press);

    struct ElementTaskFlight;
    // Runs `task` on the main thread and waits at most `timeoutMs` for it;
    // true with its result when it finished. A task that did not finish in
    // time is waited for again by the next attempt of the same action rather
    // than run a second time.
    bool runElementTask(int timeoutMs, const std::function<void(ElementTaskResult &)> &task,
                        ElementTaskResult &result);
    // Finds the target window and runs `operation` with it on the main
    // thread, the run waiting.
    void performOnTargetWindow(const NWAction &action, void (*operation)(const NativeUIElement &window));
    // Finds the recorded target element and performs an accessibility
    // action on it, failing with the texts given when it cannot. The target
    // point hint becomes the centre of the frame that `hintFrame` names.
    struct ElementActionTexts;
    void performOnTargetUIElement(const NWAction &action, const QString &actionName, int actionTimeout,
                                  HintFrame hintFrame, const ElementActionTexts &texts);
    // The application option as a path; empty when it names nothing.
    QString applicationPathOption(const NWAction &action) const;
    // Finds the target of a click or scroll, saves the pointer and moves it
    // there.
    bool moveToClickableTarget(QPoint &point, PressTarget &target, const NWAction &action);

    std::shared_ptr<Link> link;
    std::atomic<bool> finishedFlag{false};
    std::atomic<bool> cancelRequested{false};
    // Set on the handler's thread while the end is announced.
    bool ending = false;
    std::atomic<int> recordedEndStatus{0};
    std::mutex finishMutex;
    std::condition_variable finishCondition;

    bool suppressErrors = false;
    QList<MenuActionManager::ActionData> executionQueue;
    int currentIndex = 0;
    bool repeat = false;
    QMenuWindow *triggeringMenuWindow = nullptr;   // compared only
    QPointer<QMenuWindow> guardedTriggeringMenuWindow;
    int actionState = kActionDone;
    QString failureMessage;
    int attempts = 0;
    QElapsedTimer attemptTimer;
    int failureTimeout = 0;
    QVariant targetPointHint;
    NativeUIElement lastWindow;
    std::shared_ptr<ElementTaskFlight> pendingElementTask;
    QSharedPointer<NWProject> project;
    QTimer *escapeTimer = nullptr;
    QTimer *actionTimer = nullptr;

    std::mutex pointerMutex;
    QPoint savedPointerPosition;
    bool pointerPositionSaved = false;
};
