// Undo actions and undo steps.
#include "createobjectaction.h"
#include "deleteobjectaction.h"
#include "functionaction.h"
#include "logcapture.h"
#include "qtprinters.h"
#include "methodaction.h"
#include "propertyaction.h"
#include "undoqueueitem.h"
#include "undotarget.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An action that records its runs in a shared log.
class RecordingAction : public AbstractAction
{
public:
    RecordingAction(QStringList *log, const QString &name) : m_log(log), m_name(name) {}
    void doIt() override { m_log->append(QStringLiteral("do ") + m_name); }
    void undoIt() override { m_log->append(QStringLiteral("undo ") + m_name); }

private:
    // Borrowed, not owned: the log has to outlive every run of the action.
    QStringList *m_log;
    QString m_name;
};

} // namespace

TEST(PropertyAction, ReadsTheOldValueAtTheFirstRunOnly)
{
    UndoTarget target;
    PropertyAction action(&target, "value", 7);
    // The old value is read here, just before 7 is written, and not in the constructor. The target
    // starts at 5.
    action.doIt();
    EXPECT_EQ(action.oldValue(), QVariant(5));
    EXPECT_EQ(target.value(), 7);
    action.undoIt();
    EXPECT_EQ(target.value(), 5);
    // Changes the value behind the action's back. If the second run read the old value again, the
    // undo below would restore 100 instead of 5.
    target.setValue(100);
    action.doIt();
    EXPECT_EQ(target.value(), 7);
    action.undoIt();
    EXPECT_EQ(target.value(), 5) << "the value read at the first run is kept";
}

TEST(PropertyAction, GivenOldValueIsRestored)
{
    UndoTarget target;
    target.setValue(8); // already changed live
    // The last argument is the old value. It has to be given here because the target already holds
    // 8: reading it at the first run would yield 8, and undoing would change nothing. It also
    // allows undoIt() to come before any doIt().
    PropertyAction action(&target, "value", 8, 5);
    action.undoIt();
    EXPECT_EQ(target.value(), 5);
    action.doIt();
    EXPECT_EQ(target.value(), 8);
}

TEST(PropertyAction, KeepsItsOwnCopyOfThePropertyName)
{
    UndoTarget target;
    auto name = std::make_unique<QByteArray>("value");
    PropertyAction action(&target, name->constData(), 9);
    // Overwriting the name before freeing it keeps the test from passing by luck: an action that
    // had kept only the pointer could otherwise still find "value" in the freed memory.
    name->fill('x');
    name.reset();
    action.doIt();
    EXPECT_EQ(target.value(), 9);
    EXPECT_EQ(action.propertyName(), QByteArray("value"));
}

TEST(PropertyAction, UndeclaredPropertyIsReportedAndNothingIsWritten)
{
    UndoTarget target;
    // Setting an undeclared name makes Qt create a dynamic property. The object then has a value
    // under that name, but the class does not declare it, so the action must refuse it like a
    // missing one.
    target.setProperty("dynamic", 1);
    // Only writes made by the actions below should count.
    target.writes.clear();
    LogCapture log;
    for (const char *name : {"missing", "dynamic"}) {
        SCOPED_TRACE(name);
        PropertyAction action(&target, name, 3);
        action.doIt();
        action.undoIt();
        // One message from doIt() and one from undoIt().
        EXPECT_EQ(log.messages().filter(QStringLiteral("Error: tried to set non-existent property")).size(), 2);
        log.clear();
    }
    EXPECT_TRUE(target.writes.isEmpty());
    EXPECT_EQ(target.property("dynamic"), QVariant(1));
}

TEST(PropertyAction, DeletedTargetIsReportedWithoutACrash)
{
    auto *target = new UndoTarget;
    PropertyAction action(target, "value", 3);
    // The action was made while the target lived and now outlasts it, so it has to notice the
    // deletion at each run.
    delete target;
    LogCapture log;
    action.doIt();
    action.undoIt();
    EXPECT_EQ(log.messages().size(), 2);
}

TEST(MethodAction, CallsWithUpToThreeArguments)
{
    struct Case
    {
        const char *name;
        // A function for each row, because the rows use different constructor overloads and
        // argument types, and the target they need is only created inside the loop.
        std::function<MethodAction *(UndoTarget *)> make;
        const char *afterDo;
        const char *afterUndo;
    };
    // A row gives the do method with its arguments, then the undo method with its own. The
    // arguments differ between the two, so a mix-up would show: the row "two" has to record "two 1
    // a" and then "two 2 b".
    const Case cases[] = {
        {"none", [](UndoTarget *t) { return new MethodAction(t, "none", "resetUndoData"); }, "none", "reset"},
        {"one", [](UndoTarget *t) { return new MethodAction(t, "one", 1, "one", 2); }, "one 1", "one 2"},
        {"two",
         [](UndoTarget *t) {
             return new MethodAction(t, "two", 1, QStringLiteral("a"), "two", 2, QStringLiteral("b"));
         },
         "two 1 a", "two 2 b"},
        {"three", [](UndoTarget *t) { return new MethodAction(t, "three", 1, 2, 3, "three", 4, 5, 6); },
         "three 1 2 3", "three 4 5 6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UndoTarget target;
        std::unique_ptr<MethodAction> action(c.make(&target));
        action->doIt();
        action->undoIt();
        EXPECT_EQ(target.calls, QStringList({QString::fromLatin1(c.afterDo), QString::fromLatin1(c.afterUndo)}));
    }
}

TEST(MethodAction, MoreThanThreeArgumentsAreRefusedEachTime)
{
    UndoTarget target;
    // Four arguments for do, three for undo. The constructor accepts both lists; the limit applies
    // when a method is called, and separately for each direction, so the undo below still goes
    // through.
    MethodAction action(&target, "three", {1, 2, 3, 4}, "three", {7, 8, 9});
    LogCapture log;
    action.doIt();
    action.doIt();
    EXPECT_EQ(log.count(QStringLiteral("Error: MethodAction does not currently support more than 3 args")), 2);
    EXPECT_TRUE(target.calls.isEmpty());
    action.undoIt();
    EXPECT_EQ(target.calls, QStringList({QStringLiteral("three 7 8 9")}));
}

TEST(MethodAction, FailedCallIsReportedOnDoOnly)
{
    UndoTarget target;
    // Both directions are bound to fail: the do method gets a text that is no number, and the undo
    // method does not exist.
    MethodAction action(&target, "one", QStringLiteral("not an int"), "missing", 1);
    LogCapture log;
    action.doIt();
    action.undoIt();
    // Qt reports the failed call too; ours comes once, for the do method.
    EXPECT_EQ(log.messages().filter(QStringLiteral("MethodAction error")),
              QStringList({QStringLiteral("MethodAction error: unable to call method: one with 1 arguments.")}));
    EXPECT_TRUE(target.calls.isEmpty());
}

TEST(MethodAction, DeletedTargetIsReportedOnDoAndUndo)
{
    auto *target = new UndoTarget;
    MethodAction action(target, "none", "none");
    delete target;
    LogCapture log;
    action.doIt();
    action.undoIt();
    // The whole log is compared, so any further message, such as a warning from a call attempted
    // anyway, would fail the test.
    EXPECT_EQ(log.messages(), QStringList({QStringLiteral("Tried to perform method action on deleted object"),
                                           QStringLiteral("Tried to undo method action on deleted object")}));
}

TEST(FunctionAction, RunsWhileItsGuardLives)
{
    auto *guard = new QObject;
    QStringList runs;
    // The guard is not used by the functions themselves; its lifetime alone decides whether they
    // may still run.
    FunctionAction action(guard, [&] { runs.append("do"); }, [&] { runs.append("undo"); });
    action.doIt();
    action.undoIt();
    EXPECT_EQ(runs, QStringList({"do", "undo"}));
    delete guard;
    LogCapture log;
    action.doIt();
    action.undoIt();
    // Still the two runs from before the deletion, so neither function was called again.
    EXPECT_EQ(runs.size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Tried to perform function action on deleted object")));
    EXPECT_EQ(log.messages().size(), 2);
}

// Ownership is expressed through the QObject parent. While the object is in the model it belongs
// to its original parent; while it is out, the action is its parent and takes it along when
// deleted. For "create, undo" the steps do and undo leave it under the action, so deleting the
// action destroys the object.
TEST(ObjectActions, OwnTheObjectExactlyWhileItIsOutOfTheModel)
{
    // Each case runs the listed steps and then deletes the action.
    struct Case
    {
        const char *name;
        bool create;
        QStringList steps;
        bool parentAfterSteps; // under P (true) or under the action
        bool survivesTheAction;
    };
    // An action that has not run yet leaves the object where it is, so both kinds start with it
    // under the parent. The repeated do guards the remembered parent: if the second run took the
    // action itself for the former parent, "do, do, undo" would not bring the object back under P.
    const Case cases[] = {
        {"create, new", true, {}, true, true},
        {"create, do", true, {"do"}, true, true},
        {"create, undo", true, {"do", "undo"}, false, false},
        {"create, undo, redo", true, {"do", "undo", "do"}, true, true},
        {"delete, new", false, {}, true, true},
        {"delete, do", false, {"do"}, false, false},
        {"delete, undo", false, {"do", "undo"}, true, true},
        {"delete, twice", false, {"do", "do"}, false, false},
        {"delete, twice then undo", false, {"do", "do", "undo"}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QObject parent;
        // The guarded pointer turns null when the object is deleted, which makes its fate readable
        // after the action is gone. A surviving object is deleted by the parent at the end of the
        // round.
        QPointer<QObject> object = new QObject(&parent);
        // The cast gives both branches a common type; pointers to two sibling classes have none by
        // themselves.
        AbstractAction *action = c.create ? static_cast<AbstractAction *>(new CreateObjectAction(object))
                                          : new DeleteObjectAction(object);
        for (const QString &step : c.steps)
            step == QLatin1String("do") ? action->doIt() : action->undoIt();
        ASSERT_TRUE(object);
        EXPECT_EQ(object->parent(), c.parentAfterSteps ? &parent : static_cast<QObject *>(action));
        delete action;
        EXPECT_EQ(!object.isNull(), c.survivesTheAction);
    }
}

TEST(UndoQueueItem, RunsForwardAndUndoesBackward)
{
    QStringList log;
    UndoQueueItem step(QStringLiteral("Step"), UIState(), nullptr);
    for (const char *name : {"1", "2", "3"})
        step.addAction(new RecordingAction(&log, QString::fromLatin1(name)));
    step.doIt();
    step.undoIt();
    // Undoing runs in reverse because a later action may build on the result of an earlier one.
    EXPECT_EQ(log, QStringList({"do 1", "do 2", "do 3", "undo 3", "undo 2", "undo 1"}));
}

TEST(UndoQueueItem, TwoChangesOfOnePropertyUndoToTheValueBeforeTheStep)
{
    UndoTarget target;
    UndoQueueItem step(QStringLiteral("Step"), UIState(), nullptr);
    // Each action reads its old value when it first runs, so the first remembers 5 and the second
    // 7. Undoing backward writes 7 and then 5; in forward order the value would end at 7.
    step.addAction(new PropertyAction(&target, "value", 7));
    step.addAction(new PropertyAction(&target, "value", 9));
    step.doIt();
    EXPECT_EQ(target.value(), 9);
    step.undoIt();
    EXPECT_EQ(target.value(), 5);
    step.doIt();
    EXPECT_EQ(target.value(), 9);
}

TEST(UndoQueueItem, ClearDeletesItsActions)
{
    QStringList log;
    UndoQueueItem step(QStringLiteral("Step"), UIState(), nullptr);
    // Guarded pointers, so that the deletion by clear() can be observed from outside.
    QPointer<AbstractAction> first = new RecordingAction(&log, "1");
    QPointer<AbstractAction> second = new RecordingAction(&log, "2");
    step.addAction(first);
    step.addAction(second);
    // Adding an action hands it over to the step, which becomes its parent.
    EXPECT_EQ(first->parent(), &step);
    step.clear();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(step.actions().isEmpty());
    // A cleared step can still be run and does nothing.
    step.doIt();
    EXPECT_TRUE(log.isEmpty());
}

TEST(UndoQueueItem, StateAfterIsTheStateBeforeUntilSet)
{
    UIState before;
    before.flags = 2;
    before.values.insert(1, QStringLiteral("menu"));
    UndoQueueItem step(QStringLiteral("Edit Diameter"), before, nullptr);
    EXPECT_EQ(step.label(), QStringLiteral("Edit Diameter"));
    EXPECT_EQ(step.uiStateBefore(), before);
    EXPECT_EQ(step.uiStateAfter(), before);
    UIState after;
    after.flags = 4;
    // From here on the two states are separate: the state before keeps its flags of 2 while the
    // state after has 4.
    step.setUIStateAfter(after);
    EXPECT_EQ(step.uiStateAfter(), after);
    EXPECT_EQ(step.uiStateBefore(), before);
}
