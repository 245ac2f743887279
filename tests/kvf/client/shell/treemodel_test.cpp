/*
 * Exercises the tree model through the standard item model interface, using a small two-column
 * subclass. Top-level names are stored under Qt::UserRole by fill and read back by namesOf, which
 * is also the role that the merge of fetched names works with. Signal spies check that views are
 * told of the row changes that happen and of none that are refused.
 */
#include "kvftreemodel.h"
#include "shelltestkit.h"

#include <QSignalSpy>

namespace {

// Supplies the column count. The second column is there so that a test can use an index outside
// column 0 as a parent.
class NameModel : public KVFTreeModel
{
public:
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 2; }
};

QStringList namesOf(const KVFTreeModel &aModel, const QModelIndex &aParent = QModelIndex())
{
    QStringList names;
    for (int row = 0; row < aModel.rowCount(aParent); ++row)
        names << aModel.index(row, 0, aParent).data(Qt::UserRole).toString();
    return names;
}

// Writes to the items directly, because the model's own setData refuses roles such as
// Qt::DisplayRole. The rows must exist before getItem can return them.
void fill(KVFTreeModel &aModel, const QStringList &aNames)
{
    aModel.insertRows(0, aNames.size());
    for (int row = 0; row < aNames.size(); ++row)
        aModel.getItem(QModelIndex(), row)->setData(0, Qt::UserRole, aNames[row]);
}

} // namespace

// The item behind the invalid index is the root: it has a name and can be asked for children, but
// has no flags, so a view can neither select nor enable it.
TEST(TreeModelTest, NewModelHasAnInvisibleRootToFetch)
{
    NameModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    EXPECT_EQ(model.getItem(QModelIndex())->data(0, Qt::DisplayRole).toString(), QStringLiteral("/"));
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

// Each case lists the rows as they stand when each signal is sent. In the first, "a" goes from row
// 0, which leaves B, c, d; "B" matches "b" without regard to case and takes the new spelling; "c"
// is then at row 1 and goes too. In the second, "a" enters at 0, which moves "b" to 1, so "c"
// enters at 2.
TEST(TreeModelTest, MergesFetchedNames)
{
    const struct
    {
        const char *what;
        QStringList before;
        QStringList fetched;
        bool ascending;
        QStringList after;
        QList<int> inserted;
        QList<int> removed;
    } cases[] = {
        {"removes the missing and renames the kept", {"a", "B", "c", "d"}, {"b", "D"}, true, {"b", "D"}, {}, {0, 1}},
        {"inserts in order", {"b", "d"}, {"a", "b", "c", "d"}, true, {"a", "b", "c", "d"}, {0, 2}, {}},
        {"descending", {"d", "b"}, {"d", "c", "b", "a"}, false, {"d", "c", "b", "a"}, {1, 3}, {}},
        {"empty list empties the level", {"a", "b"}, {}, true, {}, {}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        NameModel model;
        fill(model, c.before);
        // Kept nodes keep their sub-trees.
        for (int row = 0; row < model.rowCount(); ++row) {
            model.insertRows(0, 1, model.index(row, 0));
            model.getItem(model.index(row, 0))->theMoreToFetch = false;
        }
        // The spies start after the filling, so they record the signals of the merge alone.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        std::vector<QString> names(c.fetched.begin(), c.fetched.end());
        model.FetchedChildren(QModelIndex(), names, c.ascending);
        EXPECT_EQ(namesOf(model), c.after);
        QList<int> insertedAt;
        for (const QList<QVariant> &signal : inserted)
            insertedAt << signal[1].toInt();
        QList<int> removedAt;
        for (const QList<QVariant> &signal : removed)
            removedAt << signal[1].toInt();
        EXPECT_EQ(insertedAt, c.inserted);
        EXPECT_EQ(removedAt, c.removed);
        for (int row = 0; row < model.rowCount(); ++row) {
            const KVFTreeItem *item = model.getItem(model.index(row, 0));
            const bool kept = c.before.contains(item->data(0, Qt::UserRole).toString(), Qt::CaseInsensitive);
            EXPECT_EQ(item->childCount(), kept ? 1 : 0);
            EXPECT_EQ(item->theMoreToFetch, !kept);
        }
    }
}

// The edit value is kept apart from the display value: after a successful edit the display role is
// still empty. The refused call sends no signal, so one change is counted in all.
TEST(TreeModelTest, SetDataOnlyForTheEditRole)
{
    NameModel model;
    fill(model, {"a"});
    const QModelIndex index = model.index(0, 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(model.setData(index, QStringLiteral("shown"), Qt::DisplayRole));
    EXPECT_FALSE(index.data(Qt::DisplayRole).isValid());
    EXPECT_TRUE(model.setData(index, QStringLiteral("edited"), Qt::EditRole));
    EXPECT_EQ(index.data(Qt::EditRole).toString(), QStringLiteral("edited"));
    EXPECT_FALSE(index.data(Qt::DisplayRole).isValid());
    EXPECT_EQ(changed.count(), 1);
}

// With two rows, position 2 would append, so 3 is out of range, and removing two rows from row 1
// would reach past the end. The spies watch the signals sent before a change, since one of these
// without its counterpart would leave a view out of step.
TEST(TreeModelTest, RefusedChangesTellNoView)
{
    NameModel model;
    fill(model, {"a", "b"});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    EXPECT_FALSE(model.insertRows(3, 1));
    EXPECT_FALSE(model.insertRows(-1, 1));
    EXPECT_FALSE(model.removeRows(1, 2));
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(model.rowCount(), 2);
}

TEST(TreeModelTest, IndexesAndParents)
{
    NameModel model;
    fill(model, {"a"});
    const QModelIndex a = model.index(0, 0);
    model.insertRows(0, 2, a);
    const QModelIndex child = model.index(1, 0, a);
    ASSERT_TRUE(child.isValid());
    EXPECT_EQ(model.parent(child), a);
    EXPECT_FALSE(model.parent(a).isValid());
    // Children hang on column 0 alone, so an index in column 1 has none although row 0 itself
    // does.
    EXPECT_FALSE(model.index(0, 0, model.index(0, 1)).isValid());
    EXPECT_FALSE(model.index(5, 0).isValid());
    EXPECT_EQ(model.getItem(a)->childNumber(), 0);
    EXPECT_EQ(model.getItem(child)->childNumber(), 1);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.ResetModel();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}
