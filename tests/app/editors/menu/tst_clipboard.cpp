// Buttons through the clipboard and the preview's drags, menus and buttons
// through files (also handed over by the desktop), and the Edit menu that
// follows the focus, over a real project.

#include "menueditorfixture.h"
#include "eventloopwait.h"

#include "deepcopy.h"
#include "editorwindows.h"
#include "entityfiles.h"
#include "filetrailers.h"
#include "geometryhelpers.h"
#include "menueditorwindows.h"
#include "qtprinters.h"
#include "reflectionhelpers.h"

#include <testdata.h>

#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScrollArea>
#include <QTabBar>

namespace {

// Moves buttons and menus by clipboard, drag and file, and checks that each way ends in one undo
// step or in no change at all. The clipboard is the application's shared one and is emptied before
// each test, while drags are played by sending synthetic drop events to the preview. File dialogs
// are answered from a queue, so an answer has to be set before the command that asks. Object
// identity matters as much as content: undo and redo have to bring back the very same button
// objects, while a copy must be equal to its source but separate from it.
const char buttonMimeType[] = "application/quintaro-button";

// Adds helpers for the button popup, the clipboard and the preview's drops. Two pieces of state
// outlive a test, the clipboard and the static drag source reader, so SetUp empties the one and
// TearDown resets the other.
class MenuClipboard : public MenuEditorFixture
{
protected:
    void SetUp() override
    {
        MenuEditorFixture::SetUp();
        // A button left by an earlier test would leave Paste enabled and break the checks that
        // expect it to be disabled.
        QApplication::clipboard()->clear();
    }

    void TearDown() override
    {
        // The reader captures a pointer to the preview, so it is dropped before the base fixture
        // takes the editor down.
        QMenuInteractiveWidget::setDragSourceReader(nullptr);
        MenuEditorFixture::TearDown();
    }

    // Matches the exact text of the entry and gives null when there is none. Tests trigger the
    // result directly, so a renamed entry has to be renamed here too.
    QAction *popupEntry(const QString &text) const
    {
        for (QAction *action : ui->buttonOptionsMenuButton->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    // Looks the button up anew each time. Pasting, cutting and undoing exchange the object at an
    // index, so a pointer kept from before names the old button and not the one now in its place.
    // The menu and the index must exist.
    NWMenuItem *button(const QString &menuName, int index) const { return menu(menuName)->menuItems().at(index); }

    static void putOnClipboard(const QByteArray &bytes)
    {
        auto *data = new QMimeData;
        data->setData(QLatin1String(buttonMimeType), bytes);
        // The clipboard takes ownership of the data, so it is allocated here and never deleted.
        QApplication::clipboard()->setMimeData(data);
    }

    // A point inside the button, in the preview's coordinates.
    QPoint pointOf(int index) const
    {
        // Probes the inner widget row by row on a grid of 3 pixels and returns the first point
        // that belongs to the button, mapped to the outer preview. A button that covers no grid
        // point, or a widget without a size yet, gives (-1, -1), which dragButton() turns into a
        // failure.
        QMenuWidget *inner = ui->menuPreviewWidget->menuWidget();
        for (int y = 0; y < inner->height(); y += 3)
            for (int x = 0; x < inner->width(); x += 3)
                if (inner->buttonIndexAtPoint(QPoint(x, y)) == index)
                    return inner->mapTo(ui->menuPreviewWidget, QPoint(x, y));
        return QPoint(-1, -1);
    }

    // Drops the preview's own button `from` onto button `to`, as a drag
    // inside the preview ends.
    void dragButton(int from, int to, Qt::DropAction action)
    {
        QMenuInteractiveWidget *preview = ui->menuPreviewWidget;
        // A drop event built by hand has no drag behind it and so no source widget. The replaced
        // reader names the preview as the source, which makes the drop count as one from the
        // preview itself.
        QMenuInteractiveWidget::setDragSourceReader([preview](const QDropEvent *) { return preview; });
        QMimeData data;
        // The index travels as decimal text, so dragging button 2 carries "2".
        data.setData(QLatin1String(QMenuInteractiveWidget::buttonIndexMimeType), QByteArray::number(from));
        const QPoint at = pointOf(to);
        ASSERT_NE(at, QPoint(-1, -1));
        // The enter event goes first, as in a real drag. sendEvent() returns only after delivery,
        // so the data and both events can live on the stack.
        QDragEnterEvent enter(at, action, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &enter);
        QDropEvent drop(at, action, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &drop);
        settle();
    }

    // Only names the folder. Tests that write into it create it first; those that merely look at a
    // proposed path do not.
    QString exportFolder() const { return dir.filePath(QStringLiteral("exports")); }
};

} // namespace

// ---- The clipboard ----

TEST_F(MenuClipboard, CopyAndPasteAcrossMenusIsOneStepThatUndoes)
{
    // Label and colour are changed first, so that the pasted button can be told from a default one
    // and equality means something.
    openWithEditor({QStringLiteral("Main"), QStringLiteral("Other")});
    NWMenuItem *source = button(QStringLiteral("Main"), 1);
    source->setLabel(QStringLiteral("Copied"));
    NWMenuColor colour;
    colour.set(QColor(1, 2, 3), true);
    source->setBackgroundColor(colour);
    editor->setSelectedButton(1);
    // The clipboard is empty at this point, so the action has nothing to offer. Copying enables it
    // without adding an undo step.
    EXPECT_FALSE(editor->pasteButtonMenuAction()->isEnabled());
    popupEntry(QStringLiteral("Copy Button"))->trigger();
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QLatin1String(buttonMimeType)));
    EXPECT_TRUE(editor->pasteButtonMenuAction()->isEnabled());
    EXPECT_TRUE(history()->isUndoQueueEmpty());

    editor->setCurrentMenu(QStringLiteral("Other"));
    editor->setSelectedButton(3);
    NWMenuItem *replaced = button(QStringLiteral("Other"), 3);
    editor->pasteButtonMenuAction()->trigger();
    settle();
    NWMenuItem *pasted = button(QStringLiteral("Other"), 3);
    // The paste has to build a new object with equal content and hand it to the receiving menu.
    // Sharing the object would tie the two menus together.
    EXPECT_NE(pasted, source);
    EXPECT_TRUE(objectsAreEqual(pasted, source));
    EXPECT_EQ(pasted->parent(), menu(QStringLiteral("Other")));
    // The list counts from one, so index 3 is shown as "4: Copied".
    EXPECT_EQ(ui->buttonComboBox->itemText(3), QStringLiteral("4: Copied"));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Paste Button"));

    // Undone from the other menu: the old button, the same object, is back.
    editor->setCurrentMenu(QStringLiteral("Main"));
    editor->undo();
    // Undo brings the editor back to the menu it changes, although Main was current when it was
    // called.
    EXPECT_EQ(current(), menu(QStringLiteral("Other")));
    // Compared by pointer: the replaced button is kept while the paste is in effect and returns to
    // its menu with its parent restored. Redo likewise puts back the same pasted object and does
    // not build another.
    EXPECT_EQ(button(QStringLiteral("Other"), 3), replaced);
    EXPECT_EQ(replaced->parent(), menu(QStringLiteral("Other")));
    editor->redo();
    EXPECT_EQ(button(QStringLiteral("Other"), 3), pasted);

    // Within the menu.
    editor->setSelectedButton(0);
    editor->pasteOverSelectedButton();
    EXPECT_TRUE(objectsAreEqual(button(QStringLiteral("Other"), 0), source));
}

TEST_F(MenuClipboard, CutLeavesADefaultButtonAndPasteBringsTheCutOneBack)
{
    openWithEditor({QStringLiteral("Main")});
    // Takes the last button so that the end of the list is covered by cut, paste and clear.
    const int last = current()->buttonCount() - 1;
    button(QStringLiteral("Main"), last)->setLabel(QStringLiteral("Last"));
    // A reference button without a parent, so the test has to delete it at the end.
    NWMenuItem *defaults = new NWMenuItem;
    editor->setSelectedButton(last);
    popupEntry(QStringLiteral("Cut Button"))->trigger();
    settle();
    EXPECT_TRUE(objectsAreEqual(button(QStringLiteral("Main"), last), defaults));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Cut Button"));
    popupEntry(QStringLiteral("Paste Button"))->trigger();
    settle();
    EXPECT_EQ(button(QStringLiteral("Main"), last)->label(), QStringLiteral("Last"));
    // Cut and paste are one step each.
    EXPECT_EQ(history()->undoQueueSize(), 2);
    popupEntry(QStringLiteral("Clear Button"))->trigger();
    // Clearing leaves the same default button as cutting does; the step differs in its label.
    EXPECT_TRUE(objectsAreEqual(button(QStringLiteral("Main"), last), defaults));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Clear Button"));
    delete defaults;
}

// Anything may be on the clipboard: it is bounded, read like a file and
// makes nothing but model objects.
TEST_F(MenuClipboard, HostileClipboardBytesChangeNothingOrBuildOnlyModelObjects)
{
    openWithEditor({QStringLiteral("Main")});
    editor->setSelectedButton(2);
    // Kept as a pointer: while pastes are refused, the very same object must stay in place and not
    // an equal replacement.
    NWMenuItem *before = button(QStringLiteral("Main"), 2);

    putOnClipboard(QByteArray());
    editor->pasteOverSelectedButton();
    EXPECT_EQ(button(QStringLiteral("Main"), 2), before);
    // One byte over the limit for an entity file, the smallest size that has to be refused.
    QByteArray huge(int(maximumEntityFileSize) + 1, 'x');
    putOnClipboard(huge);
    huge.clear();
    editor->pasteOverSelectedButton();
    EXPECT_EQ(button(QStringLiteral("Main"), 2), before);
    EXPECT_TRUE(history()->isUndoQueueEmpty());

    // Each text names a class that is no model class as the type of a nested action. A paste may
    // replace the button or leave it, but no object of the named class may appear below it.
    for (const char *foreign : {"QProcess", "QMenuEditorWindow", "QTimer"}) {
        SCOPED_TRACE(foreign);
        putOnClipboard(QByteArray("[General]\nlabel=Foreign\n\n[leftClickMacroAction]\n__objectType=") + foreign
                       + "\ntype=1\n");
        editor->pasteOverSelectedButton();
        NWMenuItem *pasted = button(QStringLiteral("Main"), 2);
        // The search goes through all levels of children, so an object nested deeper is found too.
        for (QObject *object : pasted->findChildren<QObject *>())
            EXPECT_TRUE(isModelObjectClass(object->metaObject())) << object->metaObject()->className();
    }
}

// ---- Files ----

TEST_F(MenuClipboard, ExportThenImportGivesEqualMenusAndButtons)
{
    // Text size, position and a label are changed before the export, so that a value lost on the
    // way through the file would show as a difference.
    openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    main->setTextSize(21);
    main->setPosition(8);
    button(QStringLiteral("Main"), 2)->setLabel(QStringLiteral("Second"));
    QDir().mkpath(exportFolder());
    const QString menuFile = QDir(exportFolder()).filePath(QStringLiteral("Main.qnmenu"));
    dialogs.answerNextText(menuFile);
    editor->exportMenuEditAction()->trigger();
    EXPECT_EQ(dialogs.last().kind, DialogRequest::SaveFile);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Select a location to export the current menu"));
    EXPECT_EQ(dialogs.last().fileFilter, QStringLiteral("Quintaro Menu (*.qnmenu)"));
    ASSERT_TRUE(QFile::exists(menuFile));

    dialogs.answerNextText(menuFile);
    editor->importMenuEditAction()->trigger();
    settle();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Select a Quintaro menu file"));
    // The name Main is already taken in the project, so the imported menu becomes "Main 2". That
    // is the one expected difference and is left out of the comparison below.
    NWMenu *imported = menu(QStringLiteral("Main 2"));
    ASSERT_TRUE(imported);
    EXPECT_EQ(current(), imported);
    EXPECT_EQ(imported->parent(), manager->activeProject().data());
    EXPECT_TRUE(windowOf(QStringLiteral("Main 2")));
    EXPECT_TRUE(objectsAreEqual(imported, main, {{&NWMenu::staticMetaObject, {"menuName"}}}));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Import Menu"));
    // The next import starts where this one was found.
    EXPECT_EQ(manager->getFileBrowserDirectory(ApplicationManager::GeneralFiles), exportFolder());

    editor->undo();
    // The menu and its window go together, and the editor returns to the menu that was current
    // before the import.
    EXPECT_FALSE(menu(QStringLiteral("Main 2")));
    EXPECT_FALSE(windowOf(QStringLiteral("Main 2")));
    EXPECT_EQ(current(), main);

    // A button.
    editor->setSelectedButton(2);
    const QString buttonFile = QDir(exportFolder()).filePath(QStringLiteral("Second.qnbutton"));
    dialogs.answerNextText(buttonFile);
    editor->exportButton();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Select a location to export the current button"));
    editor->setSelectedButton(5);
    dialogs.answerNextText(buttonFile);
    editor->importButtonEditAction()->trigger();
    settle();
    // Exported from index 2 and imported over index 5, so the two now match, and the list shows
    // index 5 as "6: Second".
    EXPECT_TRUE(objectsAreEqual(button(QStringLiteral("Main"), 5), button(QStringLiteral("Main"), 2)));
    EXPECT_EQ(ui->buttonComboBox->itemText(5), QStringLiteral("6: Second"));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Import Button"));
}

TEST_F(MenuClipboard, ExportProposesOneFileNameInTheLastExportFolder)
{
    openWithEditor({QStringLiteral("a/b")});
    // Only the folder of the given path counts; the file x does not exist and merely completes the
    // path.
    manager->updateFileBrowserDirectoryWithFilePath(QDir(exportFolder()).filePath(QStringLiteral("x")),
                                                    ApplicationManager::ExportDestinations);
    // An empty label falls back to the button's number, so index 0 becomes "Button 1". Each slash
    // becomes a hyphen, which turns the four slashes of the second label into four hyphens and
    // leaves its dots. The label ".." simply gains the extension and reads "...qnbutton".
    const struct
    {
        const char *label;
        const char *proposed;
    } cases[] = {
        {"", "Button 1.qnbutton"},
        {"../../etc/cron.d/job", "..-..-etc-cron.d-job.qnbutton"},
        {"..", "...qnbutton"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        button(QStringLiteral("a/b"), 0)->setLabel(QString::fromUtf8(c.label));
        editor->setSelectedButton(0);
        dialogs.answerNextText(QString());
        editor->exportButton();
        // The whole path is compared, so a label that contains path separators must not lead out
        // of the export folder. The empty answer cancels the dialog and nothing is written.
        EXPECT_EQ(dialogs.last().directory, QDir(exportFolder()).filePath(QString::fromUtf8(c.proposed)));
    }
    dialogs.answerNextText(QString());
    editor->exportMenu();
    EXPECT_EQ(dialogs.last().directory, QDir(exportFolder()).filePath(QStringLiteral("a-b.qnmenu")));
}

// A name longer than a file name may be is cut to whole characters, so that
// name and extension keep within the file system's limit of bytes.
TEST_F(MenuClipboard, ExportProposesAFileNameTheFileSystemTakes)
{
    openWithEditor({QString(10000, QLatin1Char('m'))});
    QDir().mkpath(exportFolder());
    manager->updateFileBrowserDirectoryWithFilePath(QDir(exportFolder()).filePath(QStringLiteral("x")),
                                                    ApplicationManager::ExportDestinations);
    dialogs.answerNextText(QString());
    editor->exportMenu();
    // The limit is 255 bytes for name and extension together. ".qnmenu" takes 7, which leaves 248
    // of the 10000 letters.
    EXPECT_EQ(QFileInfo(dialogs.last().directory).fileName(),
              QString(255 - 7, QLatin1Char('m')) + QStringLiteral(".qnmenu"));

    // ".qnbutton" takes 9 of the 255 bytes and leaves 246. Characters of two bytes fit 123 times
    // exactly. Characters of four bytes fit 61 times, which is 244 bytes; the remaining 2 stay
    // unused, because half a character would spoil the name.
    const struct
    {
        const char *name;
        QString label;
        QString proposed;
    } cases[] = {
        {"two-byte characters", QString(300, QChar(0xe9)), QString(123, QChar(0xe9)) + QStringLiteral(".qnbutton")},
        {"four-byte characters", QString::fromUtf8("\xf0\x9f\x98\x80").repeated(100),
         QString::fromUtf8("\xf0\x9f\x98\x80").repeated(61) + QStringLiteral(".qnbutton")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        current()->menuItems().at(0)->setLabel(c.label);
        editor->setSelectedButton(0);
        dialogs.answerNextText(QString());
        editor->exportButton();
        const QString proposed = dialogs.last().directory;
        EXPECT_EQ(QFileInfo(proposed).fileName(), c.proposed);
        // The proposed file can be written.
        dialogs.answerNextText(proposed);
        editor->exportButton();
        EXPECT_TRUE(QFile::exists(proposed));
    }
}

// The menu and button chosen when the save dialog opens are the ones written,
// also when another project became active while it showed; when their project
// closed meanwhile, nothing is written.
TEST_F(MenuClipboard, ExportWritesWhatWasChosenBeforeTheDialogOrNothing)
{
    // Both projects are held weakly, so the test itself keeps neither alive. Main's project is
    // opened last, which makes it the one the editor shows.
    const NWProjectWeakPtr other = open(QStringLiteral("Other"), ProjectContents({QStringLiteral("Else")}));
    const NWProjectWeakPtr studio = openWithEditor({QStringLiteral("Main")});
    QDir().mkpath(exportFolder());
    const QString menuFile = QDir(exportFolder()).filePath(QStringLiteral("Main.qnmenu"));
    const QString buttonFile = QDir(exportFolder()).filePath(QStringLiteral("First.qnbutton"));
    current()->menuItems().at(0)->setLabel(QStringLiteral("First"));
    // Runs an export command and makes the other project active while its save dialog shows. The
    // first project is made active again afterwards, so that the next export starts from the same
    // state.
    const auto exportWhileSwitching = [&](void (QMenuEditorWindow::*command)(), const QString &path) {
        editor->setSelectedButton(0);
        dialogs.whileShowing([&](const DialogRequest &) { manager->setActiveProject(other.toStrongRef()); });
        dialogs.answerNextText(path);
        (editor.get()->*command)();
        manager->setActiveProject(studio.toStrongRef());
    };
    exportWhileSwitching(&QMenuEditorWindow::exportMenu, menuFile);
    exportWhileSwitching(&QMenuEditorWindow::exportButton, buttonFile);
    // Read back from disk, since only the file tells which menu was written. The test owns the
    // imported objects, and the local names hide the fixture's helpers of the same name.
    const std::unique_ptr<NWMenu> menu(NWMenu::importMenu(menuFile));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuName(), QStringLiteral("Main"));
    const std::unique_ptr<NWMenuItem> button(NWMenuItem::importMenuItem(buttonFile));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->label(), QStringLiteral("First"));

    for (auto command : {&QMenuEditorWindow::exportMenu, &QMenuEditorWindow::exportButton}) {
        const QString path = QDir(exportFolder()).filePath(QStringLiteral("closed"));
        // A new project for each command, because the one before was closed while its dialog
        // showed.
        const NWProjectWeakPtr closing = open(QStringLiteral("Closing"), ProjectContents({QStringLiteral("Gone")}));
        editor->setSelectedButton(0);
        // Without a selected button the button export would have nothing to write, and the missing
        // file below would prove nothing.
        ASSERT_TRUE(editor->currentMenuItem());
        dialogs.whileShowing([&](const DialogRequest &) { closeWhileADialogShows(closing); });
        dialogs.answerNextText(path);
        (editor.get()->*command)();
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(MenuClipboard, FilesThatCannotBeReadOrWrittenAreReportedAndChangeNothing)
{
    openWithEditor({QStringLiteral("Main")});
    const QString missing = dir.filePath(QStringLiteral("missing.qnmenu"));
    editor->importMenu(missing);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("File Error"));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("The file was not found.")));
    const QString folder = dir.filePath(QStringLiteral("folder.qnbutton"));
    // A folder with the extension of a button file: the path exists but cannot be read as a file.
    QDir().mkpath(folder);
    editor->importButton(folder);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("File Error"));
    // Damaged files: an empty menu is no new menu, a button cut short
    // replaces nothing.
    const QString original = current()->menuItems().at(0)->label();
    // One damaged file for each kind; the extension decides which import is called. The outcome
    // carries the reason for the caller, and the dialog tells the user as well.
    for (const char *file : {"menu-empty.qnmenu", "button-cut-mid-line.qnbutton"}) {
        SCOPED_TRACE(file);
        const QString path = testDataPath(QStringLiteral("project/damaged/")) + QLatin1String(file);
        editor->setSelectedButton(0);
        const FileOpenOutcome outcome = path.endsWith(QLatin1String("qnmenu")) ? editor->importMenu(path)
                                                                                : editor->importButton(path);
        EXPECT_FALSE(outcome.opened);
        EXPECT_TRUE(outcome.reason.endsWith(QStringLiteral("The file's format is invalid. The file may be corrupted.")))
            << qPrintable(outcome.reason);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("File Error"));
    }
    // Checked once after all the failed imports: the label, the number of menus and the history
    // must be as they were.
    EXPECT_EQ(current()->menuItems().at(0)->label(), original);
    EXPECT_EQ(manager->activeProject()->menus().size(), 1);
    EXPECT_TRUE(history()->isUndoQueueEmpty());

    const int asked = dialogs.count();
    dialogs.answerNextText(dir.filePath(QStringLiteral("no/such/folder/Main.qnmenu")));
    editor->exportMenu();
    // Two dialogs were added: the save dialog that was answered with the impossible path, and the
    // error that followed.
    ASSERT_EQ(dialogs.count(), asked + 2);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("File Error"));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("export")));
}

TEST_F(MenuClipboard, FilesFromTheDesktopAskFirstUnlessToldNotTo)
{
    openWithEditor({QStringLiteral("Main")});
    const QString path = dir.filePath(QStringLiteral("Tools.qnmenu"));
    // Exported under a file name that differs from the menu's name. The question therefore names
    // "Tools", from the file, while the imported menu is named after its content and becomes "Main
    // 2".
    ASSERT_EQ(current()->exportMenu(path), NoError);

    dialogs.answerNextButton(QStringLiteral("Cancel"));
    editor->queryToImportMenu(path);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Do you want to import the menu \"Tools\" into the project \"Studio\"?"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("This action can be undone."));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Question);
    EXPECT_EQ(dialogs.last().checkBoxes, QStringList{"Don't ask again and always import menus"});
    EXPECT_EQ(manager->activeProject()->menus().size(), 1);

    // Imported, and never asked again.
    dialogs.answerNextButton(QStringLiteral("Import"), {true});
    editor->queryToImportMenu(path);
    EXPECT_TRUE(menu(QStringLiteral("Main 2")));
    const int asked = dialogs.count();
    // With the question switched off, the import goes ahead without a dialog: the count stays the
    // same and "Main 3" appears.
    editor->queryToImportMenu(path);
    EXPECT_EQ(dialogs.count(), asked);
    EXPECT_TRUE(menu(QStringLiteral("Main 3")));

    // A button with no button to replace: the user is told, and not asked.
    open(QStringLiteral("Empty"));
    const QString buttonPath = dir.filePath(QStringLiteral("One.qnbutton"));
    NWMenuItem item;
    ASSERT_EQ(item.exportMenuItem(buttonPath), NoError);
    // The project just opened has no menus, so there is no button to replace. The reason goes back
    // to the caller and the user sees a message in place of the question.
    const FileOpenOutcome outcome = editor->queryToImportButton(buttonPath);
    EXPECT_EQ(outcome.reason, QStringLiteral("no button is selected"));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Could not import the button \"One\""));
    EXPECT_TRUE(manager->activeProject()->menus().isEmpty());
}

// The core hands a menu file that the desktop opened to the menu editor.
TEST_F(MenuClipboard, TheCoresFileOpenRouteAsksBeforeImporting)
{
    open(QStringLiteral("Studio"), ProjectContents({QStringLiteral("Main")}));
    const QString path = dir.filePath(QStringLiteral("Opened.qnmenu"));
    ASSERT_EQ(menu(QStringLiteral("Main"))->exportMenu(path), NoError);
    // Registers the editor so that the core has somewhere to hand the file. The registration is
    // global and is taken back at the end of the test.
    installMenuEditor();
    dialogs.answerNextButton(QStringLiteral("Import"));
    manager->handleFileOpenEvent(path);
    // The question may come later from the event loop, so the test waits for it, but no longer
    // than the time limit.
    EXPECT_TRUE(QTest::qWaitFor([this] { return dialogs.count() > 0; }, hangTimeoutMs));
    EXPECT_EQ(dialogs.last().title,
              QStringLiteral("Do you want to import the menu \"Opened\" into the project \"Studio\"?"));
    EXPECT_TRUE(menu(QStringLiteral("Main 2")));
    EditorWindows::install(nullptr);
}

// ---- Dragging in the preview ----

TEST_F(MenuClipboard, DragsOnThePreviewSwapOrCopyButtons)
{
    openWithEditor({QStringLiteral("Main")});
    // pointOf() finds buttons by their place on the screen, so the preview needs a real size and
    // has to be laid out before the drags.
    editor->resize(1000, 800);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    NWMenuItem *second = button(QStringLiteral("Main"), 2);
    NWMenuItem *fifth = button(QStringLiteral("Main"), 5);
    second->setLabel(QStringLiteral("Two"));
    editor->setSelectedButton(0);

    // A move swaps: the two objects trade indexes 2 and 5, neither is copied, and the selection
    // goes to the place of the drop.
    dragButton(2, 5, Qt::MoveAction);
    EXPECT_EQ(button(QStringLiteral("Main"), 5), second);
    EXPECT_EQ(button(QStringLiteral("Main"), 2), fifth);
    EXPECT_EQ(ui->menuPreviewWidget->selectedButtonIndex(), 5);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Switch Buttons"));
    editor->undo();
    EXPECT_EQ(button(QStringLiteral("Main"), 2), second);
    EXPECT_EQ(button(QStringLiteral("Main"), 5), fifth);
    // The selection belongs to the step as well: it was 0 before the drag and returns to 0.
    EXPECT_EQ(ui->menuPreviewWidget->selectedButtonIndex(), 0);

    // A copy replaces the target with a new, equal button and leaves the source where it is. Undo
    // removes the copy and the target's empty label is back.
    dragButton(2, 3, Qt::CopyAction);
    NWMenuItem *copy = button(QStringLiteral("Main"), 3);
    EXPECT_NE(copy, second);
    EXPECT_TRUE(objectsAreEqual(copy, second));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Copy Button"));
    editor->undo();
    EXPECT_NE(button(QStringLiteral("Main"), 3), copy);
    EXPECT_TRUE(button(QStringLiteral("Main"), 3)->label().isEmpty());
}

// ---- The Edit menu ----

TEST_F(MenuClipboard, EditMenuActsOnTheFocusedFieldOrThePreviewsButton)
{
    openWithEditor({QStringLiteral("Main")});
    editor->show();
    QApplication::setActiveWindow(editor.get());
    // The entries follow the focus, and focus changes count only in the active window, so the test
    // waits until the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    editor->setSelectedButton(1);

    // The preview: the entries name buttons, Paste only with one to paste.
    ui->menuPreviewScrollArea->setFocus();
    EXPECT_EQ(editor->copyEditAction()->text(), QStringLiteral("Copy Button"));
    EXPECT_EQ(editor->cutEditAction()->text(), QStringLiteral("Cut Button"));
    EXPECT_EQ(editor->clearEditAction()->text(), QStringLiteral("Clear Button"));
    // Paste carries the plain name and is disabled while the clipboard holds no button. After the
    // copy below it names the button and is enabled.
    EXPECT_EQ(editor->pasteEditAction()->text(), QStringLiteral("Paste"));
    EXPECT_FALSE(editor->pasteEditAction()->isEnabled());
    EXPECT_TRUE(editor->copyEditAction()->isEnabled());
    editor->copyEditAction()->trigger();
    EXPECT_EQ(editor->pasteEditAction()->text(), QStringLiteral("Paste Button"));
    EXPECT_TRUE(editor->pasteEditAction()->isEnabled());
    editor->setSelectedButton(4);
    ui->menuPreviewScrollArea->setFocus();
    editor->pasteEditAction()->trigger();
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Paste Button"));

    // A text field: its own text, and a selection made by keys enables Copy.
    QLineEdit *label = ui->buttonAppearanceLabelLineEdit;
    label->setFocus();
    label->setText(QStringLiteral("word"));
    // Puts the cursor behind the "d" of "word" with nothing selected, so Copy is disabled at
    // first. Shift+Left then selects that one letter, and "d" is what the copy puts on the
    // clipboard.
    label->setCursorPosition(4);
    editor->refreshEditMenu();
    EXPECT_EQ(editor->copyEditAction()->text(), QStringLiteral("Copy"));
    EXPECT_FALSE(editor->copyEditAction()->isEnabled());
    QTest::keyClick(label, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(editor->copyEditAction()->isEnabled());
    EXPECT_TRUE(editor->cutEditAction()->isEnabled());
    editor->copyEditAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("d"));
    // The popup's Paste Button follows the clipboard, whatever the focus.
    EXPECT_FALSE(editor->pasteButtonMenuAction()->isEnabled());

    // Neither: nothing.
    ui->menuComboBox->setFocus();
    // The menu list is neither a text field nor the preview, so the entries return to their plain
    // names and are disabled.
    EXPECT_FALSE(editor->copyEditAction()->isEnabled());
    EXPECT_FALSE(editor->pasteEditAction()->isEnabled());
    EXPECT_EQ(editor->cutEditAction()->text(), QStringLiteral("Cut"));
}

// A text field keeps the keys it edits with (Ctrl+Backspace deletes a word
// here); Delete deletes the preview's button where the preview has the
// focus and the menu where the menu list has it, and nothing from a control
// of the form.
TEST_F(MenuClipboard, DeleteDeletesTheButtonOrTheMenuOnlyFromThePreviewOrTheMenuList)
{
    // Two menus, so that one remains after the deletion at the end. The Delete shortcut moves
    // between actions with the focus, and each part checks both the shortcut and what the key
    // does.
    openWithEditor({QStringLiteral("North"), QStringLiteral("South")});
    editor->show();
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    editor->setCurrentMenu(QStringLiteral("South"));
    editor->setSelectedButton(1);

    QLineEdit *label = ui->buttonAppearanceLabelLineEdit;
    label->setFocus();
    QTest::keyClicks(label, QStringLiteral("one two"));
    // Deletes back to the start of the word "two" and leaves "one " with its space. Home and
    // Delete then take the "o", which gives "ne ".
    QTest::keyClick(label, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(label->text(), QStringLiteral("one "));
    QTest::keyClick(label, Qt::Key_Home);
    QTest::keyClick(label, Qt::Key_Delete);
    EXPECT_EQ(label->text(), QStringLiteral("ne "));
    QTest::keyClick(label, Qt::Key_Delete, Qt::ControlModifier);
    // Only a shorter text than the three characters of "ne " is required, so it does not matter
    // whether the space after the word goes with it.
    EXPECT_LT(label->text().size(), 3) << "Ctrl+Delete deletes the word";
    QTest::keyClick(label, Qt::Key_End);
    EXPECT_EQ(label->cursorPosition(), label->text().size());
    // A dialog would mean that one of the keys had reached the command that deletes the menu.
    EXPECT_EQ(dialogs.count(), 0);
    ASSERT_TRUE(menu(QStringLiteral("South")));

    ui->menuPreviewScrollArea->setFocus();
    // With the focus on the preview, Delete belongs to the clear action. It acts on the button at
    // once and asks nothing.
    EXPECT_EQ(editor->clearEditAction()->shortcut(), QKeySequence(QKeySequence::Delete));
    QTest::keyClick(ui->menuPreviewScrollArea, Qt::Key_Delete);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Clear Button"));
    EXPECT_TRUE(button(QStringLiteral("South"), 1)->label().isEmpty());
    EXPECT_EQ(dialogs.count(), 0);

    // A control of the form keeps the key: nothing is deleted or asked.
    for (QWidget *control : {static_cast<QWidget *>(ui->menuShapeRingsComboBox),
                             static_cast<QWidget *>(ui->menuSettingsTabWidget->tabBar())}) {
        SCOPED_TRACE(control->objectName().toStdString());
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        // Both actions must have given up the shortcut, otherwise the key would trigger one of
        // them instead of reaching the control.
        EXPECT_TRUE(editor->deleteMenuEditAction()->shortcut().isEmpty());
        EXPECT_TRUE(editor->clearEditAction()->shortcut().isEmpty());
        QTest::keyClick(control, Qt::Key_Delete);
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_EQ(dialogs.count(), 0);
        EXPECT_TRUE(menu(QStringLiteral("South")));
        // The last step is still the clearing from before, so neither Delete nor Return recorded
        // anything.
        EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Clear Button"));
    }

    ui->menuComboBox->setFocus();
    EXPECT_EQ(editor->deleteMenuEditAction()->shortcut(), QKeySequence(QKeySequence::Delete));
    EXPECT_TRUE(editor->clearEditAction()->shortcut().isEmpty());
    // Deleting a menu asks first, unlike clearing a button, so the answer has to be queued before
    // the key is sent.
    dialogs.answerNextButton(QStringLiteral("Delete Menu"));
    QTest::keyClick(ui->menuComboBox, Qt::Key_Delete);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Are you sure you want to delete the menu 'South'?"));
    EXPECT_FALSE(menu(QStringLiteral("South")));
}
