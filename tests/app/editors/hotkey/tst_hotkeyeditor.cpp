// The hotkey editor over a real project: one undo step per change, the
// table's rows, drags and drops, the conflict warning and read-only projects.

#include "hotkeyeditorfixture.h"
#include "eventloopwait.h"

#include "editorwindows.h"
#include "hotkeyeditorwindows.h"
#include "inprocessmimedata.h"
#include "nwentityidentifier.h"
#include "qkeystrokelineedit.h"
#include "qtelidedbutton.h"
#include "qtelidedlabel.h"

#include <QCheckBox>
#include <QDataStream>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QToolButton>

#include "apppreferences.h"

namespace {

using Hotkeys = HotkeyEditorTest;

// A drag of the library item as the macro library view writes it.
QMimeData *libraryDrag(NWAbstractLibraryItem *item)
{
    // The caller owns the returned data; drop() takes it over.
    auto *data = new QMimeData;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    const NWEntityIdentifier identifier(item);
    // The bytes hold the item's address as a 64-bit number, which means something only inside this
    // process. That is why the data is marked on the way out: the table refuses the same bytes
    // without the mark.
    stream << qint64(reinterpret_cast<quintptr>(identifier.entityAddress()));
    data->setData(QStringLiteral("application/quintaro-action-library-items"), bytes);
    markAsFromThisProcess(data);
    return data;
}

// Drags the data over the table's viewport and drops it at the point, as
// the window system delivers a drag; whether the drop was taken.
bool drop(QtHotkeyTableWidget *table, QMimeData *data, QPoint at)
{
    // Takes ownership of the data, so it is freed on each way out, including a refused drag.
    // Callers must not use it afterwards.
    const std::unique_ptr<QMimeData> owned(data);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table->viewport(), &enter);
    // A drag that is refused on entering gets no drop event, so false can mean either stage said
    // no.
    if (!enter.isAccepted())
        return false;
    QDropEvent event(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table->viewport(), &event);
    return event.isAccepted();
}

// Where a cell widget shows in the table's viewport.
QRect placeInViewport(QtHotkeyTableWidget *table, QWidget *widget)
{
    // mapTo needs the viewport to be an ancestor of the widget. The result shares its coordinates
    // with visualRect, so the two can be compared directly, also for rows scrolled partly out of
    // view.
    return QRect(widget->mapTo(table->viewport(), QPoint()), widget->size());
}

} // namespace

// Covers both insertion places: the end of the list when nothing is selected, and the row after
// the selection otherwise.
TEST_F(Hotkeys, AddingInsertsAnEnabledHotkeyAfterTheSelectionAsOneStep)
{
    const QList<NWHotkeyAction *> existing = addHotkeys({"Cmd+A", "Cmd+B", "Cmd+C"});
    makeWindow();
    EXPECT_EQ(table()->rowCount(), 3);
    EXPECT_TRUE(table()->isVisible());

    // Nothing is selected yet, so the new hotkey goes to the end: index 3 after the existing 0, 1
    // and 2. It also becomes the selected row.
    window->form()->addHotkeyButton->click();
    ASSERT_EQ(hotkeys().size(), 4);
    NWHotkeyAction *added = hotkeys().last();
    EXPECT_TRUE(added->enabled());
    EXPECT_TRUE(added->keystroke().isEmpty());
    EXPECT_TRUE(added->macroPath().isEmpty());
    EXPECT_EQ(lastStep(), QStringLiteral("Add Hotkey"));
    EXPECT_EQ(window->hotkeyListCurrentSelectedRows(), QList<int>({3}));

    // With row 0 selected the next hotkey lands at index 1, and the list grows to five.
    window->setHotkeyListSelectedRows({0});
    NWHotkeyAction *second = window->newHotkeyWithMacro(macro());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(hotkeys().indexOf(second), 1);
    EXPECT_EQ(second->macroPath(), macro()->fullPath());
    // One step from the button and one from the direct call; setting the macro along with the
    // hotkey costs no step of its own.
    EXPECT_EQ(history()->undoQueueSize(), 2);

    // Undo takes the hotkey out and keeps it; redo brings back the same one.
    window->undo();
    EXPECT_EQ(hotkeys().indexOf(second), -1);
    EXPECT_EQ(table()->rowCount(), 4);
    // The pointer turns null if the hotkey is destroyed, so it shows that redo puts back the same
    // object and not a copy. Later steps in the history could not refer to the hotkey otherwise.
    const QPointer<NWHotkeyAction> kept(second);
    window->redo();
    ASSERT_TRUE(kept);
    EXPECT_EQ(hotkeys().indexOf(second), 1);
    EXPECT_EQ(hotkeys().first(), existing.first());
}

TEST_F(Hotkeys, RemovingRecordsOneStepNamedForTheCount)
{
    addHotkeys({"Cmd+A", "Cmd+B", "Cmd+C"});
    makeWindow();
    window->deleteSelectedHotkeys();
    EXPECT_TRUE(history()->isUndoQueueEmpty()) << "nothing selected, nothing removed";

    // Row 1 is "Cmd+B", which leaves "Cmd+A" and "Cmd+C" for the removal of two rows further down.
    window->setHotkeyListSelectedRows({1});
    window->form()->removeHotkeyButton->click();
    EXPECT_EQ(lastStep(), QStringLiteral("Remove Hotkey"));
    EXPECT_EQ(hotkeys().size(), 2);
    EXPECT_TRUE(window->hotkeyListCurrentSelectedRows().isEmpty());

    window->setHotkeyListSelectedRows({0, 1});
    window->deleteSelectedHotkeys();
    EXPECT_EQ(lastStep(), QStringLiteral("Remove Hotkeys"));
    EXPECT_TRUE(hotkeys().isEmpty());
    // One undo returns both hotkeys in their old order. "Cmd+B" stays out, because its removal is
    // the earlier step.
    window->undo();
    ASSERT_EQ(hotkeys().size(), 2);
    EXPECT_EQ(hotkeys().at(0)->keystroke(), QStringLiteral("Cmd+A"));
    EXPECT_EQ(hotkeys().at(1)->keystroke(), QStringLiteral("Cmd+C"));
}

// Delete removes the selected hotkeys while the table has the focus; in a
// row's text field the editing keys stay the field's, and a row's other
// controls delete nothing.
TEST_F(Hotkeys, DeleteRemovesTheSelectedHotkeysButEditsTheFocusedField)
{
    addHotkeys({"Cmd+A", "Cmd+B"});
    makeWindow();
    // Keyboard focus inside a window only takes effect once the window is active, so the test
    // waits for that before it sets any focus.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->setHotkeyListSelectedRows({1});

    QLineEdit *edit = window->cellWidget(0, QtHotkeyEditorWindow::ApplicationColumn)->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Text Editor"));
    // Ctrl+Backspace deletes the word before the cursor: "Text Editor" becomes "Text ". Home and
    // Delete then take the "T". Both hotkeys remain, although the same keys could have reached the
    // table.
    QTest::keyClick(edit, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("Text "));
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("ext "));
    EXPECT_EQ(hotkeys().size(), 2);

    // A row's other controls keep the key too: the row they select stays.
    for (const int column : {int(QtHotkeyEditorWindow::EnabledColumn), int(QtHotkeyEditorWindow::MacroColumn)}) {
        SCOPED_TRACE(column);
        QWidget *control = window->cellWidget(1, column);
        ASSERT_NE(control, nullptr);
        control->setFocus();
        // keyClick delivers to the given widget whether or not it has the focus, so the focus is
        // checked separately. Focusing the control has also selected its row, which makes row 1
        // the one a stray Delete would remove.
        ASSERT_EQ(QApplication::focusWidget(), control);
        EXPECT_EQ(window->hotkeyListCurrentSelectedRows(), QList<int>{1});
        QTest::keyClick(control, Qt::Key_Delete);
        EXPECT_EQ(hotkeys().size(), 2);
    }

    // The same key on the table itself does remove the row. The selection is set again after the
    // focus change, so the outcome does not depend on what that change selects.
    table()->setFocus();
    window->setHotkeyListSelectedRows({1});
    QTest::keyClick(table(), Qt::Key_Delete);
    EXPECT_EQ(lastStep(), QStringLiteral("Remove Hotkey"));
    ASSERT_EQ(hotkeys().size(), 1);
    EXPECT_EQ(hotkeys().first()->keystroke(), QStringLiteral("Cmd+A"));
}

// The drop row counts positions in the list as it was before the move, and the selected hotkeys
// keep their order among themselves.
TEST_F(Hotkeys, ReorderingMovesTheSelectedRowsBeforeTheDropRow)
{
    struct Case
    {
        int row;
        QStringList order;
    };
    // Hotkeys "2" and "4" (rows 1 and 3) are moved each time. Row 5 is past the end, so they go
    // last. For row 2 they go before "3": one of them already stood above that row, so they start
    // at index 1, giving 1, 2, 4, 3, 5.
    const Case cases[] = {
        {5, {"1", "3", "5", "2", "4"}},
        {0, {"2", "4", "1", "3", "5"}},
        {2, {"1", "2", "4", "3", "5"}},
    };
    const QList<NWHotkeyAction *> made = addHotkeys({"1", "2", "3", "4", "5"});
    makeWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // Each case starts from the original order. The step count is read after this, so only the
        // drop is counted.
        project->setHotkeys(NWHotkeyActionList(made));
        const int before = history()->undoQueueSize();
        // The selection is made by hotkey and not by row, and the check at the end of the loop
        // expects the same two hotkeys to be selected at their new rows.
        window->setHotkeyListSelectedHotkeys(NWHotkeyActionList({made.at(1), made.at(3)}));
        window->onItemsDroppedOnRow(c.row);
        QStringList order;
        for (NWHotkeyAction *hotkey : hotkeys())
            order << hotkey->keystroke();
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(history()->undoQueueSize(), before + 1);
        EXPECT_EQ(lastStep(), QStringLiteral("Reorder Hotkeys"));
        EXPECT_EQ(window->hotkeyListCurrentSelectedHotkeys(), NWHotkeyActionList({made.at(1), made.at(3)}));
    }
}

// Two contrasting rows: the first has a macro and is enabled, the second has no macro and names an
// application that does not exist.
TEST_F(Hotkeys, TableShowsOneRowOfLiveCellsPerHotkey)
{
    QList<NWHotkeyAction *> made = addHotkeys({"Cmd+K", "Cmd+L"});
    made.at(0)->setMacroPath(macro()->fullPath());
    made.at(0)->setEnabled(true);
    made.at(1)->setApplicationDisplayName(QStringLiteral("Nowhere"));
    makeWindow();

    QStringList headers;
    for (int column = 0; column < table()->columnCount(); ++column)
        headers << table()->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers, QStringList({"Hotkey", "Macro", "Enabled", "Application", "Macro Info"}));
    EXPECT_EQ(window->hotkeyForRow(1), made.at(1));

    auto *field = qobject_cast<QKeystrokeLineEdit *>(window->cellWidget(0, QtHotkeyEditorWindow::HotkeyColumn));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+K"));
    // The lookup by hotkey must give the very widget that stands in the row, since callers use it
    // to put the focus there.
    EXPECT_EQ(window->keystrokeLineEditForHotkey(made.at(0)), field);

    auto *named = qobject_cast<QtElidedButton *>(window->cellWidget(0, QtHotkeyEditorWindow::MacroColumn));
    auto *unnamed = qobject_cast<QtElidedButton *>(window->cellWidget(1, QtHotkeyEditorWindow::MacroColumn));
    ASSERT_TRUE(named && unnamed);
    EXPECT_EQ(named->text(), QStringLiteral("Run"));
    EXPECT_EQ(named->styleSheet(), QStringLiteral("QPushButton { font-style: normal; color: black; text-align: left; }"));
    EXPECT_EQ(unnamed->text(), QStringLiteral("No Macro"));
    EXPECT_EQ(unnamed->styleSheet(),
              QStringLiteral("QPushButton { color: rgb(135, 84, 84); font-style: italic; text-align: left; }"));

    auto *enabled = qobject_cast<QCheckBox *>(window->cellWidget(0, QtHotkeyEditorWindow::EnabledColumn));
    ASSERT_NE(enabled, nullptr);
    EXPECT_TRUE(enabled->isChecked());

    // The application cell is a container, so its text field is found among the children instead
    // of by casting the cell.
    QLineEdit *application =
        window->cellWidget(1, QtHotkeyEditorWindow::ApplicationColumn)->findChild<QLineEdit *>();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->text(), QStringLiteral("Nowhere"));
    EXPECT_EQ(application->palette().color(QPalette::Text), QColor(135, 84, 84)) << "no application has that name";
    EXPECT_EQ(application->placeholderText(), QStringLiteral("All applications"));

    // The cells follow their hotkey, also through undo.
    window->onMacroDroppedOnRow(macro(), 1);
    // The button fetched before the drop is read again, so this also shows that the cell is
    // updated in place and not replaced.
    EXPECT_EQ(unnamed->text(), QStringLiteral("Run"));
    window->undo();
    EXPECT_EQ(unnamed->text(), QStringLiteral("No Macro"));
}

// Sixty rows do not fit in the window, so the layout is checked at the top, after a column is
// resized, and after scrolling to rows that were out of view.
TEST_F(Hotkeys, CellWidgetsSitWithinTheirCellsPadding)
{
    QStringList keystrokes;
    for (int i = 0; i < 60; ++i)
        keystrokes << QStringLiteral("Cmd+F%1").arg(i);
    addHotkeys(keystrokes);
    makeWindow();
    // 4 pixels in from the sides, 1 from the bottom and 1 from the top, 7 for
    // the macro and its information; the check box centred.
    const auto check = [&](int row) {
        for (int column = 0; column < QtHotkeyEditorWindow::ColumnCount; ++column) {
            SCOPED_TRACE(column);
            // visualRect follows the scroll position. For a row partly above the viewport its top
            // is negative, and the widget's place must be negative with it.
            const QRect cell = table()->visualRect(table()->model()->index(row, column));
            const int top = column == QtHotkeyEditorWindow::MacroColumn
                    || column == QtHotkeyEditorWindow::MacroInfoColumn
                ? 7
                : 1;
            // For a macro cell 260 wide, the inside starts 4 from the left and is 252 wide; the
            // height loses 7 at the top and 1 at the bottom.
            const QRect inside = cell.adjusted(4, top, -4, -1);
            const QRect widget = placeInViewport(table(), window->cellWidget(row, column));
            if (column == QtHotkeyEditorWindow::EnabledColumn) {
                // The check box keeps its own width, so only its centre can be compared, while the
                // other widgets fill the width.
                EXPECT_EQ(widget.center().x(), inside.center().x());
            } else {
                EXPECT_EQ(widget.left(), inside.left());
                EXPECT_EQ(widget.right(), inside.right());
            }
            // These two columns may be lower than the cell and are centred vertically; the rest
            // must fill the inside height exactly.
            if (column == QtHotkeyEditorWindow::HotkeyColumn || column == QtHotkeyEditorWindow::EnabledColumn)
                EXPECT_EQ(widget.center().y(), inside.center().y()) << "centred in the row";
            else
                EXPECT_EQ(widget, QRect(widget.left(), inside.top(), widget.width(), inside.height()));
        }
    };
    check(1);
    // Widening one column also shifts the columns to its right, so the second check covers widgets
    // that must move as well as the one that must grow.
    table()->setColumnWidth(QtHotkeyEditorWindow::MacroColumn, 260);
    QCoreApplication::processEvents();
    check(1);
    // Rows that come into view, one of them partly above it.
    table()->verticalScrollBar()->setValue(table()->verticalHeader()->defaultSectionSize() * 40 + 10);
    QCoreApplication::processEvents();
    // The scroll bar was set to 40 whole rows plus 10 pixels, so row 40 is the first in view with
    // its top 10 pixels cut off. The checks below rely on that.
    ASSERT_EQ(table()->rowAt(0), 40);
    check(40);
    check(45);
}

TEST_F(Hotkeys, CellsOfRowsOutOfViewShowWhenTheyComeIntoView)
{
    QStringList keystrokes;
    for (int i = 0; i < 60; ++i)
        keystrokes << QStringLiteral("Cmd+F%1").arg(i);
    addHotkeys(keystrokes);
    // Only the last row has a macro, so "Run" on its button shows that the cell was filled from
    // its own hotkey.
    hotkeys().last()->setMacroPath(macro()->fullPath());
    makeWindow();
    // Focusing the field selects row 0, which the end of the test expects to be still selected
    // after the scroll.
    QWidget *first = window->cellWidget(0, QtHotkeyEditorWindow::HotkeyColumn);
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());

    table()->scrollToBottom();
    QCoreApplication::processEvents();
    auto *button = qobject_cast<QtElidedButton *>(window->cellWidget(59, QtHotkeyEditorWindow::MacroColumn));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Run"));
    EXPECT_EQ(button->styleSheet(), QStringLiteral("QPushButton { font-style: normal; color: black; text-align: left; }"));
    const QRect cell = table()->visualRect(table()->model()->index(59, QtHotkeyEditorWindow::MacroColumn));
    EXPECT_EQ(placeInViewport(table(), button), cell.adjusted(4, 7, -4, -1));
    // isVisible stays true for a widget that is merely scrolled away, but hiding it would make it
    // lose the focus. A cell being edited must therefore not be hidden when its row leaves the
    // view.
    EXPECT_TRUE(first->isVisible() && first->hasFocus()) << "the field with the focus keeps it";
    EXPECT_EQ(window->hotkeyListCurrentSelectedRows(), QList<int>({0}));
}

TEST_F(Hotkeys, CellWidgetsTakeTheFocusOnlyWhenClickedThemselves)
{
    addHotkeys({"Cmd+A", "Cmd+B", "Cmd+C"});
    makeWindow();
    QApplication::setActiveWindow(window.get());
    QWidget *field = window->cellWidget(1, QtHotkeyEditorWindow::HotkeyColumn);
    // The focus is given with the mouse as its reason, as a click on the field would give it.
    field->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(table()->currentIndex().isValid()) << "the current cell stays where it was";

    // Moving the current cell, by keys or by a click beside a cell widget,
    // keeps the focus in the table: a keystroke field would record the next
    // keys.
    table()->setFocus();
    // The table makes its first cell current when it gains the focus without one, so the first
    // Down lands on row 1 and not on row 0.
    QTest::keyClick(table(), Qt::Key_Down);
    EXPECT_EQ(table()->currentIndex(), table()->model()->index(1, 0));
    QTest::keyClick(table(), Qt::Key_Down);
    EXPECT_TRUE(table()->hasFocus());
    const QRect cell = table()->visualRect(table()->model()->index(0, QtHotkeyEditorWindow::MacroColumn));
    // The macro button starts 4 pixels in and 7 down, so a point one pixel inside the corner hits
    // the bare cell beside it.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(1, 1));
    EXPECT_EQ(table()->currentIndex(), table()->model()->index(0, QtHotkeyEditorWindow::MacroColumn));
    EXPECT_TRUE(table()->hasFocus());

    // A rebuild leaves no current cell, whichever rows keep their cells.
    window->newHotkey();
    EXPECT_FALSE(table()->currentIndex().isValid());
}

TEST_F(Hotkeys, TheFieldOfAHotkeyFarDownTheTableTakesTheFocusForItsMacro)
{
    QStringList keystrokes;
    for (int i = 0; i < 60; ++i)
        keystrokes << QStringLiteral("Cmd+F%1").arg(i);
    addHotkeys(keystrokes);
    // Row 55 of 60 is well out of view when the window opens, so the editor has to bring it and
    // its cell into view before the field can take the focus.
    NWHotkeyAction *far = hotkeys().at(55);
    far->setMacroPath(macro()->fullPath());
    makeWindow();
    QApplication::setActiveWindow(window.get());
    // The hotkey already has this macro, so it is found and edited; no second one is made.
    window->maybeCreateAndEditHotkeyForMacro(macro());
    QWidget *field = window->keystrokeLineEditForHotkey(far);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(window->hotkeyListCurrentSelectedRows(), QList<int>({55}));
}

TEST_F(Hotkeys, ColumnsOpenWideEnoughForCellsOutOfViewToo)
{
    QStringList keystrokes;
    for (int i = 0; i < 60; ++i)
        keystrokes << QStringLiteral("Cmd+F%1").arg(i);
    addHotkeys(keystrokes);
    // The long name is on the last row only. A width measured from the rows in view would miss it.
    hotkeys().last()->setMacroPath({QStringLiteral("@project"),
                                    QStringLiteral("A macro whose name needs more room than the column has")});
    makeWindow();
    QWidget *button = window->cellWidget(59, QtHotkeyEditorWindow::MacroColumn);
    ASSERT_NE(button, nullptr);
    EXPECT_GT(table()->columnWidth(QtHotkeyEditorWindow::MacroColumn), 200);
    // The 8 are the cell's padding of 4 pixels on each side, so the button gets exactly the width
    // it asks for.
    EXPECT_EQ(table()->columnWidth(QtHotkeyEditorWindow::MacroColumn), button->sizeHint().width() + 8);
}

// Rebuilding the table reuses the cells of hotkeys that are still shown, even if their row number
// has changed. Keeping the widgets is what lets a field survive a change elsewhere in the table.
TEST_F(Hotkeys, RowsThatShowTheSameHotkeyKeepTheirCells)
{
    addHotkeys({"Cmd+A", "Cmd+B", "Cmd+C", "Cmd+D"});
    makeWindow();
    QList<QWidget *> fields;
    for (int row = 0; row < 4; ++row)
        fields << window->cellWidget(row, QtHotkeyEditorWindow::HotkeyColumn);

    window->setHotkeyListSelectedRows({1});
    // With row 1 selected, the new hotkey takes row 2, and the hotkeys of rows 2 and 3 move to
    // rows 3 and 4.
    NWHotkeyAction *added = window->newHotkeyWithMacro(nullptr);
    ASSERT_EQ(hotkeys().indexOf(added), 2);
    // The null entry stands for the new row, whose field must be none of the old ones.
    const QList<QWidget *> after = {fields.at(0), fields.at(1), nullptr, fields.at(2), fields.at(3)};
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        if (after.at(row))
            EXPECT_EQ(window->cellWidget(row, QtHotkeyEditorWindow::HotkeyColumn), after.at(row));
        else
            EXPECT_FALSE(fields.contains(window->cellWidget(row, QtHotkeyEditorWindow::HotkeyColumn)));
    }
    // A kept cell selects the row it stands at now.
    fields.at(3)->setFocus();
    EXPECT_EQ(window->hotkeyListCurrentSelectedRows(), QList<int>({4}));

    window->undo();
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(window->cellWidget(row, QtHotkeyEditorWindow::HotkeyColumn), fields.at(row)) << row;
    EXPECT_EQ(qobject_cast<QKeystrokeLineEdit *>(fields.at(3))->keystroke(), QStringLiteral("Cmd+D"));

    // The table's own handling of a drop of rows moves items, also into rows
    // that keep their cells; every row is bound to its hotkey again.
    for (int column = 0; column < table()->columnCount(); ++column)
        table()->setItem(3, column, table()->takeItem(0, column));
    // Moving "Cmd+B" before row 3 gives A, C, B, D. Rows 0 and 3 show the same hotkeys as before
    // and can keep their cells, yet their items were just disturbed, so a rebuild that skipped
    // them would leave them bound wrongly.
    window->setHotkeyListSelectedRows({1});
    window->onItemsDroppedOnRow(3);
    ASSERT_EQ(hotkeys().size(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(window->hotkeyForRow(row), hotkeys().at(row)) << row;
}

TEST_F(Hotkeys, MacroInfoShowsItsFirstLine)
{
    const struct
    {
        // Everything up to the first line break is shown, and " ..." is added when a break
        // follows. An information text that begins with a break therefore shows only the " ...".
        const char *info;
        const char *shown;
    } cases[] = {{"", ""}, {"One line", "One line"}, {"First\nSecond\nThird", "First ..."}, {"\nSecond", " ..."}};
    NWHotkeyAction *hotkey = addHotkeys({"Cmd+I"}).first();
    hotkey->setMacroPath(macro()->fullPath());
    makeWindow();
    auto *label = qobject_cast<QtElidedLabel *>(window->cellWidget(0, QtHotkeyEditorWindow::MacroInfoColumn));
    ASSERT_NE(label, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.info);
        // The macro is changed directly, without the window, so the label can only be right if the
        // cell follows the macro itself.
        macro()->setInfo(QString::fromUtf8(c.info));
        EXPECT_EQ(window->macroInfoLabelText(hotkey), QString::fromUtf8(c.shown));
        EXPECT_EQ(label->text(), QString::fromUtf8(c.shown));
    }
}

TEST_F(Hotkeys, CellEditsRecordOneStepEach)
{
    NWHotkeyAction *hotkey = addHotkeys({"Cmd+E"}).first();
    makeWindow();
    auto *field = qobject_cast<QKeystrokeLineEdit *>(window->cellWidget(0, QtHotkeyEditorWindow::HotkeyColumn));
    ASSERT_NE(field, nullptr);
    // The signal is emitted by hand, which tests the recording of the step without real keystrokes
    // being intercepted.
    emit field->keystrokeEdited(QStringLiteral("Cmd+Shift+E"));
    EXPECT_EQ(hotkey->keystroke(), QStringLiteral("Cmd+Shift+E"));
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Hotkey"));
    window->undo();
    EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+E"));

    auto *enabled = qobject_cast<QCheckBox *>(window->cellWidget(0, QtHotkeyEditorWindow::EnabledColumn));
    // A hotkey made by the fixture starts disabled, unlike one added in the editor, so a single
    // click enables it.
    enabled->click();
    EXPECT_TRUE(hotkey->enabled());
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Hotkey Enabled"));

    // The macro menu: the pressed row's hotkey gets the picked macro.
    auto *button = qobject_cast<QtElidedButton *>(window->cellWidget(0, QtHotkeyEditorWindow::MacroColumn));
    // Pressing the button notes which hotkey the menu is for. It has to come before the menu is
    // used, because the picked macro goes to the hotkey noted here.
    emit button->pressed();
    EXPECT_EQ(window->macroMenuHotkeyObject(), hotkey);
    window->refreshMacroMenu();
    // value() gives null when the menu has fewer than three entries, so a changed menu fails the
    // assertion below instead of reading past the end.
    QAction *projectEntry = window->macroMenuObject()->actions().value(2);
    ASSERT_TRUE(projectEntry && projectEntry->menu());
    QAction *run = nullptr;
    for (QAction *entry : projectEntry->menu()->actions())
        if (entry->text() == QStringLiteral("Run"))
            run = entry;
    ASSERT_NE(run, nullptr);
    run->trigger();
    EXPECT_EQ(hotkey->macroPath(), macro()->fullPath());
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Hotkey Macro"));
    // A folder entry records nothing.
    const int steps = history()->undoQueueSize();
    projectEntry->trigger();
    EXPECT_EQ(history()->undoQueueSize(), steps);
}

TEST_F(Hotkeys, ApplicationNamesAreResolvedOrShownUnresolved)
{
    desktop->setApplicationBehaviour(QStringLiteral("com.example.Notes"), {});
    NWHotkeyAction *hotkey = addHotkeys({"Cmd+N"}).first();
    makeWindow();
    QLineEdit *edit = window->cellWidget(0, QtHotkeyEditorWindow::ApplicationColumn)->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);

    edit->setText(QStringLiteral("Unknown Thing"));
    // setText does not emit editingFinished, so the end of the edit is signalled by hand here and
    // below.
    emit edit->editingFinished();
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Hotkey Application"));
    // A name that matches no application is kept as typed, with an empty identifier, and is shown
    // in the colour for unresolved names.
    EXPECT_TRUE(hotkey->applicationId().isEmpty());
    EXPECT_EQ(hotkey->applicationDisplayName(), QStringLiteral("Unknown Thing"));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(135, 84, 84));

    const int steps = history()->undoQueueSize();
    emit edit->editingFinished();
    EXPECT_EQ(history()->undoQueueSize(), steps) << "an unchanged name records nothing";

    // Emptying the field is a change like any other and records a step. An empty name is not an
    // unresolved one, so the text goes back to black.
    edit->clear();
    emit edit->editingFinished();
    EXPECT_EQ(history()->undoQueueSize(), steps + 1);
    EXPECT_TRUE(hotkey->applicationDisplayName().isEmpty());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::black));
    window->undo();
    EXPECT_EQ(edit->text(), QStringLiteral("Unknown Thing"));
}

TEST_F(Hotkeys, AnApplicationChosenAfterAnotherProjectBecameActiveIsDropped)
{
    NWHotkeyAction *hotkey = addHotkeys({"Cmd+N"}).first();
    makeWindow();
    auto *browse = window->cellWidget(0, QtHotkeyEditorWindow::ApplicationColumn)->findChild<QToolButton *>();
    ASSERT_NE(browse, nullptr);
    NWProjectSharedPtr other;
    // A request from the command line opens a project while the dialog shows.
    dialogs.whileShowing([&](const DialogRequest &) { other = openProject(QStringLiteral("Other")); });
    dialogs.answerNextText(QStringLiteral("/usr/share/applications/notes.desktop"));
    // The click returns only after the dialog has been answered, so both scripted parts must be in
    // place before it.
    browse->click();
    ASSERT_TRUE(other);
    EXPECT_TRUE(hotkey->applicationDisplayName().isEmpty());
    EXPECT_TRUE(history()->isUndoQueueEmpty()) << "the other project's history";
    // The history shown is that of the active project, so the first project is made active again
    // to check that it recorded nothing either.
    manager->setActiveProject(project);
    EXPECT_TRUE(history()->isUndoQueueEmpty());
}

// A drop in the upper half of a row goes to that row, and one below its middle goes to the next.
// The exact middle still counts as the upper half.
TEST_F(Hotkeys, DropRowFollowsTheRowBoundaries)
{
    addHotkeys({"1", "2", "3"});
    makeWindow();
    const int h = table()->verticalHeader()->defaultSectionSize();
    const struct
    {
        double y;
        int row;
        // With rows of height h, 1.25h lies in the upper quarter of row 1 and gives row 1; 1.75h
        // is below its middle and gives row 2. A point far below the rows gives 3, the number of
        // rows.
        bool above;
    } cases[] = {{1.25 * h, 1, true}, {1.5 * h, 1, true}, {1.75 * h, 2, false}, {40.0 * h, 3, false}};
    QMimeData data;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.y);
        QDropEvent event(QPointF(10, c.y), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts as the opposite of the expected value, so the check fails if dragEventRow leaves
        // it untouched.
        bool above = !c.above;
        EXPECT_EQ(table()->dragEventRow(&event, &above), c.row);
        if (c.row < 3) {
            EXPECT_EQ(above, c.above);
        }
    }
}

TEST_F(Hotkeys, LibraryMacrosDropOnTheRowUnderThePointer)
{
    const QList<NWHotkeyAction *> made = addHotkeys({"1", "2", "3"});
    makeWindow();
    const int h = table()->verticalHeader()->defaultSectionSize();
    NWMacroAction *run = macro();

    // A height of 2.25h is in the upper half of row 2, so its hotkey gets the macro. The next
    // drop, at 0.75h, is past the middle of row 0 and reaches row 1.
    EXPECT_TRUE(drop(table(), libraryDrag(run), QPoint(10, int(2.25 * h))));
    EXPECT_EQ(made.at(2)->macroPath(), run->fullPath());
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Hotkey Macro"));
    EXPECT_TRUE(drop(table(), libraryDrag(run), QPoint(10, int(0.75 * h))));
    EXPECT_EQ(made.at(1)->macroPath(), run->fullPath()) << "the lower half reaches the row below";

    // None of the drops below may add a step. All but the first aim at h / 4, a valid place in row
    // 0, so it is their data that gets them refused.
    const int steps = history()->undoQueueSize();
    EXPECT_FALSE(drop(table(), libraryDrag(run), QPoint(10, int(2.75 * h)))) << "below the middle of the last row";
    auto *text = new QMimeData;
    text->setText(QStringLiteral("Run"));
    EXPECT_FALSE(drop(table(), text, QPoint(10, h / 4)));
    // Addresses from another process (no mark) are never read.
    auto *forged = new QMimeData;
    // Only the bytes are copied, not the mark. The address in them is valid here, so the refusal
    // depends on the mark alone.
    const std::unique_ptr<QMimeData> genuine(libraryDrag(run));
    forged->setData(QStringLiteral("application/quintaro-action-library-items"),
                    genuine->data(QStringLiteral("application/quintaro-action-library-items")));
    EXPECT_FALSE(drop(table(), forged, QPoint(10, h / 4)));
    // Rows dragged from another table.
    auto *rows = new QMimeData;
    // This is the format Qt's item views use for dragged rows. Such rows belong to the table only
    // when the drag started in it.
    rows->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray());
    EXPECT_FALSE(drop(table(), rows, QPoint(10, h / 4)));
    EXPECT_EQ(history()->undoQueueSize(), steps);
    // Called directly, a row past the last hotkey is ignored as well: with three hotkeys, row 3
    // has none.
    window->onMacroDroppedOnRow(run, 3);
    EXPECT_EQ(history()->undoQueueSize(), steps);
}

TEST_F(Hotkeys, ConflictsWithOtherOpenProjectsAreShownUnlessSilenced)
{
    NWHotkeyAction *mine = addHotkeys({"Cmd+J"}).first();
    NWProjectSharedPtr other = openProject(QStringLiteral("Other"));
    ASSERT_TRUE(other);
    auto *theirs = new NWHotkeyAction(other.data());
    theirs->setKeystroke(QStringLiteral("Cmd+X"));
    theirs->setEnabled(true);
    other->setHotkeys(NWHotkeyActionList({theirs}));
    // Opening "Other" made it the active project, so the first one is made active again before the
    // window is built over it.
    manager->setActiveProject(project);
    makeWindow();

    mine->setEnabled(true);
    auto *field = qobject_cast<QKeystrokeLineEdit *>(window->cellWidget(0, QtHotkeyEditorWindow::HotkeyColumn));
    ASSERT_NE(field, nullptr);
    // Warnings are counted as differences from here on, so dialogs shown earlier do not matter.
    const int before = dialogs.count();
    emit field->keystrokeEdited(QStringLiteral("Cmd+X"));
    ASSERT_EQ(dialogs.count(), before + 1);
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_TRUE(dialogs.last().title.contains(QStringLiteral("Other")));

    // Every change of the enabled state is checked once it is done: a click,
    // and its undo and redo. A disabled hotkey conflicts with nothing.
    auto *enabled = qobject_cast<QCheckBox *>(window->cellWidget(0, QtHotkeyEditorWindow::EnabledColumn));
    // Returns how many dialogs the change brought up. It waits only when a warning is expected, as
    // one may appear after the change has returned. The full difference is returned, so a surplus
    // warning that has appeared by then fails the check too.
    const auto warnedAfter = [&](const std::function<void()> &change, int warnings) {
        const int shown = dialogs.count();
        change();
        QCoreApplication::processEvents();
        if (warnings)
            (void)QTest::qWaitFor([&] { return dialogs.count() >= shown + warnings; }, hangTimeoutMs);
        return dialogs.count() - shown;
    };
    EXPECT_EQ(warnedAfter([&] { enabled->click(); }, 0), 0) << "disabled: no conflict";
    EXPECT_FALSE(mine->enabled());
    EXPECT_EQ(warnedAfter([&] { window->undo(); }, 1), 1) << "the undo enabled it into the conflict";
    EXPECT_TRUE(mine->enabled());
    EXPECT_TRUE(enabled->isChecked());
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_EQ(warnedAfter([&] { window->redo(); }, 0), 0);
    EXPECT_FALSE(enabled->isChecked());
    EXPECT_EQ(warnedAfter([&] { window->undo(); }, 1), 1);
    // The first click disables the hotkey and brings no warning; the second enables it again and
    // brings the one expected.
    EXPECT_EQ(warnedAfter([&] { enabled->click(); enabled->click(); }, 1), 1);
    EXPECT_TRUE(mine->enabled());

    // Silenced, neither an edit nor an undo warns.
    setAppPreference(QStringLiteral("dontShowConflictingHotKeyWarningWhenEditing"), true);
    const int shown = dialogs.count();
    emit field->keystrokeEdited(QStringLiteral("Cmd+X"));
    // The click disables the hotkey and the undo enables it into the conflict again, the same
    // change that warned above.
    enabled->click();
    window->undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.count(), shown);
}

TEST_F(Hotkeys, ReadOnlyProjectsAreNotChanged)
{
    // A path that begins with ":/" lies in Qt's resources, which cannot be written to. The
    // assertion further down confirms that the project counts as read-only.
    auto *builtIn = new NWProject(QStringLiteral(":/projects/Built-in.qnproj"));
    auto *hotkey = new NWHotkeyAction(builtIn);
    hotkey->setKeystroke(QStringLiteral("Cmd+R"));
    builtIn->setHotkeys(NWHotkeyActionList({hotkey}));
    // The project's own macro, put in as loading does: a read-only library
    // refuses additions.
    auto *run = new NWMacroAction(QStringLiteral("Built-in Run"));
    builtIn->actionLibrary()->setActions({run});
    manager->setActiveProject(manager->setupNewProject(builtIn));
    NWProjectSharedPtr readOnly = manager->activeProject();
    ASSERT_TRUE(readOnly->isReadOnly());
    ASSERT_EQ(readOnly->actionLibrary()->itemWithName(QStringLiteral("Built-in Run")), run);
    makeWindow();

    EXPECT_FALSE(window->form()->addHotkeyButton->isEnabled());
    EXPECT_EQ(table()->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_FALSE(table()->dragEnabled());
    // Stops before the macro information, which is only a label and has nothing to edit.
    for (int column = 0; column < QtHotkeyEditorWindow::MacroInfoColumn; ++column) {
        QWidget *cell = window->cellWidget(0, column);
        // The application cell is a container, so the parts inside it are checked; the other cells
        // are themselves the control.
        const QList<QWidget *> parts = column == QtHotkeyEditorWindow::ApplicationColumn
            ? cell->findChildren<QWidget *>()
            : QList<QWidget *>({cell});
        for (QWidget *part : parts)
            EXPECT_FALSE(part->isEnabled()) << column;
    }

    // The disabled controls are passed by from here on: each editing function is called directly
    // and must refuse by itself.
    EXPECT_EQ(window->newHotkeyWithMacro(nullptr), nullptr);
    window->setHotkeyListSelectedRows({0});
    window->deleteSelectedHotkeys();
    window->onItemsDroppedOnRow(1);
    window->onMacroDroppedOnRow(run, 0);
    // These two open the editor reached through the static functions, a second window beside the
    // fixture's, which is why both histories are checked at the end.
    QtHotkeyEditorWindow::showHotkeyEditor();
    QtHotkeyEditorWindow::editHotkeyForMacro(run);
    EXPECT_EQ(readOnly->hotkeys(), NWHotkeyActionList({hotkey}));
    EXPECT_TRUE(hotkey->macroPath().isEmpty());
    EXPECT_TRUE(window->actionManager()->isUndoQueueEmpty());
    EXPECT_TRUE(QtHotkeyEditorWindow::get()->actionManager()->isUndoQueueEmpty());
}

TEST_F(Hotkeys, EditHotkeyForMacroSelectsOrCreatesItsHotkey)
{
    // The second and third hotkeys both get the macro, and the editor is expected to pick the
    // first match, row 1.
    const QList<NWHotkeyAction *> made = addHotkeys({"Cmd+1", "Cmd+2", "Cmd+3"});
    made.at(1)->setMacroPath(macro()->fullPath());
    made.at(2)->setMacroPath(macro()->fullPath());
    // Asked before any editor has been created, which must be possible and means that nothing is
    // unsaved.
    EXPECT_FALSE(QtHotkeyEditorWindow::hotkeyEditorHasUnsavedChanges());

    QtHotkeyEditorWindow::editHotkeyForMacro(macro());
    QtHotkeyEditorWindow *shown = QtHotkeyEditorWindow::get();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(QtHotkeyEditorWindow::hotkeyEditorIsVisible());
    EXPECT_EQ(shown->hotkeyListCurrentSelectedHotkeys(), NWHotkeyActionList({made.at(1)}));
    EXPECT_TRUE(shown->actionManager()->isUndoQueueEmpty());

    NWMacroAction *other = addMacro(project, QStringLiteral("Other"));
    // No hotkey has this macro, so one is created after the selected row 1, at index 2, and its
    // keystroke field takes the focus ready for recording.
    QtHotkeyEditorWindow::editHotkeyForMacro(other);
    ASSERT_EQ(hotkeys().size(), 4);
    NWHotkeyAction *created = hotkeys().at(2);
    EXPECT_EQ(created->macroPath(), other->fullPath());
    EXPECT_EQ(shown->actionManager()->nextUndoLabel(), QStringLiteral("Add Hotkey"));
    EXPECT_EQ(shown->focusWidget(), shown->keystrokeLineEditForHotkey(created));
    EXPECT_TRUE(QtHotkeyEditorWindow::hotkeyEditorHasUnsavedChanges());
    EXPECT_TRUE(QtHotkeyEditorWindow::hotkeyEditorHasUnsavedChangesForProject(project));

    // Closing keeps the window and its history for the next showing.
    shown->close();
    EXPECT_FALSE(QtHotkeyEditorWindow::hotkeyEditorIsVisible());
    QtHotkeyEditorWindow::showHotkeyEditor();
    EXPECT_EQ(QtHotkeyEditorWindow::get(), shown);
    EXPECT_FALSE(shown->actionManager()->isUndoQueueEmpty());
}

TEST_F(Hotkeys, TheCoreReachesTheEditorThroughItsSeam)
{
    installHotkeyEditor();
    EditorWindows *editors = EditorWindows::get();
    // The question is asked before an editor window exists, and the answer is simply no.
    EXPECT_FALSE(editors->hotkeyEditorIsVisible());
    editors->showHotkeyEditor();
    ASSERT_NE(QtHotkeyEditorWindow::get(), nullptr);
    EXPECT_TRUE(editors->hotkeyEditorIsVisible());
    EXPECT_TRUE(editors->isHotkeyEditorWindow(QtHotkeyEditorWindow::get()));
    QtHotkeyEditorWindow::get()->newHotkey();
    EXPECT_TRUE(editors->hotkeyEditorHasUnsavedChanges());
    EXPECT_TRUE(manager->hasUnsavedChangesForProject(project)) << "the core asks the hotkey editor too";
    editors->deleteHotkeyEditor();
    EXPECT_EQ(QtHotkeyEditorWindow::get(), nullptr);
    // The installed object is shared by the whole process, so it is taken out again for the tests
    // that follow.
    EditorWindows::install(nullptr);
}

TEST_F(Hotkeys, TitleAndButtonsFollowTheActiveProject)
{
    makeWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Hotkey Editor: Editing"));
    window->refreshEditMenu();
    EXPECT_TRUE(window->newHotkeyMenuAction()->isEnabled());
    EXPECT_FALSE(window->deleteSelectedHotkeysMenuAction()->isEnabled());
    // The answer is queued before closing, because a question about unsaved changes is asked while
    // closeProject runs.
    dialogs.answerNext(QMessageBox::Discard);
    ASSERT_TRUE(manager->closeProject(project.toWeakRef(), {}));
    // The fixture's own reference is dropped too, so that it does not keep the closed project
    // alive.
    project.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Hotkey Editor (no open project)"));
    EXPECT_FALSE(window->form()->addHotkeyButton->isEnabled());
    EXPECT_EQ(table()->rowCount(), 0);
    // Without a project there is nowhere to put a hotkey, and the call returns null instead of
    // failing.
    EXPECT_EQ(window->newHotkeyWithMacro(nullptr), nullptr);
}

// ---- A window that goes while a field is being edited ----

// The field with the focus finishes its edit while the window is whole: a
// typed application becomes one step, a keystroke field stops recording; the
// widgets that go with the window afterwards call nothing in it.
TEST_F(Hotkeys, DestroyingTheWindowWhileAFieldIsEditedFinishesTheEdit)
{
    NWHotkeyAction *hotkey = addHotkeys({"Cmd+N"}).first();
    // Each round builds a new window over the same hotkey, since the previous round destroyed its
    // own.
    for (const int column : {int(QtHotkeyEditorWindow::ApplicationColumn), int(QtHotkeyEditorWindow::HotkeyColumn)}) {
        SCOPED_TRACE(column);
        makeWindow();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QWidget *cell = window->cellWidget(0, column);
        // The keystroke cell is itself a line edit, while the application cell only contains one.
        auto *field = qobject_cast<QLineEdit *>(cell) ? qobject_cast<QLineEdit *>(cell) : cell->findChild<QLineEdit *>();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([field] { return QApplication::focusWidget() == field; }));
        if (column == QtHotkeyEditorWindow::ApplicationColumn)
            QTest::keyClicks(field, QStringLiteral("Typed"));
        else
            ASSERT_EQ(keystrokeInterceptionReceiver(), field);
        // Turns null when the window is destroyed, which shows that reset() deleted it at once and
        // did not leave it for the event loop.
        const QPointer<QtHotkeyEditorWindow> gone(window.get());
        window.reset();
        EXPECT_FALSE(gone);
        // A receiver left behind here would point to a field that no longer exists.
        EXPECT_EQ(keystrokeInterceptionReceiver(), nullptr);
        if (column == QtHotkeyEditorWindow::ApplicationColumn) {
            EXPECT_EQ(hotkey->applicationDisplayName(), QStringLiteral("Typed"));
        }
    }
    // Recording was stopped before any key was pressed, so the second round must leave the
    // keystroke as it was.
    EXPECT_EQ(hotkey->keystroke(), QStringLiteral("Cmd+N"));
}
