// The menu editor window over a real project: the menu list and current
// menu, menu commands through the dialog seam, the shape page, button
// actions, undo state and the enabled state.

#include "menueditorfixture.h"
#include "logcapture.h"
#include "eventloopwait.h"

#include "editorwindows.h"
#include "filetrailers.h"
#include "menueditorwindows.h"
#include "nwmacroaction.h"
#include "qtprinters.h"
#include "qradialmenuwidget.h"
#include "qradialmenuwindow.h"
#include "qrectangularmenuwidget.h"
#include "qrectangularmenuwindow.h"
#include "qtimagebrowserdialog.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>

namespace {

using MenuEditor = MenuEditorFixture;

// ---- Menu list, current menu, title ----

TEST_F(MenuEditor, ListsMenusWithoutRegardToCaseAndShowsTheFirst)
{
    // The names are given out of order, so Alpha being current shows that the editor takes the
    // first entry of the sorted list and not the first menu it was given.
    openWithEditor({QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("gamma")});
    EXPECT_EQ(comboTexts(ui->menuComboBox),
              QStringList({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    EXPECT_EQ(current(), menu(QStringLiteral("Alpha")));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Menu Editor: Studio"));
    EXPECT_EQ(ui->menuPreviewWidget->selectedButtonIndex(), 0);
}

// The messages are entries of the combo box itself, which is why the list has one row and is
// disabled in both cases instead of being empty.
TEST_F(MenuEditor, WithoutProjectOrMenusTheListSaysSo)
{
    makeEditor();
    EXPECT_EQ(comboTexts(ui->menuComboBox), QStringList(QStringLiteral("There is no open project")));
    EXPECT_FALSE(ui->menuComboBox->isEnabled());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Menu Editor (no open project)"));

    // The project is opened after the editor was made, so the editor has to follow the change of
    // the active project by itself.
    open(QStringLiteral("Empty"));
    EXPECT_EQ(comboTexts(ui->menuComboBox), QStringList(QStringLiteral("No menus have been created")));
    EXPECT_FALSE(ui->menuComboBox->isEnabled());
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Menu Editor: Empty"));
}

// A failed change must leave the old menu as it was, including its signal connections.
// disconnect() returns true only if it found something to remove, so it serves as the probe; it
// also ends the connection, which is why it comes last.
TEST_F(MenuEditor, UnknownMenuNameKeepsTheCurrentMenuConnected)
{
    openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    EXPECT_FALSE(editor->setCurrentMenu(QStringLiteral("Nowhere")));
    EXPECT_EQ(current(), main);
    // Still connected: the disconnection finds the connection.
    EXPECT_TRUE(QObject::disconnect(main, &NWMenu::lastPositionCreatedOrReset, editor.get(),
                                    &QMenuEditorWindow::refreshLastPositionSettings));
}

// Closing emits closed() once and hides the window without deleting it, so the editor and its
// current menu can still be used afterwards.
TEST_F(MenuEditor, ClosingHidesTheWindow)
{
    openWithEditor({QStringLiteral("Main")});
    editor->show();
    QSignalSpy closed(editor.get(), &QMenuEditorWindow::closed);
    editor->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(current(), menu(QStringLiteral("Main")));
}

// The window deleted at quit with a field in focus: the focus the field
// loses then calls nothing of the half-deleted window, and nothing is logged.
TEST_F(MenuEditor, DeletedWithAFieldInFocusItLogsNothing)
{
    openWithEditor({QStringLiteral("Main")});
    editor->show();
    QApplication::setActiveWindow(editor.get());
    ui->buttonAppearanceLabelLineEdit->setFocus();
    // Activation and focus can arrive later through the event loop, so the test waits for them;
    // without the focus the deletion below would not cause the focus loss under test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->buttonAppearanceLabelLineEdit->hasFocus(); }, hangTimeoutMs));
    // Capturing starts after the setup, so that only messages from the deletion itself count.
    LogCapture log;
    editor.reset();
    EXPECT_TRUE(log.messages().isEmpty()) << qPrintable(log.messages().join('\n'));
}

// ---- Menu commands ----

TEST_F(MenuEditor, NewMenuMakesMenuAndWindowAndUndoTakesThemAway)
{
    openWithEditor({QStringLiteral("Main")});
    // The answer is queued before the command runs, since the dialog takes it as soon as it is
    // asked for. The blanks around the name check that it is trimmed: the menu is called "Tools".
    dialogs.answerNextText(QStringLiteral("  Tools  "));
    editor->newMenuEditAction()->trigger();
    settle();
    ASSERT_TRUE(menu(QStringLiteral("Tools")));
    EXPECT_EQ(current(), menu(QStringLiteral("Tools")));
    EXPECT_TRUE(windowOf(QStringLiteral("Tools")));
    // The last recorded request shows what the user was asked and which name was proposed.
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Enter the name for the new menu:"));
    EXPECT_EQ(dialogs.last().inputText, QStringLiteral("Untitled Menu"));
    EXPECT_EQ(editor->undoEditAction()->text(), QStringLiteral("Undo Create Menu"));

    // One undo takes back the menu, its window and the change of the current menu together; redo
    // has to bring back all three.
    editor->undo();
    EXPECT_FALSE(manager->activeProject()->menus().contains(QStringLiteral("Tools")));
    EXPECT_FALSE(windowOf(QStringLiteral("Tools")));
    EXPECT_EQ(current(), menu(QStringLiteral("Main")));

    editor->redo();
    EXPECT_TRUE(windowOf(QStringLiteral("Tools")));
    EXPECT_EQ(current(), menu(QStringLiteral("Tools")));
}

// A command that asks first applies its answer only to what the editor
// showed when it asked: when a request makes another project active while the
// dialog shows, both projects and both undo histories stay as they were.
TEST_F(MenuEditor, AnswersGivenWhileAnotherProjectBecameActiveChangeNothing)
{
    const NWProjectSharedPtr other = open(QStringLiteral("Other"), ProjectContents({QStringLiteral("Else")}));
    const NWProjectSharedPtr studio = openWithEditor({QStringLiteral("Main"), QStringLiteral("Tools")});
    // The files for the import commands are exported from real objects before the loop, so an
    // import that wrongly went through would have valid data to add and the content checks would
    // notice it.
    const QString menuFile = dir.filePath(QStringLiteral("Imported.qnmenu"));
    ASSERT_EQ(menu(QStringLiteral("Tools"))->exportMenu(menuFile), NoError);
    const QString buttonFile = dir.filePath(QStringLiteral("Imported.qnbutton"));
    NWMenuItem imported;
    imported.setLabel(QStringLiteral("Imported"));
    ASSERT_EQ(imported.exportMenuItem(buttonFile), NoError);
    // Stands for the outside request: it runs while a dialog is showing, between the question and
    // its answer.
    const auto switchToOther = [&] { manager->setActiveProject(other); };

    struct Case
    {
        const char *name;
        // The scripted answer to the dialog of the seam; null: its default.
        QString answer;
        std::function<void()> command;
        // False only for the icon command, whose image browser is a real dialog and is handled in
        // the command itself. The other nine cases use the default.
        bool throughTheSeam = true;
    };
    const Case cases[] = {
        {"new menu", QStringLiteral("Fresh"), [&] { editor->newMenu(); }},
        {"rename", QStringLiteral("Renamed"), [&] { editor->renameMenu(); }},
        {"delete", QString(), [&] { editor->deleteMenu(); }},
        {"duplicate", QStringLiteral("Copy"), [&] { editor->duplicateMenu(); }},
        {"import menu", menuFile, [&] { editor->queryForMenuToImport(); }},
        {"import menu from the desktop", QString(), [&] { editor->queryToImportMenu(menuFile); }},
        {"import button", buttonFile, [&] { editor->queryForButtonToImport(); }},
        {"import button from the desktop", QString(), [&] { editor->queryToImportButton(buttonFile); }},
        {"application", dir.filePath(QStringLiteral("tool.desktop")),
         [&] { editor->on_menuInvocationApplicationBrowseButton_clicked(); }},
        {"button icon", QString(),
         [&] {
             // The handler is set up before the click that opens the browser. It switches the
             // project first and accepts afterwards, so the chosen image arrives when the other
             // project is already active.
             whenDialogShows<QtImageBrowserDialog>([&](QtImageBrowserDialog *browser) {
                 switchToOther();
                 browser->listWidget()->setCurrentRow(1);
                 browser->accept();
             });
             editor->on_buttonAppearanceIconButton_clicked();
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends with the other project active, so the next one has to start by going back
        // to this one.
        manager->setActiveProject(studio);
        // The button commands need a selected button as their target.
        editor->setSelectedButton(0);
        // Both projects are compared by content, because a late answer could land in the old
        // project as well as in the new one.
        const QByteArray studioBefore = contentOf(studio);
        const QByteArray otherBefore = contentOf(other);
        if (c.throughTheSeam) {
            // A null string means that nothing is queued and the dialog takes its default; an
            // empty but not null one would count as an answer.
            if (!c.answer.isNull())
                dialogs.answerNextText(c.answer);
            dialogs.whileShowing([&](const DialogRequest &) { switchToOther(); });
        }
        c.command();
        settle();
        EXPECT_EQ(manager->activeProject(), other);
        EXPECT_EQ(contentOf(studio), studioBefore);
        EXPECT_EQ(contentOf(other), otherBefore);
        // The histories must stay empty too: a recorded step without effect would leave the
        // content equal but still offer an undo.
        EXPECT_TRUE(historyOf(studio)->isUndoQueueEmpty());
        EXPECT_TRUE(historyOf(other)->isUndoQueueEmpty());
    }
}

// The refusal is a second dialog after the name prompt, so last() holds the refusal. Neither the
// number of undo steps nor the number of menus may change.
TEST_F(MenuEditor, TakenNamesAreRefusedWithoutStep)
{
    openWithEditor({QStringLiteral("Main"), QStringLiteral("Untitled Menu")});
    const int steps = history()->undoQueueSize();
    struct Case
    {
        QAction *command;
        QString entered;
        QString title;
    };
    // Each row has a command, the name typed and the title of the refusal. The first two share a
    // title, while duplicating uses its own command name.
    const Case cases[] = {
        {editor->newMenuEditAction(), QStringLiteral("Untitled Menu"), QStringLiteral("Conflicting Name")},
        // The unchanged name counts as taken.
        {editor->renameMenuEditAction(), QString(), QStringLiteral("Conflicting Name")},
        {editor->duplicateMenuEditAction(), QStringLiteral("Main"), QStringLiteral("Duplicate Menu")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // A null name stands for the current menu's own name, read when the row runs; this is how
        // renaming to the same name is tried.
        dialogs.answerNextText(c.entered.isNull() ? current()->menuName() : c.entered);
        c.command->trigger();
        EXPECT_EQ(dialogs.last().title, c.title);
        EXPECT_EQ(dialogs.last().text,
                  QStringLiteral("There is already a menu with that name. Please select another."));
    }
    EXPECT_EQ(history()->undoQueueSize(), steps);
    EXPECT_EQ(manager->activeProject()->menus().size(), 2);
}

// A null answer is a cancelled prompt and blanks are a confirmed but useless name. Both end
// silently: two dialogs in total means that no message followed either prompt.
TEST_F(MenuEditor, CancelledOrBlankNamesChangeNothing)
{
    openWithEditor({QStringLiteral("Main")});
    dialogs.answerNextText(QString());
    editor->newMenu();
    dialogs.answerNextText(QStringLiteral("   "));
    editor->newMenu();
    EXPECT_EQ(dialogs.count(), 2);
    EXPECT_TRUE(history()->isUndoQueueEmpty());
}

TEST_F(MenuEditor, RenameIsOneStepOnTheSameMenu)
{
    openWithEditor({QStringLiteral("Main")});
    // The pointer is kept to show that renaming changes the menu in place. After undo the same
    // object is current again under its old name.
    NWMenu *main = current();
    dialogs.answerNextText(QStringLiteral("Home"));
    editor->renameMenu();
    settle();
    EXPECT_EQ(main->menuName(), QStringLiteral("Home"));
    EXPECT_EQ(comboTexts(ui->menuComboBox), QStringList(QStringLiteral("Home")));
    EXPECT_TRUE(windowOf(QStringLiteral("Home")));
    editor->undo();
    EXPECT_EQ(current(), main);
    EXPECT_EQ(main->menuName(), QStringLiteral("Main"));
    EXPECT_EQ(comboTexts(ui->menuComboBox), QStringList(QStringLiteral("Main")));
}

// Undoing the rename by replacing the new name with the old one everywhere would be wrong here.
// References that said "Main" before the rename would then become "Main 2", so undo has to restore
// each reference as it was.
TEST_F(MenuEditor, UndoOfARenameLeavesReferencesToTheNewNameAsTheyWere)
{
    NWProjectSharedPtr project = openWithEditor({QStringLiteral("Main"), QStringLiteral("Main 2"),
                                                 QStringLiteral("Other")});
    // Buttons that open Main and Main 2, a menu placed beside Main and a
    // macro that opens Main.
    NWMenu *other = menu(QStringLiteral("Other"));
    // Two buttons of a third menu hold the references, so they are not affected when Main itself
    // is deleted.
    NWMenuItemAction *opensMain = other->menuItems().at(0)->leftClickMacroAction();
    NWMenuItemAction *opensMain2 = other->menuItems().at(1)->leftClickMacroAction();
    opensMain->setType(NWMenuItemAction::OpenMenu);
    opensMain->setMenuName(QStringLiteral("Main"));
    opensMain2->setType(NWMenuItemAction::OpenMenu);
    opensMain2->setMenuName(QStringLiteral("Main 2"));
    other->setPositionTargetMenu(QStringLiteral("Main"));
    // The macro keeps the menu name inside a list option of its action, a different place from the
    // buttons and the position target, and renaming has to reach it as well.
    auto *macro = new NWMacroAction(QStringLiteral("Open Main"));
    macro->setActions(NWActionList({new NWAction(QStringLiteral("openCloseMenu"), QStringLiteral("menus"),
                                                 QStringList(QStringLiteral("Main")), 1)}));
    // The macro is put into the project's library so that it belongs to the project in which the
    // menu is renamed.
    project->actionLibrary()->addItem(macro);
    // Collects the four references in a fixed order. They read Main, Main 2, Main, Main at first
    // and after the deletion, and Main four times after the rename.
    const auto references = [&] {
        const QVariant opened = macro->actions().at(0)->options()->getOption(QStringLiteral("menus"));
        return QStringList{opensMain->menuName(), opensMain2->menuName(), other->positionTargetMenu(),
                           opened.toStringList().join(',')};
    };
    const QStringList before = references();
    NWMenu *main2 = menu(QStringLiteral("Main 2"));
    // Counted after the setup, which changes the objects directly, so that the difference below
    // comes from the two commands alone.
    const int queued = history()->undoQueueSize();

    // The references to the deleted Main stay; Main 2 then takes its name.
    editor->setCurrentMenu(QStringLiteral("Main"));
    dialogs.answerNextButton(QStringLiteral("Delete Menu"));
    editor->deleteMenu();
    settle();
    const QStringList afterDelete = references();
    editor->setCurrentMenu(QStringLiteral("Main 2"));
    dialogs.answerNextText(QStringLiteral("Main"));
    editor->renameMenu();
    settle();
    // Two commands give two steps: the changed references belong to the rename step and do not add
    // steps of their own.
    EXPECT_EQ(history()->undoQueueSize(), queued + 2);
    EXPECT_EQ(menu(QStringLiteral("Main")), main2);
    const QStringList renamed = references();
    EXPECT_EQ(renamed, QStringList({"Main", "Main", "Main", "Main"}));

    // Only the second reference goes back to "Main 2"; the other three keep "Main", although no
    // menu has that name at this point.
    editor->undo();
    EXPECT_EQ(menu(QStringLiteral("Main 2")), main2);
    EXPECT_EQ(references(), afterDelete);
    // The second undo brings the deleted Main back, and the references that were left alone point
    // to an existing menu again.
    editor->undo();
    EXPECT_EQ(references(), before);
    // Redoing both steps must lead to the same object and the same references as the first time,
    // so the rename has to work again from the restored state.
    editor->redo();
    editor->redo();
    EXPECT_EQ(menu(QStringLiteral("Main")), main2);
    EXPECT_EQ(references(), renamed);
}

TEST_F(MenuEditor, DeleteAsksAndUndoBringsMenuWindowAndButtonsBack)
{
    openWithEditor({QStringLiteral("North"), QStringLiteral("South"), QStringLiteral("West")});
    // South is neither the first menu nor the one shown at the start, so coming back to it later
    // cannot happen by default.
    editor->setCurrentMenu(QStringLiteral("South"));
    NWMenu *south = current();
    // A changed label lets the test recognise the menu's own buttons after undo, as opposed to new
    // ones.
    south->menuItems().at(2)->setLabel(QStringLiteral("Kept"));

    // Cancelling comes first and must leave the menu in place; the same question is then answered
    // with the other button.
    dialogs.answerNextButton(QStringLiteral("Cancel"));
    editor->deleteMenu();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Are you sure you want to delete the menu 'South'?"));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Question);
    EXPECT_TRUE(menu(QStringLiteral("South")));

    dialogs.answerNextButton(QStringLiteral("Delete Menu"));
    editor->deleteMenu();
    settle();
    EXPECT_FALSE(menu(QStringLiteral("South")));
    EXPECT_FALSE(windowOf(QStringLiteral("South")));
    // After the deletion the editor goes to North, the first of the menus that are left.
    EXPECT_EQ(current(), menu(QStringLiteral("North")));

    // Elsewhere first; undo comes back to the deleted menu.
    editor->setCurrentMenu(QStringLiteral("West"));
    editor->undo();
    // Undo returns the same object and not a copy, so the menu has to stay alive while it is out
    // of the project. Other steps can then go on referring to it.
    EXPECT_EQ(menu(QStringLiteral("South")), south);
    EXPECT_EQ(current(), south);
    // Undo has to restore the ownership too: the project is the parent of the menu again.
    EXPECT_EQ(south->parent(), manager->activeProject().data());
    EXPECT_TRUE(windowOf(QStringLiteral("South")));
    EXPECT_EQ(south->menuItems().at(2)->label(), QStringLiteral("Kept"));
}

// With no menu left the editor has to work with a null current menu and show the message in the
// list; undo leads from that state back to the menu.
TEST_F(MenuEditor, DeletingTheOnlyMenuLeavesNone)
{
    openWithEditor({QStringLiteral("Main")});
    dialogs.answerNextButton(QStringLiteral("Delete Menu"));
    editor->deleteMenu();
    settle();
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(comboTexts(ui->menuComboBox), QStringList(QStringLiteral("No menus have been created")));
    editor->undo();
    EXPECT_EQ(current(), menu(QStringLiteral("Main")));
}

// The proposal adds a number to the whole name and does not read a number already in it. For
// "Main" the 2 is taken, so 3 follows; "Main 2" is treated as a name of its own and gives "Main 2
// 2".
TEST_F(MenuEditor, DuplicateProposesTheNextFreeNumber)
{
    openWithEditor({QStringLiteral("Main"), QStringLiteral("Main 2")});
    const struct
    {
        const char *menu;
        const char *proposal;
    } cases[] = {{"Main", "Main 3"}, {"Main 2", "Main 2 2"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu);
        editor->setCurrentMenu(QString::fromLatin1(c.menu));
        // Cancelling keeps the project unchanged, so the second case is tried against the same two
        // names.
        dialogs.answerNextText(QString());
        editor->duplicateMenu();
        EXPECT_EQ(dialogs.last().inputText, QString::fromLatin1(c.proposal));
    }
}

TEST_F(MenuEditor, DuplicateCopiesButtonsAndUndoRemovesTheCopy)
{
    openWithEditor({QStringLiteral("Main")});
    current()->menuItems().at(1)->setLabel(QStringLiteral("Copied"));
    dialogs.answerNextText(QStringLiteral("Copy"));
    editor->duplicateMenu();
    settle();
    NWMenu *copy = menu(QStringLiteral("Copy"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(current(), copy);
    EXPECT_EQ(copy->menuItems().at(1)->label(), QStringLiteral("Copied"));
    // Equal labels on different objects show a deep copy: editing a button of the copy leaves the
    // original alone.
    EXPECT_NE(copy->menuItems().at(1), menu(QStringLiteral("Main"))->menuItems().at(1));
    EXPECT_TRUE(windowOf(QStringLiteral("Copy")));

    editor->undo();
    EXPECT_FALSE(menu(QStringLiteral("Copy")));
    EXPECT_EQ(current(), menu(QStringLiteral("Main")));
}

TEST_F(MenuEditor, NamesSurviveSaveAndReload)
{
    NWProjectSharedPtr project = openWithEditor({QStringLiteral("Main")});
    // Separators, brackets, an equals sign and leading marks could be mistaken for structure when
    // a file is written or read. "main" is added beside the existing "Main", so names that differ
    // only in case must stay two menus.
    const QStringList names = {QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("[General]"),
                               QStringLiteral("__type"), QStringLiteral("@QNesc_x"), QStringLiteral("x=y;z"),
                               QStringLiteral("main")};
    for (const QString &name : names) {
        dialogs.answerNextText(name);
        editor->newMenu();
    }
    ASSERT_EQ(project->save(), NoError);
    // A second project object reads the saved file by its path, so the names come from disk and
    // not from the menus still in memory.
    NWProject reloaded(project->path());
    QString hash;
    bool valid = false;
    reloaded.load(hash, valid);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // The lookup gives null for a name that got lost or changed, so it is asserted before the
        // menu is used.
        ASSERT_TRUE(reloaded.menus().value(name));
        EXPECT_EQ(reloaded.menus().value(name)->menuName(), name);
    }
}

// ---- Shape ----

TEST_F(MenuEditor, ShapeChangeBetweenKindsSwapsWindowAndPreviewAlsoOnUndo)
{
    // The editor starts with a radial menu, whose window and preview are of other classes than
    // those of a rectangular one. Changing the kind therefore replaces both widgets and does not
    // just repaint them.
    openWithEditor({QStringLiteral("Main")});
    ASSERT_TRUE(qobject_cast<QRadialMenuWindow *>(windowOf(QStringLiteral("Main"))));
    ASSERT_TRUE(qobject_cast<QRadialMenuWidget *>(ui->menuPreviewWidget->menuWidget()));
    const int buttonsPerRing = current()->buttonsPerRing();

    // Separators shift the rows of the list, so the row is looked up from the shape number.
    activate(ui->menuShapeComboBox, shapeIndex(ui, NWMenu::RectangularShape));
    settle();
    EXPECT_EQ(current()->menuShape(), NWMenu::RectangularShape);
    EXPECT_EQ(current()->buttonsPerRing(), buttonsPerRing);
    EXPECT_TRUE(qobject_cast<QRectangularMenuWindow *>(windowOf(QStringLiteral("Main"))));
    EXPECT_TRUE(qobject_cast<QRectangularMenuWidget *>(ui->menuPreviewWidget->menuWidget()));
    // isVisibleTo() tells whether a field would show if the window did, so the page can be checked
    // without showing the editor.
    EXPECT_TRUE(ui->menuShapeRowsSpinBox->isVisibleTo(editor.get()));
    EXPECT_FALSE(ui->menuShapeSizeSpinBox->isVisibleTo(editor.get()));
    EXPECT_EQ(history()->undoQueueSize(), 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Change Menu Shape"));

    // The selection is made on the rectangular preview, which undo replaces, so the index has to
    // be carried over to the new widget.
    editor->setSelectedButton(2);
    editor->undo();
    EXPECT_EQ(current()->menuShape(), 0);
    EXPECT_TRUE(qobject_cast<QRadialMenuWindow *>(windowOf(QStringLiteral("Main"))));
    EXPECT_TRUE(qobject_cast<QRadialMenuWidget *>(ui->menuPreviewWidget->menuWidget()));
    // The new preview widget keeps the selected button.
    EXPECT_EQ(ui->menuPreviewWidget->selectedButtonIndex(), 2);
    EXPECT_TRUE(ui->buttonAppearanceLabelLineEdit->isEnabled());
    editor->redo();
    EXPECT_TRUE(qobject_cast<QRectangularMenuWindow *>(windowOf(QStringLiteral("Main"))));
    EXPECT_TRUE(qobject_cast<QRectangularMenuWidget *>(ui->menuPreviewWidget->menuWidget()));
}

// A half circle has room for at most 4 buttons per ring here and gets its own position, so one
// choice changes three values: shape 0 to 1, buttons 8 to 4 and position 0 to 2. They form one
// step, and one undo restores all three.
TEST_F(MenuEditor, HalfCircleClampsButtonsAndTakesItsPlaceInOneStep)
{
    openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    // Set on the menu directly, so nothing is recorded and the shape change below is the only
    // step. The refresh then lets the page show the 8.
    main->setButtonsPerRing(8);
    editor->refreshSettings();
    activate(ui->menuShapeComboBox, shapeIndex(ui, 1));
    settle();
    EXPECT_EQ(main->menuShape(), 1);
    EXPECT_EQ(main->buttonsPerRing(), 4);
    EXPECT_EQ(main->position(), 2);
    EXPECT_EQ(history()->undoQueueSize(), 1);
    EXPECT_EQ(comboTexts(ui->menuShapeButtonsComboBox),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_TRUE(qobject_cast<QRadialMenuWindow *>(windowOf(QStringLiteral("Main"))));

    editor->undo();
    EXPECT_EQ(main->menuShape(), 0);
    EXPECT_EQ(main->buttonsPerRing(), 8);
    EXPECT_EQ(main->position(), 0);
}

// Activating an entry is not yet a change: the handlers have to compare with the menu first, or a
// click on the current entry would add an empty step.
TEST_F(MenuEditor, ChoosingWhatTheMenuHasRecordsNothing)
{
    openWithEditor({QStringLiteral("Main")});
    activate(ui->menuShapeComboBox, shapeIndex(ui, current()->menuShape()));
    // Row 0 stands for one ring, so the row is the number of rings less one.
    activate(ui->menuShapeRingsComboBox, current()->numRings() - 1);
    activate(ui->menuShapeButtonsComboBox, ui->menuShapeButtonsComboBox->currentIndex());
    EXPECT_TRUE(history()->isUndoQueueEmpty());
}

TEST_F(MenuEditor, RingsAndButtonsPerRingAreOneStepEach)
{
    openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    activate(ui->menuShapeRingsComboBox, 1);
    EXPECT_EQ(main->numRings(), 2);
    // Looked up by its text, so the test does not depend on which numbers the list offers before
    // 3.
    activate(ui->menuShapeButtonsComboBox, ui->menuShapeButtonsComboBox->findText(QStringLiteral("3")));
    EXPECT_EQ(main->buttonsPerRing(), 3);
    EXPECT_EQ(history()->undoQueueSize(), 2);
    // The last button of two rings of three is selected; undoing both keeps
    // a button of the smaller menu selected.
    editor->setSelectedButton(main->buttonCount() - 1);
    editor->undo();
    editor->undo();
    EXPECT_EQ(main->numRings(), 1);
    EXPECT_LT(ui->menuPreviewWidget->selectedButtonIndex(), main->buttonCount());
}

// Stepping the field changes the menu and its window at once, while the undo step stays open until
// the edit is finished. Six steps of 5 turn 200 into 230, and the window's radius becomes 115.
TEST_F(MenuEditor, DiameterEditIsOneOpenStepAndResizesTheWindow)
{
    openWithEditor({QStringLiteral("Main")});
    editor->show();
    NWMenu *main = current();
    main->setDiameter(200);
    editor->refreshSettings();
    QSpinBox *size = ui->menuShapeSizeSpinBox;
    size->setFocus();
    // A field only has the focus in an active window, and the test needs it to act like a user's
    // edit.
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(size->hasFocus());
    for (int i = 0; i < 6; ++i)
        size->stepUp();
    EXPECT_EQ(main->diameter(), 230);
    // The pointer is used again after undo, so a change of size has to resize the existing window
    // and not make a new one.
    auto *window = qobject_cast<QRadialMenuWindow *>(windowOf(QStringLiteral("Main")));
    ASSERT_TRUE(window);
    EXPECT_DOUBLE_EQ(window->radialMenuRadius(), 115);
    size->clearFocus();
    // Finishing the edit closes the step, and the six changes are recorded as a single one.
    emit size->editingFinished();
    EXPECT_EQ(history()->undoQueueSize(), 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Diameter"));

    editor->undo();
    EXPECT_EQ(main->diameter(), 200);
    EXPECT_DOUBLE_EQ(window->radialMenuRadius(), 100);

    // The radius is half the diameter in whole pixels.
    editor->setRadialWindowDiameter(QStringLiteral("Main"), 101);
    EXPECT_DOUBLE_EQ(window->radialMenuRadius(), 50);
}

// Unlike the diameter, each change of the rows is a step of its own. The menu goes from 2 rows to
// 3 and then 4, and two undos lead back to 2 with the width and height it had.
TEST_F(MenuEditor, RowsAreAStepPerValueAndUndoKeepsTheSize)
{
    openWithEditor({QStringLiteral("Main")});
    activate(ui->menuShapeComboBox, shapeIndex(ui, NWMenu::RectangularShape));
    NWMenu *main = current();
    const QSize size(main->width(), main->height());
    const int steps = history()->undoQueueSize();
    editor->on_menuShapeRowsSpinBox_editUpdated(main->rows(), main->rows() + 1);
    // The current number is read again, so this call goes on from the row the first one added.
    editor->on_menuShapeRowsSpinBox_editUpdated(main->rows(), main->rows() + 1);
    EXPECT_EQ(history()->undoQueueSize(), steps + 2);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu Rows"));
    editor->undo();
    editor->undo();
    EXPECT_EQ(main->rows(), 2);
    EXPECT_EQ(QSize(main->width(), main->height()), size);
}

// Buttons that a larger grid or more rings add leave with the step: after
// undo the project saves as it did before, and redo brings back the same
// buttons.
TEST_F(MenuEditor, UndoingALargerGridOrMoreRingsSavesTheFileAsBefore)
{
    const NWProjectSharedPtr project =
        openWithEditor({QStringLiteral("Rings"), QStringLiteral("PerRing"), QStringLiteral("Grid")});
    // Saves and reads back the raw bytes. Comparing them finds leftovers that the editor does not
    // show, such as buttons beyond the visible grid.
    const auto savedFile = [&project] {
        EXPECT_EQ(project->save(), NoError);
        QByteArray bytes;
        EXPECT_EQ(readWholeFile(project->path(), bytes), QFileDevice::NoError);
        return bytes;
    };
    // The first function prepares a menu from which the second, the edit under test, makes it
    // grow.
    struct Case
    {
        const char *menu;
        std::function<void()> before;
        std::function<void()> edit;
    };
    // The order of the rows matters: the last one has nothing to prepare because it goes on with
    // the rectangular grid of six columns that the row before leaves after its redo.
    const Case cases[] = {
        {"Rings", [] {}, [&] { activate(ui->menuShapeRingsComboBox, 1); }},
        {"PerRing",
         [&] {
             // Two rings of two are small enough that going to 8 per ring, 16 in all, has to add
             // buttons.
             current()->setButtonsPerRing(2);
             current()->setNumberOfRings(2);
         },
         [&] { activate(ui->menuShapeButtonsComboBox, ui->menuShapeButtonsComboBox->findText(QStringLiteral("8"))); }},
        {"Grid", [&] { activate(ui->menuShapeComboBox, shapeIndex(ui, NWMenu::RectangularShape)); },
         [&] { editor->on_menuShapeColumnsSpinBox_editUpdated(current()->columns(), 6); }},
        {"Grid", [] {}, [&] { editor->on_menuShapeRowsSpinBox_editUpdated(current()->rows(), 7); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menu);
        editor->setCurrentMenu(QString::fromLatin1(c.menu));
        NWMenu *edited = current();
        c.before();
        // The preparation may change the menu behind the editor's back, so the fields are filled
        // again before the edit uses them.
        editor->refreshSettings();
        settle();
        const QByteArray before = savedFile();
        const int buttons = edited->menuItems().size();
        c.edit();
        settle();
        // Without new buttons the checks after undo would pass and prove nothing, so the growth is
        // asserted first.
        ASSERT_GT(edited->menuItems().size(), buttons);
        const NWMenuItemVector grown = edited->menuItems();
        editor->undo();
        EXPECT_EQ(edited->menuItems().size(), buttons);
        EXPECT_EQ(savedFile(), before);
        editor->redo();
        // The vectors hold pointers, so this compares the objects themselves: redo must put back
        // the buttons it had added and not make others, which later steps would not know.
        EXPECT_EQ(edited->menuItems(), grown);
        // Buttons taken out by undo must belong to the menu again after redo, so that they are
        // owned by it like the rest.
        for (NWMenuItem *item : grown)
            EXPECT_EQ(item->parent(), edited);
    }
}

// ---- Refreshing records nothing ----

TEST_F(MenuEditor, ShowingMenusAndRefreshingRecordNothingAndKeepRedo)
{
    openWithEditor({QStringLiteral("Grid"), QStringLiteral("Round")});
    NWMenu *grid = menu(QStringLiteral("Grid"));
    editor->setCurrentMenu(QStringLiteral("Grid"));
    activate(ui->menuShapeComboBox, shapeIndex(ui, NWMenu::RectangularShape));
    settle();
    // A stored size below what the window allows is shown raised, not
    // written.
    grid->setWidth(5);
    editor->setCurrentMenu(QStringLiteral("Round"));
    // The field has the focus while the menu changes, so the refresh puts a raised value into a
    // field that looks as if it were being edited. This must not be taken for input and written to
    // the menu.
    ui->menuShapeWidthSpinBox->setFocus();
    editor->setCurrentMenu(QStringLiteral("Grid"));
    // The menu keeps its 5 while the field shows the larger value.
    EXPECT_EQ(grid->width(), 5);
    EXPECT_GT(ui->menuShapeWidthSpinBox->value(), 5);

    // Undoing leaves one step to redo. Recording a new step would drop it, so the redo queue shows
    // a false recording even where the number of undo steps looks right.
    editor->undo();
    const int undoSteps = history()->undoQueueSize();
    ASSERT_EQ(history()->redoQueueSize(), 1);
    editor->setCurrentMenu(QStringLiteral("Round"));
    editor->setCurrentMenu(QStringLiteral("Grid"));
    editor->refreshSettings();
    settle();
    EXPECT_EQ(history()->undoQueueSize(), undoSteps);
    EXPECT_EQ(history()->redoQueueSize(), 1);
    EXPECT_FALSE(editor->hasUnsavedChanges());
}

// ---- Undo state ----

TEST_F(MenuEditor, UndoComesBackToTheMenuAndPageOfTheStep)
{
    openWithEditor({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    ui->menuSettingsTabWidget->setCurrentIndex(0);
    activate(ui->menuShapeRingsComboBox, 1);
    settle();
    editor->setCurrentMenu(QStringLiteral("Beta"));
    ui->menuSettingsTabWidget->setCurrentIndex(3);

    editor->undo();
    EXPECT_EQ(current(), menu(QStringLiteral("Alpha")));
    EXPECT_EQ(ui->menuSettingsTabWidget->currentIndex(), 0);
    EXPECT_EQ(current()->numRings(), 1);
    // Redo is called from the other menu as well, since it has to find its way back just as undo
    // does.
    editor->setCurrentMenu(QStringLiteral("Beta"));
    editor->redo();
    EXPECT_EQ(current(), menu(QStringLiteral("Alpha")));
    EXPECT_EQ(current()->numRings(), 2);
}

TEST_F(MenuEditor, UndoStateOfAButtonEditNamesMenuButtonAndClick)
{
    openWithEditor({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    editor->setSelectedButton(3);
    // Row 2 of this list is the double click, which is why the action lands in the button's double
    // click and not in its left click.
    activate(ui->buttonActionClickComboBox, 2);
    editor->onButtonActionCloseCurrentMenuPicked();
    settle();
    EXPECT_EQ(menu(QStringLiteral("Alpha"))->menuItems().at(3)->doubleClickMacroAction()->type(),
              NWMenuItemAction::CloseCurrentMenu);
    // Both the menu and the click are changed before undo, so the three checks of menu, button 3
    // and click 2 cannot pass by staying where they were.
    editor->setCurrentMenu(QStringLiteral("Beta"));
    activate(ui->buttonActionClickComboBox, 0);

    editor->undo();
    EXPECT_EQ(current(), menu(QStringLiteral("Alpha")));
    EXPECT_EQ(ui->menuPreviewWidget->selectedButtonIndex(), 3);
    EXPECT_EQ(ui->buttonActionClickComboBox->currentIndex(), 2);
    EXPECT_EQ(current()->menuItems().at(3)->doubleClickMacroAction()->type(), NWMenuItemAction::NoAction);
}

// Undo steps can keep a retriever longer than the window lives, so it must notice that the window
// is gone and return an empty state instead of reading from it.
TEST_F(MenuEditor, StateRetrieverOutlivesTheWindow)
{
    openWithEditor({QStringLiteral("Main")});
    const UIStateRetriever retriever = editor->getUIStateRetriever(QMenuEditorWindow::CurrentMenuState);
    // The second value of this state is the name of the current menu.
    EXPECT_EQ(retriever().values.value(1).toString(), QStringLiteral("Main"));
    editor.reset();
    EXPECT_EQ(retriever(), UIState());
}

// ---- Button actions ----

TEST_F(MenuEditor, EachButtonActionIsOneStep)
{
    openWithEditor({QStringLiteral("Main"), QStringLiteral("Other")}, {{QStringLiteral("Tools"), QStringLiteral("Run")}});
    // The path starts with "@project", which is resolved against the project passed along, here
    // the active one.
    NWMacroAction *macro = manager->macroActionAtPath(
        {QStringLiteral("@project"), QStringLiteral("Tools"), QStringLiteral("Run")}, manager->activeProject(), true);
    ASSERT_TRUE(macro);
    // The action object stays the same through all steps below; only its type, path and menu name
    // change.
    NWMenuItemAction *left = current()->menuItems().at(0)->leftClickMacroAction();

    // A macro, shown with its path.
    editor->setButtonActionToMacro(macro, left);
    EXPECT_EQ(left->type(), NWMenuItemAction::RunMacro);
    EXPECT_EQ(left->macroPath(), macro->fullPath());
    EXPECT_EQ(ui->buttonActionMacroActionMenuButton->text(), QStringLiteral("Run"));
    EXPECT_TRUE(ui->buttonActionOpenEditorButton->isVisibleTo(editor.get()));
    EXPECT_TRUE(ui->buttonActionPathLabel->text().endsWith(QStringLiteral("Tools / Run")));
    EXPECT_EQ(ui->buttonActionDescriptionLabel->text(), QStringLiteral("Macro has no description"));

    // Toggle a menu: type and name in one step.
    pickMenuTarget(QStringLiteral("Toggle Menu"), QStringLiteral("Other"));
    EXPECT_EQ(left->type(), NWMenuItemAction::ToggleMenu);
    EXPECT_EQ(left->menuName(), QStringLiteral("Other"));
    EXPECT_EQ(ui->buttonActionMacroActionMenuButton->text(), QStringLiteral("Toggle Menu"));
    EXPECT_EQ(ui->buttonActionOpenMenuNameLabel->text(), QStringLiteral("Other"));

    // Close the current menu keeps the menu name.
    editor->onButtonActionCloseCurrentMenuPicked();
    EXPECT_EQ(left->type(), NWMenuItemAction::CloseCurrentMenu);
    EXPECT_EQ(left->menuName(), QStringLiteral("Other"));
    EXPECT_FALSE(ui->buttonActionOpenMenuNameLabel->isVisibleTo(editor.get()));

    // No action clears the path.
    editor->setButtonActionToMacro(nullptr, left);
    EXPECT_EQ(left->type(), NWMenuItemAction::NoAction);
    EXPECT_TRUE(left->macroPath().isEmpty());
    EXPECT_EQ(ui->buttonActionMacroActionMenuButton->text(), QStringLiteral("No Action"));
    // Four choices, four steps: macro, toggle, close and no action.
    EXPECT_EQ(history()->undoQueueSize(), 4);

    // The types expected after each undo, newest step first, down to the state before the first
    // choice.
    const struct
    {
        int type;
        bool hasPath;
    } undone[] = {{NWMenuItemAction::CloseCurrentMenu, false}, {NWMenuItemAction::ToggleMenu, true},
                  {NWMenuItemAction::RunMacro, true}, {NWMenuItemAction::NoAction, false}};
    for (const auto &step : undone) {
        editor->undo();
        EXPECT_EQ(left->type(), step.type);
    }
    // After the last undo the path and the menu name are empty again, so the steps have restored
    // these as well as the type.
    EXPECT_TRUE(left->macroPath().isEmpty());
    EXPECT_TRUE(left->menuName().isEmpty());
}

TEST_F(MenuEditor, TheMacroBoxShowsAMacroChangedElsewhereWhenTheWindowIsActivatedAgain)
{
    openWithEditor({QStringLiteral("Main")}, {{QStringLiteral("Tools"), QStringLiteral("Run")}});
    NWMacroAction *macro = manager->macroActionAtPath(
        {QStringLiteral("@project"), QStringLiteral("Tools"), QStringLiteral("Run")}, manager->activeProject(), true);
    ASSERT_TRUE(macro);
    editor->setButtonActionToMacro(macro, current()->menuItems().at(0)->leftClickMacroAction());
    editor->show();
    // A second window takes the activation, so that coming back to the editor is a real change of
    // the active window.
    QWidget elsewhere;  // the macro editor, say
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    // Changed directly on the macro, without a step and without telling the editor.
    macro->setName(QStringLiteral("Walk"));
    macro->setInfo(QStringLiteral("Walks"));
    EXPECT_EQ(ui->buttonActionMacroActionMenuButton->text(), QStringLiteral("Run"));  // not refreshed behind

    // Becoming active makes the editor read the macro again, which is how changes made in another
    // window reach its labels.
    QApplication::setActiveWindow(editor.get());
    EXPECT_EQ(ui->buttonActionMacroActionMenuButton->text(), QStringLiteral("Walk"));
    // The button without a label of its own is named by its macro.
    EXPECT_EQ(ui->buttonComboBox->itemText(0), QStringLiteral("1: Walk"));
    EXPECT_TRUE(ui->buttonActionPathLabel->text().endsWith(QStringLiteral("Tools / Walk")));
    EXPECT_EQ(ui->buttonActionDescriptionLabel->text(), QStringLiteral("Walks"));
    EXPECT_EQ(history()->undoQueueSize(), 1);  // refreshing records nothing
}

TEST_F(MenuEditor, MissingMacroIsShownAsNotFound)
{
    openWithEditor({QStringLiteral("Main")});
    NWMenuItemAction *left = current()->menuItems().at(0)->leftClickMacroAction();
    // Stores a path for which the project has no macro, as can remain after a macro is removed.
    // The editor has to keep working with the path alone.
    left->setType(NWMenuItemAction::RunMacro);
    left->setMacroPath({QStringLiteral("@project"), QStringLiteral("Gone")});
    // The action was changed directly, so the page has to be refreshed before it can show the
    // result.
    editor->refreshButtonSettings();
    // Only the last part of the path is shown, without "@project".
    EXPECT_EQ(ui->buttonActionMacroActionMenuButton->text(), QStringLiteral("Macro not found: Gone"));
    EXPECT_TRUE(ui->buttonActionMacroActionMenuButton->styleSheet().contains(QStringLiteral("italic")));
    EXPECT_FALSE(ui->buttonActionOpenEditorButton->isVisibleTo(editor.get()));
}

// The click list is set to the double click first, to show that it does not matter for a drop on
// the preview: button 3 gets the macro as its left click.
TEST_F(MenuEditor, PreviewDropSetsTheLeftClickWhateverClickIsShown)
{
    openWithEditor({QStringLiteral("Main")}, {{QStringLiteral("Run")}});
    NWMacroAction *macro = manager->macroActionAtPath({QStringLiteral("@project"), QStringLiteral("Run")},
                                                      manager->activeProject(), true);
    activate(ui->buttonActionClickComboBox, 2);
    emit ui->menuPreviewWidget->macroDropped(macro, 3);
    NWMenuItem *button = current()->menuItems().at(3);
    EXPECT_EQ(button->leftClickMacroAction()->type(), NWMenuItemAction::RunMacro);
    EXPECT_EQ(button->doubleClickMacroAction()->type(), NWMenuItemAction::NoAction);
    // The number of buttons is one past the last index. This drop and the one without a macro are
    // ignored, so the single step comes from the first drop.
    emit ui->menuPreviewWidget->macroDropped(macro, current()->buttonCount());
    emit ui->menuPreviewWidget->macroDropped(nullptr, 0);
    EXPECT_EQ(history()->undoQueueSize(), 1);
}

// The text reaches the button with each key, while the undo step covers the whole visit to the
// field. Three letters and a change of focus make one step, and undo removes all three.
TEST_F(MenuEditor, ButtonInfoTypingIsOneStep)
{
    openWithEditor({QStringLiteral("Main")});
    editor->show();
    QApplication::setActiveWindow(editor.get());
    NWMenuItem *button = current()->menuItems().at(0);
    ui->buttonInfoTextEdit->setFocus();
    QTest::keyClicks(ui->buttonInfoTextEdit, QStringLiteral("abc"));
    EXPECT_EQ(button->info(), QStringLiteral("abc"));
    // Moving the focus away is what ends the edit, so the steps are counted after it.
    ui->menuComboBox->setFocus();
    EXPECT_EQ(history()->undoQueueSize(), 1);
    editor->undo();
    EXPECT_EQ(button->info(), QString());
}

// A button is named by its own label first, then by what its left click does, and by "<Unlabeled>"
// if it has neither. The numbers start at 1, so index 2 is shown as "3: Open Other".
TEST_F(MenuEditor, ButtonSelectorNamesEachButtonAsThePreviewShowsIt)
{
    openWithEditor({QStringLiteral("Main"), QStringLiteral("Other")}, {{QStringLiteral("Shell Note")}});
    NWMacroAction *macro = manager->macroActionAtPath({QStringLiteral("@project"), QStringLiteral("Shell Note")},
                                                      manager->activeProject(), true);
    ASSERT_TRUE(macro);
    editor->setCurrentMenu(QStringLiteral("Main"));
    const NWMenuItemVector items = current()->menuItems();
    items.at(0)->setLabel(QStringLiteral("Copy"));
    // Without a label of its own a button shows what its left click does.
    editor->setButtonActionToMacro(macro, items.at(1)->leftClickMacroAction());
    items.at(2)->leftClickMacroAction()->setType(NWMenuItemAction::OpenMenu);
    items.at(2)->leftClickMacroAction()->setMenuName(QStringLiteral("Other"));
    // This button has both a label and a macro, and the label wins.
    items.at(4)->setLabel(QStringLiteral("Mine"));
    editor->setButtonActionToMacro(macro, items.at(4)->leftClickMacroAction());
    // Some of the names were set directly on the buttons, so the list has to be filled again to
    // show them.
    editor->refreshButtonComboBox();
    const QStringList shown{"1: Copy", "2: Shell Note", "3: Open Other", "4: <Unlabeled>", "5: Mine"};
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ(ui->buttonComboBox->itemText(i), shown.at(i));
    EXPECT_EQ(ui->buttonComboBox->count(), current()->buttonCount());
    // Choosing in the list selects the button of the same index in the preview, because the two
    // share one selection.
    activate(ui->buttonComboBox, 2);
    EXPECT_EQ(ui->menuPreviewWidget->selectedButtonIndex(), 2);
}

// ---- Enabled state ----

TEST_F(MenuEditor, EnabledStateFollowsProjectMenusAndReadOnly)
{
    makeEditor();
    EXPECT_FALSE(editor->newMenuEditAction()->isEnabled());
    EXPECT_FALSE(editor->importMenuEditAction()->isEnabled());
    EXPECT_FALSE(ui->menuSettingsTabWidget->isEnabled());
    EXPECT_FALSE(ui->menuEditMenuButton->isEnabled());
    EXPECT_FALSE(ui->buttonAppearanceLabelLineEdit->isEnabled());

    open(QStringLiteral("Empty"));
    // A project is enough to create or import a menu, while renaming and exporting need a menu to
    // work on.
    EXPECT_TRUE(editor->newMenuEditAction()->isEnabled());
    EXPECT_TRUE(editor->importMenuEditAction()->isEnabled());
    EXPECT_FALSE(editor->renameMenuEditAction()->isEnabled());
    EXPECT_FALSE(editor->exportMenuEditAction()->isEnabled());
    EXPECT_FALSE(ui->menuSettingsTabWidget->isEnabled());
    EXPECT_FALSE(ui->menuInfoTextEdit->isEnabled());

    // The built-in project: menus to look at, nothing to change.
    auto *builtIn = new NWProject(QStringLiteral(":/projects/Built-in.qnproj"));
    NWMenuMap menus;
    menus.insert(QStringLiteral("Main"), new NWMenu(QStringLiteral("Main"), builtIn));
    builtIn->setMenus(menus);
    // The manager sets up the project before it becomes active, and the shared pointer it returns
    // is what is activated.
    manager->setActiveProject(manager->setupNewProject(builtIn));
    ASSERT_TRUE(manager->activeProject()->isReadOnly());
    // The commands that would change the project are disabled; the two exports below only read it
    // and stay available.
    for (QAction *action : {editor->newMenuEditAction(), editor->renameMenuEditAction(),
                            editor->deleteMenuEditAction(), editor->duplicateMenuEditAction(),
                            editor->importMenuEditAction(), editor->importButtonEditAction()})
        EXPECT_FALSE(action->isEnabled()) << qPrintable(action->text());
    EXPECT_TRUE(editor->exportMenuEditAction()->isEnabled());
    EXPECT_TRUE(editor->exportButtonEditAction()->isEnabled());
    // The tab widget itself stays enabled so that the user can still move between pages, while the
    // content of each page is disabled.
    EXPECT_TRUE(ui->menuSettingsTabWidget->isEnabled());
    for (int page = 0; page < ui->menuSettingsTabWidget->count(); ++page)
        EXPECT_FALSE(ui->menuSettingsTabWidget->widget(page)->isEnabled()) << page;
    // isHidden() tells that a widget was hidden on purpose, so it works although the editor window
    // was never shown.
    EXPECT_TRUE(ui->menuEditMenuButton->isHidden());
    EXPECT_TRUE(ui->buttonNumberButton->isHidden());
    EXPECT_FALSE(ui->buttonActionMacroActionMenuButton->isEnabled());
    EXPECT_FALSE(ui->buttonInfoTextEdit->parentWidget()->isEnabled());
    EXPECT_FALSE(ui->buttonAppearanceLabelLineEdit->isEnabled());
}

// The signals are emitted directly, which skips the widgets' own handling of a drag. The editor's
// handlers therefore have to check for a read-only project themselves, both for the preview and
// for the macro box.
TEST_F(MenuEditor, ReadOnlyProjectRefusesMacroDrops)
{
    auto *builtIn = new NWProject(QStringLiteral(":/projects/Built-in.qnproj"));
    NWMenuMap menus;
    menus.insert(QStringLiteral("Main"), new NWMenu(QStringLiteral("Main"), builtIn));
    builtIn->setMenus(menus);
    manager->setActiveProject(manager->setupNewProject(builtIn));
    // The editor is made when the project is already active, so it has to take up the existing
    // state and cannot wait for a change.
    makeEditor();
    NWMacroAction macro(QStringLiteral("Run"));
    emit ui->menuPreviewWidget->macroDropped(&macro, 0);
    emit ui->buttonSettingsMacroGroupBox->macroDropped(&macro);
    EXPECT_EQ(current()->menuItems().at(0)->leftClickMacroAction()->type(), NWMenuItemAction::NoAction);
    EXPECT_TRUE(history()->isUndoQueueEmpty());
}

TEST_F(MenuEditor, ButtonSettingsNeedASelectedButton)
{
    openWithEditor({QStringLiteral("Main")});
    EXPECT_TRUE(ui->buttonAppearanceLabelLineEdit->isEnabled());
    // One past the last index stands for no valid selection. The editor must then give a null
    // button and disable the settings that would write to one.
    ui->menuPreviewWidget->setSelectedButtonIndex(current()->buttonCount());
    editor->refreshSettings();
    EXPECT_EQ(editor->currentMenuItem(), nullptr);
    EXPECT_FALSE(ui->buttonAppearanceLabelLineEdit->isEnabled());
    EXPECT_FALSE(ui->buttonComboBox->isEnabled());
    EXPECT_FALSE(editor->exportButtonEditAction()->isEnabled());
}

// Closing a project whose changes the user discards leaves nothing unsaved:
// "Save All Projects" follows at once.
TEST_F(MenuEditor, SaveAllFollowsAProjectClosedWithoutSaving)
{
    // This test uses the window that the manager creates and not the fixture's own, since the
    // manager has to ask its editor about unsaved changes.
    installMenuEditor();
    open(QStringLiteral("Other"), ProjectContents({QStringLiteral("Else")}));
    // A weak pointer, so that the test does not keep the project alive after it is closed.
    const NWProjectWeakPtr studio = open(QStringLiteral("Studio"), ProjectContents({QStringLiteral("Main")}));
    manager->showMenuEditorWindow();
    auto *window = qobject_cast<QMenuEditorWindow *>(manager->menuEditorWindow());
    ASSERT_TRUE(window);
    QMenu file;
    QAction *saveAll = manager->createSaveAllProjectsMenu(&file, {});
    EXPECT_FALSE(saveAll->isEnabled());
    // A click on the check box makes a change to the current button, which is enough to enable the
    // command.
    window->form()->buttonAppearanceEnabledCheckBox->click();
    EXPECT_TRUE(saveAll->isEnabled());

    // Queued before closing, because closeProject() asks about the change while it runs.
    dialogs.answerNextButton(QStringLiteral("Discard Changes"));
    EXPECT_TRUE(manager->closeProject(studio, ApplicationManager::QueryUserToSaveChanges));
    EXPECT_FALSE(manager->hasUnsavedChanges());
    // Checked directly after closing, without letting events run, since the command has to follow
    // at once.
    EXPECT_FALSE(saveAll->isEnabled());
    // The window is deleted while its installation is still in place, and the installation is then
    // removed so that later tests start without it.
    delete window;
    EditorWindows::install(nullptr);
}

} // namespace
