/*
 * Turns actions into undoable steps along two routes. A block collects actions in m_openBlock and
 * enters the undo queue when it ends; a continuous edit puts its step in the queue at once and
 * refills it with each call. Either way a new step empties the redo queue, moves the unsaved count
 * and emits queuesChanged. Undo and redo then move whole steps between the queues. At most one
 * block and one continuous edit are open, and beginning a block ends the edit.
 */
#include "editoractionmanager.h"

#include "abstractaction.h"
#include "applicationmanager.h"
#include "nwproject.h"
#include "undoqueueitem.h"

#include <QAbstractButton>
#include <QAction>
#include <QDebug>
#include <QTimer>

EditorActionManager::EditorActionManager(NWProject *project, QAction *undoAction, QAction *redoAction,
                                         QAbstractButton *undoButton, QAbstractButton *redoButton, QObject *parent)
    : QObject(parent),
      m_undoAction(undoAction),
      m_redoAction(redoAction),
      m_undoButton(undoButton),
      m_redoButton(redoButton)
{
    // Without a project no save signal resets the count.
    if (project)
        connect(project, &NWProject::projectSaved, this, &EditorActionManager::onProjectSaved);
}

EditorActionManager::~EditorActionManager() = default;

void EditorActionManager::refuse(AbstractAction *action, const char *message)
{
    qWarning() << message;
    // The caller has already handed the action over, so it must not use the pointer after a
    // refusal.
    delete action;
}

// ---- Steps ----

void EditorActionManager::executeAction(AbstractAction *action, const QString &label,
                                        const UIStateRetriever &retriever)
{
    // Both tests come before the last line, because that line calls the retriever while building
    // its arguments.
    if (m_openBlock) {
        refuse(action, "Error: tried to execute an action while in an undo block");
        return;
    }
    if (!retriever) {
        refuse(action, "Error: tried to begin an undo block with an invalid UIState retriever function");
        return;
    }
    // The state is captured here, before the action can change anything.
    executeAction(action, label, retriever(), retriever);
}

void EditorActionManager::executeAction(AbstractAction *action, const QString &label, const UIState &before,
                                        const UIStateRetriever &retriever)
{
    if (m_openBlock) {
        refuse(action, "Error: tried to execute an action while in an undo block");
        return;
    }
    beginUndoBlock(label, before, retriever);
    // beginUndoBlock reports a refusal only by leaving no block open. The action belongs to no
    // step yet, so it has to be deleted here.
    if (!m_openBlock) {
        delete action;
        return;
    }
    addActionToUndoBlock(action);
    endUndoBlockAndExecute();
}

bool EditorActionManager::canBeginUndoBlock(const UIStateRetriever &retriever) const
{
    if (m_openBlock) {
        qWarning() << "Error: tried to begin an undo block while one is already in progress";
        return false;
    }
    if (!retriever) {
        qWarning() << "Error: tried to begin an undo block with an invalid UIState retriever function";
        return false;
    }
    return true;
}

void EditorActionManager::beginUndoBlock(const QString &label, const UIStateRetriever &retriever)
{
    // The other overload tests again, but this test must come first since the retriever is called
    // to make its argument.
    if (canBeginUndoBlock(retriever))
        beginUndoBlock(label, retriever(), retriever);
}

void EditorActionManager::beginUndoBlock(const QString &label, const UIState &before,
                                         const UIStateRetriever &retriever)
{
    if (!canBeginUndoBlock(retriever))
        return;
    // The edit's step is already in the undo queue. Left open, it would still be refilled by later
    // changes after this block had been queued behind it.
    closeOpenEndedActionIfOpen();
    m_openBlock = new UndoQueueItem(label, before, this);
    m_openBlockRetriever = retriever;
}

void EditorActionManager::addActionToUndoBlock(AbstractAction *action)
{
    if (!m_openBlock) {
        refuse(action, "Error: tried to add an action to an undo block when none is started");
        return;
    }
    m_openBlock->addAction(action);
}

void EditorActionManager::endUndoBlockAndExecute()
{
    if (!m_openBlock) {
        qWarning() << "Error: tried to end an undo block when none is started";
        return;
    }
    // The members are reset before the step runs, so code reached from doIt finds no open block
    // and may begin its own. The local copies keep the step and its retriever for the lines below.
    UndoQueueItem *step = m_openBlock;
    const UIStateRetriever retriever = m_openBlockRetriever;
    m_openBlock = nullptr;
    m_openBlockRetriever = nullptr;
    step->doIt();
    m_undoQueue.append(step);
    createPostActionUIStateTimer(step, retriever);
    // The undone steps started from a state that this step has replaced, so they can't be
    // repeated.
    clearQueue(m_redoQueue);
    changeUnsavedCount(-1);
    // Comes last, so that listeners read the final queues and labels.
    emit queuesChanged();
}

void EditorActionManager::cancelUndoBlock()
{
    if (!m_openBlock) {
        qWarning() << "Error: tried to cancel an undo block when none is started";
        return;
    }
    // The block is in neither queue yet, so dropping it leaves the history and the count as they
    // were.
    delete m_openBlock;
    m_openBlock = nullptr;
    m_openBlockRetriever = nullptr;
}

void EditorActionManager::executeActionAndAddToLastUndoBlock(AbstractAction *action)
{
    if (m_undoQueue.isEmpty()) {
        refuse(action, "Error: Tried to add action to last undo block when there are no undo blocks!");
        return;
    }
    if (!action)
        return;
    // The action joins a step that is already queued and counted, so the unsaved count, the label
    // and the size of the undo queue stay the same.
    m_undoQueue.constLast()->addAction(action);
    action->doIt();
}

// ---- Continuous edits ----

void EditorActionManager::executeOpenEndedAction(AbstractAction *action, const QString &label,
                                                 const UIStateRetriever &retriever, QObject *widget,
                                                 const char *resetMethod)
{
    if (m_openBlock) {
        refuse(action, "Error: tried to execute an open ended action while in an undo block");
        return;
    }
    // An edit of another widget is another step: merging it would drop the
    // first widget's change from the history.
    if (m_openEndedStep && widget != m_openEndedWidget.data())
        closeOpenEndedAction();
    // The same widget goes on with its edit, and its queued step is reused. If a value goes from 5
    // to 6 and then to 7, the second action replaces the first, so it must carry 5 as the value to
    // restore.
    if (m_openEndedStep) {
        m_openEndedStep->clear();
    } else {
        // Tested only when an edit starts; later calls keep the first call's retriever and label.
        if (!retriever) {
            refuse(action, "Error: tried to begin an undo block with an invalid UIState retriever function");
            return;
        }
        m_openEndedStep = new UndoQueueItem(label, retriever(), this);
        m_openEndedRetriever = retriever;
        // Queued and counted once per edit, before its first action runs; the calls that follow
        // change neither queue size nor count.
        m_undoQueue.append(m_openEndedStep);
        clearQueue(m_redoQueue);
        changeUnsavedCount(-1);
        emit queuesChanged();
        m_openEndedWidget = widget;
        m_resetMethod = resetMethod;
    }
    m_openEndedStep->addAction(action);
    m_openEndedStep->doIt();
}

void EditorActionManager::closeOpenEndedAction()
{
    if (!m_openEndedStep)
        return;
    // Must come before the members are reset, as it reads both the step and its retriever.
    createPostActionUIStateTimer(m_openEndedStep, m_openEndedRetriever);
    m_openEndedStep = nullptr;
    m_openEndedRetriever = nullptr;
    // Copied so that the members can be cleared before the reset method is called. In the same
    // thread that call is direct, and if it leads back here it finds no edit open.
    const QPointer<QObject> widget = m_openEndedWidget;
    const QByteArray resetMethod = m_resetMethod;
    m_openEndedWidget = nullptr;
    m_resetMethod.clear();
    // The QPointer is null if the widget has been destroyed since the edit began, and the reset is
    // then skipped.
    if (widget && !resetMethod.isEmpty())
        QMetaObject::invokeMethod(widget, resetMethod.constData(), Qt::AutoConnection);
}

void EditorActionManager::closeOpenEndedActionIfOpen()
{
    if (m_openEndedStep)
        closeOpenEndedAction();
}

// ---- Undo and redo ----

UIState EditorActionManager::undo()
{
    // An open edit's step is already in this queue, so the test counts it too.
    if (m_undoQueue.isEmpty()) {
        qWarning() << "Error: tried to undo when there's nothing in the undo queue";
        return UIState();
    }
    return transferLastStep(m_undoQueue, m_redoQueue, true);
}

UIState EditorActionManager::redo()
{
    if (m_redoQueue.isEmpty()) {
        qWarning() << "Error: tried to redo when there's nothing in the redo queue";
        return UIState();
    }
    return transferLastStep(m_redoQueue, m_undoQueue, false);
}

UIState EditorActionManager::transferLastStep(QList<UndoQueueItem *> &from, QList<UndoQueueItem *> &to,
                                              bool undoing)
{
    // An open edit is the newest step: it ends before it is reverted.
    closeOpenEndedActionIfOpen();
    // Both queues keep the next step to move at the end. After steps A, B and C, two undos leave A
    // in the undo queue and C, B in the redo queue, so redo takes B first.
    UndoQueueItem *step = from.takeLast();
    undoing ? step->undoIt() : step->doIt();
    to.append(step);
    // Undoing one of two unsaved steps takes the count from -2 to -1, and redoing it gives -2
    // again.
    changeUnsavedCount(undoing ? +1 : -1);
    emit queuesChanged();
    return undoing ? step->uiStateBefore() : step->uiStateAfter();
}

QString EditorActionManager::nextUndoLabel() const
{
    return m_undoQueue.isEmpty() ? QString() : m_undoQueue.constLast()->label();
}

QString EditorActionManager::nextRedoLabel() const
{
    return m_redoQueue.isEmpty() ? QString() : m_redoQueue.constLast()->label();
}

// ---- Saved state and commands ----

void EditorActionManager::changeUnsavedCount(int delta)
{
    m_unsavedChangeCount += delta;
    ApplicationManager::get()->signalUnsavedChangesStateChanged();
}

void EditorActionManager::onProjectSaved()
{
    // Only the count restarts; the queues stay, so steps from before the save can still be undone.
    m_unsavedChangeCount = 0;
    ApplicationManager::get()->signalUnsavedChangesStateChanged();
}

void EditorActionManager::updateUndoRedoActions()
{
    showUndoRedoCommands({m_undoAction, m_redoAction, m_undoButton, m_redoButton}, !m_undoQueue.isEmpty(),
                         nextUndoLabel(), !m_redoQueue.isEmpty(), nextRedoLabel());
}

void EditorActionManager::showUndoRedoCommands(const Commands &commands, bool canUndo, const QString &undoLabel,
                                               bool canRedo, const QString &redoLabel)
{
    if (commands.undoAction) {
        commands.undoAction->setEnabled(canUndo);
        // A step labelled "Paste" gives "Undo Paste". The buttons below only change their enabled
        // state and keep their text.
        commands.undoAction->setText(canUndo ? tr("Undo %1").arg(undoLabel) : tr("Undo"));
    }
    if (commands.undoButton)
        commands.undoButton->setEnabled(canUndo);
    if (commands.redoAction) {
        commands.redoAction->setEnabled(canRedo);
        commands.redoAction->setText(canRedo ? tr("Redo %1").arg(redoLabel) : tr("Redo"));
    }
    if (commands.redoButton)
        commands.redoButton->setEnabled(canRedo);
}

// ---- Internals ----

void EditorActionManager::createPostActionUIStateTimer(UndoQueueItem *step, const UIStateRetriever &retriever)
{
    if (!retriever)
        return;
    // The step is the timer's context object: if it is deleted before the event loop runs, Qt
    // drops the call and the captured pointer is never used.
    QTimer::singleShot(0, step, [step, retriever] { step->setUIStateAfter(retriever()); });
}

void EditorActionManager::clearQueue(QList<UndoQueueItem *> &queue)
{
    // The queue is emptied before the steps are deleted, so code reached from a destructor finds
    // no dangling pointers in it.
    const QList<UndoQueueItem *> steps = queue;
    queue.clear();
    qDeleteAll(steps);
}
