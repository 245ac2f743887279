// The UI-element picker over a real project: its texts, a pick through the
// keystrokes the system hands it, the clipboard and the advanced editor, each
// change one undo step of the macro editor.

#include "uielementeditorfixture.h"
#include "checkedlists.h"

#include "apppreferences.h"
#include "pickingkeystrokes.h"
#include "qtadjustedpushbutton.h"
#include "qtadjustedradiobutton.h"
#include "qtelidedtoolbutton.h"
#include "qtuielementeditor.h"
#include "qtuielementlisttablemodel.h"
#include "recordedchain.h"

#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>

namespace {

using Picker = UIElementEditorsTest;

// Tests compare the text the user sees on the button, so they also notice a target that was stored
// but not yet shown.
QString buttonText(QtUIElementPicker *picker)
{
    return picker->form()->UIElementButton->text();
}

TEST_F(Picker, ButtonDescribesTheTarget)
{
    makePicker();
    EXPECT_TRUE(picker->showMousePosition());
    EXPECT_FALSE(picker->requireActions()) << "every flag starts with a value";
    EXPECT_TRUE(picker->hasOffset());
    EXPECT_EQ(buttonText(picker.get()), QStringLiteral("< No UI element selected >"));

    UIElementCollection *one = storeTarget({NotesPoints::okButton});
    // storeTarget writes the option without telling the picker, so the button shows the new target
    // only after a refresh.
    picker->refresh();
    EXPECT_EQ(buttonText(picker.get()), one->elements().first()->shortDescription(true, true, true));
    EXPECT_TRUE(picker->form()->degenerateLabel->isHidden());
    // A single element gets a minimum width of 256. The text for several elements drops it to 0
    // again below, so the width has to be set on every refresh.
    EXPECT_EQ(picker->minimumWidth(), 256);

    one->elements().first()->markAsDegenerate();
    picker->refresh();
    // A degenerate element is marked twice, by the label and by the red text of the button.
    EXPECT_FALSE(picker->form()->degenerateLabel->isHidden());
    EXPECT_EQ(picker->form()->UIElementButton->styleSheet(), QStringLiteral("QToolButton { color: rgb(192, 0, 0); }"));

    storeTarget({NotesPoints::okButton, NotesPoints::fileName});
    picker->refresh();
    EXPECT_EQ(buttonText(picker.get()), QStringLiteral("< Multiple UI elements >"));
    EXPECT_EQ(picker->minimumWidth(), 0);
    EXPECT_TRUE(picker->form()->degenerateLabel->isHidden());

    storeTarget({});
    // The action passed below is the one already set. It must still notify and update the button,
    // because the target inside the action may have changed meanwhile.
    QSignalSpy changed(picker.get(), &QtUIElementPicker::actionChangedToValue);
    picker->setAction(action);
    EXPECT_EQ(changed.count(), 1) << "setting the same action still notifies";
    EXPECT_EQ(buttonText(picker.get()), QStringLiteral("< No UI element selected >"));
}

TEST_F(Picker, AnAcceptedPickIsOneStepAndACancelledOneNone)
{
    makePicker();
    KeystrokeInjector keyboard(*desktop);
    QSignalSpy picked(picker.get(), &QtUIElementPicker::UIElementPicked);
    QSignalSpy instructions(picker.get(), &QtUIElementPicker::showInstructions);

    desktop->setPointerLocation(QPointF(NotesPoints::okButton));
    // With no target or with one element, a click starts a pick. With several elements it opens
    // the advanced editor instead.
    picker->form()->UIElementButton->click();
    ASSERT_TRUE(picker->isPicking());
    ASSERT_TRUE(waitUntilFramed(picker.get()));
    // The signal carries the raw placeholders, so whoever shows the instructions has to put in the
    // names of the keys.
    EXPECT_EQ(firstOf(instructions).value(0).toString(),
              QStringLiteral("Press {ACCEPT} to select it, or press {CANCEL} to cancel."));
    // Code 0 belongs to none of the picking keys, so it must pass through and leave the pick
    // running.
    EXPECT_TRUE(keyboard.type(0)) << "other keys reach the application in front";
    EXPECT_FALSE(keyboard.type(36)) << "Return is taken";
    ASSERT_FALSE(picker->isPicking());
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(history()->undoQueueSize(), 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Set UI Element"));
    ASSERT_NE(target(), nullptr);
    ASSERT_EQ(target()->elements().size(), 1);
    // The expected text comes from a second element built at the same point, so the test does not
    // depend on the wording of the description.
    EXPECT_EQ(target()->elements().first()->shortDescription(false, false, false),
              UIElement(NotesPoints::okButton).shortDescription(false, false, false));
    // Interception must end with the pick, or Return and Escape would stay out of reach for other
    // applications.
    EXPECT_FALSE(keystrokeInterceptionIsActive());

    picker->form()->UIElementButton->click();
    EXPECT_FALSE(keyboard.type(53)) << "Esc is taken";
    EXPECT_FALSE(picker->isPicking());
    // The signal also fires for a cancelled pick. It tells that picking ended, not that a target
    // was set; the undo queue below shows the difference.
    EXPECT_EQ(picked.count(), 2);
    EXPECT_EQ(history()->undoQueueSize(), 1);

    // Undoing the first target leaves a null collection in the option.
    history()->undo();
    EXPECT_EQ(target(), nullptr);
    // The option still holds a valid QVariant whose pointer is null. Checking isValid() therefore
    // does not tell whether there is a target; the pointer has to be checked too.
    EXPECT_TRUE(action->options()->getOption(QStringLiteral("targetUIElement")).isValid());
}

// An open menu takes the accept key too; the menu's key accepts in its place.
// It is F8 unless the user made F8 another picking key: then the next free
// one, and the instructions name the key that accepts.
TEST_F(Picker, TheMenusKeyAcceptsAndIsNoneOfTheOtherPickingKeys)
{
    // menuKey is the name the instructions must show, and menuKeyCode is the code of the same key
    // as it is typed. Checking both keeps text and behaviour together.
    struct Case
    {
        const char *cancel, *moveUp, *moveDown;
        const char *menuKey;
        long menuKeyCode;
    };
    // The candidates are tried in the order F8, F9, F7, F6. With F8 as the cancel key the next
    // free one is F9, with F8 and F9 taken it is F7, and with F9, F8 and F7 taken it is F6.
    const Case cases[] = {
        {"Esc", "Down", "Up", "F8", 100},
        {"F8", "Down", "Up", "F9", 101},
        {"Esc", "F8", "F9", "F7", 98},
        {"F9", "F8", "F7", "F6", 97},
    };
    makePicker();
    KeystrokeInjector keyboard(*desktop);
    desktop->setPointerLocation(QPointF(NotesPoints::okButton));
    int steps = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menuKey);
        // The keys are changed while no pick is running, so each pick starts with the keys of its
        // own case.
        setAppPreference(QStringLiteral("cancelKeystroke"), QLatin1String(c.cancel));
        setAppPreference(QStringLiteral("moveUpKeystroke"), QLatin1String(c.moveUp));
        setAppPreference(QStringLiteral("moveDownKeystroke"), QLatin1String(c.moveDown));
        EXPECT_EQ(PickingKeystrokes::substituted(QStringLiteral("In an open menu, press {MENUACCEPT}.")),
                  QStringLiteral("In an open menu, press %1.").arg(QLatin1String(c.menuKey)));
        picker->form()->UIElementButton->click();
        ASSERT_TRUE(waitUntilFramed(picker.get()));
        EXPECT_FALSE(keyboard.type(c.menuKeyCode)) << "the menu's key is taken";
        EXPECT_FALSE(picker->isPicking());
        // Each round picks the same element again and still adds a step, so the queue grows from 1
        // to 4 over the four cases.
        EXPECT_EQ(history()->undoQueueSize(), ++steps) << "accepted";
    }

    // F8 that cancels cancels.
    setAppPreference(QStringLiteral("cancelKeystroke"), QStringLiteral("F8"));
    setAppPreference(QStringLiteral("moveUpKeystroke"), QStringLiteral("Down"));
    setAppPreference(QStringLiteral("moveDownKeystroke"), QStringLiteral("Up"));
    picker->form()->UIElementButton->click();
    ASSERT_TRUE(waitUntilFramed(picker.get()));
    // The menu's key has moved away from F8, so code 100 now only cancels. The key is still taken,
    // but the queue stays at 4.
    EXPECT_FALSE(keyboard.type(100));
    EXPECT_FALSE(picker->isPicking());
    EXPECT_EQ(history()->undoQueueSize(), steps) << "F8 cancelled";
}

TEST_F(Picker, NothingUnderThePointerRecordsANullElementAndWarns)
{
    makePicker();
    // No element lies at this point, so there is no frame to wait for and the accept key can be
    // handed over at once.
    desktop->setPointerLocation(QPointF(1900, 1060));
    picker->form()->UIElementButton->click();
    picker->receiveKeystrokeWhileSettingUIElement(36, Qt::NoModifier);
    QCoreApplication::processEvents();
    ASSERT_NE(target(), nullptr);
    // Without a role, an accepted pick over nothing still stores a collection, with one null
    // element in it. Code that reads a target has to expect such an element.
    EXPECT_TRUE(target()->elements().first()->isNull());
    ASSERT_GE(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Warning: No UI element was selected"));

    // The preference silences only the warning. The second pick is still recorded, which makes two
    // steps.
    setAppPreference(QStringLiteral("dontShowNullUIElementWarning"), true);
    const int shown = dialogs.count();
    picker->form()->UIElementButton->click();
    picker->receiveKeystrokeWhileSettingUIElement(36, Qt::NoModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.count(), shown);
    EXPECT_EQ(history()->undoQueueSize(), 2);
}

// A pick of a menu item where none is (as over a context menu that its
// application does not publish) records nothing and says so.
TEST_F(Picker, WithARoleAPickWhereNoElementOfItIsRecordsNothingAndSaysWhy)
{
    makePicker();
    picker->setUiElementRole(QStringLiteral("menu item"));
    desktop->setPointerLocation(QPointF(NotesPoints::okButton));
    picker->form()->UIElementButton->click();
    ASSERT_TRUE(picker->isPicking());
    picker->receiveKeystrokeWhileSettingUIElement(36, Qt::NoModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(picker->isPicking());
    // Unlike a pick without a role, this one leaves the target unset instead of storing a null
    // element.
    EXPECT_EQ(target(), nullptr);
    EXPECT_EQ(history()->undoQueueSize(), 0);
    ASSERT_GE(dialogs.count(), 1);
    // The role is put into the title as it stands, so the warning names what the user was asked to
    // pick.
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Warning: No menu item was selected"));
    EXPECT_TRUE(dialogs.last().text.contains(QLatin1String("context menus"))) << qPrintable(dialogs.last().text);
}

TEST_F(Picker, AnAcceptKeyQueuedBehindTheAcceptingOneChangesNothing)
{
    makePicker();
    desktop->setPointerLocation(QPointF(NotesPoints::okButton));
    picker->form()->UIElementButton->click();
    ASSERT_TRUE(waitUntilFramed(picker.get()));
    // The first accept ends the pick. If the second were still handled, it could replace the
    // picked element with a null one and add another step.
    acceptWithAnotherQueued(picker.get());
    EXPECT_FALSE(picker->isPicking());
    EXPECT_EQ(history()->undoQueueSize(), 1);
    ASSERT_NE(target(), nullptr);
    ASSERT_EQ(target()->elements().size(), 1);
    EXPECT_FALSE(target()->elements().first()->isNull());
}

TEST_F(Picker, WithARoleTheMoveKeysAreLeftToTheApplications)
{
    makePicker();
    picker->setUiElementRole(QStringLiteral("AXWindow"));
    KeystrokeInjector keyboard(*desktop);
    picker->form()->UIElementButton->click();
    // Code 125 is the Down arrow. It must reach the application in front without ending or
    // changing the pick.
    EXPECT_TRUE(keyboard.type(125)) << "Down passes";
    EXPECT_TRUE(picker->isPicking());
    // Escape is still taken when a role is set, and it ends the pick before the test is over.
    EXPECT_FALSE(keyboard.type(53));
}

TEST_F(Picker, ADestroyedPickerTakesItsHighlighterAndTheInterceptionWithIt)
{
    makePicker();
    picker->form()->UIElementButton->click();
    const QPointer<QtUIElementHighlighter> highlighter(picker->highlighter());
    ASSERT_TRUE(highlighter);
    // The picker is destroyed in the middle of a pick. Its destructor has to end the interception,
    // which is not tied to the widget and would otherwise go on taking keys.
    picker.reset();
    EXPECT_FALSE(highlighter);
    EXPECT_FALSE(keystrokeInterceptionIsActive());
}

TEST_F(Picker, CopyAndPasteGoThroughTheClipboardAsOneStep)
{
    makePicker();
    picker->updateMenu();
    // updateMenu() changes these same actions instead of building new ones, so the list stays
    // usable after the second call below.
    const QList<QAction *> entries = picker->elementMenu()->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries.at(0)->text(), QStringLiteral("Advanced UI Element Settings..."));
    EXPECT_FALSE(entries.at(2)->isEnabled()) << "nothing to copy";

    storeTarget({NotesPoints::okButton, NotesPoints::fileName});
    picker->copyUIElement();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied->hasFormat(QStringLiteral("application/quintaro-ui-element-collection")));
    picker->updateMenu();
    EXPECT_TRUE(entries.at(3)->isEnabled());

    // The target is emptied directly, without an undo step. The two elements found afterwards can
    // only come from the paste, and it alone is counted in the queue.
    storeTarget({});
    picker->pasteUIElement();
    ASSERT_NE(target(), nullptr);
    EXPECT_EQ(target()->elements().size(), 2);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Set UI Element"));

    // Garbage on the clipboard changes nothing.
    auto *broken = new QMimeData;
    broken->setData(QStringLiteral("application/quintaro-ui-element-collection"), "not a project file");
    // The clipboard takes ownership of the data, so the test must not delete it.
    QApplication::clipboard()->setMimeData(broken);
    UIElementCollection *before = target();
    picker->pasteUIElement();
    // Comparing pointers shows that the target was not even replaced by an equal copy.
    EXPECT_EQ(target(), before);
    EXPECT_EQ(history()->undoQueueSize(), 1);
}

// An element deeper than a macro keeps is picked with the levels nearest to
// it, and the user is told; a copied collection with a deeper chain is not
// pasted.
TEST_F(Picker, AnElementDeeperThanAMacroKeepsIsPickedCutShortAndNotPasted)
{
    makePicker();
    // The desktop is shared with the other tests.
    const auto removeNested = qScopeGuard([this] { desktop->removeElement(QStringLiteral("nested0")); });
    QString parent = QStringLiteral("editor");
    // Three levels more than the maximum put the innermost group beyond the limit, whatever number
    // of levels lies above the chain.
    for (int depth = 0; depth < UIElement::maximumHierarchySize + 3; ++depth) {
        const QString id = QStringLiteral("nested%1").arg(depth);
        ASSERT_NE(desktop->insertElement(parent, -1,
                                         QJsonObject{{"id", id}, {"role", "AXGroup"}, {"title", id},
                                                     {"frame", QJsonArray{800, 600, 50, 50}}}),
                  nullptr);
        parent = id;
    }
    // All groups share one frame of 50 by 50 at (800, 600), so this point is the centre of each of
    // them and the innermost one is picked.
    desktop->setPointerLocation(QPointF(825, 625));
    picker->form()->UIElementButton->click();
    ASSERT_TRUE(waitUntilFramed(picker.get()));
    picker->receiveKeystrokeWhileSettingUIElement(36, Qt::NoModifier);
    QCoreApplication::processEvents();
    ASSERT_NE(target(), nullptr);
    const UIElement *picked = target()->elements().first();
    // After the loop, parent is the id of the innermost group. The picked element itself is kept
    // and the levels farthest from it are dropped, which also marks it as degenerate.
    EXPECT_EQ(picked->platformSpecificEntity()->title(), parent);
    EXPECT_EQ(picked->hierarchySize(), UIElement::maximumHierarchySize);
    EXPECT_TRUE(picked->isDegenerate());
    ASSERT_GE(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("UI Element Nested Too Deeply"));
    EXPECT_EQ(history()->undoQueueSize(), 1);

    // The two cases sit on both sides of the limit: one level too many is refused with a message,
    // and exactly the maximum is pasted without one.
    const struct
    {
        int levels;
        bool pasted;
    } cases[] = {{UIElement::maximumHierarchySize + 1, false}, {UIElement::maximumHierarchySize, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.levels);
        // The option is set directly, so a chain that is too deep gets past the limit a pick
        // applies. Copying does not refuse it either; only the paste does.
        action->options()->setOption(QStringLiteral("targetUIElement"), recordedChainCollection(c.levels));
        picker->copyUIElement();
        storeTarget({});
        const int steps = history()->undoQueueSize();
        const int asked = dialogs.count();
        picker->pasteUIElement();
        EXPECT_EQ(history()->undoQueueSize(), steps + (c.pasted ? 1 : 0));
        // value(0) gives a null pointer for an empty list, so a refused paste counts as 0 levels
        // whether the target is missing or just empty.
        const UIElement *pasted = target() ? target()->elements().value(0) : nullptr;
        EXPECT_EQ(pasted ? pasted->hierarchySize() : 0, c.pasted ? c.levels : 0);
        EXPECT_EQ(dialogs.count(), asked + (c.pasted ? 0 : 1));
    }
    // The second case shows no dialog, so the last one is still the refusal from the first.
    EXPECT_EQ(dialogs.last().title, QStringLiteral("UI Element Nested Too Deeply"));
}

TEST_F(Picker, WithoutAMacroEditorPasteAndTheAdvancedEditorChangeNothing)
{
    makePicker(false);
    storeTarget({NotesPoints::okButton});
    picker->copyUIElement();
    UIElementCollection *before = target();
    picker->pasteUIElement();
    EXPECT_EQ(target(), before);
    // The handler is registered first because openUIElementEditor() does not return until the
    // dialog is closed.
    whenModalDialogShows([](QWidget *dialog) {
        auto *editor = qobject_cast<QtUIElementEditor *>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->form()->removeElementButton->setEnabled(true);
        editor->selectUIElement(editor->collection()->elements().first());
        // The removal makes the edited collection differ from the target, so an unchanged target
        // below shows that the result was dropped and not that there was nothing to apply.
        editor->listModel()->removeItems({0}, QStringLiteral("Remove UI Element"));
        editor->accept();
    });
    picker->openUIElementEditor();
    EXPECT_EQ(target(), before);
    EXPECT_EQ(target()->elements().size(), 1);
}

TEST_F(Picker, TheAdvancedEditorAppliesItsCopyAsOneStepWhenItDiffers)
{
    makePicker();
    UIElementCollection *original = storeTarget({NotesPoints::okButton});
    whenModalDialogShows([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); });
    picker->openUIElementEditor();
    // An accepted editor without changes must keep the same collection object and add no step.
    EXPECT_EQ(target(), original);
    EXPECT_TRUE(history()->isUndoQueueEmpty()) << "nothing changed";

    whenModalDialogShows([](QWidget *dialog) {
        auto *editor = qobject_cast<QtUIElementEditor *>(dialog);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->form()->purposeLabel->text(), QStringLiteral("Editing UI element target for command:"));
        editor->selectUIElement(editor->collection()->elements().first());
        editor->form()->strictMatchingRadioButton->click();
        // Closing with reject() still applies the edits. What decides is whether the edited copy
        // differs from the target, not how the dialog was closed.
        editor->reject();
    });
    picker->openUIElementEditor();
    ASSERT_NE(target(), original);
    EXPECT_EQ(target()->elements().first()->matchingMethod(), 1);
    EXPECT_EQ(history()->undoQueueSize(), 1);
    history()->undo();
    // The editor works on a copy, and applying it swaps in a new collection. Undo puts the first
    // object back, whose matching method was never touched.
    EXPECT_EQ(target(), original);
    EXPECT_EQ(original->elements().first()->matchingMethod(), 0);

    // Several elements: the button opens the editor instead of picking.
    storeTarget({NotesPoints::okButton, NotesPoints::fileName});
    bool opened = false;
    // Capturing opened by reference works because click() returns only after the dialog is closed,
    // while the variable still exists.
    whenModalDialogShows([&opened](QWidget *dialog) {
        opened = qobject_cast<QtUIElementEditor *>(dialog) != nullptr;
        static_cast<QDialog *>(dialog)->accept();
    });
    picker->form()->UIElementButton->click();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(picker->isPicking());
}

TEST_F(Picker, TheAdvancedEditorChangesNothingOnceThePickerOrTheProjectChanged)
{
    makePicker();
    UIElementCollection *original = storeTarget({NotesPoints::okButton});
    // Makes a real change in the editor, runs the given interruption while the dialog is open, and
    // then accepts. The inner handler runs after this function has returned, so it keeps its own
    // copy of meanwhile.
    const auto editAndThen = [](const std::function<void()> &meanwhile) {
        whenModalDialogShows([meanwhile](QWidget *dialog) {
            auto *editor = qobject_cast<QtUIElementEditor *>(dialog);
            ASSERT_NE(editor, nullptr);
            editor->selectUIElement(editor->collection()->elements().first());
            editor->form()->strictMatchingRadioButton->click();
            meanwhile();
            // The interruption may already have closed or destroyed the dialog. Its pointer is
            // only compared here, and the editor is used only if it is still the active modal
            // window.
            if (QApplication::activeModalWidget() == dialog)
                editor->accept();
        });
    };

    // A request from the command line opens another project.
    editAndThen([this] {
        const QString path = dir.filePath(QStringLiteral("Other.qnproj"));
        NWProject written(path);
        ASSERT_EQ(written.save(), NoError);
        ASSERT_TRUE(manager->openProject(path, true));
    });
    picker->openUIElementEditor();
    // The edit belongs to a project that is no longer active, so it is dropped. Neither the old
    // target nor the history of the newly opened project may change.
    EXPECT_EQ(target(), original);
    EXPECT_EQ(original->elements().first()->matchingMethod(), 0);
    EXPECT_TRUE(history()->isUndoQueueEmpty()) << "the other project's history";
    // history() follows the active project, so the first project is made active again to check
    // that its queue stayed empty too.
    manager->setActiveProject(project);
    EXPECT_TRUE(history()->isUndoQueueEmpty());

    // The picker goes with the window that held it.
    editAndThen([this] { picker.reset(); });
    makePicker()->openUIElementEditor();
    EXPECT_EQ(picker, nullptr);
    EXPECT_EQ(action->options()->getOption(QStringLiteral("targetUIElement")).value<UIElementCollection *>(), original);
}

} // namespace
