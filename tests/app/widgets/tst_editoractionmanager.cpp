// The undo history of one project and the per-project collection of an
// editor window.
#include "createobjectaction.h"
#include "editoractionmanager.h"
#include "editoractionmanagercollection.h"
#include "logcapture.h"
#include "qtprinters.h"
#include "projectsmanager.h"
#include "propertyaction.h"
#include "undotarget.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Drives the undo history of a project through single steps, open-ended edits and undo blocks, and
// the collection that keeps one history per project and points the undo and redo commands at the
// active one. Actions are allocated with new and handed to the manager, which runs or refuses
// them; an UndoTarget records the values written and the reset calls. UI states come from a
// retriever that reads a fixture member, so a test decides what the manager sees. The unsaved
// count is signed: negative for steps made past the saved state, positive for steps undone below
// it.
UIState stateNamed(int flag)
{
    UIState state;
    state.flags = flag;
    // The number goes into both parts, so states built from different numbers differ in each.
    state.values.insert(0, flag);
    return state;
}

class UndoManager : public ::testing::Test
{
protected:
    // Every test starts with project p open and its manager at hand; a failed assertion here keeps
    // the test body from running.
    void SetUp() override
    {
        project = projects.open(QStringLiteral("p"));
        manager = collection.managerForProject(project.data());
        ASSERT_TRUE(manager);
    }

    // A retriever whose answer the test changes.
    UIStateRetriever retriever()
    {
        // Reads currentState when the manager calls it, not when the retriever is made, so a later
        // assignment still counts. It captures the fixture and must not outlive it.
        return [this] { return currentState; };
    }

    // Makes one complete undo step and applies it at once. No old value is passed here, unlike in
    // the open-ended edits below, which state it as a fourth argument.
    void change(int value, const QString &label = QStringLiteral("Edit Value"))
    {
        manager->executeAction(new PropertyAction(&target, "value", value), label, retriever());
    }

    // Members are destroyed in reverse order, so the collection goes before the two actions it
    // updates and before the projects it follows.
    ProjectsManager projects;
    QAction undoAction{nullptr};
    QAction redoAction{nullptr};
    EditorActionManagerCollection collection{&undoAction, &redoAction, nullptr};
    NWProjectSharedPtr project;
    // Not owned by the fixture. It is deleted along with its project, so tests that end the
    // project watch it through a QPointer.
    EditorActionManager *manager = nullptr;
    // Starts at 5, the value that undoing the first change has to bring back.
    UndoTarget target;
    UIState currentState = stateNamed(1);
};

} // namespace

TEST_F(UndoManager, CountsChangesFromTheSavedState)
{
    EXPECT_FALSE(manager->hasUnsavedChanges());
    // Opening the project in SetUp may already have been announced, so only the difference from
    // here on is compared.
    const int signalsBefore = projects.unsavedSignals;
    change(7);
    // One step past the saved state counts as -1.
    EXPECT_EQ(manager->unsavedChangeCount(), -1);
    EXPECT_TRUE(manager->hasUnsavedChanges());
    manager->undo();
    EXPECT_EQ(manager->unsavedChangeCount(), 0);
    EXPECT_FALSE(manager->hasUnsavedChanges());
    manager->redo();
    EXPECT_EQ(manager->unsavedChangeCount(), -1);
    // Saving moves the zero point to the current step but leaves the history in place, so the undo
    // below still works and lands at 1.
    ASSERT_EQ(project->save(), NoError);
    EXPECT_FALSE(manager->hasUnsavedChanges());
    EXPECT_FALSE(collection.hasUnsavedChangesForProject(project.data()));
    manager->undo();
    EXPECT_EQ(manager->unsavedChangeCount(), 1);
    EXPECT_TRUE(collection.hasUnsavedChanges());
    // The five are the change, the undo, the redo, the save and the last undo.
    EXPECT_EQ(projects.unsavedSignals - signalsBefore, 5) << "every change of the count is announced";
}

TEST_F(UndoManager, NewStepDropsTheRedoQueueAndWhatItHolds)
{
    QObject parent;
    // The QPointer turns null when the object is deleted, which is how the test sees the step let
    // go of it.
    QPointer<QObject> created = new QObject(&parent);
    manager->executeAction(new CreateObjectAction(created), QStringLiteral("Add"), retriever());
    manager->undo();
    ASSERT_TRUE(created);
    EXPECT_NE(created->parent(), &parent) << "the undone step holds the object";
    // The new step empties the redo queue; the undone creation is deleted there, and the object it
    // holds goes with it.
    change(7);
    EXPECT_TRUE(manager->isRedoQueueEmpty());
    EXPECT_TRUE(created.isNull());
}

TEST_F(UndoManager, UndoAndRedoReturnTheStatesAroundTheStep)
{
    currentState = stateNamed(1);
    change(7);
    currentState = stateNamed(2);
    // Before the event loop has run the state after is still the one before.
    EXPECT_EQ(manager->undo(), stateNamed(1));
    EXPECT_EQ(manager->redo(), stateNamed(1));
    // The state after the step is fetched here, from the event loop, when currentState is already
    // 2. The undo and redo above have not cancelled that.
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->undo(), stateNamed(1));
    EXPECT_EQ(manager->redo(), stateNamed(2));
}

TEST_F(UndoManager, UndoOrRedoOfAnEmptyQueueReturnsTheEmptyState)
{
    LogCapture log;
    // An empty queue gives a default-built state and a log entry rather than a crash.
    EXPECT_EQ(manager->undo(), UIState());
    EXPECT_EQ(manager->redo(), UIState());
    EXPECT_TRUE(log.contains(QStringLiteral("Error: tried to undo when there's nothing in the undo queue")));
    // Failed calls must leave the count alone, or an untouched project would ask to be saved.
    EXPECT_EQ(manager->unsavedChangeCount(), 0);
}

TEST_F(UndoManager, ContinuousEditIsOneStep)
{
    // Each call carries the value from before the whole edit, 5, so the merged step goes from 5 to
    // 8 and undoing it does not stop at 6 or 7.
    for (int value : {6, 7, 8})
        manager->executeOpenEndedAction(new PropertyAction(&target, "value", value, 5), QStringLiteral("Edit Value"),
                                        retriever(), &target, "resetUndoData");
    manager->closeOpenEndedAction();
    EXPECT_EQ(manager->undoQueueSize(), 1);
    EXPECT_EQ(manager->unsavedChangeCount(), -1);
    // The named method runs on the widget once, when the edit closes, and not for each of the
    // three values.
    EXPECT_EQ(target.calls, QStringList({"reset"}));
    EXPECT_EQ(target.value(), 8);
    manager->undo();
    EXPECT_EQ(target.value(), 5);
    manager->redo();
    EXPECT_EQ(target.value(), 8);
}

TEST_F(UndoManager, ContinuousEditsOfTwoWidgetsAreTwoSteps)
{
    UndoTarget other;
    manager->executeOpenEndedAction(new PropertyAction(&target, "value", 6, 5), QStringLiteral("Edit A"),
                                    retriever(), &target, "resetUndoData");
    // A different widget ends the first edit and starts a second step.
    manager->executeOpenEndedAction(new PropertyAction(&other, "value", 9, 5), QStringLiteral("Edit B"),
                                    retriever(), &other, "resetUndoData");
    EXPECT_EQ(manager->undoQueueSize(), 2);
    // Only the first widget has been reset so far; the edit of the other one is still open.
    EXPECT_EQ(target.calls, QStringList({"reset"}));
    manager->undo();
    manager->undo();
    EXPECT_EQ(target.value(), 5);
    EXPECT_EQ(other.value(), 5);
}

TEST_F(UndoManager, UndoClosesAndUndoesTheOpenEdit)
{
    // A finished step lies beneath the open edit, so the test can tell whether one undo takes back
    // one step or two.
    change(6);
    manager->executeOpenEndedAction(new PropertyAction(&target, "value", 7, 6), QStringLiteral("Type"), retriever(),
                                    &target, "resetUndoData");
    // One call closes the edit, which resets the widget, and then undoes it: 7 goes back to 6 and
    // the older step is next in line.
    manager->undo();
    EXPECT_EQ(target.calls, QStringList({"reset"}));
    EXPECT_EQ(target.value(), 6);
    EXPECT_FALSE(manager->isOpenEndedActionOpen());
    EXPECT_EQ(manager->nextUndoLabel(), QStringLiteral("Edit Value"));
}

TEST_F(UndoManager, StepDuringAnOpenEditClosesItFirst)
{
    manager->executeOpenEndedAction(new PropertyAction(&target, "value", 7, 5), QStringLiteral("Type"), retriever(),
                                    &target, "resetUndoData");
    // The open edit has already written 7, so this step runs from 7 to 9 and undoing it gives 7,
    // not 5.
    change(9, QStringLiteral("Other"));
    EXPECT_EQ(manager->undoQueueSize(), 2);
    EXPECT_EQ(target.calls, QStringList({"reset"}));
    manager->undo();
    EXPECT_EQ(target.value(), 7);
}

TEST_F(UndoManager, WidgetGoneBeforeTheEditClosesIsNotCalled)
{
    // The widget that gets the reset call is separate from the target of the action, so it can be
    // deleted while the action stays usable.
    auto *widget = new UndoTarget;
    manager->executeOpenEndedAction(new PropertyAction(&target, "value", 7, 5), QStringLiteral("Type"), retriever(),
                                    widget, "resetUndoData");
    delete widget;
    // The manager has to notice that the widget is gone and skip the call, yet keep the step.
    manager->closeOpenEndedAction();
    EXPECT_EQ(manager->undoQueueSize(), 1);
}

TEST_F(UndoManager, SecondBlockIsRefusedAndTheFirstStaysOpen)
{
    LogCapture log;
    manager->beginUndoBlock(QStringLiteral("First"), retriever());
    manager->beginUndoBlock(QStringLiteral("Second"), retriever());
    EXPECT_TRUE(log.contains(QStringLiteral("Error: tried to begin an undo block while one is already in progress")));
    // Goes into the first block, the one still open; its label is the one checked below.
    manager->addActionToUndoBlock(new PropertyAction(&target, "value", 7));
    manager->endUndoBlockAndExecute();
    EXPECT_EQ(manager->nextUndoLabel(), QStringLiteral("First"));
    EXPECT_EQ(target.value(), 7);
}

TEST_F(UndoManager, CancelledBlockRunsAndKeepsNothing)
{
    manager->beginUndoBlock(QStringLiteral("Block"), retriever());
    // The block takes the actions over, and the QPointers show that cancelling deletes them.
    QPointer<AbstractAction> first = new PropertyAction(&target, "value", 7);
    QPointer<AbstractAction> second = new PropertyAction(&target, "value", 8);
    manager->addActionToUndoBlock(first);
    manager->addActionToUndoBlock(second);
    manager->cancelUndoBlock();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    // Adding to a block does not run an action; that waits for the block to end, so cancelling has
    // nothing to take back.
    EXPECT_TRUE(target.writes.isEmpty());
    EXPECT_TRUE(manager->isUndoQueueEmpty());
    EXPECT_EQ(manager->unsavedChangeCount(), 0);
}

TEST_F(UndoManager, RefusedActionsAreLoggedAndDeleted)
{
    // Pairs the expected log message with a call that the manager must refuse.
    struct Case
    {
        const char *message;
        std::function<void(EditorActionManager *, AbstractAction *)> misuse;
    };
    const Case cases[] = {
        {"Error: Tried to add action to last undo block when there are no undo blocks!",
         [](EditorActionManager *m, AbstractAction *a) { m->executeActionAndAddToLastUndoBlock(a); }},
        {"Error: tried to add an action to an undo block when none is started",
         [](EditorActionManager *m, AbstractAction *a) { m->addActionToUndoBlock(a); }},
        {"Error: tried to execute an action while in an undo block",
         [this](EditorActionManager *m, AbstractAction *a) {
             // The block is opened only to make the next call invalid, and cancelled afterwards so
             // that the following rows do not find it open.
             m->beginUndoBlock(QStringLiteral("Open"), retriever());
             m->executeAction(a, QStringLiteral("Refused"), retriever());
             m->cancelUndoBlock();
         }},
        {"Error: tried to execute an open ended action while in an undo block",
         [this](EditorActionManager *m, AbstractAction *a) {
             m->beginUndoBlock(QStringLiteral("Open"), retriever());
             m->executeOpenEndedAction(a, QStringLiteral("Refused"), retriever(), nullptr, nullptr);
             m->cancelUndoBlock();
         }},
        {"Error: tried to begin an undo block with an invalid UIState retriever function",
         [](EditorActionManager *m, AbstractAction *a) { m->executeAction(a, QStringLiteral("x"), {}); }},
    };
    // All rows share one manager, so each has to leave the queue empty and no block open; the
    // first message also depends on there being no earlier step.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // A new capture for each row keeps a message of an earlier row from satisfying the check.
        LogCapture log;
        QPointer<AbstractAction> action = new PropertyAction(&target, "value", 7);
        c.misuse(manager, action);
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.message)));
        // A refused action is deleted by the manager, so the caller must not delete or reuse it.
        EXPECT_TRUE(action.isNull());
        EXPECT_TRUE(target.writes.isEmpty());
        EXPECT_TRUE(manager->isUndoQueueEmpty());
    }
}

TEST_F(UndoManager, FollowUpActionJoinsTheNewestStep)
{
    change(7);
    // Runs at once but joins the step above, so the count stays at -1 and one undo takes back both
    // 9 and 7, ending at 5.
    manager->executeActionAndAddToLastUndoBlock(new PropertyAction(&target, "value", 9));
    EXPECT_EQ(target.value(), 9);
    EXPECT_EQ(manager->unsavedChangeCount(), -1);
    manager->undo();
    EXPECT_EQ(target.value(), 5);
}

TEST_F(UndoManager, CommandsNameTheNextSteps)
{
    // Declared before the collection that refers to them, so they are destroyed after it.
    QPushButton undoButton, redoButton;
    EditorActionManagerCollection withButtons(&undoAction, &redoAction, &undoButton, &redoButton, nullptr);
    EXPECT_FALSE(undoButton.isEnabled());
    // The fixture's manager belongs to the other collection, so the steps have to go through this
    // one to reach the buttons.
    EditorActionManager *m = withButtons.managerForProject(project.data());
    // Puts texts and enabled states into one list, with 1 for enabled and 0 for disabled: undo
    // action, redo action, then the two buttons.
    auto commands = [&] {
        return QStringList({undoAction.text(), QString::number(undoAction.isEnabled()), redoAction.text(),
                            QString::number(redoAction.isEnabled()), QString::number(undoButton.isEnabled()),
                            QString::number(redoButton.isEnabled())});
    };
    m->executeAction(new PropertyAction(&target, "value", 7), QStringLiteral("Edit Diameter"), retriever());
    EXPECT_EQ(commands(), QStringList({"Undo Edit Diameter", "1", "Redo", "0", "1", "0"}));
    m->undo();
    EXPECT_EQ(commands(), QStringList({"Undo", "0", "Redo Edit Diameter", "1", "0", "1"}));
}

TEST_F(UndoManager, NullProjectHasNoManager)
{
    LogCapture log;
    EXPECT_EQ(collection.managerForProject(nullptr), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Tried to get EditorActionManager instance for null project")));
}

// Two open projects, each with its own history, and the window's commands
// following the active one. Each row is one operation and what follows it.
TEST_F(UndoManager, HistoriesFollowTheActiveProjectAcrossSwitches)
{
    const NWProjectSharedPtr other = projects.open(QStringLiteral("q"));
    UndoTarget otherTarget;
    // The counts and texts are what must hold after the operation; both counts are checked
    // whichever project is active.
    struct Row
    {
        const char *operation; // "a:Label", "b:Label" change in p or q; "undo a"; "switch a"; "save b"
        int countA;
        int countB;
        const char *undoText;
        const char *redoText;
    };
    // q is active at the start and has no history yet.
    const Row rows[] = {
        {"switch a", 0, 0, "Undo", "Redo"},
        {"a:Edit Radius", -1, 0, "Undo Edit Radius", "Redo"},
        {"switch b", -1, 0, "Undo", "Redo"},
        {"b:Edit Colour", -1, -1, "Undo Edit Colour", "Redo"},
        {"a:Edit Rows", -2, -1, "Undo Edit Colour", "Redo"}, // a change of an inactive project
        {"undo b", -2, 0, "Undo", "Redo Edit Colour"},
        {"switch a", -2, 0, "Undo Edit Rows", "Redo"},
        {"undo a", -1, 0, "Undo Edit Radius", "Redo Edit Rows"},
        {"save a", 0, 0, "Undo Edit Radius", "Redo Edit Rows"},
        {"undo a", 1, 0, "Undo", "Redo Edit Radius"},
        {"switch b", 1, 0, "Undo", "Redo Edit Colour"},
    };
    auto managerOf = [&](char which) {
        return collection.managerForProject(which == 'a' ? project.data() : other.data());
    };
    // The rows build on each other and cannot be reordered. Project a, for example, reaches -2
    // with its second change, -1 after one undo, 0 by saving and 1 after undoing the step that was
    // saved.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.operation);
        const QString op = QString::fromLatin1(row.operation);
        // The last character names the project here and in the undo and save branches; in a change
        // it is the first one.
        if (op.startsWith("switch")) {
            projects.activate(op.endsWith('a') ? project : other);
        } else if (op.startsWith("undo")) {
            managerOf(op.back().toLatin1())->undo();
        } else if (op.startsWith("save")) {
            ASSERT_EQ((op.endsWith('a') ? project : other)->save(), NoError);
        } else {
            const char which = op.front().toLatin1();
            UndoTarget *t = which == 'a' ? &target : &otherTarget;
            // One more than the present value, so each change really alters the target: a goes
            // from 5 to 6, then 7. mid(2) cuts off the "a:" and leaves the label.
            managerOf(which)->executeAction(new PropertyAction(t, "value", t->value() + 1), op.mid(2), retriever());
        }
        EXPECT_EQ(collection.managerForProject(project.data())->unsavedChangeCount(), row.countA);
        EXPECT_EQ(collection.managerForProject(other.data())->unsavedChangeCount(), row.countB);
        EXPECT_EQ(undoAction.text(), QString::fromLatin1(row.undoText));
        EXPECT_EQ(redoAction.text(), QString::fromLatin1(row.redoText));
        // The command is enabled exactly when its text names a step.
        EXPECT_EQ(undoAction.isEnabled(), QString::fromLatin1(row.undoText) != QLatin1String("Undo"));
    }
}

TEST_F(UndoManager, ClosingAProjectDeletesItsHistory)
{
    QPointer<EditorActionManager> guarded = manager;
    change(7);
    // Opened so that a project remains after p is closed; the commands must then show its empty
    // history and not the old one.
    const NWProjectSharedPtr other = projects.open(QStringLiteral("q"));
    EXPECT_TRUE(collection.hasUnsavedChangesForProject(project.data()));
    projects.close(project);
    EXPECT_TRUE(guarded.isNull());
    // Asking about a project whose history is gone gives false.
    EXPECT_FALSE(collection.hasUnsavedChangesForProject(project.data()));
    EXPECT_FALSE(collection.hasUnsavedChanges());
    EXPECT_FALSE(undoAction.isEnabled()) << "the remaining project has no history";
    EXPECT_EQ(undoAction.text(), QStringLiteral("Undo"));
    // A reopened project starts with a clean history.
    EXPECT_EQ(collection.managerForProject(project.data())->unsavedChangeCount(), 0);
}

TEST_F(UndoManager, ProjectDestroyedWithoutClosingTakesItsHistory)
{
    QPointer<EditorActionManager> guarded = manager;
    // Drops the reference held by the list of open projects without going through close(); the
    // reset below then releases the fixture's own.
    projects.removeOpenProject(project.data());
    project.reset();
    EXPECT_TRUE(guarded.isNull());
}

TEST_F(UndoManager, SwitchingProjectsClosesOpenEdits)
{
    manager->executeOpenEndedAction(new PropertyAction(&target, "value", 7, 5), QStringLiteral("Type"), retriever(),
                                    &target, "resetUndoData");
    // Opening q makes it the active project, and that alone must close the edit in p. The manager
    // stays valid because p is still open.
    projects.open(QStringLiteral("q"));
    EXPECT_FALSE(manager->isOpenEndedActionOpen());
    EXPECT_EQ(target.calls, QStringList({"reset"}));
}
