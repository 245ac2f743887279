// One level of a tree as a list, and the column width handle.
#include "qtcolumnproxymodel.h"
#include "qtcolumnresizer.h"
#include "qtprinters.h"
#include "treemodel.h"

#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// A proxy without a source has to answer each query with nothing, also for a valid index of a
// model it doesn't know.
TEST(ColumnProxyModel, WithoutSourceIsEmpty)
{
    QtColumnProxyModel proxy(nullptr, nullptr);
    EXPECT_EQ(proxy.rowCount(), 0);
    EXPECT_EQ(proxy.columnCount(), 0);
    EXPECT_FALSE(proxy.mapToSource(proxy.index(0, 0)).isValid());
    TreeModel tree({"a"});
    EXPECT_FALSE(proxy.mapFromSource(tree.indexOfPath("a")).isValid());
}

TEST(ColumnProxyModel, ListsTheChildrenOfItsParent)
{
    TreeModel tree({"a/x", "a/y", "b/z"});
    // The proxy shows one level only: x and y under a. Neither a itself nor z under b may appear.
    const QModelIndex a = tree.indexOfPath("a");
    QListView view;
    QtColumnProxyModel proxy(&view, &tree, a, nullptr);
    EXPECT_EQ(proxy.columnWidget(), &view);
    EXPECT_EQ(proxy.rowCount(), 2);
    EXPECT_EQ(proxy.columnCount(), 1);
    EXPECT_EQ(proxy.index(1, 0).data().toString(), QStringLiteral("y"));
    // The result is a flat list, so the rows have no parent although their source items do.
    EXPECT_FALSE(proxy.parent(proxy.index(1, 0)).isValid());
    EXPECT_EQ(proxy.mapToSource(proxy.index(1, 0)), tree.indexOfPath("a/y"));
    EXPECT_EQ(proxy.mapFromSource(tree.indexOfPath("a/y")), proxy.index(1, 0));
    EXPECT_FALSE(proxy.mapFromSource(tree.indexOfPath("b/z")).isValid()) << "another parent's child";
    // The parent is what the column belongs to, not a row in it, so it has no place in the proxy.
    EXPECT_FALSE(proxy.mapFromSource(a).isValid());
}

TEST(ColumnProxyModel, ResetsOnlyOnAChangeOrASourceReset)
{
    TreeModel tree({"a/x", "b"});
    QtColumnProxyModel proxy(nullptr, &tree, QModelIndex(), nullptr);
    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&proxy, &QAbstractItemModel::rowsInserted);
    // Setting the same source and parent again must not reset, or a view on the proxy would lose
    // its selection and scroll position for nothing.
    proxy.setSourceModelAndParentIndex(&tree, QModelIndex());
    proxy.setParentIndex(QModelIndex());
    EXPECT_EQ(resets.count(), 0);
    proxy.setParentIndex(tree.indexOfPath("a"));
    EXPECT_EQ(resets.count(), 1);
    tree.resetModel();
    EXPECT_EQ(resets.count(), 2);
    // The tree reports added paths with a reset, so the proxy passes on a reset and no row
    // insertion.
    tree.add({"a/new"});
    EXPECT_EQ(resets.count(), 3);
    EXPECT_EQ(inserts.count(), 0);
    // Clearing counts as one reset of its own and drops the source, so the tree's next reset no
    // longer arrives.
    proxy.clear();
    EXPECT_EQ(resets.count(), 4);
    EXPECT_EQ(proxy.rowCount(), 0);
    tree.resetModel();
    EXPECT_EQ(resets.count(), 4) << "no longer connected to the old source";
}

TEST(ColumnProxyModel, DropOnTheEmptyAreaGoesToTheColumnsParent)
{
    TreeModel tree({"a/x"});
    const QModelIndex a = tree.indexOfPath("a");
    QtColumnProxyModel proxy(nullptr, &tree, a, nullptr);
    QMimeData data;
    data.setText(QStringLiteral("dropped"));
    // Row and column -1 with an invalid parent is how Qt describes a drop outside the items.
    // Passed on unmapped, it would land at the tree's top level instead of in a.
    EXPECT_TRUE(proxy.canDropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_TRUE(proxy.dropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex()));
    ASSERT_EQ(tree.drops.size(), 1);
    EXPECT_EQ(tree.drops[0].parent, a);
    EXPECT_EQ(tree.drops[0].row, -1);
    // On an item: the item itself, mapped into the source.
    EXPECT_TRUE(proxy.dropMimeData(&data, Qt::CopyAction, -1, -1, proxy.index(0, 0)));
    ASSERT_EQ(tree.drops.size(), 2);
    EXPECT_EQ(tree.drops[1].parent, tree.indexOfPath("a/x"));
}

namespace {

// A column 200 pixels wide with its handle beside it. Both are children of the parent widget,
// which deletes them, so the raw pointers own nothing.
struct ResizerFixture
{
    ResizerFixture()
    {
        column = new QWidget(&parent);
        column->setFixedWidth(200);
        resizer = new QtColumnResizer(column, &parent);
        resizer->setGeometry(201, 0, QtColumnResizer::handleWidth, 300);
        parent.resize(800, 300);
        parent.show();
    }
    void drag(QPoint from, int dx)
    {
        QTest::mousePress(resizer, Qt::LeftButton, {}, from);
        // The move is built by hand so that it says the left button is still held, which marks it
        // as part of a drag.
        QMouseEvent move(QEvent::MouseMove, from + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(resizer, &move);
        QTest::mouseRelease(resizer, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }
    QWidget parent;
    QWidget *column = nullptr;
    QtColumnResizer *resizer = nullptr;
};

} // namespace

TEST(ColumnResizer, DragsOnlyFromItsGripAndNeverBelowTheMinimum)
{
    ResizerFixture f;
    QSignalSpy finished(f.resizer, &QtColumnResizer::finishedResizing);
    QSignalSpy sizes(f.resizer, &QtColumnResizer::sizeChanged);
    // The handle is 300 high and the grip is near its bottom end: a press at 100 misses it, one at
    // 295 hits it.
    f.drag(QPoint(7, 100), 60);
    EXPECT_EQ(f.column->width(), 200) << "a press above the grip";
    EXPECT_EQ(finished.count(), 0);
    f.drag(QPoint(7, 295), 60);
    EXPECT_EQ(f.column->width(), 260);
    EXPECT_EQ(finished.count(), 1);
    // A single report for both drags shows that the missed one sent nothing. It carries the old
    // and the new width, 200 and 200 + 60.
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(sizes.at(0), QVariantList({200, 260}));
    // Taken literally this would leave 260 - 200 = 60 pixels; the width stops at the minimum
    // instead.
    f.drag(QPoint(7, 295), -200);
    EXPECT_EQ(f.column->width(), QtColumnResizer::minimumColumnWidth);
}

TEST(ColumnResizer, ReportsADoubleClickAnywhere)
{
    ResizerFixture f;
    QSignalSpy clicks(f.resizer, &QtColumnResizer::doubleClicked);
    // Height 10 is far from the grip, so unlike a drag a double click isn't tied to it.
    QTest::mouseDClick(f.resizer, Qt::LeftButton, {}, QPoint(7, 10));
    EXPECT_EQ(clicks.count(), 1);
}
