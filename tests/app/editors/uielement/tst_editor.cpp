// The advanced UI-element editor, its screen modes and highlights, the
// attribute cell editors and the editor of several values.

#include "uielementeditorfixture.h"
#include "eventloopwait.h"

#include "apppreferences.h"
#include "elementhighlighters.h"
#include "qtadjustedcustomundolineedit.h"
#include "qtadjustedpushbutton.h"
#include "qtadjustedradiobutton.h"
#include "qtuielementattributestableitemdelegate.h"
#include "qtuielementattributestablemodel.h"
#include "qtuielementattributevalueeditor.h"
#include "qtuielementeditor.h"
#include "qtuielementlisttablemodel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

// Each test stores a collection, opens the advanced editor on it and then drives the editor
// through its form, its action manager and direct calls. The editor changes the very collection it
// is given, so a test reads results from the pointer it got from storeTarget. Most edits are
// checked twice: once in the collection and once as a named step in the undo queue.
class Editor : public UIElementEditorsTest
{
protected:
    // The fixture keeps ownership of the editor, so the returned pointer is valid only until the
    // next open or TearDown. With hasOffset false, the offset fields and the button that sets an
    // offset are hidden.
    QtUIElementEditor *open(UIElementCollection *collection, bool hasOffset = true, const QString &role = QString())
    {
        editor = std::make_unique<QtUIElementEditor>(
            collection, QStringLiteral("Press {ACCEPT} to add, {CANCEL} to stop."), QStringLiteral("Set UI Element"),
            QStringLiteral("Editing UI element target for command:"), QStringLiteral("Point, then {ACCEPT}."),
            QStringLiteral("Set Offset"), role, true, false, hasOffset, nullptr);
        // Beside the other application, as a user would place it.
        editor->move(1000, 300);
        // show() returns at once, unlike exec(), so the test body can drive the dialog itself.
        editor->show();
        return editor.get();
    }
    Ui_QtUIElementEditor *ui() const { return editor->form(); }
    EditorActionManager *steps() const { return editor->actionManager(); }

    void TearDown() override
    {
        // The editor refers to a collection stored through the base fixture, so it has to go
        // before the base class takes its own state down.
        editor.reset();
        UIElementEditorsTest::TearDown();
    }

    std::unique_ptr<QtUIElementEditor> editor;
};

TEST_F(Editor, AnEmptyCollectionOffersOnlyAdding)
{
    open(storeTarget({}), false);
    EXPECT_TRUE(ui()->addElementButton->isEnabled());
    EXPECT_FALSE(ui()->highlightButton->isEnabled());
    EXPECT_FALSE(ui()->uiElementOptionsGroupBox->isEnabled());
    EXPECT_FALSE(ui()->uiElementHierarchyGroupBox->isEnabled());
    // isHidden() is true only for a widget that was itself hidden, so these checks do not depend
    // on whether the parent widgets are on screen.
    EXPECT_TRUE(ui()->offsetXLineEdit->isHidden());
    EXPECT_TRUE(ui()->setButton->isHidden());
    EXPECT_TRUE(ui()->proToolsHackCheckBox->isHidden());
    EXPECT_FALSE(ui()->undoButton->isEnabled());

    // Escape leaves the dialog open.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // QDialog rejects and closes on Escape by default, so the editor has to treat the key
    // differently. sendEvent delivers at once, so visibility can be checked straight after it.
    QCoreApplication::sendEvent(editor.get(), &escape);
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(Editor, AddingAnElementOnScreenIsOneStepAndCancellingNone)
{
    UIElementCollection *collection = storeTarget({NotesPoints::okButton});
    open(collection);
    // type() returns true when the key passes on to the application in front and false when the
    // pick takes it. Code 53 is Escape and 36 is Return.
    KeystrokeInjector keyboard(*desktop);

    ui()->addElementButton->click();
    EXPECT_TRUE(editor->shouldIgnoreKeyEvents());
    EXPECT_FALSE(editor->isEnabled());
    ASSERT_NE(editor->infoWindow(), nullptr);
    // The info window may show its instructions without a QLabel. If it has one, the placeholder
    // must already be replaced by the name of a key.
    EXPECT_TRUE(editor->infoWindow()->findChild<QLabel *>() == nullptr
                || !editor->infoWindow()->findChild<QLabel *>()->text().contains(QStringLiteral("{ACCEPT}")));
    EXPECT_FALSE(keyboard.type(53));
    EXPECT_FALSE(editor->shouldIgnoreKeyEvents());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_EQ(collection->elements().size(), 1);
    // A cancelled pick must not leave an empty step behind, or the next undo would appear to do
    // nothing.
    EXPECT_TRUE(steps()->isUndoQueueEmpty());

    desktop->setPointerLocation(QPointF(NotesPoints::fileName));
    ui()->addElementButton->click();
    // The accept key is sent only once the element under the pointer is framed, so that there is
    // an element to accept.
    ASSERT_TRUE(waitUntilFramed(editor.get()));
    EXPECT_FALSE(keyboard.type(36));
    ASSERT_EQ(collection->elements().size(), 2);
    EXPECT_EQ(editor->selectedUIElement(), collection->elements().last());
    EXPECT_EQ(steps()->nextUndoLabel(), QStringLiteral("Add UI Element"));
    // The hierarchy table has one row for each level of the selected element. The same model
    // object is read again after the undo, so it has to follow the selection.
    QAbstractItemModel *hierarchy = ui()->uiElementHierarchyTableView->model();
    EXPECT_EQ(hierarchy->rowCount(), collection->elements().last()->hierarchySize());
    editor->undo();
    EXPECT_EQ(collection->elements().size(), 1);
    // The levels shown are those of what is selected now, never of the
    // element taken out.
    const UIElement *selected = editor->selectedUIElement();
    // After the undo, either another element or none may be selected. With none selected there are
    // no levels, so the table must be empty.
    EXPECT_EQ(hierarchy->rowCount(), selected ? selected->hierarchySize() : 0);
    EXPECT_EQ(ui()->uiElementAttributesTableView->model()->rowCount(), 0);
}

TEST_F(Editor, AnAcceptKeyQueuedBehindTheAcceptingOneAddsNothing)
{
    UIElementCollection *collection = storeTarget({NotesPoints::okButton});
    open(collection);
    desktop->setPointerLocation(QPointF(NotesPoints::fileName));
    ui()->addElementButton->click();
    ASSERT_TRUE(waitUntilFramed(editor.get()));
    // The second accept key arrives when the first has already ended the pick. If it were still
    // handled, it could add a third, null element and a second step. The collection must go from
    // one element to two, with one step.
    acceptWithAnotherQueued(editor.get());
    EXPECT_FALSE(editor->shouldIgnoreKeyEvents());
    ASSERT_EQ(collection->elements().size(), 2);
    EXPECT_FALSE(collection->elements().last()->isNull());
    EXPECT_EQ(steps()->undoQueueSize(), 1);
}

TEST_F(Editor, OffsetsAreTypedOrSetByPointingAsOneStepEach)
{
    UIElementCollection *collection = storeTarget({NotesPoints::okButton});
    open(collection);
    UIElement *element = collection->elements().first();
    editor->selectUIElement(element);
    const QPoint before = element->localInteractionPoint();

    QtAdjustedCustomUndoLineEdit *x = ui()->offsetXLineEdit;
    x->setFocus();
    // Selecting the old text makes the typed text replace it. keyClicks does not end the editing,
    // so the signal that commits the text is emitted by hand.
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("12a"));
    emit x->editingFinished();
    // The whole text is parsed, not its leading digits, so 12a gives 0 rather than 12. Only x
    // changes and y keeps its value.
    EXPECT_EQ(element->localInteractionPoint(), QPoint(0, before.y())) << "12a is no decimal integer";
    EXPECT_EQ(steps()->undoQueueSize(), 1);
    EXPECT_EQ(steps()->nextUndoLabel(), QStringLiteral("Set Offset"));
    editor->undo();
    EXPECT_EQ(element->localInteractionPoint(), before);
    EXPECT_EQ(x->text(), QString::number(before.x()));

    // Pointing: the offset from the element's corner to the pointer.
    desktop->setPointerLocation(QPointF(600, 410));
    // The offset is the pointer position minus the element's corner. The (10, 10) expected below
    // with the pointer at (600, 410) puts the corner at (590, 400).
    ui()->setButton->click();
    ASSERT_NE(editor->offsetHighlighter(), nullptr);
    EXPECT_FALSE(editor->isEnabled());
    // The highlighter has no offset at first, so accepting at once could record nothing useful.
    // The wait is bounded so that a failure does not hang the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->offsetHighlighter()->isNullOffset(); }, hangTimeoutMs));
    editor->receiveKeystrokeWhileSettingUIElementOffset(36, Qt::NoModifier);
    EXPECT_FALSE(editor->isSettingOffset());
    EXPECT_TRUE(editor->isEnabled());
    // The typed offset was undone before, so this step is alone in the queue instead of being the
    // second.
    EXPECT_EQ(steps()->undoQueueSize(), 1);
    EXPECT_EQ(element->localInteractionPoint(), QPoint(10, 10));
    EXPECT_EQ(x->text(), QStringLiteral("10"));
    editor->undo();
    EXPECT_EQ(element->localInteractionPoint(), before);
}

TEST_F(Editor, CustomMatchingOpensTheAttributesAndUndoRestoresTheSelection)
{
    UIElementCollection *collection = storeTarget({NotesPoints::okButton, NotesPoints::fileName});
    open(collection);
    setAppPreference(QStringLiteral("showProToolsHack"), true);
    UIElement *second = collection->elements().at(1);
    editor->selectUIElement(second);
    EXPECT_TRUE(ui()->defaultMatchingRadioButton->isChecked());
    EXPECT_FALSE(ui()->uiElementAttributesTableView->isEnabled());

    ui()->customMatchingRadioButton->click();
    // The matching methods are stored as numbers: 0 is default and 2 is custom. The strict button,
    // used in the picker's tests, gives 1.
    EXPECT_EQ(second->matchingMethod(), 2);
    EXPECT_EQ(steps()->nextUndoLabel(), QStringLiteral("Set Matching Method"));
    // Levels count from 0, so an element with four levels has 3 as its last valid index.
    const int level = second->hierarchySize() - 1;
    editor->setIndexOfSelectedUIElementInHierarchy(level);
    // The attribute table opens only when matching is custom and a level is selected. Custom
    // matching alone is not enough.
    EXPECT_TRUE(ui()->uiElementAttributesTableView->isEnabled());
    EXPECT_TRUE(ui()->proToolsHackCheckBox->isEnabled());

    // click() does nothing on a disabled button, so the check that the box is enabled is also a
    // precondition of this step.
    ui()->proToolsHackCheckBox->click();
    EXPECT_EQ(steps()->nextUndoLabel(), QStringLiteral("Set Pro Tools Hack"));
    EXPECT_TRUE(second->usesSpecializedMatchingMethodAtHierarchyLevel(level));
    // A level with its own specialized matching does not use the listed attributes, so their table
    // closes again although matching is still custom.
    EXPECT_FALSE(ui()->uiElementAttributesTableView->isEnabled());

    // Undo selects the element and the level the step was made on.
    editor->selectUIElement(collection->elements().first());
    // Another element is selected at this point, so the checks below can pass only if the undo
    // itself moves the selection back.
    editor->undo();
    EXPECT_FALSE(second->usesSpecializedMatchingMethodAtHierarchyLevel(level));
    EXPECT_EQ(editor->selectedUIElement(), second);
    EXPECT_EQ(editor->indexOfSelectedUIElementInHierarchy(), level);

    // Command-Z undoes and Command-Shift-Z redoes.
    QKeyEvent undoKey(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::sendEvent(editor.get(), &undoKey);
    EXPECT_EQ(second->matchingMethod(), 0);
    // This undo takes back the last remaining step. The button may therefore be disabled already,
    // and otherwise it has to look pressed.
    EXPECT_TRUE(ui()->undoButton->isDown() || !ui()->undoButton->isEnabled());
    QKeyEvent redoKey(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(editor.get(), &redoKey);
    // One redo brings back only the first step, the matching method, and not the specialized
    // matching set after it.
    EXPECT_EQ(second->matchingMethod(), 2);
}

TEST_F(Editor, RemovingAndHighlighting)
{
    UIElementCollection *collection = storeTarget({NotesPoints::okButton, NotesPoints::fileName});
    open(collection);
    ui()->highlightButton->click();
    EXPECT_TRUE(ui()->highlightButton->isChecked());
    // A QPointer turns null when its widget is destroyed, which lets the test see that the
    // highlight is really gone and not just hidden.
    const QPointer<QWidget> overall(editor->currentHighlight());
    ASSERT_TRUE(overall);

    editor->selectUIElement(collection->elements().first());
    ui()->highlightSelectedElementButton->click();
    EXPECT_FALSE(ui()->highlightButton->isChecked());
    EXPECT_FALSE(overall) << "one highlight at a time";
    EXPECT_TRUE(ui()->highlightSelectedElementButton->isChecked());

    ui()->removeElementButton->click();
    EXPECT_EQ(steps()->nextUndoLabel(), QStringLiteral("Remove UI Element"));
    EXPECT_EQ(collection->elements().size(), 1);

    const QPointer<QWidget> highlight(editor->currentHighlight());
    // QDialog ends both accept() and reject() in done(), so cleaning up there covers every normal
    // way of closing.
    editor->done(QDialog::Accepted);
    EXPECT_FALSE(highlight) << "closing removes the highlight";
    EXPECT_FALSE(ui()->highlightSelectedElementButton->isChecked());
}

TEST_F(Editor, BooleanCellsEditWithoutTheMoreButton)
{
    UIElementCollection *collection = storeTarget({NotesPoints::fileName});
    open(collection);
    UIElement *element = collection->elements().first();
    editor->selectUIElement(element);
    const int level = element->hierarchySize() - 1;
    // Writing a string value gives the level at least one text attribute for the search below to
    // find.
    element->setAttributeValueForElementAtHierarchyLevel(level, QStringLiteral("AXDescription"), QStringLiteral("name"));
    editor->setIndexOfSelectedUIElementInHierarchy(level);
    QtUIElementAttributesTableModel *model = editor->attributesModel();
    QTableView *view = ui()->uiElementAttributesTableView;
    auto *delegate = qobject_cast<QtUIElementAttributesTableItemDelegate *>(view->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // The value -1 means that no row was found. The loop does not stop at a match, so the last
    // fitting row of each kind is used.
    int booleanRow = -1;
    int textRow = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        // An attribute can be boolean by kind while its stored value has another type. Both are
        // checked, so the row found really holds a bool.
        if (model->attributeValueIsBooleanAtRow(row) && model->attributeValueForRow(row).type() == QVariant::Bool)
            booleanRow = row;
        else if (model->attributeValueForRow(row).type() == QVariant::String)
            textRow = row;
    }
    ASSERT_GE(booleanRow, 0);
    ASSERT_GE(textRow, 0);
    QStyleOptionViewItem option;
    // The caller owns the widgets that createEditor returns. They are destroyed at the end of the
    // test, before TearDown destroys the view that is their parent.
    std::unique_ptr<QWidget> boolean(delegate->createEditor(view->viewport(), option, model->index(booleanRow, 1)));
    std::unique_ptr<QWidget> text(delegate->createEditor(view->viewport(), option, model->index(textRow, 1)));
    ASSERT_TRUE(boolean && text);
    EXPECT_EQ(boolean->findChild<QToolButton *>(), nullptr);
    EXPECT_NE(text->findChild<QToolButton *>(), nullptr);
    // Column 0 holds the attribute names, which cannot be edited, so no cell editor is created
    // there.
    EXPECT_EQ(delegate->createEditor(view->viewport(), option, model->index(textRow, 0)), nullptr);

    delegate->setEditorData(text.get(), model->index(textRow, 1));
    auto *line = text->findChild<QLineEdit *>();
    EXPECT_EQ(line->text(), model->attributeValueForRow(textRow).toString());
    line->setText(QStringLiteral("changed"));
    // A view would call setEditorData when editing starts and setModelData when it ends. Calling
    // them directly tests the delegate without opening a cell.
    delegate->setModelData(text.get(), model, model->index(textRow, 1));
    EXPECT_EQ(steps()->nextUndoLabel(), QStringLiteral("Set Attribute Value"));

    // The check box of a boolean records the boolean.
    const QString name = model->attributeNameForRow(booleanRow);
    // The check box writes through CheckStateRole without a cell editor. The value starts as true,
    // becomes false here and is true again after the undo.
    EXPECT_TRUE(model->setData(model->index(booleanRow, 1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(element->attributeValuesForElementAtHierarchyLevel(level).value(name).toBool());
    editor->undo();
    EXPECT_TRUE(element->attributeValuesForElementAtHierarchyLevel(level).value(name).toBool());

    std::unique_ptr<QMenu> menu(editor->createAttributeContextMenu(model->index(booleanRow, 1)));
    ASSERT_TRUE(menu && !menu->actions().isEmpty());
    EXPECT_FALSE(menu->actions().first()->isEnabled()) << "Edit Multiple Values... is not for booleans";
}

using ValueEditor = UIElementEditorsTest;

TEST_F(ValueEditor, ListsOpenAsEntriesOfTheFirstValuesType)
{
    // The first value is an integer, so the entries are 1 and 3, and "two" is left out of the
    // list. value() returns the entries first, read as qlonglong, and then the value kept aside,
    // which changes the order from 1, two, 3 to 1, 3, two.
    QtUIElementAttributeValueEditor mixed(QVariantList{1, QStringLiteral("two"), 3}, QStringLiteral("AXTitle"),
                                          QString(), nullptr);
    QListWidget *list = mixed.form()->valueListWidget;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("3"));
    EXPECT_EQ(mixed.value(), QVariant(QVariantList{qlonglong(1), qlonglong(3), QStringLiteral("two")}))
        << "the value of another type is kept";

    QtUIElementAttributeValueEditor empty(QVariantList{}, QStringLiteral("AXTitle"), QString(), nullptr);
    EXPECT_EQ(empty.valueType(), QVariant::String);
    // An empty list has no first value to give a type, so the type falls back to string, and the
    // result is one empty string instead of an empty list.
    EXPECT_EQ(empty.value(), QVariant(QString()));
    empty.addItem(QStringLiteral("one"));
    EXPECT_EQ(empty.value(), QVariant(QStringLiteral("one"))) << "one entry is a single value";

    QtUIElementAttributeValueEditor numbers(QVariantList{5, 6}, QStringLiteral("AXIndex"), QString(), nullptr);
    QListWidget *entries = numbers.form()->valueListWidget;
    entries->item(0)->setText(QStringLiteral("abc"));
    EXPECT_EQ(entries->item(0)->text(), QStringLiteral("5")) << "a text that does not parse is put back";
    numbers.on_addButton_clicked();
    EXPECT_EQ(entries->count(), 3);
    // The new entry never held a number, so a text that does not parse leaves it without a value.
    // value() skips it and returns only 5 and 6.
    entries->item(2)->setText(QStringLiteral("x"));
    EXPECT_EQ(numbers.value(), QVariant(QVariantList{qlonglong(5), qlonglong(6)}));

    entries->selectAll();
    EXPECT_FALSE(numbers.form()->removeButton->isEnabled()) << "the list cannot be emptied at once";
    entries->clearSelection();
    entries->item(0)->setSelected(true);
    EXPECT_TRUE(numbers.form()->removeButton->isEnabled());
    EXPECT_TRUE(numbers.form()->addTranslationsButton->isEnabled());
}

TEST_F(ValueEditor, AValueIsTakenFromTheNearestLevelThatHasIt)
{
    QtUIElementAttributeValueEditor dialog(QStringLiteral("Save"), QStringLiteral("AXTitle"), QString(), nullptr);
    KeystrokeInjector keyboard(*desktop);
    desktop->setPointerLocation(QPointF(NotesPoints::fileName));
    dialog.form()->addValueFromUIElementButton->click();
    EXPECT_TRUE(dialog.isPicking());
    ASSERT_TRUE(waitUntilFramed(&dialog));
    EXPECT_FALSE(dialog.isEnabled());
    EXPECT_FALSE(keyboard.type(36));
    EXPECT_FALSE(dialog.isPicking());
    EXPECT_TRUE(dialog.isEnabled());
    // The text field has no title of its own; its dialog window has one.
    QListWidget *list = dialog.form()->valueListWidget;
    ASSERT_EQ(list->count(), 2);
    // The picked title equals the entry the dialog started with and is still appended, so picking
    // does not merge duplicates.
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Save"));

    // An attribute no level has is reported after the pick.
    QtUIElementAttributeValueEditor missing(QStringLiteral("x"), QStringLiteral("AXNoSuchThing"), QString(), nullptr);
    missing.form()->addValueFromUIElementButton->click();
    ASSERT_TRUE(waitUntilFramed(&missing));
    keyboard.type(36);
    // The message may come from the event loop rather than from the key handler, so pending events
    // run before the dialogs are counted.
    QCoreApplication::processEvents();
    ASSERT_GE(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().title.contains(QStringLiteral("does not have the attribute")));
}

} // namespace
