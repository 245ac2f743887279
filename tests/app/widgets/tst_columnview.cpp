// The column view: columns that follow the selection, keyboard, mouse and
// wheel, remembered widths and model changes.
#include "qtcolumnproxymodel.h"
#include "qtcolumnresizer.h"
#include "qtcolumnview.h"
#include "qtprinters.h"
#include "treemodel.h"
#include "checkedlists.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown view on a small tree, with helpers that turn paths into indexes and the view's columns
// into strings. Tests set a selection with select() and compare columns() or the view's selection
// with what they expect.
class ColumnView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(1200, 400);
        view.setDescriptionFunction([this](const QModelIndex &index) -> QWidget * {
            // Read at each call, so a test can switch descriptions off midway by clearing the
            // flag.
            if (!describe)
                return nullptr;
            return new QLabel(index.data().toString());
        });
        view.setModel(&tree);
        view.show();
        // Clicks and wheel events sent through the window need it to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QModelIndex at(const QString &path) const { return tree.indexOfPath(path); }
    void select(const QStringList &paths)
    {
        QModelIndexList indexes;
        for (const QString &path : paths)
            indexes.append(at(path));
        // Replaces the whole selection. Scrolling is switched off so that it can't disturb tests
        // that read scroll positions.
        view.setSelection(indexes, QtColumnView::kNoScroll);
    }
    QModelIndexList selected(const QStringList &paths) const
    {
        // Looked up at the time of the call, so after a rename the expected indexes carry the new
        // rows.
        QModelIndexList indexes;
        for (const QString &path : paths)
            indexes.append(at(path));
        return indexes;
    }
    // What each column lists: its parent's name ("" for the top level), a
    // description column as "=" and the name it describes.
    QStringList columns() const
    {
        QStringList shown;
        for (QWidget *column : view.columnWidgets()) {
            if (auto *list = qobject_cast<QListView *>(column)) {
                // The cast relies on each list column having a column proxy as its model. At the
                // top level the parent index is invalid and its name comes out empty.
                shown.append(static_cast<QtColumnProxyModel *>(list->model())->parentIndex().data().toString());
            } else {
                shown.append("=" + column->property("QtColumnViewDescriptionIndex").value<QModelIndex>().data().toString());
            }
        }
        return shown;
    }
    // Counts list columns only. The index must exist, and a description column can't be reached
    // this way.
    QListView *column(int i) const { return view.itemColumnWidgets().at(i); }
    QRect rowRect(int columnIndex, const QString &path) const
    {
        auto *proxy = static_cast<QtColumnProxyModel *>(column(columnIndex)->model());
        // In the coordinates of the list's viewport, so mouse events built from it must go there
        // or be mapped first.
        return column(columnIndex)->visualRect(proxy->mapFromSource(at(path)));
    }
    void key(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent straight to the view, whatever has the focus. Whether the view took the key is kept
        // for the test to check.
        QApplication::sendEvent(&view, &event);
        lastKeyAccepted = event.isAccepted();
    }

    // Declared before the view, so it is destroyed after it and the view never outlives its model.
    TreeModel tree{{"a/b/c/leaf", "a/b/x", "a/y", "d", "e/f"}};
    QtColumnView view;
    bool describe = true;
    bool lastKeyAccepted = false;
};

} // namespace

TEST_F(ColumnView, ColumnsFollowTheSelection)
{
    struct Case
    {
        const char *name;
        QStringList selection;
        QStringList columns;
    };
    const Case cases[] = {
        {"nothing", {}, {""}},
        {"a folder two levels down", {"a/b/c"}, {"", "a", "b", "c"}},
        {"a leaf", {"a/b/c/leaf"}, {"", "a", "b", "c", "=leaf"}},
        {"a top-level leaf", {"d"}, {"", "=d"}},
        {"two siblings", {"a/b/c", "a/b/x"}, {"", "a", "b"}},
        {"back to nothing", {}, {""}},
    };
    // All cases run on one view, so each also tests the change from the selection before it. Going
    // from c's leaf to d, for example, must drop three lists and add a description.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selection);
        EXPECT_EQ(columns(), c.columns);
        // A description column gets a handle too.
        EXPECT_EQ(view.columnResizers().size(), view.columnWidgets().size());
    }
    // Without a description a leaf adds no column, and the path ends with the list that contains
    // it.
    describe = false;
    select({"a/b/c/leaf"});
    EXPECT_EQ(columns(), QStringList({"", "a", "b", "c"})) << "no description widget";
}

TEST_F(ColumnView, ColumnsTakenAwayDieWithTheViewAtTheLatest)
{
    // These pointers turn null when their widget is deleted. The list is declared before the view,
    // whose description function refers to it.
    QList<QPointer<QWidget>> made;
    auto other = std::make_unique<QtColumnView>();
    other->setDescriptionFunction([&made](const QModelIndex &index) -> QWidget * {
        auto *description = new QLabel(index.data().toString());
        made.append(description);
        return description;
    });
    other->setModel(&tree);
    const auto remember = [&] {
        // Noting a column twice does no harm, as both entries turn null together.
        for (QWidget *column : other->columnWidgets())
            made.append(column);
    };
    // Leaves with their descriptions, a deeper path and back: columns and
    // descriptions are taken away on the way.
    for (const char *path : {"d", "a/b/c/leaf", "e/f", "d"}) {
        other->setSelection({at(QLatin1String(path))}, QtColumnView::kNoScroll);
        remember();
    }
    // A reset takes all columns away at once; the selection after it builds new ones, which are
    // watched as well.
    other->reset();
    other->setSelection({at("a/y")}, QtColumnView::kNoScroll);
    remember();
    // At once: at exit no later turn of the event loop may come.
    other.reset();
    // No events are processed in between, so a widget merely waiting for a deferred deletion would
    // still be found here.
    for (const QPointer<QWidget> &widget : made)
        EXPECT_TRUE(widget.isNull()) << "a column outlived the view";
}

TEST_F(ColumnView, EachColumnShowsTheSelectedItemOnThePath)
{
    select({"a/b/c"});
    // The last column lists c's children, none of which is on the path, so nothing is selected
    // there.
    const QStringList expected = {"a", "b", "c", ""};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QModelIndexList rows = column(i)->selectionModel()->selectedIndexes();
        EXPECT_EQ(rows.isEmpty() ? QString() : rows.first().data().toString(), expected.at(i));
    }
}

TEST_F(ColumnView, ForeignOrInvalidSelectionBecomesEmpty)
{
    TreeModel other({"a"});
    select({"a/b"});
    QSignalSpy about(&view, &QtColumnView::selectionAboutToChange);
    QSignalSpy changed(&view, &QtColumnView::selectionChanged);
    // This index has the name of an existing item but belongs to another model, so it must not be
    // matched by name or row.
    view.setSelection({other.indexOfPath("a")}, QtColumnView::kNoScroll);
    EXPECT_TRUE(view.selection().isEmpty());
    EXPECT_EQ(columns(), QStringList({""}));
    view.setSelection({QModelIndex()}, QtColumnView::kNoScroll);
    EXPECT_TRUE(view.selection().isEmpty());
    // Both signals come once for each call, even for the second one, which replaces an empty
    // selection with an empty one.
    EXPECT_EQ(about.count(), 2);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ColumnView, ArrowKeysWalkThePath)
{
    struct Case
    {
        const char *name;
        QStringList before;
        Qt::Key key;
        QStringList after;
    };
    // With two siblings selected, the step to the right starts from the first, c, and reaches its
    // leaf. Where there is nowhere to go, the selection stays as it was.
    const Case cases[] = {
        {"left to the parent", {"a/b/c"}, Qt::Key_Left, {"a/b"}},
        {"left in the first column", {"d"}, Qt::Key_Left, {"d"}},
        {"right to the first child", {"a/b"}, Qt::Key_Right, {"a/b/c"}},
        {"right from two siblings", {"a/b/c", "a/b/x"}, Qt::Key_Right, {"a/b/c/leaf"}},
        {"right on a leaf", {"d"}, Qt::Key_Right, {"d"}},
        {"nothing selected", {}, Qt::Key_Right, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.before);
        key(c.key);
        // Left and right count as handled even when nothing moves.
        EXPECT_TRUE(lastKeyAccepted);
        EXPECT_EQ(view.selection(), selected(c.after));
    }
    // Up isn't taken by the view: moving within a column is left to the list.
    key(Qt::Key_Up);
    EXPECT_FALSE(lastKeyAccepted);

    // Typed in the column that has the focus, the keys reach the view.
    select({"a/b"});
    // The view hands the focus to the column that holds the selected item: b is listed in column
    // 1, among a's children.
    view.setFocus();
    QListView *focused = column(1);
    ASSERT_TRUE(focused->hasFocus());
    QTest::keyClick(focused, Qt::Key_Right);
    EXPECT_EQ(view.selection(), selected({"a/b/c"}));
    // The step to the right may have moved the focus to another column, so the key goes to
    // whichever widget has it now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(view.selection(), selected({"a/b"}));
}

TEST_F(ColumnView, DeselectingFallsBackToTheColumnBefore)
{
    select({"a/b/c"});
    // A click with Control held toggles the item. Column 2 lists b's children, so taking c away
    // leaves its parent b as the selection, and c's own column goes.
    QTest::mouseClick(column(2)->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(2, "a/b/c").center());
    EXPECT_EQ(view.selection(), selected({"a/b"}));
    EXPECT_EQ(columns(), QStringList({"", "a", "b"}));
    select({"d"});
    // The first column has none before it to fall back to, so the selection becomes empty.
    QTest::mouseClick(column(0)->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(0, "d").center());
    EXPECT_TRUE(view.selection().isEmpty());
}

TEST_F(ColumnView, ClickingTheSelectedItemOfAnEarlierColumnTruncatesOnRelease)
{
    select({"a/b/c"});
    // Through the window, as the platform delivers a click.
    QWindow *window = view.windowHandle();
    // The row's position goes from the list's viewport through screen coordinates to the view,
    // whose own coordinates the window shares.
    const QPoint onA = view.mapFromGlobal(column(0)->viewport()->mapToGlobal(rowRect(0, "a").center()));
    QTest::mousePress(window, Qt::LeftButton, {}, onA);
    EXPECT_EQ(columns(), QStringList({"", "a", "b", "c"})) << "nothing changes while the button is down";
    QTest::mouseRelease(window, Qt::LeftButton, {}, onA);
    // The item a was already selected in its column, so the list itself sees no change; the view
    // has to cut the path back on the release.
    EXPECT_EQ(view.selection(), selected({"a"}));
    EXPECT_EQ(columns(), QStringList({"", "a"}));
}

TEST_F(ColumnView, ColumnWidthsAreRememberedPerParentUntilReset)
{
    // The view made its first column for the empty selection.
    EXPECT_EQ(view.columnWidgets().at(0)->width(), QtColumnView::minimumIdealColumnWidth);
    // Gives the columns "", a and b; index 1 is the one with a's children, used throughout this
    // test.
    select({"a/b"});
    EXPECT_EQ(view.columnWidgets().at(1)->width(), QtColumnView::defaultColumnWidth);
    EXPECT_EQ(view.columnWidgets().at(2)->width(), QtColumnView::defaultColumnWidth);

    // Dragging the handle of the column that lists a's children.
    QtColumnResizer *handle = view.columnResizers().at(1);
    // Five pixels above the lower end, inside the part of the handle that can be dragged.
    const QPoint grip(7, handle->height() - 5);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, grip + QPoint(90, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(90, 0));
    // The default width of 200 plus the 90 pixels dragged.
    EXPECT_EQ(view.columnWidgets().at(1)->width(), 290);

    // Selecting d takes the column of a's children away, so the width found afterwards must have
    // been stored for the parent and not in the widget.
    select({"d"});
    select({"a/y"});
    EXPECT_EQ(view.columnWidgets().at(1)->width(), 290) << "the same parent gets the same width";
    // The handles follow the columns.
    EXPECT_EQ(view.columnResizers().at(1)->x(), view.columnWidgets().at(1)->geometry().right() + 1);

    // A double click fits the column to its contents and replaces the dragged width.
    QTest::mouseDClick(view.columnResizers().at(1), Qt::LeftButton, {}, QPoint(7, 10));
    QListView *list = column(1);
    // The widest row plus the scroll bar, if one is showing, but not less than the minimum.
    const int ideal = qMax(QtColumnView::minimumIdealColumnWidth,
                           list->sizeHintForColumn(0) + (list->verticalScrollBar()->isVisible()
                                                             ? list->verticalScrollBar()->width()
                                                             : 0));
    EXPECT_EQ(list->width(), ideal);

    // Forgets the widths as well as the columns, so the same parent starts from the default again.
    view.reset();
    EXPECT_TRUE(view.columnWidgets().isEmpty());
    select({"a/y"});
    EXPECT_EQ(view.columnWidgets().at(1)->width(), QtColumnView::defaultColumnWidth);
}

TEST_F(ColumnView, ModelResetKeepsAValidSelectionUnlessTheCallerSetsOne)
{
    select({"a/b"});
    // The tree emits a reset without touching its nodes, so the selected item still exists
    // afterwards. The check waits for the event loop, in which the view may finish its work.
    tree.resetModel();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.selection(), selected({"a/b"}));
    EXPECT_EQ(columns(), QStringList({"", "a", "b"}));
    tree.resetModel();
    // Set after the reset but before the events are processed: restoring the old selection later
    // must not overwrite it.
    select({"d"});
    QCoreApplication::processEvents();
    EXPECT_EQ(view.selection(), selected({"d"}));
}

TEST_F(ColumnView, MovedRowStaysSelected)
{
    select({"a/b/x"});
    // Under b the order was c, x. The new name sorts before c, so the item goes from row 1 to row
    // 0, and an index with the old row would now mean c.
    tree.rename("a/b/x", "0x");
    EXPECT_EQ(view.selection(), selected({"a/b/0x"}));
    EXPECT_EQ(firstOf(view.selection()).row(), 0);
    // The list in the column has its own selection model, which must follow the move as well as
    // the view's selection.
    const QModelIndexList rows = column(2)->selectionModel()->selectedIndexes();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().data().toString(), QStringLiteral("0x"));
}

TEST_F(ColumnView, ContextMenuNamesTheItemOrTheColumnsParent)
{
    select({"a/b"});
    QSignalSpy spy(&view, &QtColumnView::contextMenuRequestedForModelIndex);
    // The list columns leave context-menu events to the view.
    auto request = [&](int columnIndex, QPoint pointInColumn) {
        QWidget *target = column(columnIndex)->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pointInColumn, target->mapToGlobal(pointInColumn));
        QApplication::sendEvent(target, &event);
    };
    request(1, rowRect(1, "a/y").center());
    // Column 2 lists only c and x, so a point 300 pixels down lies below the rows. The signal then
    // names b, whose children the column shows.
    request(2, QPoint(10, 300));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<QModelIndex>(), at("a/y"));
    EXPECT_EQ(spy.at(1).at(0).value<QModelIndex>(), at("a/b"));
}

namespace {

// A wheel event as the platform delivers it, over the middle of `target`:
// only such events travel up to the parents and keep to one receiver for a
// gesture.
void wheel(QWidget *target, QPoint delta, Qt::ScrollPhase phase)
{
    // The platform delivers to a window, so the position is converted to window coordinates and
    // the target is found from there.
    QWindow *window = target->window()->windowHandle();
    const QPoint local = target->window()->mapFromGlobal(target->mapToGlobal(target->rect().center()));
    QWindowSystemInterface::handleWheelEvent(window, local, window->mapToGlobal(local), delta, delta, Qt::NoModifier,
                                             phase);
    // Delivers the queued event before returning, so the caller can read the scroll bars at once.
    QWindowSystemInterface::flushWindowSystemEvents();
}

} // namespace

TEST_F(ColumnView, SwipesScrollOneWayForTheWholeGesture)
{
    QStringList many;
    // Sixty more children make the list of a far taller than the 300 pixel view, so it can scroll.
    // Adding them resets the tree, hence the selection after it.
    for (int i = 0; i < 60; ++i)
        many.append(QStringLiteral("a/item %1").arg(i, 2, 10, QLatin1Char('0')));
    tree.add(many);
    view.resize(500, 300);
    select({"a/b/c/leaf"});
    QCoreApplication::processEvents();
    QScrollBar *across = view.horizontalScrollBar();
    QScrollBar *down = column(1)->verticalScrollBar();
    // A known start at the left. The two checks below make sure there is room to scroll both ways,
    // without which the test would prove nothing.
    across->setValue(0);
    ASSERT_GT(across->maximum(), 0);
    ASSERT_GT(down->maximum(), 0);

    QWidget *list = column(1)->viewport();
    // An event without a phase comes from an ordinary wheel and belongs to no gesture.
    wheel(list, QPoint(0, -120), Qt::NoScrollPhase);
    EXPECT_GT(down->value(), 0) << "a wheel turn scrolls the list";
    EXPECT_EQ(across->value(), 0);

    // Not zero after the wheel turn, so a movement in either direction would be noticed.
    const int listPosition = down->value();
    // The first movement, straight sideways, settles the direction. The later updates, one
    // slightly slanted and one straight down, must not reach the list before the gesture ends.
    wheel(list, QPoint(-60, 0), Qt::ScrollBegin);
    wheel(list, QPoint(-60, -10), Qt::ScrollUpdate);
    wheel(list, QPoint(-60, 0), Qt::ScrollUpdate);
    wheel(list, QPoint(0, -120), Qt::ScrollUpdate);
    wheel(list, QPoint(0, 0), Qt::ScrollEnd);
    EXPECT_GT(across->value(), 0) << "a sideways swipe scrolls the row of columns";
    EXPECT_EQ(down->value(), listPosition) << "also when it turns";
}

TEST_F(ColumnView, FewerColumnsKeepTheScrollPositionUntilTheUserScrolls)
{
    view.resize(500, 300);
    select({"a/b/c/leaf"});
    QCoreApplication::processEvents();
    QScrollBar *across = view.horizontalScrollBar();
    // Scrolls to the far right, where taking columns away leaves empty space.
    across->setValue(across->maximum());
    const int scrolled = across->value();
    ASSERT_GT(scrolled, 0);
    // Only two columns remain and would fit without scrolling, yet the position is kept so that
    // the contents don't jump under the user.
    select({"a"});
    QCoreApplication::processEvents();
    EXPECT_EQ(across->value(), scrolled) << "no jump back to the left";

    // The user drags the bar back; at the release the spare width goes.
    QTest::mousePress(across, Qt::LeftButton, {}, QPoint(5, 5));
    // Moves the bar while the button is down, as a drag would; the range may shrink only after the
    // release.
    across->triggerAction(QAbstractSlider::SliderToMinimum);
    QTest::mouseRelease(across, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    // The remaining columns fit into the 500 pixels, so nothing is left to scroll once the spare
    // width is gone.
    EXPECT_EQ(across->maximum(), 0);
}
