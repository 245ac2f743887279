#pragma once

#include "nwprojectentity.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>

#include <functional>

class ActionExecutionHandler;
struct DialogReply;
struct DialogRequest;
class NWAction;
class NWActionList;
class NWMacroAction;
class QMenuWindow;
class QThread;

// Runs macros: one run at a time, on the worker thread "ActionThread".
// Execution ids count up from 1; 0 means nothing was started.
class MenuActionManager : public QObject
{
    Q_OBJECT
public:
    // End status of a run; 0 when none was recorded.
    enum EndStatus { kEndCompleted = 1, kEndCancelled = 2, kEndFailed = 3 };

    // One element of an execution queue. Copies share the action, which the
    // queue owns.
    struct ActionData
    {
        ActionData() = default;
        // Takes `action`; the macro path and index are those of `sourceAction`
        // in the macro that holds it (empty and -1 when it is in none).
        ActionData(NWAction *action, const NWAction *sourceAction);

        QSharedPointer<NWAction> action;
        QStringList macroActionPath;
        int actionIndex = -1;
    };
    using ExecutionQueue = QList<ActionData>;

    static MenuActionManager *get();

    void initialize();
    void deinitialize();

    int executeMacroAction(NWMacroAction *macro, NWProjectSharedPtr project, bool repeat,
                           QMenuWindow *triggeringMenuWindow, bool suppressErrors);
    int invokeMacroActionAtPath(const QStringList &path, NWProjectSharedPtr project, bool repeat,
                                QMenuWindow *triggeringMenuWindow, bool suppressErrors);
    int executeActions(const NWActionList &actions, NWProjectSharedPtr project, QMenuWindow *triggeringMenuWindow,
                       bool suppressErrors);
    bool macroActionInProgress() const;

    // The queue of what a macro or an action list runs: nested macros
    // expanded in place, keystroke sequences split. 0, or 1 for recursion and
    // 2 for a nested macro that was not found (with an error box unless
    // errors are suppressed).
    int populateExecutionQueueUsingMacroAction(ExecutionQueue &queue, NWMacroAction *macro,
                                               NWProjectSharedPtr project, bool suppressErrors);
    int populateExecutionQueueUsingActionList(ExecutionQueue &queue, const NWActionList &actions,
                                              NWProjectSharedPtr project, bool suppressErrors);

    // The action kinds as the editors offer them ("---" separates groups) and
    // the name each is shown under.
    static const QStringList &availableOrderedActions();
    static QString displayNameForActionName(const QString &kind);
    // Whether the kind is one of the table's, nested macros included.
    static bool isKnownActionName(const QString &kind);
    // What a macro file must describe: a named macro whose actions are all
    // of known kinds. Another file of the program read as a macro (a
    // project, the folder of a "qnmacros" file) has no name or actions of no
    // known kind.
    static bool isNamedMacroOfKnownActions(const NWMacroAction *macro);
    // The most actions a run holds, counting those of nested macros and
    // each key and pause of a keystroke sequence: a bound on the time its
    // queue takes to build on the main thread and on the memory it holds.
    static constexpr int maximumQueuedActions = 100000;

public slots:
    // Also callable from other threads: handed to the main thread.
    void cancelCurrentMacroAction();
    void stopRepeatingMacroActionAtNextCycle();
    void stopRepeatingMacroActionAtNextCycleForWindow(QMenuWindow *window);

    // The box of a failed action, with a button that selects the action in
    // the macro editor.
    void displayErrorDialog(const QString &text, const QStringList &macroActionPath, int actionIndex,
                            NWProjectSharedPtr project);
    void displayErrorDialog(const QString &text, NWAction *sourceAction);

signals:
    // Once per run, on the main thread: 1 completed, 2 cancelled, 3 failed.
    void macroActionFinished(int executionId, int endStatus);
    // Just before the end of a failed run: why its last action failed, as its
    // failure box tells it.
    void macroActionFailed(int executionId, const QString &reason);

private:
    MenuActionManager() = default;

    using PathSet = QSet<QStringList>;
    int addActionListToExecutionQueue(ExecutionQueue &queue, const NWActionList &actions, const PathSet &paths,
                                      const NWProjectSharedPtr &project, bool suppressErrors, int failureAction);
    int addActionToExecutionQueue(ExecutionQueue &queue, NWAction *action, int listIndex, PathSet paths,
                                  const NWProjectSharedPtr &project, bool suppressErrors, int failureAction);
    int addNestedMacroActionToExecutionQueue(ExecutionQueue &queue, NWAction *action, PathSet paths,
                                             const NWProjectSharedPtr &project, bool suppressErrors,
                                             int failureAction);
    static void splitKeystrokeActionIntoAtomicParts(ExecutionQueue &queue, NWAction *action, int listIndex,
                                                    int failureAction);
    // Opens a box of the macro engine without waiting for it; `done` gets
    // the answer.
    static void showMacroBox(DialogRequest request, const std::function<void(const DialogReply &)> &done = {});

    int createAndStartActionExecution(const ExecutionQueue &queue, NWProjectSharedPtr project, bool repeat,
                                      QMenuWindow *triggeringMenuWindow, bool suppressErrors);
    void postMacroActionCleanupForExecution(int executionId, int statusIfNoneRecorded = 0);

    QThread *actionThread = nullptr;
    ActionExecutionHandler *currentHandler = nullptr;
    int executionCounter = 0;
    // Runs whose end has not been reported yet, by execution id.
    QHash<int, ActionExecutionHandler *> unreportedRuns;
};
