#pragma once

#include "uistate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class AbstractAction;
class NWProject;
class QAbstractButton;
class QAction;
class UndoQueueItem;

// The undo and redo history of one project in one editor window. Editors
// hand it the actions of each change; it groups them into steps, runs them,
// keeps the two queues, counts the changes since the project was saved and
// keeps the window's Undo and Redo commands enabled and labelled.
//
// Misuse (a block inside a block, undo on an empty queue...) is logged and
// ignored; an action that is refused is deleted.
class EditorActionManager : public QObject
{
    Q_OBJECT
public:
    EditorActionManager(NWProject *project, QAction *undoAction, QAction *redoAction, QAbstractButton *undoButton,
                        QAbstractButton *redoButton, QObject *parent);
    ~EditorActionManager() override;

    // One step of one action.
    void executeAction(AbstractAction *action, const QString &label, const UIStateRetriever &retriever);
    void executeAction(AbstractAction *action, const QString &label, const UIState &before,
                       const UIStateRetriever &retriever);

    // A step of several actions, added in the order in which they run.
    void beginUndoBlock(const QString &label, const UIStateRetriever &retriever);
    void beginUndoBlock(const QString &label, const UIState &before, const UIStateRetriever &retriever);
    void addActionToUndoBlock(AbstractAction *action);
    void endUndoBlockAndExecute();
    // Discards the open block; none of its actions ran.
    void cancelUndoBlock();
    bool isUndoBlockOpen() const { return m_openBlock != nullptr; }

    // Adds the action to the newest step and runs it; one undo then reverts
    // both.
    void executeActionAndAddToLastUndoBlock(AbstractAction *action);

    // One change of a continuous edit (typing, spinning). The calls of one
    // edit of one widget make one step: each action replaces the previous
    // one, so it must restore the value from before the edit. The step ends
    // with closeOpenEndedAction, which then calls `resetMethod` on `widget`.
    void executeOpenEndedAction(AbstractAction *action, const QString &label, const UIStateRetriever &retriever,
                                QObject *widget, const char *resetMethod);
    void closeOpenEndedActionIfOpen();
    bool isOpenEndedActionOpen() const { return m_openEndedStep != nullptr; }

    // Revert or repeat the newest step; the editor restores the state they
    // return (the empty state when the queue is empty).
    UIState undo();
    UIState redo();

    bool isUndoQueueEmpty() const { return m_undoQueue.isEmpty(); }
    bool isRedoQueueEmpty() const { return m_redoQueue.isEmpty(); }
    // Null when the queue is empty.
    QString nextUndoLabel() const;
    QString nextRedoLabel() const;
    int undoQueueSize() const { return m_undoQueue.size(); }
    int redoQueueSize() const { return m_redoQueue.size(); }

    bool hasUnsavedChanges() const { return m_unsavedChangeCount != 0; }

    // Shows the commands of a history: enabled with "Undo %1" / "Redo %1"
    // filled with the label, or disabled with "Undo" / "Redo" when there is
    // no step. Null controls are skipped.
    struct Commands
    {
        QAction *undoAction = nullptr;
        QAction *redoAction = nullptr;
        QAbstractButton *undoButton = nullptr;
        QAbstractButton *redoButton = nullptr;
    };
    static void showUndoRedoCommands(const Commands &commands, bool canUndo, const QString &undoLabel,
                                     bool canRedo, const QString &redoLabel);
    // Steps since the last save: negative after changes, positive after
    // undoing past the saved state.
    int unsavedChangeCount() const { return m_unsavedChangeCount; }

public slots:
    void closeOpenEndedAction();
    void onProjectSaved();
    void updateUndoRedoActions();

signals:
    void queuesChanged();

private:
    // Stores the retriever's result as the step's state after, on the next
    // pass of the event loop (once the editor has refreshed).
    void createPostActionUIStateTimer(UndoQueueItem *step, const UIStateRetriever &retriever);
    void clearQueue(QList<UndoQueueItem *> &queue);
    // False, logged, while a block is open or without a retriever.
    bool canBeginUndoBlock(const UIStateRetriever &retriever) const;
    // Undoes (or redoes) the last step of `from` and appends it to `to`.
    UIState transferLastStep(QList<UndoQueueItem *> &from, QList<UndoQueueItem *> &to, bool undoing);
    void changeUnsavedCount(int delta);
    // Logs `message` and deletes the refused action.
    void refuse(AbstractAction *action, const char *message);

    QList<UndoQueueItem *> m_undoQueue;
    QList<UndoQueueItem *> m_redoQueue;
    UndoQueueItem *m_openBlock = nullptr;
    UIStateRetriever m_openBlockRetriever;
    UndoQueueItem *m_openEndedStep = nullptr;
    UIStateRetriever m_openEndedRetriever;
    QPointer<QObject> m_openEndedWidget;
    QByteArray m_resetMethod;
    QPointer<QAction> m_undoAction;
    QPointer<QAction> m_redoAction;
    QPointer<QAbstractButton> m_undoButton;
    QPointer<QAbstractButton> m_redoButton;
    int m_unsavedChangeCount = 0;
};
