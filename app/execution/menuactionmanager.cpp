/*
 * Turns a macro or a list of actions into a flat queue of copied actions and runs it on a separate
 * action thread. Starting a run first cancels the one in progress, then fills the queue, expanding
 * nested macros in place and splitting keystroke sequences, and hands it to a new
 * ActionExecutionHandler that lives on that thread. unreportedRuns maps execution ids to handlers
 * until their end is reported, and currentHandler points to the latest run. Natural ends, cancels
 * and shutdown all meet in postMacroActionCleanupForExecution(), which emits the signals and
 * disposes of the handler.
 */
#include "menuactionmanager.h"

#include "actionexecutionhandler.h"
#include "actionthreadmailbox.h"
#include "applicationmanager.h"
#include "deepcopy.h"
#include "dialogresponder.h"
#include "macroexecutionhost.h"
#include "macrotimings.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwmacroaction.h"
#include "nwproject.h"
#include "platform.h"
#include "threadhandoff.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

namespace {

// Without an application object there is no main thread to compare with, and the caller counts as
// being on it.
bool onMainThread()
{
    QCoreApplication *application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

// Where an action sits: the library path of the macro that holds it and its
// index there. `hint` is where it probably is in that macro's list.
void locateAction(const NWAction *action, int hint, QStringList &path, int &index)
{
    // Set before any return, so an action without a macro as its parent gives an empty path and
    // index -1.
    path.clear();
    index = -1;
    const auto *macro = action ? qobject_cast<const NWMacroAction *>(action->parent()) : nullptr;
    if (!macro)
        return;
    path = macro->fullPath();
    const NWActionList actions = macro->actions();
    auto *wanted = const_cast<NWAction *>(action);
    // The hint is checked for range and identity before it is trusted, which spares a search when
    // it is right. A hint of -1, or of 3 in a list of three, goes straight to indexOf().
    index = hint >= 0 && hint < actions.size() && actions.at(hint) == wanted ? hint : actions.indexOf(wanted);
}

// A parentless copy of an action for a queue. Plain option values are
// shared; a set holding objects (recorded elements, project identifiers) is
// copied deeply, so that the run owns objects of its own.
NWAction *copyForQueue(const NWAction *action)
{
    auto *copy = new NWAction;
    const NWSerializableVariantMap options = action->options()->options();
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        // One value that points to a QObject is enough to switch the whole action to the deep
        // copy, which returns before the plain copying below.
        if (QMetaType::typeFlags(it.value().userType()) & QMetaType::PointerToQObject) {
            deepCopyObject(action, copy, false);
            return copy;
        }
    }
    copy->setName(action->name());
    copy->setFailureAction(action->failureAction());
    copy->options()->setOptions(options);
    return copy;
}

// The element's smart pointer takes over the action, so callers pass a fresh one and do not delete
// it.
MenuActionManager::ActionData makeElement(NWAction *action, const QStringList &path, int index)
{
    MenuActionManager::ActionData element;
    element.action.reset(action);
    element.macroActionPath = path;
    element.actionIndex = index;
    return element;
}

// The pause time of a keystroke sequence part such as "pause=250"; -1 when it
// cannot be read.
int keystrokePartPauseTime(const QString &part)
{
    // "pause=250" gives two pieces and 250; "pause" alone gives one piece and "pause=" an empty
    // number, and both end as -1.
    const QStringList pieces = part.split(QLatin1Char('='));
    if (pieces.size() != 2) {
        qWarning() << "Error: invalid pause syntax in keystroke sequence:" << part;
        return -1;
    }
    bool ok = false;
    const int pause = pieces.at(1).toInt(&ok, 10);
    if (!ok) {
        qWarning() << "Error: invalid pause duration in keystroke keysquence:" << part;
        return -1;
    }
    return pause;
}

// Tests just the start of the part, in any letter case, so a malformed pause such as "pause250" is
// still treated as a pause and not typed as a key.
bool keystrokePartIsPause(const QString &part)
{
    return part.toLower().startsWith(QLatin1String("pause"));
}

} // namespace

MenuActionManager::ActionData::ActionData(NWAction *actionToRun, const NWAction *sourceAction)
    : action(actionToRun)
{
    // No position is known here, so the hint of -1 makes locateAction() search the macro's list.
    locateAction(sourceAction, -1, macroActionPath, actionIndex);
}

MenuActionManager *MenuActionManager::get()
{
    // The first call may come from any thread, so the new object is moved to the application's
    // thread, where its queued calls and timers then belong. It is created once and not deleted
    // here.
    static MenuActionManager *manager = [] {
        auto *created = new MenuActionManager;
        if (QCoreApplication *application = QCoreApplication::instance())
            created->moveToThread(application->thread());
        return created;
    }();
    return manager;
}

void MenuActionManager::initialize()
{
    // A second call changes nothing, which lets createAndStartActionExecution() call this on
    // demand.
    if (actionThread)
        return;
    actionThread = new QThread(this);
    actionThread->setObjectName(QStringLiteral("ActionThread"));
    // Attached before the start, so that the mailbox is in place when the thread begins to run.
    ActionThreadMailbox::attachTo(actionThread);
    actionThread->start(QThread::InheritPriority);
}

void MenuActionManager::deinitialize()
{
    if (!actionThread)
        return;
    // Every run is ended and reported while its thread can still delete it.
    cancelCurrentMacroAction();
    // A copy of the ids, because each cleanup removes its entry from unreportedRuns while the loop
    // goes on.
    const QList<int> ids = unreportedRuns.keys();
    for (int id : ids)
        postMacroActionCleanupForExecution(id, kEndCancelled);
    const int wait = macroTimings().threadStopWait;
    // The thread quits after the calls handed to it so far.
    QThread *thread = actionThread;
    if (ActionThreadMailbox *mailbox = ActionThreadMailbox::of(thread))
        mailbox->post([thread] { thread->quit(); });
    else
        thread->quit();
    // wait() returns false on timeout. Termination gets a second wait of the same length, so
    // shutdown can block here for up to twice threadStopWait.
    if (!actionThread->wait(wait)) {
        qWarning() << "Warning: action thread did not finish in a timely manner -- must terminate it!";
        actionThread->terminate();
        if (!actionThread->wait(wait))
            qWarning() << "Warning: action thread still did not terminate!";
    }
    ActionThreadMailbox::detachFrom(actionThread);
    delete actionThread;
    // Null again, so a later initialize() or run starts a new thread.
    actionThread = nullptr;
}

int MenuActionManager::executeMacroAction(NWMacroAction *macro, NWProjectSharedPtr project, bool repeat,
                                          QMenuWindow *triggeringMenuWindow, bool suppressErrors)
{
    // Comes before the check for an empty macro, so asking for a null or empty macro still ends
    // the current run.
    if (macroActionInProgress()) {
        qDebug() << "[Macro execution] Canceling current in progress macro";
        cancelCurrentMacroAction();
    }
    if (!macro || macro->actions().isEmpty())
        return 0;
    ExecutionQueue queue;
    // Any code but 0 means that the queue is incomplete. It is dropped whole, and the returned 0
    // tells the caller that no run was started.
    if (populateExecutionQueueUsingMacroAction(queue, macro, project, suppressErrors) != 0)
        return 0;
    qDebug() << "[Macro execution] Executing macro:" << macro->fullPath();
    return createAndStartActionExecution(queue, project, repeat, triggeringMenuWindow, suppressErrors);
}

int MenuActionManager::invokeMacroActionAtPath(const QStringList &path, NWProjectSharedPtr project, bool repeat,
                                               QMenuWindow *triggeringMenuWindow, bool suppressErrors)
{
    NWMacroAction *macro = MacroExecutionHost::get()->macroActionAtPath(path, project, true);
    if (!macro) {
        // An empty path returns 0 without a box, as there is no name to show.
        if (!suppressErrors && !path.isEmpty()) {
            showMacroBox(ApplicationManager::get()->errorDialogRequest(
                tr("Macro Not Found"),
                tr("The following macro was not found:\n\n%1")
                    .arg(NWAbstractLibraryItem::displayPath(path, project).join(QStringLiteral(" / "))),
                QMessageBox::Warning));
        }
        return 0;
    }
    return executeMacroAction(macro, project, repeat, triggeringMenuWindow, suppressErrors);
}

int MenuActionManager::executeActions(const NWActionList &actions, NWProjectSharedPtr project,
                                      QMenuWindow *triggeringMenuWindow, bool suppressErrors)
{
    if (macroActionInProgress()) {
        qDebug() << "[Macro execution] Canceling current in progress macro";
        cancelCurrentMacroAction();
    }
    if (actions.isEmpty())
        return 0;
    ExecutionQueue queue;
    if (populateExecutionQueueUsingActionList(queue, actions, project, suppressErrors) != 0)
        return 0;
    qDebug() << "[Macro execution] Executing list of actions";
    // A plain list is never repeated, hence the fixed false.
    return createAndStartActionExecution(queue, project, false, triggeringMenuWindow, suppressErrors);
}

// A handler that has finished but whose end is still to be reported does not count, so a new run
// can start without a cancel.
bool MenuActionManager::macroActionInProgress() const
{
    return currentHandler && !currentHandler->isFinished();
}

// ---- Execution queues ----

int MenuActionManager::populateExecutionQueueUsingMacroAction(ExecutionQueue &queue, NWMacroAction *macro,
                                                              NWProjectSharedPtr project, bool suppressErrors)
{
    queue.clear();
    if (!macro)
        return 0;
    // The starting value means that no failure setting is imposed from outside, so the macro's own
    // actions keep theirs. The path set starts empty and grows with each nested macro.
    return addActionListToExecutionQueue(queue, macro->actions(), PathSet(), project, suppressErrors,
                                         NWAction::kFailureNestedActionsKeepTheirOwn);
}

int MenuActionManager::populateExecutionQueueUsingActionList(ExecutionQueue &queue, const NWActionList &actions,
                                                             NWProjectSharedPtr project, bool suppressErrors)
{
    queue.clear();
    return addActionListToExecutionQueue(queue, actions, PathSet(), project, suppressErrors,
                                         NWAction::kFailureNestedActionsKeepTheirOwn);
}

// Stops at the first code other than 0 and passes it up: 1 for recursion, 2 for a nested macro
// that was not found, 3 for too many actions. What was added until then stays in the queue, so
// callers must not run it after such a code.
int MenuActionManager::addActionListToExecutionQueue(ExecutionQueue &queue, const NWActionList &actions,
                                                     const PathSet &paths, const NWProjectSharedPtr &project,
                                                     bool suppressErrors, int failureAction)
{
    for (int i = 0; i < actions.size(); ++i) {
        const int result = addActionToExecutionQueue(queue, actions.at(i), i, paths, project, suppressErrors,
                                                     failureAction);
        if (result != 0)
            return result;
    }
    return 0;
}

int MenuActionManager::addActionToExecutionQueue(ExecutionQueue &queue, NWAction *action, int listIndex,
                                                 PathSet paths, const NWProjectSharedPtr &project,
                                                 bool suppressErrors, int failureAction)
{
    if (!action)
        return 0;
    const QString kind = action->name();
    // A keystroke sequence adds a queued action for each key and pause.
    const int adds = kind == QLatin1String("performKeystroke")
        ? 2 * action->options()->getOption(QStringLiteral("keystroke")).toString().count(QLatin1Char(' ')) + 2
        : 1;
    // The count for a sequence is an upper bound, taken before anything is added: "a b c" has two
    // spaces and counts as 6, three keys with a delay after each. Extra spaces raise the count but
    // add no actions, so a sequence near the limit may be refused although it would fit.
    if (queue.size() + adds > maximumQueuedActions) {
        if (!suppressErrors)
            displayErrorDialog(tr("The macro runs more than %L1 actions, counting those of its nested macros and "
                                  "each key of its keystroke sequences: Quintaro runs at most %L1.")
                                   .arg(maximumQueuedActions),
                               action);
        return 3;
    }
    if (kind == QLatin1String("macroAction"))
        return addNestedMacroActionToExecutionQueue(queue, action, paths, project, suppressErrors, failureAction);
    if (kind == QLatin1String("performKeystroke")) {
        splitKeystrokeActionIntoAtomicParts(queue, action, listIndex, failureAction);
        return 0;
    }
    NWAction *copy = copyForQueue(action);
    // A setting imposed by an enclosing nested macro replaces the one the copy brought along.
    if (failureAction != NWAction::kFailureNestedActionsKeepTheirOwn)
        copy->setFailureAction(failureAction);
    QStringList path;
    int index = -1;
    // Asked of the original action, because the copy has no parent to be located by.
    locateAction(action, listIndex, path, index);
    queue.append(makeElement(copy, path, index));
    return 0;
}

int MenuActionManager::addNestedMacroActionToExecutionQueue(ExecutionQueue &queue, NWAction *action, PathSet paths,
                                                            const NWProjectSharedPtr &project, bool suppressErrors,
                                                            int failureAction)
{
    const QStringList path = action->options()->getOption(QStringLiteral("macroActionPath")).toStringList();
    // The set holds the nested macros on the way down to this action. It is passed by value, so
    // calling one macro twice in a row is fine and only a chain that returns to itself is caught.
    // The outermost macro is not in the set: when A nests A, the first nesting adds A and expands
    // it, and the second one returns 1.
    if (paths.contains(path)) {
        if (!suppressErrors)
            displayErrorDialog(tr("A nested macro has caused infinite recursion"), action);
        return 1;
    }
    paths.insert(path);
    NWMacroAction *macro = MacroExecutionHost::get()->macroActionAtPath(path, project, true);
    if (!macro) {
        if (!suppressErrors)
            displayErrorDialog(tr("A nested macro was not found"), action);
        return 2;
    }
    // The outermost setting wins: once an enclosing action has imposed one, those of deeper nested
    // actions are not consulted. While none is imposed, this action's own setting is handed down,
    // which may again leave the choice to the actions inside.
    if (failureAction == NWAction::kFailureNestedActionsKeepTheirOwn)
        failureAction = action->failureAction();
    return addActionListToExecutionQueue(queue, macro->actions(), paths, project, suppressErrors, failureAction);
}

// Queues one single keystroke or pause per part. With a delay of 50, "a pause=250 b" becomes a,
// pause 250, b, pause 50: the written pause replaces the delay after a, while the last key still
// gets one.
void MenuActionManager::splitKeystrokeActionIntoAtomicParts(ExecutionQueue &queue, NWAction *action, int listIndex,
                                                            int failureAction)
{
    const NWActionOptions *options = action->options();
    const QString text = options->getOption(QStringLiteral("keystroke")).toString();
    // Nothing is queued and no error code is set, so the rest of the macro still runs.
    if (text.isEmpty()) {
        qWarning() << "Error: invalid keystroke" << text;
        return;
    }
    // Skipping empty parts keeps doubled or trailing spaces from becoming empty keystrokes.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int delay = options->getOption(QStringLiteral("keystrokeDelay")).toInt();
    if (failureAction == NWAction::kFailureNestedActionsKeepTheirOwn)
        failureAction = action->failureAction();

    QStringList path;
    int index = -1;
    // All parts share the place of the one action they come from, since they have no place of
    // their own in the macro.
    locateAction(action, listIndex, path, index);
    const QString pause = QStringLiteral("pause");
    const QString pauseTime = QStringLiteral("pauseTime");
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (keystrokePartIsPause(part)) {
            queue.append(makeElement(new NWAction(pause, pauseTime, keystrokePartPauseTime(part), failureAction),
                                     path, index));
            continue;
        }
        queue.append(makeElement(new NWAction(QStringLiteral("performSingleKeystroke"), QStringLiteral("keystroke"),
                                              part, failureAction),
                                 path, index));
        // The bounds check comes first, as the last part has no successor to look at.
        const bool pauseFollows = i + 1 < parts.size() && keystrokePartIsPause(parts.at(i + 1));
        if (delay > 0 && !pauseFollows)
            queue.append(makeElement(new NWAction(pause, pauseTime, delay, failureAction), path, index));
    }
}

// ---- Runs ----

int MenuActionManager::createAndStartActionExecution(const ExecutionQueue &queue, NWProjectSharedPtr project,
                                                     bool repeat, QMenuWindow *triggeringMenuWindow,
                                                     bool suppressErrors)
{
    if (!actionThread)
        initialize();
    // Counted up before use, so that each run gets its own key in unreportedRuns.
    const int executionId = ++executionCounter;

    // A run that has ended but whose end has not been reported yet is
    // reported now, before its handler goes.
    if (currentHandler) {
        // Looks up the id by its handler; 0 stands for a handler that has no entry left, and then
        // there is nothing to report.
        const int previous = unreportedRuns.key(currentHandler, 0);
        if (previous)
            postMacroActionCleanupForExecution(previous);
        currentHandler = nullptr;
    }

    auto *handler = new ActionExecutionHandler(actionThread, queue, project, repeat, triggeringMenuWindow,
                                               suppressErrors);
    currentHandler = handler;
    unreportedRuns.insert(executionId, handler);
    // Qt moves an object only from the thread it lives in and only if it has no parent, so this
    // must happen here and the handler must stay parentless.
    handler->moveToThread(actionThread);
    handler->setProperty("executionId", executionId);
    // The end is handed to the main thread as a call of its own: the slot
    // runs on the action thread, where Qt also reclaims it once the handler
    // is disconnected.
    connect(
        handler, &ActionExecutionHandler::finished, this,
        [this, executionId] {
            executeInMainThread([this, executionId] { postMacroActionCleanupForExecution(executionId); });
        },
        Qt::DirectConnection);
    // Comes last: the run is already registered and its end connected, so even one that ends at
    // once is reported.
    handler->executeInMacroThread([handler] { handler->onStarted(); });
    return executionId;
}

void MenuActionManager::cancelCurrentMacroAction()
{
    // From another thread the cancel is passed to the main thread. The wait is twice cancelWait
    // because the call there may itself use up one cancelWait on the handler.
    if (!onMainThread()) {
        executeInMainThreadAndWaitForCompletion(macroTimings().cancelWait * 2,
                                                [] { MenuActionManager::get()->cancelCurrentMacroAction(); });
        return;
    }
    if (!macroActionInProgress())
        return;
    ActionExecutionHandler *handler = currentHandler;
    // Looked up while the entry still exists; the cleanup at the end needs the id.
    const int executionId = unreportedRuns.key(handler, 0);
    // Keeps this cancel from being reported a second time through the signal. A report already on
    // its way does no harm, as it finds no entry for the id.
    disconnect(handler, &ActionExecutionHandler::finished, this, nullptr);
    qDebug() << "[Macro execution] Canceling current macro";
    // Heard at once, also by an action that waits on the action thread.
    handler->requestCancel();
    handler->executeInMacroThread([handler] { handler->endCurrentMacro(kEndCancelled); });
    // Bounded: the action thread may itself be waiting for the main thread.
    if (!handler->waitUntilFinished(macroTimings().cancelWait))
        qWarning() << "Warning: current macro did not cancel cleanly!";
    // Runs after a timeout too, so the caller gets its report and currentHandler is free, even if
    // the action thread is still busy with the old run.
    postMacroActionCleanupForExecution(executionId, kEndCancelled);
}

void MenuActionManager::stopRepeatingMacroActionAtNextCycle()
{
    if (!macroActionInProgress())
        return;
    qDebug() << "[Macro execution] Stopping repeating macro at next cycle";
    // The call keeps the handler itself, because currentHandler may be null or belong to another
    // run by the time the action thread gets to it.
    ActionExecutionHandler *handler = currentHandler;
    handler->executeInMacroThread([handler] { handler->stopRepeating(nullptr); });
}

void MenuActionManager::stopRepeatingMacroActionAtNextCycleForWindow(QMenuWindow *window)
{
    if (!macroActionInProgress())
        return;
    ActionExecutionHandler *handler = currentHandler;
    // Like the version without a window, but the handler is told which window asked, and its
    // stopRepeating() decides on that.
    handler->executeInMacroThread([handler, window] { handler->stopRepeating(window); });
}

void MenuActionManager::postMacroActionCleanupForExecution(int executionId, int statusIfNoneRecorded)
{
    // take() finds and removes in one step, so each run is reported once, whichever of the cancel,
    // the queued end or the next start gets here first; later calls return at once.
    ActionExecutionHandler *handler = unreportedRuns.take(executionId);
    if (!handler)
        return;
    QPoint pointer;
    // The pointer goes back to its saved place before the signals, so listeners find it already
    // restored.
    if (handler->takeSavedPointerPosition(pointer))
        postMouseMove(pointer);
    // 0 means that the handler has recorded no status. After a cancel that timed out, for example,
    // the 0 is replaced by the kEndCancelled passed in.
    const int status = handler->endStatus();
    // No run is in progress for those told of its end.
    if (handler == currentHandler)
        currentHandler = nullptr;
    // A failed run emits two signals, the failure with its message first and then the general end,
    // so a listener to both hears the reason before the finish.
    if ((status ? status : statusIfNoneRecorded) == kEndFailed)
        emit macroActionFailed(executionId, handler->lastFailureMessage());
    emit macroActionFinished(executionId, status ? status : statusIfNoneRecorded);

    // Cuts the handler's remaining connections before it goes. Deferred deletion needs a running
    // thread to carry it out, so without one the handler is deleted directly.
    handler->disconnect();
    // Handed over like every call, so that all done here comes before the
    // deletion on the action thread.
    if (actionThread && actionThread->isRunning())
        handler->executeInMacroThread([handler] { handler->deleteLater(); });
    else
        delete handler;
    qDebug() << "[Macro execution] Macro ended and cleaned up";
}

// ---- The failure box ----

void MenuActionManager::displayErrorDialog(const QString &text, const QStringList &macroActionPath, int actionIndex,
                                           NWProjectSharedPtr project)
{
    MacroExecutionHost *host = MacroExecutionHost::get();
    // Going to the action changes the active project only if the macro lies in a project library
    // and that project is not the active one; the button's text says so beforehand.
    const bool otherProject = NWActionDirectory::pathIsInProjectLibrary(macroActionPath)
        && project != host->activeProject();
    DialogRequest request;
    request.icon = QMessageBox::Warning;
    request.windowTitle = tr("Quintaro");
    request.title = tr("Action failed to execute");
    request.text = text + QLatin1Char('\n');
    DialogButton goTo{otherProject ? tr("Switch Active Project and Go To Action") : tr("Go To Action"),
                      QMessageBox::ActionRole};
    goTo.enabled = !macroActionPath.isEmpty();
    request.buttonList = {DialogButton{tr("OK"), QMessageBox::AcceptRole}, goTo};
    // Index 0 is the OK button, so the default answer leaves the editor and the active project as
    // they are.
    request.defaultIndex = 0;
    request.bringToFront = true;
    // The project is held weakly, so that a waiting box does not keep a closed one alive.
    // toStrongRef() then gives null, and the host is called with a null project.
    showMacroBox(request, [macroActionPath, actionIndex, weakProject = project.toWeakRef(),
                           canGo = goTo.enabled](const DialogReply &reply) {
        // The project may have been closed while the box waited.
        if (reply.role == QMessageBox::ActionRole && canGo)
            MacroExecutionHost::get()->selectActionInMacroEditorWindow(macroActionPath, actionIndex,
                                                                       weakProject.toStrongRef());
    });
}

void MenuActionManager::showMacroBox(DialogRequest request, const std::function<void(const DialogReply &)> &done)
{
    // A macro acts on the window the user has: its failure does not take
    // that window's keyboard, where the next macro may type, and the box
    // waits for its answer while macros go on.
    request.leaveKeyboard = true;
    // Calling an empty std::function would throw, so a caller without a handler gets one that does
    // nothing. The request is a copy, and the change above does not reach the caller's own.
    openDialog(request, done ? done : [](const DialogReply &) {});
}

void MenuActionManager::displayErrorDialog(const QString &text, NWAction *sourceAction)
{
    QStringList path;
    int index = -1;
    locateAction(sourceAction, -1, path, index);
    if (path.isEmpty())
        path = QStringList{QStringLiteral("Invalid path")};
    // The project comes from the action itself, and a null action gives a null project.
    displayErrorDialog(text, path, index, sourceAction ? sourceAction->openedProject() : NWProjectSharedPtr());
}
