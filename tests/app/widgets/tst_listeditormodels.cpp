// The list editor table model through the table of a macro's actions: rows
// moved, copied, added and removed as undo steps, and drops of action kinds
// and macro paths.
#include "fakemacroeditor.h"
#include "inprocessmimedata.h"
#include "librarylookup.h"
#include "nwaction.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"
#include "projectsmanager.h"
#include "qtactionslisttablemodel.h"
#include "qtprinters.h"
#include "uiconstants.h"

#include <QDataStream>
#include <QDir>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every test starts from one macro holding five comment actions, A to E, shown by a table model
// that works through a fake editor and its undo history. Tests drive the model with mime data, as
// a view does in a drag, then read the order back from the macro rather than the model, so a model
// that only looks right still fails. Undo is expected to bring back ABCDE, and table-driven tests
// rely on that to give their next case the same start.
class ActionsTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The project has to be open before anything is recorded: without an active one, the
        // history takes no step.
        project = projects.open(QStringLiteral("p"));
        library = projectActionLibrary(project.data());
        macro = new NWMacroAction(QStringLiteral("Steps"), library);
        library->addAction(macro);
        NWActionList actions;
        for (const char *letter : {"A", "B", "C", "D", "E"})
            actions.append(new NWAction(QStringLiteral("comment"), QStringLiteral("text"), QString(letter), 1));
        // The list is set on the macro directly, not through the model, so the undo queue is still
        // empty when a test begins.
        macro->setActions(actions);
        model.setContainingEntity(macro);
    }

    // The texts of the comment actions, in order; "macro" for a nested one.
    QString letters() const
    {
        // A macro with a pause after B reads as "AB[pause]CDE", so one string shows both order and
        // kinds.
        QString text;
        for (NWAction *action : macro->actions())
            text += action->name() == QLatin1String("comment") ? action->options()->getOption("text").toString()
                                                               : QStringLiteral("[%1]").arg(action->name());
        return text;
    }
    std::unique_ptr<QMimeData> dragRows(const QList<int> &rows) const
    {
        // Rows {0, 2} become four indexes, two for each row. The model has to take them as two
        // actions, not four.
        QModelIndexList indexes;
        for (int row : rows) {
            indexes.append(model.index(row, 0));
            indexes.append(model.index(row, 1)); // a whole row is dragged
        }
        return std::unique_ptr<QMimeData>(model.mimeData(indexes));
    }
    bool dropRows(const QList<int> &rows, Qt::DropAction action, int row)
    {
        // `row` is a gap counted before anything moves: 0 is above A and 5 is below E. The parent
        // is invalid because a table has no nested rows.
        return model.dropMimeData(dragRows(rows).get(), action, row, 0, QModelIndex());
    }
    EditorActionManager *history() const { return editor.actionManager(); }

    // Declaration order matters: members are destroyed from the last to the first, so the model
    // goes before the editor it points to.
    ProjectsManager projects;
    FakeMacroEditor editor;
    QtActionsListTableModel model{&editor, nullptr};
    NWProjectSharedPtr project;
    // Neither pointer is deleted by the fixture: the library comes from the project, and the macro
    // is created with the library as its parent.
    NWActionDirectory *library = nullptr;
    NWMacroAction *macro = nullptr;
};

} // namespace

TEST_F(ActionsTable, MovedRowsLandTogetherAtTheDropPoint)
{
    struct Case
    {
        const char *name;
        QList<int> rows;
        int dropRow;
        const char *after;
        const char *label;
    };
    // In the first case gap 4 lies between D and E. Taking out A and C leaves B, D, E, and the
    // pair goes in before E, giving BDACE. The two gap cases change no order, yet they still
    // record a step with its label.
    const Case cases[] = {
        {"two rows down", {0, 2}, 4, "BDACE", "Move Actions"},
        {"two rows up", {3, 4}, 0, "DEABC", "Move Actions"},
        {"one row onto the gap above itself", {1}, 1, "ABCDE", "Move Action"},
        {"one row onto the gap below itself", {1}, 2, "ABCDE", "Move Action"},
        {"one row to the end", {0}, 5, "BCDEA", "Move Action"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy for each case keeps the reset caused by the previous case's undo out of this
        // count.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        ASSERT_TRUE(dropRows(c.rows, Qt::MoveAction, c.dropRow));
        EXPECT_EQ(letters(), QString::fromLatin1(c.after));
        EXPECT_EQ(history()->nextUndoLabel(), QString::fromLatin1(c.label));
        // This has to be checked before the undo below, because undoing does reset the model.
        EXPECT_EQ(resets.count(), 0) << "the views were told of each move";
        history()->undo();
        EXPECT_EQ(letters(), QStringLiteral("ABCDE"));
    }
}

TEST_F(ActionsTable, AMoveOfManyRowsIsOneModelChangeThatIndexesFollow)
{
    struct Case
    {
        const char *name;
        QList<int> rows;
        int dropRow;
        const char *after;
        // A block of neighbouring rows can be announced as one rowsMoved. Scattered rows cannot,
        // so they come as one layoutChanged, and an order that stays the same announces neither.
        int rowMoves;
        int layoutChanges;
    };
    const Case cases[] = {
        {"a block down", {0, 1}, 4, "CDABE", 1, 0},
        {"a block up", {3, 4}, 1, "ADEBC", 1, 0},
        {"scattered rows down", {0, 2}, 4, "BDACE", 0, 1},
        {"scattered rows up", {1, 4}, 0, "BEACD", 0, 1},
        {"every row", {0, 1, 2, 3, 4}, 2, "ABCDE", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<NWAction *> before = macro->actions();
        // Persistent indexes are the ones a model must update itself when rows move; views keep
        // selections and the current cell in them.
        QList<QPersistentModelIndex> cells;
        for (int row = 0; row < before.size(); ++row)
            cells << model.index(row, 0) << model.index(row, 1);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        // The count is taken before the drop, and one more step is expected even for the case that
        // moves every row and changes nothing.
        const int steps = history()->undoQueueSize();
        ASSERT_TRUE(dropRows(c.rows, Qt::MoveAction, c.dropRow));
        EXPECT_EQ(letters(), QString::fromLatin1(c.after));
        EXPECT_EQ(moves.count(), c.rowMoves);
        EXPECT_EQ(layouts.count(), c.layoutChanges);
        EXPECT_EQ(history()->undoQueueSize(), steps + 1);
        // Two cells were stored for each row, so cell i belongs to action i / 2 and column i % 2:
        // cell 5 is the second column of C. After "a block down" A stands at row 2, and both of
        // its cells must say so.
        for (int i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells.at(i).row(), macro->actions().indexOf(before.at(i / 2))) << i;
            EXPECT_EQ(cells.at(i).column(), i % 2);
        }
        // The undo comes after the index checks because a model reset invalidates persistent
        // indexes.
        history()->undo();
        EXPECT_EQ(letters(), QStringLiteral("ABCDE"));
    }
}

TEST_F(ActionsTable, CopiedRowsAreNewActionsAtTheDropPoint)
{
    QSignalSpy added(&model, &QtAbstractListEditorTableModel::itemsAdded);
    // Copies show the same letters as their originals, so only the pointers can prove that new
    // actions were made.
    const QList<NWAction *> before = macro->actions();
    ASSERT_TRUE(dropRows({1, 3}, Qt::CopyAction, 0));
    EXPECT_EQ(letters(), QStringLiteral("BDABCDE"));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Copy Actions"));
    ASSERT_EQ(added.count(), 1);
    // The signal carries the rows where the copies now stand, not the rows 1 and 3 they were
    // copied from.
    EXPECT_EQ(added.at(0).at(0).value<QList<int>>(), QList<int>({0, 1}));
    NWAction *copy = macro->actions().at(0);
    EXPECT_FALSE(before.contains(copy));
    EXPECT_EQ(copy->parent(), macro);

    // A QPointer turns null when its object is deleted, which tells an action kept by the history
    // from one that is gone.
    QPointer<NWAction> guarded = copy;
    history()->undo();
    EXPECT_EQ(letters(), QStringLiteral("ABCDE"));
    ASSERT_TRUE(guarded);
    EXPECT_NE(copy->parent(), macro) << "held by the undone step";
    // Recording a new step empties the redo queue, and the undone copy held there is deleted with
    // it.
    ASSERT_TRUE(dropRows({4}, Qt::CopyAction, 5));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Copy Action"));
    EXPECT_TRUE(guarded.isNull()) << "dropped with the redo queue";
}

TEST_F(ActionsTable, DropTargetsAreCheckedBeforeAnythingChanges)
{
    // One drag of row A serves the checks below. With five rows the last valid gap is 5, so 6 is
    // refused.
    std::unique_ptr<QMimeData> rows = dragRows({0});
    EXPECT_FALSE(model.dropMimeData(rows.get(), Qt::MoveAction, 6, 0, QModelIndex())) << "below the rows";
    EXPECT_FALSE(model.dropMimeData(rows.get(), Qt::LinkAction, 2, 0, QModelIndex()));
    // The empty area under the last row appends.
    EXPECT_TRUE(model.dropMimeData(rows.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    EXPECT_EQ(letters(), QStringLiteral("BCDEA"));
    // This undo leaves one step to redo. The last line of the test counts it again: a refused drop
    // must not clear the redo queue either.
    history()->undo();

    // A row out of range anywhere in the data refuses the whole drop.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Each entry is a row, a column and a map of roles. The first names row 1, which exists, and
    // the second row 9, which does not, so a model that moved rows while reading would already
    // have moved B.
    stream << qint32(1) << qint32(0) << QMap<int, QVariant>() << qint32(9) << qint32(0) << QMap<int, QVariant>();
    rows->setData(QtAbstractListEditorTableModel::internalMimeType, bytes);
    EXPECT_FALSE(model.dropMimeData(rows.get(), Qt::MoveAction, 0, 0, QModelIndex()));

    // Rows dragged from another table name that table's rows.
    NWMacroAction other(QStringLiteral("Other"));
    other.setActions(NWActionList({new NWAction(QStringLiteral("pause"), QString(), QVariant(), 0)}));
    QtActionsListTableModel otherModel(&editor, nullptr);
    otherModel.setContainingEntity(&other);
    std::unique_ptr<QMimeData> foreign(otherModel.mimeData({otherModel.index(0, 0)}));
    EXPECT_FALSE(model.dropMimeData(foreign.get(), Qt::MoveAction, 3, 0, QModelIndex()));
    EXPECT_EQ(letters(), QStringLiteral("ABCDE"));
    EXPECT_EQ(history()->undoQueueSize(), 0) << "nothing recorded";
    EXPECT_EQ(history()->redoQueueSize(), 1);
}

TEST_F(ActionsTable, AddedAndRemovedActionsAreOneStepEach)
{
    auto *pause = new NWAction(QStringLiteral("pause"), QString(), QVariant(), 0);
    // This action already has the macro as its parent without being in its list. The reset test
    // further down hands over one with no parent; addItem takes both.
    pause->setParent(macro);
    model.addItem(pause, 2);
    EXPECT_EQ(letters(), QStringLiteral("AB[pause]CDE"));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Add Action"));

    QPointer<NWAction> b = macro->actions().at(1);
    // The rows come unsorted, with 1 twice and 9 out of range. Rows 1 and 4 of AB[pause]CDE are B
    // and D, so A[pause]CE remains; removing the second 1 as well would take the pause too.
    model.removeItems({4, 1, 1, 9}, QStringLiteral("Delete Actions"));
    EXPECT_EQ(letters(), QStringLiteral("A[pause]CE"));
    ASSERT_TRUE(b);
    // While the removal stands, the action lives on outside the macro, and undo gives the same
    // object back to it.
    EXPECT_NE(b->parent(), macro);
    history()->undo();
    EXPECT_EQ(letters(), QStringLiteral("AB[pause]CDE"));
    EXPECT_EQ(b->parent(), macro);
}

TEST_F(ActionsTable, OwnStepsDoNotResetTheModelButUndoDoes)
{
    // The model announces its own changes row by row, which lets views keep their state. Undo
    // replaces the list from outside that path, and the model answers with a full reset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.addItem(new NWAction(QStringLiteral("pause"), QString(), QVariant(), 0), 0);
    EXPECT_EQ(resets.count(), 0);
    history()->undo();
    EXPECT_EQ(resets.count(), 1);
    model.setContainingEntity(macro);
    EXPECT_EQ(resets.count(), 1) << "the same macro again";
    model.clearContainingEntity();
    EXPECT_EQ(resets.count(), 2);
}

TEST_F(ActionsTable, OptionChangesRefreshTheDescriptionCell)
{
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The option is set on the action itself, so the model has to notice the change without having
    // made it. Only C's second column is reported.
    macro->actions().at(2)->options()->setOption(QStringLiteral("text"), QStringLiteral("Z"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), model.index(2, 1));
}

TEST_F(ActionsTable, ActionKindDropsMakeActionsOfKnownKindsOnly)
{
    QMimeData kind;
    kind.setData(QtActionsListTableModel::actionKindMimeType, QByteArray("macroAction"));
    ASSERT_TRUE(model.dropMimeData(&kind, Qt::CopyAction, 0, 0, QModelIndex()));
    EXPECT_EQ(letters(), QStringLiteral("[macroAction]ABCDE"));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Add Action"));
    // The background depends on both kind and row: row 0 takes an A colour from the macro set, and
    // row 1 a B colour from the regular set.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::BackgroundRole).value<QColor>(),
              UIConstants::actionListMacroActionColorA);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::BackgroundRole).value<QColor>(),
              UIConstants::actionListRegularColorB);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Run Macro"));

    // The length of 10 is passed because a plain string would end at the zero byte. The kind is
    // read up to that byte, so this counts as "pause". Gap 6 is the end now that there are six
    // rows.
    kind.setData(QtActionsListTableModel::actionKindMimeType, QByteArray("pause\0junk", 10));
    EXPECT_TRUE(model.dropMimeData(&kind, Qt::MoveAction, 6, 0, QModelIndex()));
    EXPECT_EQ(letters(), QStringLiteral("[macroAction]ABCDE[pause]"));

    // A kind has to match as a whole: a known name followed by a newline and more text is refused,
    // and so is an empty one.
    for (const QByteArray &unknown : {QByteArray("formatDisk"), QByteArray(), QByteArray("pause\nclick")}) {
        SCOPED_TRACE(unknown.constData());
        kind.setData(QtActionsListTableModel::actionKindMimeType, unknown);
        EXPECT_FALSE(model.dropMimeData(&kind, Qt::CopyAction, 0, 0, QModelIndex()));
    }
    EXPECT_EQ(macro->actions().size(), 7);
    EXPECT_EQ(history()->undoQueueSize(), 2);
}

TEST_F(ActionsTable, MacroPathDropsRunAnExistingMacro)
{
    auto *target = new NWMacroAction(QStringLiteral("Target"), library);
    library->addAction(target);
    QMimeData path;
    // The path is sent as names separated by newlines, starting with the library's root name. It
    // is looked up before an action is made, so a missing macro records no step.
    path.setData(QtActionsListTableModel::macroPathMimeType, QByteArray("@project\nMissing"));
    EXPECT_FALSE(model.dropMimeData(&path, Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_TRUE(history()->isUndoQueueEmpty());

    path.setData(QtActionsListTableModel::macroPathMimeType, QByteArray("@project\nTarget"));
    ASSERT_TRUE(model.dropMimeData(&path, Qt::CopyAction, -1, -1, QModelIndex()));
    NWAction *nested = macro->actions().last();
    EXPECT_EQ(nested->name(), QStringLiteral("macroAction"));
    EXPECT_EQ(nested->options()->getOption(QStringLiteral("macroActionPath")).toStringList(),
              QStringList({"@project", "Target"}));
}

TEST_F(ActionsTable, DropsThatNoHistoryTakesAreRefusedAndLeaveNothingBehind)
{
    auto *target = new NWMacroAction(QStringLiteral("Target"), library);
    library->addAction(target);
    QMimeData kind;
    kind.setData(QtActionsListTableModel::actionKindMimeType, QByteArray("pause"));
    QMimeData path;
    path.setData(QtActionsListTableModel::macroPathMimeType, QByteArray("@project\nTarget"));
    // Kinds and paths are both tried, in each of the two states below where the history refuses a
    // step.
    const auto dropBoth = [&] {
        EXPECT_FALSE(model.dropMimeData(&kind, Qt::CopyAction, 0, 0, QModelIndex()));
        EXPECT_FALSE(model.dropMimeData(&path, Qt::CopyAction, -1, -1, QModelIndex()));
        EXPECT_EQ(letters(), QStringLiteral("ABCDE"));
        EXPECT_EQ(model.rowCount(), 5);
        // A new action parented to the macro before the refusal would show up here as a sixth
        // child, though the list still has five.
        EXPECT_EQ(macro->findChildren<NWAction *>(QString(), Qt::FindDirectChildrenOnly).size(), 5)
            << "no action is left in the macro outside its list";
    };

    // A step of another change being built takes no other.
    history()->beginUndoBlock(QStringLiteral("Outer"), editor.getUIStateRetriever(0));
    dropBoth();
    history()->cancelUndoBlock();
    EXPECT_TRUE(history()->isUndoQueueEmpty());

    // No active project, no history.
    projects.activate(NWProjectSharedPtr());
    dropBoth();
}

TEST_F(ActionsTable, HeadersAndEmptyCells)
{
    // Dragged rows carry what every role of a cell holds.
    for (const QModelIndex &index : {model.index(0, 0), model.index(4, 1)})
        EXPECT_EQ(model.itemData(index), model.QAbstractItemModel::itemData(index));
    // Row headers count from 1, so section 2 reads "3".
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("3"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical, Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.columnCount(), 2);
    model.clearContainingEntity();
    EXPECT_EQ(model.rowCount(), 0);
    // With no rows left this index is invalid, and data() still returns a valid variant holding a
    // null string.
    const QVariant cell = model.data(model.index(0, 0));
    EXPECT_TRUE(cell.isValid());
    EXPECT_TRUE(cell.toString().isNull());
    EXPECT_EQ(model.flags(QModelIndex()) & Qt::ItemIsDropEnabled, Qt::ItemIsDropEnabled);
    std::unique_ptr<QMimeData> none(new QMimeData);
    // The drop flag stays on without a macro, but data in no known format is still refused.
    EXPECT_FALSE(model.dropMimeData(none.get(), Qt::CopyAction, -1, -1, QModelIndex()));
}

TEST_F(ActionsTable, ReadOnlyMacrosCannotBeDraggedOrDroppedOn)
{
    const QString globalPath = NWFilesystemActionDirectory::globalActionLibraryPath();
    QDir().mkpath(globalPath);
    {
        // The inner scope destroys the written macro, so the one shown later can only come from
        // the file.
        NWMacroAction written(QStringLiteral("Shared"));
        written.setActions(NWActionList({new NWAction(QStringLiteral("pause"), QString(), QVariant(), 0)}));
        ASSERT_EQ(written.exportMacroAction(QDir(globalPath).filePath("Shared.qnmacro")), NoError);
    }
    // The library has to forget what it read earlier, or it might not see the new file.
    NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
    auto *shared = qobject_cast<NWMacroAction *>(
        NWFilesystemActionDirectory::globalActionLibrary()->getItemByPath({"Shared"}, false));
    ASSERT_TRUE(shared);
    model.setContainingEntity(shared);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model.flags(QModelIndex()) & Qt::ItemIsDropEnabled);
    QDir(globalPath).removeRecursively();
    NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
}
