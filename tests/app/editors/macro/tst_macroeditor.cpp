// The macro editor window over a real project: the add menus, where new
// actions go, one undo step per edit, the failure method, the library's
// commands with their questions, the checks before removing macros in use,
// position captures, and the pages' rows by target type.

#include "macroeditorfixture.h"
#include "eventloopwait.h"
#include "checkedlists.h"

#include "apppreferences.h"
#include "elementhighlighters.h"
#include "menuactionmanager.h"
#include "qtuielementpicker.h"
#include "uielement.h"
#include "uielementcollection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <algorithm>
#include <vector>

// Tests drive the editor window through its widgets and its public handlers, then compare the
// project's macros, the undo history's step names and counts, and the state of the widgets. A
// typical test builds macros with addMacro, brings one up with select or showAction, and often
// writes options straight into an action, after which refreshButtonActionOptions must run for the
// page to follow. Questions take answers queued in advance through dialogs, so an answer has to be
// queued before the call that asks. Derived fixtures add macros in buildProject or a second
// project in SetUp. The desktop pointer defined here is static and so shared between tests, which
// is why a test that changes the screen layout puts it back.
SimulatedDesktop *MacroEditorTest::desktop = nullptr;

namespace {

QStringList repeated(const QString &kind, int count)
{
    QStringList kinds;
    for (int i = 0; i < count; ++i)
        kinds.append(kind);
    return kinds;
}

// Finds an entry by the kind stored in its data, not by its visible text, so a changed label does
// not break the lookup. The result is null when no entry has that kind. Callers trigger the result
// at once without checking it, so they must pass a kind that the menu offers.
QAction *addMenuEntry(Ui_QtMacroEditorWindow *ui, const QString &kind)
{
    const QList<QAction *> entries = ui->buttonActionAddActionButton->menu()->actions();
    for (QAction *entry : entries) {
        if (entry->data().toString() == kind)
            return entry;
    }
    return nullptr;
}

// ---- The action list ----

TEST_F(MacroEditorTest, TheAddMenuOffersEveryKindInTheEnginesOrderWithNineSeparators)
{
    QStringList kinds;
    QStringList texts;
    int separators = 0;
    const QList<QAction *> entries = ui()->buttonActionAddActionButton->menu()->actions();
    for (const QAction *entry : entries) {
        if (entry->isSeparator()) {
            ++separators;
            continue;
        }
        kinds.append(entry->data().toString());
        texts.append(entry->text());
    }
    // The engine's list holds "---" where the menu has a separator. Those are taken out because
    // the loop above counted separators instead of collecting them, which leaves two plain lists
    // of kinds to compare in order. The count of nine is checked on its own, so a new group in the
    // menu means changing that number too.
    QStringList expected = MenuActionManager::availableOrderedActions();
    expected.removeAll(QStringLiteral("---"));
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(separators, 9);
    // Nested macros are not offered here because they have a menu of their own, on
    // buttonActionAddMacroActionButton.
    EXPECT_FALSE(kinds.contains(QStringLiteral("macroAction")));
    EXPECT_EQ(firstOf(texts), QStringLiteral("Pause"));
    // Both lists were filled in the same pass, so a kind's index in one is its label's index in
    // the other. If the kind were missing, indexOf would give -1 and value would return an empty
    // string, which fails the comparison instead of reading out of range.
    EXPECT_EQ(texts.value(kinds.indexOf(QStringLiteral("performKeystroke"))), QStringLiteral("Perform Keystrokes"));
    EXPECT_EQ(lastOf(texts), QStringLiteral("Show Message Box"));
}

TEST_F(MacroEditorTest, NewActionsGoAfterTheSelectionsLargestRowOrAtTheEnd)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Six")}, repeated(QStringLiteral("pause"), 6));
    struct Case
    {
        QList<int> selected;
        int row;
    };
    // The row is the largest selected row plus one, or the number of actions when nothing is
    // selected. Rows 2, 3 and 4 give 5. Rows 5 and 2 give 6 although 5 comes first, so the order
    // of selecting does not count. No selection in a macro of six gives 6, the end.
    const Case cases[] = {{{}, 6}, {{2, 3, 4}, 5}, {{5, 2}, 6}, {{0}, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.selected.cbegin(), c.selected.cend())));
        select(macro);
        selectRows(c.selected);
        EXPECT_EQ(window->actionListInsertionRow(), c.row);
        addMenuEntry(ui(), QStringLiteral("comment"))->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(macro->actions().at(c.row)->name(), QStringLiteral("comment"));
        EXPECT_EQ(window->buttonActionListCurrentSelectedRows(), QList<int>{c.row});
        EXPECT_EQ(lastStep(), QStringLiteral("Add Action"));
        // Taking the step back leaves six pauses again, so the next case's rows are counted in the
        // same list.
        window->undo();
        EXPECT_EQ(macro->actions().size(), 6);
    }
}

TEST_F(MacroEditorTest, ANestedMacroFromTheMenuRunsThatMacrosPath)
{
    NWMacroAction *target = addMacro({QStringLiteral("Tools"), QStringLiteral("Target")}, {QStringLiteral("pause")});
    NWMacroAction *macro = addMacro({QStringLiteral("Caller")});
    select(macro);
    QMenu *menu = ui()->buttonActionAddMacroActionButton->menu();
    // The menu is filled when it is about to show. Emitting the signal fills it without opening a
    // popup, which would wait for a user.
    emit menu->aboutToShow();
    QAction *entry = nullptr;
    // The search goes through all descendants, so entries inside submenus are found as well. The
    // match is on the whole path in the entry's data, since a name alone could occur in several
    // folders.
    const QList<QAction *> all = menu->findChildren<QAction *>();
    for (QAction *action : all) {
        if (action->data().toStringList() == target->fullPath())
            entry = action;
    }
    ASSERT_NE(entry, nullptr);
    // The entry has to be triggered before the menu is shown again below, because that rebuild
    // does not keep the old entries and the pointer would no longer be usable.
    entry->trigger();
    // Every showing builds the menu afresh, without keeping the last one's.
    const int entries = menu->findChildren<QAction *>().size();
    emit menu->aboutToShow();
    EXPECT_EQ(menu->findChildren<QAction *>().size(), entries);
    ASSERT_EQ(macro->actions().size(), 1);
    EXPECT_EQ(macro->actions().at(0)->name(), QStringLiteral("macroAction"));
    EXPECT_EQ(macro->actions().at(0)->options()->getOption(QStringLiteral("macroActionPath")).toStringList(),
              QStringList({QStringLiteral("@project"), QStringLiteral("Tools"), QStringLiteral("Target")}));
}

TEST_F(MacroEditorTest, RemovingNamesTheStepByHowManyActionsGo)
{
    // Five pauses less row 1 leaves four, and removing rows 0, 2 and 3 of those leaves one. A
    // single undo then brings back all three, so one click is one step however many rows it
    // removes, and only the step's name tells singular from plural.
    NWMacroAction *macro = addMacro({QStringLiteral("Five")}, repeated(QStringLiteral("pause"), 5));
    select(macro);
    selectRows({1});
    ui()->buttonActionRemoveActionButton->click();
    EXPECT_EQ(lastStep(), QStringLiteral("Remove Action"));
    selectRows({0, 2, 3});
    ui()->buttonActionRemoveActionButton->click();
    EXPECT_EQ(lastStep(), QStringLiteral("Remove Actions"));
    EXPECT_EQ(macro->actions().size(), 1);
    window->undo();
    EXPECT_EQ(macro->actions().size(), 4);
    EXPECT_EQ(window->currentMacroAction(), macro);
}

TEST_F(MacroEditorTest, DoubleClickingARowOpensTheDialogOfItsKind)
{
    struct Case
    {
        const char *kind;
        const char *title; // null: the row is only selected
    };
    const Case cases[] = {
        {"runAppleScript", "Select an AppleScript script file"},
        {"openFile", "Select a file or folder:"},
        {"runAutomatorWorkflow", "Select an Automator workflow"},
        {"openProject", "Select a Quintaro project"},
        {"closeProject", "Select a Quintaro project"},
        {"comment", nullptr},
    };
    QStringList kinds;
    for (const Case &c : cases)
        kinds.append(QLatin1String(c.kind));
    NWMacroAction *macro = addMacro({QStringLiteral("Kinds")}, kinds);
    select(macro);
    // The macro's actions were created from the cases in order, so row n of the list is always
    // cases[n].
    for (int row = 0; row < kinds.size(); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(c.kind);
        // The dialogs add up over the whole loop, so each row is measured against the count just
        // before its double click. No answers are queued, and the dialogs end as cancelled, which
        // is why the history is still empty after the loop.
        const int asked = dialogs.count();
        window->on_buttonActionList_doubleClicked(window->actionsListModelObject()->index(row, 1));
        EXPECT_EQ(window->currentAction(), macro->actions().at(row));
        if (!c.title) {
            EXPECT_EQ(dialogs.count(), asked);
            continue;
        }
        ASSERT_EQ(dialogs.count(), asked + 1);
        EXPECT_EQ(dialogs.last().title, QLatin1String(c.title));
    }
    EXPECT_TRUE(history()->isUndoQueueEmpty()) << "every dialog was cancelled";
}

// ---- One step per edit ----

TEST_F(MacroEditorTest, TypingInALineEditIsOneStepUntilReturn)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Clicks")}, {QStringLiteral("click")});
    NWAction *action = showAction(macro, 0);
    // Type 1 is the one that shows the position fields of a click. Writing it straight into the
    // options adds no undo step, but the page does not follow by itself, hence the refresh.
    // Without it the X field typed into below could still be hidden.
    action->options()->setOption(QStringLiteral("targetType"), 1);
    window->refreshButtonActionOptions();
    QLineEdit *edit = ui()->clickPositionXLineEdit;
    edit->setFocus();
    edit->selectAll();
    const int before = history()->undoQueueSize();
    // Three typed characters give one step, because the edit stays open between keystrokes. Return
    // closes it, so the "4" that follows opens a second one and the count reaches before + 2. The
    // first undo therefore goes back to "123", not to a partly typed number, and the second to the
    // initial 0.
    QTest::keyClicks(edit, QStringLiteral("123"));
    EXPECT_EQ(history()->undoQueueSize(), before + 1);
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Click X"));
    EXPECT_EQ(action->options()->getOption(QStringLiteral("targetPositionX")).toString(), QStringLiteral("123"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("4"));
    EXPECT_EQ(history()->undoQueueSize(), before + 2);
    window->undo();
    EXPECT_EQ(action->options()->getOption(QStringLiteral("targetPositionX")).toString(), QStringLiteral("123"));
    window->undo();
    EXPECT_EQ(action->options()->getOption(QStringLiteral("targetPositionX")).toInt(), 0);
}

TEST_F(MacroEditorTest, SpinningASpinBoxIsOneStepFromTheValueItHadOnFocus)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Waits")}, {QStringLiteral("pause")});
    NWAction *action = showAction(macro, 0);
    QSpinBox *box = ui()->pauseTimeSpinBox;
    const int start = box->value();
    EXPECT_EQ(start, action->options()->getOption(QStringLiteral("pauseTime")).toInt());
    box->setFocus();
    QCoreApplication::processEvents();
    const int before = history()->undoQueueSize();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(box, Qt::Key_Up);
    // Moving the focus to the list ends the edit, so the history is read only after that. Four key
    // presses must then count as one step from start to start + 4, and one undo must restore both
    // the stored option and the number in the box.
    ui()->buttonActionList->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(history()->undoQueueSize(), before + 1);
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Pause Time"));
    EXPECT_EQ(action->options()->getOption(QStringLiteral("pauseTime")).toInt(), start + 4);
    window->undo();
    EXPECT_EQ(action->options()->getOption(QStringLiteral("pauseTime")).toInt(), start);
    EXPECT_EQ(box->value(), start);
    window->redo();
    EXPECT_EQ(action->options()->getOption(QStringLiteral("pauseTime")).toInt(), start + 4);
}

TEST_F(MacroEditorTest, ShowingAnActionRecordsNothing)
{
    NWMacroAction *macro = addMacro({QStringLiteral("All")}, {QStringLiteral("pause"), QStringLiteral("click"),
                                                             QStringLiteral("moveWindow"), QStringLiteral("resizeWindow"),
                                                             QStringLiteral("toggleMagnification")});
    select(macro);
    // Each selection fills a page's widgets from the action's options. Filling them changes their
    // values just as a user would, so a handler that took such a change for an edit would leave a
    // step in the history here. The kinds chosen cover line edits, spin boxes, combo boxes and
    // radio buttons.
    for (int row = 0; row < macro->actions().size(); ++row)
        selectRows({row});
    EXPECT_TRUE(history()->isUndoQueueEmpty());
    EXPECT_FALSE(window->hasUnsavedChanges());
}

TEST_F(MacroEditorTest, TheFailureMethodOffersTheNestedMacrosOwnSettingsOnlyForNestedMacros)
{
    NWMacroAction *target = addMacro({QStringLiteral("Target")}, {QStringLiteral("pause")});
    NWMacroAction *macro = addMacro({QStringLiteral("Caller")}, {QStringLiteral("pause")});
    nestedMacroAction(macro, target->fullPath());
    QComboBox *failure = ui()->actionOptionsActionFailedComboBox;

    NWAction *pause = showAction(macro, 0);
    // An ordinary action has three choices, and for these the row and the stored failure action
    // are the same number, as row 2 shows below.
    EXPECT_EQ(failure->count(), 3);
    EXPECT_TRUE(failure->isEnabled());
    const int before = history()->undoQueueSize();
    failure->setCurrentIndex(2);
    // Setting the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so the test emits it. The second emission below repeats the value already stored and
    // must not add a step.
    emit failure->activated(2);
    EXPECT_EQ(pause->failureAction(), 2);
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Action Failure Method"));
    emit failure->activated(2);
    EXPECT_EQ(history()->undoQueueSize(), before + 1);

    showAction(macro, 1);
    // A nested macro has two more rows: row 3 without text, and row 4, whose data is 3. From there
    // on row and value differ, so the value has to be read from the item's data. Storing the row
    // itself would write 4.
    ASSERT_EQ(failure->count(), 5);
    EXPECT_TRUE(failure->itemText(3).isEmpty());
    EXPECT_EQ(failure->itemData(4).toInt(), 3);

    // With several actions selected there is no single failure method to show, so the box goes
    // back to its first row and is disabled, while the run button stays meaningful and turns
    // plural.
    selectRows({0, 1});
    EXPECT_FALSE(failure->isEnabled());
    EXPECT_EQ(failure->currentIndex(), 0);
    EXPECT_EQ(ui()->actionOptionsRunActionButton->text(), QStringLiteral("Run Actions"));
    EXPECT_EQ(ui()->noOptionsLabel->text(), QStringLiteral("Multiple actions selected"));
}

// ---- Library ----

TEST_F(MacroEditorTest, NewMacrosAndFoldersAreNamedUniquelyAndSelected)
{
    ui()->libraryAddActionButton->click();
    NWMacroAction *first = window->currentMacroAction();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), QStringLiteral("Untitled macro"));
    EXPECT_EQ(first->parentDirectory(), library());
    EXPECT_EQ(lastStep(), QStringLiteral("Add Macro"));
    // The first new macro is now the selected item, yet the second one goes beside it: they share
    // a folder, which is why the name gets a 2.
    ui()->libraryAddActionButton->click();
    EXPECT_EQ(window->currentMacroAction()->name(), QStringLiteral("Untitled macro 2"));

    select(library());
    EXPECT_TRUE(ui()->libraryAddDirectoryButton->isEnabled());
    ui()->libraryAddDirectoryButton->click();
    EXPECT_EQ(window->currentActionDirectory()->name(), QStringLiteral("Untitled folder"));
    EXPECT_EQ(lastStep(), QStringLiteral("Add Folder"));
    // The folder just added is selected at this point. Going back to the root puts the next one
    // beside it, where the name is taken and becomes "Untitled folder 2". The two undo steps below
    // then remove the two folders and leave the macros.
    select(library());
    ui()->libraryAddDirectoryButton->click();
    EXPECT_EQ(window->currentActionDirectory()->name(), QStringLiteral("Untitled folder 2"));

    window->undo();
    window->undo();
    EXPECT_EQ(library()->allItemNames(3),
              QStringList({QStringLiteral("Untitled macro"), QStringLiteral("Untitled macro 2")}));
}

TEST_F(MacroEditorTest, RenamingThroughTheBrowserIsOneStepToAFreeName)
{
    addMacro({QStringLiteral("Taken")});
    NWMacroAction *macro = addMacro({QStringLiteral("Mine")});
    select(macro);
    QMacroActionLibraryModel *model = window->libraryModelObject();
    // Setting the edit role on the model is what an item view does when its name editor is
    // accepted, so this takes the browser's path without needing an editor. A taken name is not
    // refused: the item gets the next free one, here "Taken 2", and the step's undo brings back
    // the name before it.
    ASSERT_TRUE(model->setData(model->indexCorrespondingToItem(macro), QStringLiteral("Taken"), Qt::EditRole));
    EXPECT_EQ(macro->name(), QStringLiteral("Taken 2"));
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Library Item Name"));
    window->undo();
    EXPECT_EQ(macro->name(), QStringLiteral("Mine"));
}

TEST_F(MacroEditorTest, InsertingSameNamedItemsAsksBeforeReplacingThem)
{
    addMacro({QStringLiteral("Twin")});
    QMacroActionLibraryModel *model = window->libraryModelObject();
    const QModelIndex root = model->indexCorrespondingToItem(library());

    dialogs.answerNextButton(QStringLiteral("Cancel"));
    // A refused paste leaves the item with the caller, so a unique_ptr holds it. The replacement
    // below is a plain pointer because an accepted paste puts that very object into the library,
    // as itemWithName confirms.
    const std::unique_ptr<NWMacroAction> refused(new NWMacroAction(QStringLiteral("Twin")));
    EXPECT_FALSE(model->pasteItems({refused.get()}, root));
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("<b>Replace items?</b>"));
    EXPECT_TRUE(dialogs.last().text.contains(
        QStringLiteral("The folder 'Project Macros' already contains an item with the following name:")));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("<p>Twin</p><p>Do you want to replace it?</p>")));

    dialogs.answerNextButton(QStringLiteral("Overwrite"));
    auto *replacement = new NWMacroAction(QStringLiteral("Twin"));
    EXPECT_TRUE(model->pasteItems({replacement, new NWMacroAction(QStringLiteral("New"))}, root));
    EXPECT_EQ(library()->itemWithName(QStringLiteral("Twin")), replacement);
    EXPECT_EQ(lastStep(), QStringLiteral("Paste Library Items"));

    // Several clashing names: the plural sentences, one name per line.
    EXPECT_FALSE(window->checkForAndHandleConflictingNames({QStringLiteral("Twin"), QStringLiteral("New")},
                                                           library()->allItemNames(3), QStringLiteral("F"),
                                                           QString()));
    // No answer was queued for this third question, and the call reports a refusal. Two clashing
    // names turn the heading and the closing question into the plural, while the names themselves
    // are joined by line breaks within one paragraph.
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("already contains items with the following names:")));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Twin<br />New")));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Do you want to replace them?")));
}

TEST_F(MacroEditorTest, TheButtonsFollowWhatTheSelectionAllows)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Folder"), QStringLiteral("One")});
    addMacro({QStringLiteral("Folder"), QStringLiteral("Two")});
    NWActionDirectory *folder = library()->subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Folder"));
    struct Case
    {
        const char *name;
        NWAbstractLibraryItemList selection;
        bool addMacro, addFolder, remove;
    };
    // The three flags are for adding a macro, adding a folder and removing. With nothing selected
    // a macro can still be added, but a folder needs exactly one selected item of the project.
    // Several items can be removed together, as long as no root is among them. The project root
    // accepts new items but cannot go itself, and the built-in root allows nothing.
    const Case cases[] = {
        {"nothing", {}, true, false, false},
        {"a project folder", {folder}, true, true, true},
        {"a project macro", {macro}, true, true, true},
        {"two macros of a folder", {macro, folder->itemWithName(QStringLiteral("Two"))}, true, false, true},
        {"the project root", {library()}, true, true, false},
        {"a folder and a macro", {folder, macro}, true, false, true},
        {"the built-in root", {NWFilesystemActionDirectory::builtinActionLibrary()}, false, false, false},
        // Global items go to the Trash.
        {"a global macro", {macroActionAtPath({QStringLiteral("@global"), QStringLiteral("Shared")}, {}, false)},
         false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window->selectItemsInLibraryBrowser(c.selection);
        QCoreApplication::processEvents();
        EXPECT_EQ(ui()->libraryAddActionButton->isEnabled(), c.addMacro);
        EXPECT_EQ(ui()->libraryAddDirectoryButton->isEnabled(), c.addFolder);
        EXPECT_EQ(ui()->libraryRemoveButton->isEnabled(), c.remove);
    }
}

TEST_F(MacroEditorTest, SelectingAMissingPathSaysSoAndKeepsTheSelection)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Here")});
    select(macro);
    window->selectLibraryItem({QStringLiteral("@project"), QStringLiteral("Gone")});
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Library item not found"));
    EXPECT_EQ(dialogs.last().text,
              QStringLiteral("The library item at the following path could not be found:\n@project/Gone"));
    // The path of the project root does exist, but it is a folder and has no actions, so this call
    // ends in the other message, "Macro not found". Neither failure may move the selection off the
    // macro chosen at the start.
    window->selectAction({QStringLiteral("@project")}, 0);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Macro not found"));
    EXPECT_EQ(window->currentMacroAction(), macro);
}

// ---- Checks before removing macros in use ----

class RemovalChecks : public MacroEditorTest
{
protected:
    void buildProject() override
    {
        // Both macros live in the same folder, so a test can remove them one at a time or together
        // by removing Lib.
        target = addMacro({QStringLiteral("Lib"), QStringLiteral("Target")}, {QStringLiteral("pause")});
        other = addMacro({QStringLiteral("Lib"), QStringLiteral("Other")}, {QStringLiteral("pause")});
    }

    // Adds a menu to the project with one button per pair. The pair's first part is the item
    // property that receives the action, and so decides which click runs the macro. The second is
    // the macro to run. A null macro gives a button without an action, which still takes up a
    // place in the numbering.
    NWMenu *addMenu(const QString &name, const QList<QPair<const char *, NWMacroAction *>> &buttons)
    {
        auto *menu = new NWMenu(name, project.data());
        NWMenuItemVector items;
        for (const auto &button : buttons) {
            auto *item = new NWMenuItem(menu);
            if (button.second) {
                auto *action = new NWMenuItemAction(item);
                action->setType(NWMenuItemAction::RunMacro);
                action->setMacroPath(button.second->fullPath());
                item->setProperty(button.first, QVariant::fromValue(action));
            }
            items.append(item);
        }
        menu->setProperty("menuItems", QVariant::fromValue(items));
        // The map is a copy, so it has to be set on the project again after the insertion.
        // Changing only the copy would leave the project without the new menu.
        NWMenuMap menus = project->menus();
        menus.insert(name, menu);
        project->setMenus(menus);
        return menu;
    }

    // Selects the item first because the removal works on the window's selection and takes only
    // the step's name. The result is false when a question is cancelled or when the selection
    // changed in the meantime.
    bool remove(NWAbstractLibraryItem *item)
    {
        select(item);
        return window->removeSelectedLibraryItems(QStringLiteral("Delete Library Items"));
    }

    NWMacroAction *target = nullptr;
    NWMacroAction *other = nullptr;
};

TEST_F(RemovalChecks, AMacroNobodyUsesGoesWithoutAQuestion)
{
    EXPECT_TRUE(remove(target));
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(library()->getDirectoryByPath({QStringLiteral("Lib")}, false)->allItemNames(3),
              QStringList{QStringLiteral("Other")});
    EXPECT_EQ(lastStep(), QStringLiteral("Delete Library Items"));
}

TEST_F(RemovalChecks, UsersAreListedByNameUpToEightAndTheRestCounted)
{
    // These twelve and Other make thirteen users. Sorted without regard to case, the first eight
    // are Alpha, beta, Delta, epsilon, eta, gamma, iota and Kappa. The other five, lambda, Mu,
    // Other, Theta and Zeta, appear only as "(5 more)". Indirect would stand between gamma and
    // iota if it were counted.
    const QStringList userNames = {"beta", "Alpha", "gamma", "Delta", "epsilon", "Zeta", "eta", "Theta",
                                   "iota", "Kappa", "lambda", "Mu"};
    for (const QString &name : userNames)
        nestedMacroAction(addMacro({QStringLiteral("Users"), name}), target->fullPath());
    // Other runs the target too; Indirect reaches it only through Other and
    // is not listed (it would sort among the first eight).
    nestedMacroAction(other, target->fullPath());
    nestedMacroAction(addMacro({QStringLiteral("Indirect")}), other->fullPath());

    dialogs.answerNextButton(QStringLiteral("Cancel"));
    EXPECT_FALSE(remove(target));
    ASSERT_EQ(dialogs.count(), 1);
    const DialogRequest question = dialogs.last();
    EXPECT_EQ(question.title, QStringLiteral("One or more of the macros you are about to remove are used by other "
                                             "macros. Are you sure you want to remove them?"));
    EXPECT_EQ(question.text, QStringLiteral("If they are removed, the following macros that reference them will no "
                                            "longer work:\n\nAlpha\nbeta\nDelta\nepsilon\neta\ngamma\niota\nKappa\n"
                                            "(5 more)\n"));
    ASSERT_EQ(question.buttonList.size(), 2);
    EXPECT_EQ(question.buttonList.at(0).text, QStringLiteral("Cancel"));
    EXPECT_EQ(question.buttonList.at(1).text, QStringLiteral("Remove Macros"));
    // Cancel is the default button, so confirming the dialog without choosing keeps the macros.
    EXPECT_EQ(question.defaultIndex, 0);
    EXPECT_EQ(question.icon, QMessageBox::Warning);
    EXPECT_FALSE(question.text.contains(QStringLiteral("Indirect")));
    EXPECT_NE(library()->getDirectoryByPath({QStringLiteral("Lib")}, false), nullptr);

    // Removing the folder takes Other along, which is then no user, while
    // Indirect, which runs Other, is.
    dialogs.answerNextButton(QStringLiteral("Remove Macros"));
    EXPECT_TRUE(remove(library()->getDirectoryByPath({QStringLiteral("Lib")}, false)));
    // The users of a folder are those of everything in it. The twelve still run Target and
    // Indirect runs Other, so there are thirteen again, and Indirect is now the seventh name in
    // the list.
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Indirect")));
    EXPECT_FALSE(dialogs.last().text.contains(QStringLiteral("Other")));
    EXPECT_EQ(library()->getDirectoryByPath({QStringLiteral("Lib")}, false), nullptr);
}

TEST_F(RemovalChecks, ButtonsAreListedByMenuNameInCharacterOrderAndTheQuestionsComeInTurn)
{
    nestedMacroAction(addMacro({QStringLiteral("User")}), target->fullPath());
    // Button numbers start at 1 and follow the position in the menu. Button 1 of alpha runs Other,
    // so only button 2 is listed when Target goes. In Zed the target is on a right click, which
    // counts just as a left click does.
    addMenu(QStringLiteral("alpha"), {{"leftClickMacroAction", other}, {"leftClickMacroAction", target}});
    addMenu(QStringLiteral("Zed"), {{"rightClickMacroAction", target}});

    // Cancel at the first question: the second is never asked.
    dialogs.answerNextButton(QStringLiteral("Cancel"));
    EXPECT_FALSE(remove(target));
    EXPECT_EQ(dialogs.count(), 1);

    // The answers are used in the order they were queued: the first confirms the question about
    // macros, the second cancels the one about menus. Together with the question from the first
    // attempt that makes three dialogs.
    dialogs.answerNextButton(QStringLiteral("Remove Macros"));
    dialogs.answerNextButton(QStringLiteral("Cancel"));
    EXPECT_FALSE(remove(target));
    ASSERT_EQ(dialogs.count(), 3);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("One or more of the macros you are about to remove are used by "
                                                   "menus. Are you sure you want to remove them?"));
    // Zed comes before alpha because capital letters precede small ones in character order. The
    // list of macros is sorted differently, without regard to case, so the two must not share one
    // comparison.
    EXPECT_EQ(dialogs.last().text, QStringLiteral("If they are removed, the following menu buttons that use them will "
                                                  "no longer work:\n\nButton #1 of menu \"Zed\"\nButton #2 of menu "
                                                  "\"alpha\"\n"));
    EXPECT_EQ(window->currentMacroAction(), target);
}

TEST_F(RemovalChecks, ASelectionChangedWhileTheQuestionShowsRemovesNothing)
{
    nestedMacroAction(addMacro({QStringLiteral("User")}), target->fullPath());
    // A request from the command line selects another macro meanwhile.
    dialogs.whileShowing([this](const DialogRequest &) { window->selectLibraryItem(other->fullPath()); });
    // The user agrees to remove Target, but by the time the answer arrives Other is selected.
    // Going on with the selection of that moment would delete a macro the question was not about,
    // so the removal has to give up, with both macros still there and no step recorded.
    dialogs.answerNextButton(QStringLiteral("Remove Macros"));
    EXPECT_FALSE(remove(target));
    EXPECT_EQ(library()->getDirectoryByPath({QStringLiteral("Lib")}, false)->allItemNames(3),
              QStringList({QStringLiteral("Other"), QStringLiteral("Target")}));
    EXPECT_TRUE(history()->isUndoQueueEmpty());
}

// ---- Captures ----

class Captures : public MacroEditorTest
{
protected:
    void buildProject() override
    {
        // Tests refer to these by row: row 0 is the drag and row 1 the click.
        macro = addMacro({QStringLiteral("Pointer")}, {QStringLiteral("clickAndDrag"), QStringLiteral("click")});
    }

    // Starts a capture with the given button and returns once the point (640, 360) has been
    // sampled. Accepting any earlier could store an older pointer position. An ASSERT in here ends
    // only this helper and not the test that called it, so the test's own checks still run after a
    // failure.
    void startCapture(QPushButton *button)
    {
        button->click();
        ASSERT_TRUE(window->isCapturing());
        // While a capture runs, the info page with the instructions takes the place of the
        // action's page.
        EXPECT_EQ(currentPage(), ui()->infoPage);
        desktop->setPointerLocation(QPointF(640, 360));
        // The overlay samples the pointer on a timer: the capture has the
        // point once the overlay shows it.
        ASSERT_TRUE(QTest::qWaitFor([] {
            // The overlay is a window of its own, so it is looked up among the application's
            // top-level widgets by its class. The cast gives null for the others, which the next
            // line rules out before asking for a position.
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::any_of(windows.cbegin(), windows.cend(), [](QWidget *each) {
                auto *overlay = qobject_cast<QScreenPositionHighlighter *>(each);
                return overlay && overlay->screenPosition() == QPoint(640, 360);
            });
        }, 10000));
    }

    NWMacroAction *macro = nullptr;
};

TEST_F(Captures, TheConfiguredAcceptKeystrokeSetsBothCoordinatesInOneStep)
{
    setAppPreference(QStringLiteral("acceptKeystroke"), QStringLiteral("Cmd+Return"));
    NWAction *drag = showAction(macro, 0);
    drag->options()->setOption(QStringLiteral("targetType"), 3);
    window->refreshButtonActionOptions();
    // Kept so the test can check that this page comes back after the info page was shown for the
    // capture.
    QWidget *page = currentPage();
    const int before = history()->undoQueueSize();
    startCapture(ui()->clickAndDragEndPositionSetButton);
    // The preference says Cmd, while the prompt says Ctrl and the delivery below uses
    // Qt::ControlModifier. They are one and the same key, because Qt on macOS reports the Command
    // key as Control.
    EXPECT_EQ(ui()->infoLabel->text(), QStringLiteral("Move the mouse cursor to where you want the drag to end. Press "
                                                      "Ctrl+Return to set it, or press Esc to cancel."));
    EXPECT_FALSE(ui()->libraryColumnView->isEnabled());

    // The plain Return key is not the accept keystroke: the system would
    // not even deliver it, and a delivery ends the capture unaccepted.
    window->receiveKeystrokeWhileSettingScreenPosition(36, Qt::ControlModifier);
    // X and Y are two options but one decision of the user, so they are recorded as a single step,
    // and the one undo at the end has to return both to 0. The start position has options of its
    // own and must stay untouched.
    EXPECT_FALSE(window->isCapturing());
    EXPECT_EQ(history()->undoQueueSize(), before + 1);
    EXPECT_EQ(lastStep(), QStringLiteral("Set End Position"));
    EXPECT_EQ(drag->options()->getOption(QStringLiteral("targetEndPositionX")).toInt(), 640);
    EXPECT_EQ(drag->options()->getOption(QStringLiteral("targetEndPositionY")).toInt(), 360);
    EXPECT_EQ(drag->options()->getOption(QStringLiteral("targetStartPositionX")).toInt(), 0);
    EXPECT_EQ(currentPage(), page);
    EXPECT_TRUE(ui()->libraryColumnView->isEnabled());

    window->undo();
    EXPECT_EQ(drag->options()->getOption(QStringLiteral("targetEndPositionX")).toInt(), 0);
    EXPECT_EQ(drag->options()->getOption(QStringLiteral("targetEndPositionY")).toInt(), 0);
}

TEST_F(Captures, TheSystemDeliversOnlyTheAcceptAndCancelKeystrokes)
{
    NWAction *click = showAction(macro, 1);
    click->options()->setOption(QStringLiteral("targetType"), 1);
    window->refreshButtonActionOptions();
    startCapture(ui()->clickPositionSetButton);
    EXPECT_TRUE(keystrokeInterceptionIsActive());
    TapEvent other;
    other.type = kCGEventKeyDown;
    other.keyCode = 0; // A passes to the application in front
    // The return value tells whether the event goes on to the application in front. It is true for
    // a key the capture has no use for, and false for the accept key, which the capture keeps for
    // itself.
    EXPECT_TRUE(desktop->deliverSystemEvent(other));
    TapEvent accept = other;
    accept.keyCode = 36;
    EXPECT_FALSE(desktop->deliverSystemEvent(accept));
    // The capture is not assumed to be over as soon as the key is delivered, so the test lets the
    // event loop run until it is. Interception must end with it, or the editor would go on
    // swallowing Return in other applications.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isCapturing(); }, hangTimeoutMs));
    EXPECT_EQ(click->options()->getOption(QStringLiteral("targetPositionX")).toInt(), 640);
    EXPECT_FALSE(keystrokeInterceptionIsActive());
}

TEST_F(Captures, CancellingChangesNothing)
{
    NWAction *click = showAction(macro, 1);
    click->options()->setOption(QStringLiteral("targetType"), 1);
    window->refreshButtonActionOptions();
    const int before = history()->undoQueueSize();
    startCapture(ui()->clickPositionSetButton);
    // This is the cancel key. The point had already been sampled when it arrived, so an unchanged
    // option shows that sampling alone stores nothing and that only accepting does.
    window->receiveKeystrokeWhileSettingScreenPosition(53, Qt::NoModifier);
    EXPECT_FALSE(window->isCapturing());
    EXPECT_EQ(history()->undoQueueSize(), before);
    EXPECT_EQ(click->options()->getOption(QStringLiteral("targetPositionX")).toInt(), 0);
    EXPECT_EQ(currentPage(), ui()->clickPage);
}

TEST_F(Captures, ACaptureWhoseProjectWentAwayCountsAsCancelled)
{
    NWAction *click = showAction(macro, 1);
    click->options()->setOption(QStringLiteral("targetType"), 1);
    window->refreshButtonActionOptions();
    startCapture(ui()->clickPositionSetButton);
    // Closing a project with unsaved changes asks first, so the answer has to be waiting before
    // closeProject is called.
    dialogs.answerNext(QMessageBox::Discard);
    ASSERT_TRUE(manager->closeProject(project.toWeakRef(), {}));
    // The accept key arrives after the project has closed. It ends the capture but must not write
    // the point into the action. The action can still be read here because the fixture's own
    // shared pointer keeps the project alive.
    window->receiveKeystrokeWhileSettingScreenPosition(36, Qt::NoModifier);
    EXPECT_FALSE(window->isCapturing());
    EXPECT_EQ(click->options()->getOption(QStringLiteral("targetPositionX")).toInt(), 0);
}

TEST_F(Captures, ADragDeltaNeedsAStartElement)
{
    NWAction *drag = showAction(macro, 0);
    drag->options()->setOption(QStringLiteral("targetType"), 4);
    window->refreshButtonActionOptions();
    EXPECT_FALSE(ui()->clickAndDragDeltaSetButton->isEnabled());
    // A disabled button ignores clicks, so the handler is called directly to show that it refuses
    // by itself when no start element is set.
    window->on_clickAndDragDeltaSetButton_clicked();
    EXPECT_FALSE(window->isCapturing());

    auto *start = new UIElementCollection;
    start->setElements(UIElementList({new UIElement}));
    drag->options()->setOption(QStringLiteral("targetStartUIElement"), start);
    window->refreshButtonActionOptions();
    EXPECT_TRUE(ui()->clickAndDragDeltaSetButton->isEnabled());
    window->on_clickAndDragDeltaSetButton_clicked();
    ASSERT_TRUE(window->isCapturing());
    // Nothing found yet: the delta stays (0, 0).
    window->receiveKeystrokeWhileSettingDragDelta(36, Qt::NoModifier);
    // Accepting records a step even though the delta is still (0, 0). This differs from
    // cancelling, which leaves the history as it was.
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Drag Delta"));
    EXPECT_EQ(drag->options()->getOption(QStringLiteral("deltaX")).toInt(), 0);
}

// ---- Pages ----

struct RowCase
{
    const char *kind;
    int targetType;
    // Object names of widgets on the page. The two lists need not cover the whole page, and a
    // widget in neither of them is not checked.
    QStringList shown;
    QStringList hidden;
};

class Pages : public MacroEditorTest
{
protected:
    // Builds a macro for the case, shows its one action with the given target type and compares
    // the rows. The macro is named after kind and type, as in "click 1", so every case has its
    // own. The page is expected under the kind's name plus "Page", so a new kind has to follow
    // that naming.
    void checkRows(const RowCase &c)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.targetType));
        NWMacroAction *macro =
            addMacro({QStringLiteral("%1 %2").arg(QLatin1String(c.kind)).arg(c.targetType)}, {QString::fromLatin1(c.kind)});
        NWAction *action = showAction(macro, 0);
        ASSERT_NE(action, nullptr);
        action->options()->setOption(QStringLiteral("targetType"), c.targetType);
        window->refreshButtonActionOptions();
        EXPECT_EQ(currentPage()->objectName(), QString::fromLatin1(c.kind) + QStringLiteral("Page"));
        for (const QString &name : c.shown) {
            auto *widget = window->findChild<QWidget *>(name);
            ASSERT_NE(widget, nullptr) << qPrintable(name);
            // isHidden tells whether the widget itself was hidden. isVisible would also depend on
            // its parents and on the window being shown, which has nothing to do with the choice
            // of rows.
            EXPECT_FALSE(widget->isHidden()) << qPrintable(name);
        }
        for (const QString &name : c.hidden) {
            auto *widget = window->findChild<QWidget *>(name);
            ASSERT_NE(widget, nullptr) << qPrintable(name);
            EXPECT_TRUE(widget->isHidden()) << qPrintable(name);
        }
    }
};

TEST_F(Pages, PointerPagesShowTheElementOrThePositionRowsByTargetType)
{
    const QStringList clickElement = {"clickUIElementLabel", "clickUIElementPicker"};
    const QStringList clickPosition = {"clickPositionLabel", "clickPositionXLineEdit", "clickPositionYLabel",
                                       "clickPositionYLineEdit", "clickPositionSetButton"};
    const QStringList startElement = {"clickAndDragStartUIElementLabel", "clickAndDragStartUIElementPicker"};
    const QStringList startPosition = {"clickAndDragStartPositionXLineEdit", "clickAndDragStartPositionSetButton"};
    const QStringList endElement = {"clickAndDragEndUIElementLabel", "clickAndDragEndUIElementPicker"};
    const QStringList endPosition = {"clickAndDragEndPositionXLineEdit", "clickAndDragEndPositionSetButton"};
    const QStringList delta = {"clickAndDragDeltaXLineEdit", "clickAndDragDeltaSetButton"};
    // For a drag, types 0 to 3 combine the two ends: 0 is element to element, 1 element to
    // position, 2 position to element and 3 position to position. Type 4 is an element with a
    // delta. Numbers outside the known ones are covered too: type 7 of moveMouse falls back to the
    // position, and type 9 of a drag shows the start position and no end at all.
    const RowCase cases[] = {
        {"click", 0, clickElement + QStringList{"clickPositionLabelGroup"}, clickPosition},
        {"click", 1, clickPosition, clickElement},
        {"scroll", 0, {"scrollUIElementPicker", "scrollAmountXLineEdit"}, {"scrollPositionSetButton"}},
        {"scroll", 1, {"scrollPositionSetButton", "scrollAmountYLineEdit"}, {"scrollUIElementPicker"}},
        {"moveMouse", 0, {"moveMouseUIElementPicker"}, {"moveMousePositionXLineEdit"}},
        {"moveMouse", 7, {"moveMousePositionXLineEdit"}, {"moveMouseUIElementPicker"}},
        {"clickAndDrag", 0, startElement + endElement, startPosition + endPosition + delta},
        {"clickAndDrag", 1, startElement + endPosition, startPosition + endElement + delta},
        {"clickAndDrag", 2, startPosition + endElement, startElement + endPosition + delta},
        {"clickAndDrag", 3, startPosition + endPosition, startElement + endElement + delta},
        {"clickAndDrag", 4, startElement + delta, startPosition + endElement + endPosition},
        {"clickAndDrag", 9, startPosition, startElement + endElement + endPosition + delta},
    };
    for (const RowCase &c : cases)
        checkRows(c);
}

TEST_F(Pages, WindowPagesShowTheTargetRowsByTypeAndTheCentreOnlyForASize)
{
    const QStringList moveElement = {"moveWindowTargetUIElementPicker", "moveWindowTargetUIElementLabel"};
    const QStringList movePosition = {"moveWindowPositionLabel", "moveWindowPositionXLineEdit",
                                      "moveWindowPositionSetButton"};
    const QStringList moveDisplay = {"moveWindowDisplayComboBox", "moveWindowProportionalXSpinBox",
                                     "moveWindowProportionalYLabel"};
    const QStringList resizeElement = {"resizeWindowTargetUIElementPicker"};
    const QStringList resizePosition = {"resizeWindowPositionXLineEdit", "resizeWindowPositionSetButton"};
    const QStringList resizeDisplay = {"resizeWindowDisplayComboBox", "resizeWindowProportionalYSpinBox"};
    const QStringList resizeSize = {"resizeWindowWidthSpinBox", "resizeWindowHeightLabel", "resizeWindowCenterButton"};
    // Types 0, 1 and 2 stand for an element, a position and a display on both pages, and resizing
    // adds 3 for a size. The centre button belongs to resizeSize, so it must be hidden for the
    // other three types of resizing, while moving a window offers it for types 0 and 1.
    const RowCase cases[] = {
        {"moveWindow", 0, moveElement + QStringList{"moveWindowCenterButton"}, movePosition + moveDisplay},
        {"moveWindow", 1, movePosition + QStringList{"moveWindowCenterButton"}, moveElement + moveDisplay},
        {"moveWindow", 2, moveDisplay, moveElement + movePosition},
        {"resizeWindow", 0, resizeElement + QStringList{"resizeWindowTopButton"},
         resizePosition + resizeDisplay + resizeSize},
        {"resizeWindow", 1, resizePosition, resizeElement + resizeDisplay + resizeSize},
        {"resizeWindow", 2, resizeDisplay, resizeElement + resizePosition + resizeSize},
        {"resizeWindow", 3, resizeSize, resizeElement + resizePosition + resizeDisplay},
    };
    for (const RowCase &c : cases)
        checkRows(c);
}

TEST_F(Pages, DisplayListsNameEveryScreenAfterTheTwoRelativeChoices)
{
    // The simulated desktop's displays, not the one screen Qt has here.
    desktop->setScreenLayout({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024), QRect(-1024, 0, 1024, 768)});
    // Hands the desktop an empty layout when the test ends, even when an ASSERT returns early. The
    // desktop is shared, so the three screens would otherwise stay in place for the tests that
    // follow.
    struct ScreenLayoutReset
    {
        ~ScreenLayoutReset() { MacroEditorTest::desktop->setScreenLayout({}); }
    } reset;
    NWMacroAction *macro = addMacro({QStringLiteral("Move")}, {QStringLiteral("moveWindow"), QStringLiteral("resizeWindow")});
    NWAction *action = showAction(macro, 0);
    action->options()->setOption(QStringLiteral("targetDisplay"), -1);
    window->refreshButtonActionOptions();
    QComboBox *box = ui()->moveWindowDisplayComboBox;
    // Two relative choices and three screens make five rows. The stored value is the row minus
    // two: row 0 holds -2, row 1 holds -1, and row 2, "Display 1", holds 0. Labels count from 1
    // but values from 0, so "Display 3" is stored as 2. The option of -1 set above therefore
    // selects row 1.
    ASSERT_EQ(box->count(), 5);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Display Containing Mouse"));
    EXPECT_EQ(box->itemData(0).toInt(), -2);
    EXPECT_EQ(box->itemText(2), QStringLiteral("Display 1"));
    EXPECT_EQ(box->itemData(2).toInt(), 0);
    EXPECT_EQ(box->itemText(4), QStringLiteral("Display 3"));
    EXPECT_EQ(box->itemData(4).toInt(), 2);
    EXPECT_EQ(box->currentIndex(), 1);
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_EQ(action->options()->getOption(QStringLiteral("targetDisplay")).toInt(), -2);
    EXPECT_EQ(lastStep(), QStringLiteral("Set Move Window Target Display"));
    showAction(macro, 1);
    EXPECT_EQ(ui()->resizeWindowDisplayComboBox->count(), 5);
}

TEST_F(Pages, WindowPickersAreEnabledOnlyForASpecificWindow)
{
    for (const QString &kind : {QStringLiteral("closeWindow"), QStringLiteral("focusWindow"),
                                QStringLiteral("moveWindow"), QStringLiteral("zoomWindow")}) {
        SCOPED_TRACE(qPrintable(kind));
        NWMacroAction *macro = addMacro({kind}, {kind});
        NWAction *action = showAction(macro, 0);
        // The widgets are found by the kind's name and a fixed suffix, so one loop serves all four
        // pages. This relies on the object names in the form keeping that pattern.
        auto *picker = window->findChild<QtUIElementPicker *>(kind + QStringLiteral("UIElementPicker"));
        ASSERT_NE(picker, nullptr);
        action->options()->setOption(QStringLiteral("targetWindow"), 2);
        window->refreshButtonActionOptions();
        EXPECT_FALSE(picker->isEnabled());
        auto *specific = window->findChild<QAbstractButton *>(kind + QStringLiteral("SpecificRadioButton"));
        // The click stores 3, the value for a specific window, and only then does the picker
        // become usable. It must also be tied to the action on show and limited to windows, or it
        // would store its element elsewhere or accept a different kind of element.
        specific->click();
        EXPECT_EQ(action->options()->getOption(QStringLiteral("targetWindow")).toInt(), 3);
        EXPECT_EQ(lastStep(), QStringLiteral("Set Target Window"));
        EXPECT_TRUE(picker->isEnabled());
        EXPECT_EQ(picker->action(), action);
        EXPECT_EQ(picker->uiElementRole(), QStringLiteral("window"));
    }
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("focusWindowFocusedRadioButton")), nullptr);
}

TEST_F(Pages, LeavingTheSizeTypeResetsACentreHotSpotInTheSameStep)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Resize")}, {QStringLiteral("resizeWindow")});
    NWAction *action = showAction(macro, 0);
    NWActionOptions *options = action->options();
    options->setOption(QStringLiteral("targetType"), 3);
    options->setOption(QStringLiteral("windowHotSpot"), 6);
    window->refreshButtonActionOptions();
    EXPECT_TRUE(ui()->resizeWindowCenterButton->isChecked());

    // Hot spot 6 is the centre, which only the size type offers. Leaving that type would keep a
    // value whose button is now hidden, so it becomes 7. Both changes share one step: a single
    // undo has to bring back type 3 and hot spot 6 together, or the action would be left in a
    // state the page cannot show.
    window->on_resizeWindowTargetComboBox_activated(1);
    EXPECT_EQ(options->getOption(QStringLiteral("targetType")).toInt(), 1);
    EXPECT_EQ(options->getOption(QStringLiteral("windowHotSpot")).toInt(), 7);
    EXPECT_EQ(lastStep(), QStringLiteral("Set Resize Window Target"));
    EXPECT_TRUE(ui()->resizeWindowCenterButton->isHidden());
    window->undo();
    EXPECT_EQ(options->getOption(QStringLiteral("targetType")).toInt(), 3);
    EXPECT_EQ(options->getOption(QStringLiteral("windowHotSpot")).toInt(), 6);

    // Choosing the same type again is still one step; a side hot spot stays.
    options->setOption(QStringLiteral("windowHotSpot"), 4);
    // The type is already 3, and choosing 3 again still records a step, unlike repeating a failure
    // method. The change to 0 is the second step, which gives before + 2. Hot spot 4 is not the
    // centre, so it survives leaving the size type.
    const int before = history()->undoQueueSize();
    window->on_resizeWindowTargetComboBox_activated(3);
    window->on_resizeWindowTargetComboBox_activated(0);
    EXPECT_EQ(history()->undoQueueSize(), before + 2);
    EXPECT_EQ(options->getOption(QStringLiteral("windowHotSpot")).toInt(), 4);
}

TEST_F(Pages, RadioGroupsStoreTheirValuesAndAClickOnTheCheckedOneRecordsNothing)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Lens")}, {QStringLiteral("toggleMagnification")});
    NWAction *action = showAction(macro, 0);
    // The shape is read from the action and not assumed, so the test holds whichever shape a new
    // action starts with.
    const bool elliptical = action->options()->getOption(QStringLiteral("ellipitcalMagnifier")).toBool();
    QAbstractButton *checked = elliptical ? static_cast<QAbstractButton *>(ui()->toggleMagnificationCircularRadioButton)
                                          : ui()->toggleMagnificationRectangularRadioButton;
    QAbstractButton *other = elliptical ? static_cast<QAbstractButton *>(ui()->toggleMagnificationRectangularRadioButton)
                                        : ui()->toggleMagnificationCircularRadioButton;
    EXPECT_TRUE(checked->isChecked());
    const int before = history()->undoQueueSize();
    // A radio button reports a click even when it is already checked. The handler has to compare
    // with the stored value, or this would add a step that undoes nothing visible.
    checked->click();
    EXPECT_EQ(history()->undoQueueSize(), before);
    other->click();
    EXPECT_EQ(action->options()->getOption(QStringLiteral("ellipitcalMagnifier")).toBool(), !elliptical);
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Magnifier Shape"));
}

TEST_F(Pages, ReadOnlyMacrosAreShownWithTheirPagesDisabled)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Mine")}, {QStringLiteral("pause")});
    select(macro);
    EXPECT_EQ(ui()->actionListGroupBox->title(), QStringLiteral("Configure Macro: Mine"));
    EXPECT_TRUE(ui()->buttonActionAddActionButton->isEnabled());

    NWMacroAction *builtIn = builtInMacro();
    ASSERT_NE(builtIn, nullptr);
    showAction(builtIn, 0);
    EXPECT_EQ(ui()->actionListGroupBox->title(), QStringLiteral("View Read-only Macro: Hello"));
    // The list stays enabled so that the actions of a read-only macro can be selected and looked
    // at, and the macro can still be run. What is disabled is the adding, the removing and the
    // page itself.
    EXPECT_TRUE(ui()->buttonActionList->isEnabled());
    EXPECT_FALSE(ui()->buttonActionAddActionButton->isEnabled());
    EXPECT_FALSE(ui()->buttonActionRemoveActionButton->isEnabled());
    EXPECT_TRUE(ui()->configureMacroRunMacroButton->isEnabled());
    EXPECT_EQ(currentPage(), ui()->pausePage);
    EXPECT_FALSE(ui()->actionOptionsStackedWidget->isEnabled());
    EXPECT_FALSE(ui()->actionOptionsActionFailedComboBox->isEnabled());
    // Nothing it offers changes it.
    window->on_buttonActionList_doubleClicked(window->actionsListModelObject()->index(0, 0));
    // Both handlers are called directly, past the disabled buttons, because menus and keys can
    // reach them as well. They have to check for themselves that the macro may be changed.
    window->removeSelectedActions(QStringLiteral("Remove Action"), QStringLiteral("Remove Actions"));
    EXPECT_EQ(builtIn->actions().size(), 1);
    EXPECT_TRUE(history()->isUndoQueueEmpty());

    select(library());
    EXPECT_EQ(ui()->actionListGroupBox->title(), QStringLiteral("Configure Macro"));
    EXPECT_FALSE(ui()->buttonActionList->isEnabled());
    EXPECT_EQ(ui()->noOptionsLabel->text(), QStringLiteral("No action selected"));
}

TEST_F(MacroEditorTest, TheContextMenuOffersNewItemsOnlyInAWritableFolder)
{
    NWMacroAction *builtIn = builtInMacro();
    ASSERT_NE(builtIn, nullptr);
    QMacroActionLibraryModel *model = window->libraryModelObject();
    struct Case
    {
        const char *name;
        QModelIndex clicked;
        bool menu;
        bool newEnabled;
    };
    const Case cases[] = {
        {"the built-in root", model->indexCorrespondingToItem(NWFilesystemActionDirectory::builtinActionLibrary()),
         false, false},
        {"a built-in macro", model->indexCorrespondingToItem(builtIn), true, false},
        {"the project root", model->indexCorrespondingToItem(library()), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList entries;
        bool newEnabled = false;
        // The first function opens the menu and the second reads it while it is open. The result
        // tells whether a menu appeared at all. When none does, the second never sets newEnabled,
        // so it keeps the false that the first case expects.
        const bool shown = readContextMenu(
            [&] { window->onContextMenuRequestedForLibrary(c.clicked, QPoint(100, 100)); },
            [&](QMenu *menu) {
                for (QAction *entry : menu->actions()) {
                    entries.append(entry->isSeparator() ? QStringLiteral("-") : entry->text());
                    if (entry->text() == QLatin1String("New Macro"))
                        newEnabled = entry->isEnabled();
                }
            });
        EXPECT_EQ(shown, c.menu) << qPrintable(entries.join(QLatin1Char(',')));
        EXPECT_EQ(newEnabled, c.newEnabled);
    }
}

// ---- Undo state ----

TEST_F(MacroEditorTest, TheUndoStateNamesLibraryPathsAndIsKeptWhenOneIsGone)
{
    NWMacroAction *one = addMacro({QStringLiteral("F"), QStringLiteral("One")}, {QStringLiteral("pause")});
    NWMacroAction *two = addMacro({QStringLiteral("F"), QStringLiteral("Two")}, {QStringLiteral("pause")});
    window->selectItemsInLibraryBrowser({one, two});
    // The state holds the paths of the items and not pointers to them, so it can outlive the
    // objects it names. That is also why a path may lead nowhere by the time the state is
    // restored.
    const UIState state = window->getUiState(QtMacroEditorWindow::LibrarySelectionUIState);
    const QVariantList paths = state.values.value(QtMacroEditorWindow::LibrarySelectionKey).toList();
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths.at(0).toStringList(), one->fullPath());

    select(library());
    window->setUiState(state);
    EXPECT_EQ(window->selectedLibraryItems(), (NWAbstractLibraryItemList{one, two}));

    // With one of them gone the selection stays as it is, not half restored.
    select(library());
    // Only One is left in the folder, so one of the two stored paths no longer leads anywhere.
    // Selecting just the remaining one would give a selection the user never had, so the root
    // selected before has to stay.
    library()->getDirectoryByPath({QStringLiteral("F")}, false)->setActions(NWMacroActionList({one}));
    window->setUiState(state);
    EXPECT_EQ(window->currentActionDirectory(), library());

    UIState stale = state;
    stale.values.insert(QtMacroEditorWindow::LibrarySelectionKey,
                        QVariantList{QStringList({QStringLiteral("@project"), QStringLiteral("Nowhere")})});
    select(library());
    window->setUiState(stale);
    EXPECT_EQ(window->currentActionDirectory(), library());
}

TEST_F(MacroEditorTest, UndoRestoresTheSelectionOnTheActionWhereverItWent)
{
    NWMacroAction *macro = addMacro({QStringLiteral("List")}, {QStringLiteral("pause"), QStringLiteral("comment"),
                                                              QStringLiteral("click")});
    NWAction *click = showAction(macro, 2);
    const UIState state = window->getUiState(QtMacroEditorWindow::LibraryAndActionSelectionUIState);
    // The click moves from row 2 to row 0 after the state was taken. Restoring must find the
    // action itself: going by the old row number would select the comment, which is in row 2 now.
    macro->setActions(NWActionList({click, macro->actions().at(0), macro->actions().at(1)}));
    select(library());
    window->setUiState(state);
    EXPECT_EQ(window->currentMacroAction(), macro);
    EXPECT_EQ(window->currentAction(), click);
    EXPECT_EQ(window->buttonActionListCurrentSelectedRows(), QList<int>{0});
}

// ---- The window ----

TEST_F(MacroEditorTest, TheTitleAndTheFileMenuFollowTheProjectAndTheSelection)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Macro Editor: Editing"));
    NWMacroAction *macro = addMacro({QStringLiteral("Run")}, {QStringLiteral("pause"), QStringLiteral("pause")});
    select(macro);
    selectRows({0, 1});
    QAction *runActions = nullptr;
    // Searched by shortcut because the entry's text changes with the selection and is what the
    // test wants to check.
    for (QAction *entry : window->findChildren<QAction *>()) {
        if (entry->shortcut() == QKeySequence(QStringLiteral("Ctrl+Alt+R")))
            runActions = entry;
    }
    ASSERT_NE(runActions, nullptr);
    EXPECT_EQ(runActions->text(), QStringLiteral("Run Actions"));
    EXPECT_TRUE(runActions->isEnabled());
    selectRows({});
    EXPECT_FALSE(runActions->isEnabled());

    dialogs.answerNext(QMessageBox::Discard);
    ASSERT_TRUE(manager->closeProject(project.toWeakRef(), {}));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Macro Editor (no open project)"));
    EXPECT_EQ(window->currentMacroAction(), nullptr);
}

TEST_F(MacroEditorTest, TheEditMenuNamesWhatTheFocusedSelectionHolds)
{
    NWMacroAction *macro = addMacro({QStringLiteral("F"), QStringLiteral("M")}, repeated(QStringLiteral("pause"), 3));
    NWActionDirectory *folder = library()->getDirectoryByPath({QStringLiteral("F")}, false);
    QMenu *edit = nullptr;
    for (QAction *entry : window->menuBar()->actions()) {
        if (entry->text() == QLatin1String("Edit"))
            edit = entry->menu();
    }
    ASSERT_NE(edit, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The four entries are taken by position, so an entry added above Cut in the Edit menu shifts
    // them, and the 3 has to change with it. The list is fetched once and read again for every
    // case, which relies on the menu changing its entries' texts rather than replacing the
    // entries.
    const QList<QAction *> entries = edit->actions().mid(3, 4); // Cut, Copy, Paste, Clear
    struct Case
    {
        const char *name;
        NWAbstractLibraryItemList library;
        QList<int> rows;
        QStringList titles;
        bool cutAndClear, copy;
    };
    // A selected root is named like a folder but can be neither cut nor copied, and a built-in
    // macro can only be copied. In the last two cases a macro is selected in the library as well,
    // yet the titles speak of actions, because the action list has the focus.
    const Case cases[] = {
        {"a macro", {macro}, {}, {"Cut Macro", "Copy Macro", "Paste", "Clear Macro"}, true, true},
        {"a folder", {folder}, {}, {"Cut Folder", "Copy Folder", "Paste", "Clear Folder"}, true, true},
        {"two items", {folder, addMacro({QStringLiteral("Other")})}, {},
         {"Cut Library Items", "Copy Library Items", "Paste", "Clear Library Items"}, true, true},
        {"a root", {library()}, {}, {"Cut Folder", "Copy Folder", "Paste", "Clear Folder"}, false, false},
        {"a built-in macro", {builtInMacro()}, {}, {"Cut Macro", "Copy Macro", "Paste", "Clear Macro"}, false, true},
        {"one action", {macro}, {1}, {"Cut Action", "Copy Action", "Paste", "Clear Action"}, true, true},
        {"three actions", {macro}, {0, 1, 2}, {"Cut Actions", "Copy Actions", "Paste Actions", "Clear Actions"}, true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window->selectItemsInLibraryBrowser(c.library);
        // Without rows the library gets the focus, otherwise the action list does. The focus is
        // what decides which of the two selections the menu refers to.
        if (c.rows.isEmpty()) {
            ui()->libraryColumnView->setFocus();
        } else {
            selectRows(c.rows);
            ui()->buttonActionList->setFocus();
        }
        QCoreApplication::processEvents();
        // Titles and enabled states are brought up to date when the menu is about to show, so the
        // signal has to come after the selection and the focus are in place.
        emit edit->aboutToShow();
        QStringList titles;
        for (const QAction *entry : entries)
            titles.append(entry->text());
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(entries.at(0)->isEnabled(), c.cutAndClear);
        EXPECT_EQ(entries.at(1)->isEnabled(), c.copy);
        EXPECT_EQ(entries.at(3)->isEnabled(), c.cutAndClear);
    }
}

// Delete clears the focused selection of actions or library items; a name
// being typed in the library and a control of the form keep the key.
TEST_F(MacroEditorTest, DeleteClearsActionsOrLibraryItemsButEditsANameBeingTyped)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Kept")}, repeated(QStringLiteral("pause"), 3));
    NWMacroAction *gone = addMacro({QStringLiteral("Gone")});
    window->activateWindow();
    // Only an active window has a focus widget. Without waiting for that, the focus checks and the
    // lookup of the name editor below would find nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    select(macro);
    selectRows({1});
    ui()->buttonActionList->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(ui()->buttonActionList, Qt::Key_Delete);
    EXPECT_EQ(macro->actions().size(), 2);
    // A control of the action's form keeps the key.
    selectRows({1});
    QWidget *control = ui()->actionOptionsActionFailedComboBox;
    control->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control);
    const int steps = history()->undoQueueSize();
    // A row is selected in the list at this point, so a Delete that reached the window's own
    // command would remove an action. The unchanged number of steps also shows that nothing was
    // removed and put back.
    QTest::keyClick(control, Qt::Key_Delete);
    EXPECT_EQ(macro->actions().size(), 2);
    EXPECT_EQ(history()->undoQueueSize(), steps);

    select(gone);
    window->editItemInLibraryBrowser(gone);
    QCoreApplication::processEvents();
    auto *name = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr) << "the name is being edited";
    // With the cursor in front, Delete removes the G and leaves "one". Had the key gone to the
    // library instead, the macro itself would be gone. Escape then drops the edit, and the item is
    // still called "Gone".
    name->setCursorPosition(0);
    QTest::keyClick(name, Qt::Key_Delete);
    EXPECT_EQ(name->text(), QStringLiteral("one"));
    QTest::keyClick(name, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(library()->itemWithName(QStringLiteral("Gone")), gone);

    select(gone);
    ui()->libraryColumnView->setFocus();
    QCoreApplication::processEvents();
    // The key goes to whichever widget has the focus, since inside the column view that can be one
    // of its columns and not the view itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QCoreApplication::processEvents();
    EXPECT_EQ(lastStep(), QStringLiteral("Clear Library Items"));
    EXPECT_EQ(library()->itemWithName(QStringLiteral("Gone")), nullptr);
    EXPECT_EQ(library()->itemWithName(QStringLiteral("Kept")), macro);
}

TEST_F(MacroEditorTest, WithoutAProjectTheHandlersChangeNothing)
{
    // Nothing was changed in this project, so closing it asks no question. The dialog count at the
    // end relies on that.
    ASSERT_TRUE(manager->closeProject(project.toWeakRef(), {}));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->actionManager(), nullptr);
    NWMacroAction *builtIn = builtInMacro();
    showAction(builtIn, 0);
    EXPECT_EQ(window->currentAction(), builtIn->actions().at(0));
    EXPECT_FALSE(ui()->libraryAddActionButton->isEnabled());
    ui()->libraryAddActionButton->click();
    // The remaining calls go around the disabled buttons and straight to the handlers. With no
    // project there is no action manager, so each handler has to cope with a null one, and the
    // built-in macro on show must not be changed in place of a project's macro.
    window->addActionToLibrary(window->libraryModelObject()->indexCorrespondingToItem(
        NWFilesystemActionDirectory::builtinActionLibrary()));
    addMenuEntry(ui(), QStringLiteral("pause"))->trigger();
    window->on_performKeystrokeSetButton_clicked();
    window->on_resizeWindowTargetComboBox_activated(3);
    window->undo();
    EXPECT_EQ(builtIn->actions().size(), 1);
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_FALSE(window->isCapturing());
}

TEST_F(MacroEditorTest, ClosingHidesTheWindowAndKeepsItsSelection)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Kept")});
    select(macro);
    QSignalSpy closed(window.get(), &QtMacroEditorWindow::closed);
    // Closing only hides the window and announces it once. The object lives on with its selection,
    // so showing it again continues where the user was.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closed.count(), 1);
    window->show();
    EXPECT_EQ(window->currentMacroAction(), macro);
}

} // namespace

namespace {

// ---- Windows that go while something in them is open ----

TEST_F(MacroEditorTest, DestroyingTheWindowWhileANameIsEditedDiscardsTheEdit)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Renamed")});
    window->activateWindow();
    select(macro);
    window->editItemInLibraryBrowser(macro);
    QCoreApplication::processEvents();
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "the name is being edited";
    editor->setText(QStringLiteral("Half typed"));
    // A QPointer becomes null when its object is destroyed, so the check after the reset proves
    // that the window is really gone and that the open name editor did not keep it alive.
    const QPointer<QtMacroEditorWindow> gone(window.get());
    window.reset();
    EXPECT_FALSE(gone);
    // The half-typed name was never accepted, so it must not reach the macro. The macro can still
    // be read because it belongs to the project and not to the window.
    EXPECT_EQ(macro->name(), QStringLiteral("Renamed"));
}

TEST_F(MacroEditorTest, DestroyingTheWindowWhileADescriptionIsTypedFinishesTheEdit)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Described")});
    window->activateWindow();
    select(macro);
    ASSERT_FALSE(ui()->libraryColumnView->columnWidgets().isEmpty());
    QWidget *description = ui()->libraryColumnView->columnWidgets().last();
    ASSERT_NE(qobject_cast<QPlainTextEdit *>(description), nullptr);
    description->setFocus();
    QTest::keyClicks(description, QStringLiteral("Note"));
    // The typing has opened a step that is still waiting to be finished. Destroying the window has
    // to finish it, not drop it, and in this a description differs from a name in its editor: the
    // text typed so far is kept.
    ASSERT_TRUE(history()->isOpenEndedActionOpen());
    window.reset();
    EXPECT_EQ(macro->info(), QStringLiteral("Note"));
}

} // namespace

namespace {

// ---- Another project becoming active while something is typed ----

class MacroEditorTwoProjectsTest : public MacroEditorTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the lines below use the directory, the manager
        // and the first project it provides.
        MacroEditorTest::SetUp();
        const QString path = dir.filePath(QStringLiteral("Other.qnproj"));
        // A temporary project writes an empty file under the path, so that there is something to
        // open. It is then opened without becoming the active project, as the assertion further
        // down makes sure: the tests begin in the first project and switch by themselves.
        ASSERT_EQ(NWProject(path).save(), NoError);
        other = manager->openProject(path, false);
        ASSERT_TRUE(other);
        ASSERT_EQ(manager->activeProject(), project);
        window->activateWindow();
    }

    NWProjectSharedPtr other;
};

TEST_F(MacroEditorTwoProjectsTest, ANameBeingEditedIsRenamedInItsOwnProject)
{
    NWMacroAction *macro = addMacro({QStringLiteral("Before")});
    select(macro);
    window->editItemInLibraryBrowser(macro);
    QCoreApplication::processEvents();
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "the name is being edited";
    editor->setText(QStringLiteral("After"));
    // Switching projects accepts the text in the open editor, unlike destroying the window. The
    // edit must be stored in the project it began in, although the other one is active by the time
    // the editor closes.
    manager->setActiveProject(other);
    QCoreApplication::processEvents();
    // One step in the project the edit began in, none in the other.
    EXPECT_EQ(macro->name(), QStringLiteral("After"));
    EXPECT_TRUE(window->hasUnsavedChangesForProject(project));
    EXPECT_FALSE(window->hasUnsavedChangesForProject(other));
    // The first project is made active again before the last step is read, so that the step is
    // looked up where the rename was recorded.
    manager->setActiveProject(project);
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Library Item Name"));
}

} // namespace
