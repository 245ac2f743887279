/*
 * Checks how a click action behaves by type, and how a button builds its label, description and
 * submenu hint from its click actions. Tests of a lone action or of a file import need no project;
 * those that resolve macros or relative image paths use ButtonFixture, whose button is the first
 * one of a menu in the open project. The import tests feed whole, cut and altered files to the
 * importers and check both the returned pointer and the error, which is seeded so that a value
 * left unwritten would show.
 */
#include "projectfixture.h"

#include "deepcopy.h"
#include "filetrailers.h"
#include "nwmenuitem.h"

#include <testdata.h>

#include <QSignalSpy>

#include <memory>

// Click actions and buttons.

TEST(MenuItemAction, NewActionDoesNothing)
{
    NWMenuItemAction action;
    action.setRepeats(true);
    EXPECT_EQ(action.type(), 1);
    EXPECT_TRUE(action.isNoAction());
    EXPECT_TRUE(action.description().isEmpty());
    EXPECT_FALSE(action.shouldRepeat());
}

// Walks types 2 to 8 with a menu name and repeats set. Type 2 counts as no action while its path
// is empty and as a macro action once it has one, even if the path leads to no macro. Types 3 to 7
// act on menu windows, and type 8 is none of the three.
TEST(MenuItemAction, TypeTable)
{
    struct Case
    {
        int type;
        QStringList path;
        bool noAction, macroAction, menuWindow;
        const char *description;
    };
    const Case cases[] = {
        {2, {}, true, false, false, "Invalid macro path"},
        {2, {"@project", "Missing"}, false, true, false, "Invalid macro path"},
        {3, {}, false, false, true, "Opens menu: X"},
        {4, {}, false, false, true, "Closes the current menu"},
        {5, {}, false, false, true, "Closes menu: X"},
        {6, {}, false, false, true, "Toggles menu: X"},
        {7, {}, false, false, true, "Closes the current menu and opens menu: X"},
        {8, {}, false, false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        NWMenuItemAction action;
        action.setType(c.type);
        action.setMacroPath(c.path);
        action.setMenuName(QStringLiteral("X"));
        action.setRepeats(true);
        EXPECT_EQ(action.isNoAction(), c.noAction);
        EXPECT_EQ(action.isMacroAction(), c.macroAction);
        EXPECT_EQ(action.isMenuWindowAction(), c.menuWindow);
        // Type 2 with a path and type 8 repeat; type 2 without a path and types 3 to 7 do not,
        // although repeats is set.
        EXPECT_EQ(action.shouldRepeat(), !c.noAction && !c.menuWindow);
        EXPECT_EQ(action.description(), QString::fromUtf8(c.description));
        EXPECT_FALSE(action.referencesGlobalMacros());
    }
}

// A new action already has type 1, yet setting 1 again emits both signals, and the second carries
// two integers that are both 1.
TEST(MenuItemAction, SetterSignalsEvenWhenUnchanged)
{
    NWMenuItemAction action;
    QSignalSpy changed(&action, &NWMenuItemAction::typeChanged);
    QSignalSpy toValue(&action, &NWMenuItemAction::typeChangedToValue);
    action.setType(1);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(toValue.count(), 1);
    EXPECT_EQ(toValue.at(0).at(0).toInt(), 1);
    EXPECT_EQ(toValue.at(0).at(1).toInt(), 1);
}

TEST(MenuItemAction, PathFollowsMovedFolder)
{
    struct Case
    {
        QStringList path, expected;
    };
    const QStringList oldPath{"@project", "A"};
    const QStringList newPath{"@project", "B", "A"};
    // The old path must match whole elements from the start. In @project, A, M the first two give
    // way to @project, B, A and M is kept. AB merely begins with the same letter as A, and a lone
    // @project is shorter than the old path, so both stay.
    const Case cases[] = {
        {{"@project", "A", "M"}, {"@project", "B", "A", "M"}},
        {{"@project", "AB", "M"}, {"@project", "AB", "M"}},
        {{"@project"}, {"@project"}},
    };
    for (const Case &c : cases) {
        NWMenuItemAction action;
        action.setType(3); // follows whatever the type
        action.setMacroPath(c.path);
        action.updatePathIfChanged(oldPath, newPath);
        EXPECT_EQ(action.macroPath(), c.expected);
    }
    // An item that had no path before (newly placed in a library) moved
    // nothing that a button refers to.
    NWMenuItemAction action;
    action.setMacroPath({"X"});
    // An empty old path is a prefix of any path, so plain prefix matching would turn X into
    // @project, X.
    action.updatePathIfChanged({}, {"@project"});
    EXPECT_EQ(action.macroPath(), QStringList({"X"}));
}

// Types 1 and 2 keep X, while types 3 to 7 take Y. Type 4 follows too, though its description
// names no menu.
TEST(MenuItemAction, MenuRenameReachesOnlyMenuWindowTypes)
{
    for (int type = 1; type <= 7; ++type) {
        NWMenuItemAction action;
        action.setType(type);
        action.setMenuName(QStringLiteral("X"));
        action.updateMenuName(QStringLiteral("X"), QStringLiteral("Y"));
        EXPECT_EQ(action.menuName(), type >= 3 ? QStringLiteral("Y") : QStringLiteral("X")) << type;
    }
}

// Relies on a new menu already holding its buttons, so that the first one can be taken right after
// the menu is added.
class ButtonFixture : public ProjectFixture
{
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        menu = addMenu(project.data(), QStringLiteral("M"));
        button = menu->menuItems().at(0);
    }
    // Puts a macro Outer in the project library and points the left click at it. Without nesting,
    // Outer holds the openCloseMenu action itself; with nesting, that action sits in Inner and
    // Outer calls Inner by its path.
    NWMenuItemAction *addMacroWithMenuAction(int menuWindowAction, bool nested)
    {
        NWAction *open = makeAction(QStringLiteral("openCloseMenu"), QStringLiteral("menuWindowAction"),
                                    menuWindowAction);
        if (nested) {
            project->actionLibrary()->addItem(makeMacro(QStringLiteral("Inner"), {open}));
            open = makeAction(QStringLiteral("macroAction"), QStringLiteral("macroActionPath"),
                              QStringList{"@project", "Inner"}, 3);
        }
        project->actionLibrary()->addItem(makeMacro(QStringLiteral("Outer"), {open}));
        NWMenuItemAction *left = button->leftClickMacroAction();
        left->setType(2);
        left->setMacroPath({"@project", "Outer"});
        return left;
    }
    NWMenu *menu = nullptr;
    NWMenuItem *button = nullptr;
};

TEST_F(ButtonFixture, SubmenuThroughMacro)
{
    struct Case
    {
        int menuWindowAction;
        bool nested, expected;
    };
    // Value 7 directly in Outer makes the button a submenu, while 4 and 5 do not. In the last case
    // the 3 is reached only through Inner, one macro further down, and the button is no submenu
    // either.
    const Case cases[] = {{7, false, true}, {4, false, false}, {5, false, false}, {3, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menuWindowAction);
        // The macros of the previous round have to go first, since each round adds new ones under
        // the same names.
        project->actionLibrary()->removeItem(project->actionLibrary()->itemWithName(QStringLiteral("Outer")));
        if (auto *inner = project->actionLibrary()->itemWithName(QStringLiteral("Inner")))
            project->actionLibrary()->removeItem(inner);
        EXPECT_EQ(addMacroWithMenuAction(c.menuWindowAction, c.nested)->isSubmenu(), c.expected);
        EXPECT_EQ(button->labelText(), QStringLiteral("Outer"));
    }
}

TEST_F(ButtonFixture, NewButtonDefaults)
{
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->textAlignment(), 1);
    EXPECT_EQ(button->textSize(), 12);
    EXPECT_TRUE(button->submenuIndicator());
    EXPECT_FALSE(button->hasIcon());
    for (NWMenuItemAction *action : button->allMenuItemActions())
        EXPECT_EQ(action->type(), 1);
    EXPECT_TRUE(button->labelText().isEmpty());
    EXPECT_EQ(button->description(), QStringLiteral("Left click: No action"));
    // The color is valid as a value but not defined, so a new button does not count as having a
    // background color set.
    EXPECT_TRUE(button->backgroundColor().color.isValid());
    EXPECT_FALSE(button->backgroundColor().isDefined());
}

TEST_F(ButtonFixture, DefaultLabels)
{
    struct Case
    {
        int type;
        const char *label;
    };
    // With no label set, the text follows the left click's type. The doubled ampersand is how Qt
    // widgets write a literal one, and type 2 gives nothing here because no macro path is set.
    const Case cases[] = {{3, "Open X"}, {6, "Toggle X"}, {5, "Close X"}, {4, "Close Menu"},
                          {7, "Close Menu && Open X"}, {2, ""}};
    for (const Case &c : cases) {
        button->leftClickMacroAction()->setType(c.type);
        button->leftClickMacroAction()->setMenuName(QStringLiteral("X"));
        EXPECT_EQ(button->labelText(), QString::fromUtf8(c.label)) << c.type;
    }
    button->leftClickMacroAction()->setType(3);
    button->setIconPath(QStringLiteral("icon.png"));
    EXPECT_EQ(button->labelText(), QStringLiteral("Open X")); // radial menu
    // The shape decides whether an icon suppresses the default label: with shape 9 the text is
    // gone, while the label set next shows in spite of the icon.
    menu->setMenuShape(9);
    EXPECT_TRUE(button->labelText().isEmpty());
    button->setLabel(QStringLiteral("Mine"));
    EXPECT_EQ(button->labelText(), QStringLiteral("Mine"));
}

TEST_F(ButtonFixture, Descriptions)
{
    button->rightClickMacroAction()->setType(3);
    button->rightClickMacroAction()->setMenuName(QStringLiteral("X"));
    // The left click is listed even when it does nothing, whereas the right click gets its line
    // only now that it has an action.
    EXPECT_EQ(button->description(), QStringLiteral("Left click: No action\nRight click: Opens menu: X"));
    button->leftClickMacroAction()->setType(2);
    button->leftClickMacroAction()->setMacroPath({"@project", "Gone"});
    EXPECT_TRUE(button->description().startsWith(QStringLiteral("Left click: Invalid macro path\n")));
    EXPECT_TRUE(button->labelText().isEmpty());
}

// The indicator takes both an action that opens a menu and the flag, which is on in a new button.
TEST_F(ButtonFixture, SubmenuIndicatorNeedsTheFlag)
{
    button->leftClickMacroAction()->setType(3);
    EXPECT_TRUE(button->shouldShowSubmenuIndicator());
    button->setSubmenuIndicator(false);
    EXPECT_FALSE(button->shouldShowSubmenuIndicator());
}

TEST(MenuItem, ParentThatIsNoMenuIsNotRectangular)
{
    QObject parent;
    auto *button = new NWMenuItem(&parent);
    EXPECT_FALSE(button->isRectangularMenuItem());
}

TEST_F(ButtonFixture, ExportAndImportRoundTrip)
{
    button->setLabel(QStringLiteral("Hello"));
    button->setTextSize(20);
    button->setIconPath(QStringLiteral("icons/a.png"));
    NWMenuColor color;
    color = QColor(1, 2, 3);
    button->setBackgroundColor(color);
    button->doubleRightClickMacroAction()->setType(6);
    button->doubleRightClickMacroAction()->setMenuName(QStringLiteral("Other"));
    const QString path = dir.filePath(QStringLiteral("b.qnbutton"));
    ASSERT_EQ(button->exportMenuItem(path), NoError);
    // Starts as UnknownError so that the NoError below proves that the import set it.
    NWDataError error = UnknownError;
    QScopedPointer<NWMenuItem> imported(NWMenuItem::importMenuItem(path, &error));
    ASSERT_TRUE(imported);
    EXPECT_EQ(error, NoError);
    EXPECT_TRUE(objectsAreEqual(button, imported.data()));
    EXPECT_EQ(imported->doubleRightClickMacroAction()->menuName(), QStringLiteral("Other"));
}

TEST(MenuItem, ImportOfAMissingFileReportsTheError)
{
    QTemporaryDir dir;
    NWDataError error = NoError;
    EXPECT_EQ(NWMenuItem::importMenuItem(dir.filePath(QStringLiteral("missing.qnbutton")), &error), nullptr);
    EXPECT_EQ(error, FileNotFound);
    NWDataError menuError = NoError;
    EXPECT_EQ(NWMenu::importMenu(dir.filePath(QStringLiteral("missing.qnmenu")), &menuError), nullptr);
    EXPECT_EQ(menuError, FileNotFound);
}

// A menu or button file is taken only whole, as the program writes it: an
// empty file, one cut short or one of the other kind is a format error.
TEST(MenuItem, OnlyWholeMenuAndButtonFilesImport)
{
    const struct
    {
        const char *file;
        bool whole;
    } cases[] = {
        {"menu.qnmenu", true},
        {"menu-crlf.qnmenu", true},
        {"menu-empty.qnmenu", false},
        {"menu-blank-lines.qnmenu", false},
        {"menu-cut-in-general.qnmenu", false},
        {"menu-cut-after-button-5.qnmenu", false},
        {"menu-cut-mid-line.qnmenu", false},
        {"menu-of-a-button.qnmenu", false},
        {"button.qnbutton", true},
        {"button-empty.qnbutton", false},
        {"button-cut-in-general.qnbutton", false},
        {"button-cut-before-right-click.qnbutton", false},
        {"button-cut-mid-line.qnbutton", false},
        {"button-of-a-menu.qnbutton", false},
    };
    const QDir files(testDataPath(QStringLiteral("project/damaged")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = files.filePath(QLatin1String(c.file));
        // A missing test file would also make the import return null, so its presence is settled
        // before the result is judged.
        ASSERT_TRUE(QFileInfo::exists(path));
        NWDataError error = UnknownError;
        // The suffix alone picks the importer, so menu-of-a-button.qnmenu goes to the menu
        // importer whatever it holds.
        if (path.endsWith(QLatin1String(".qnmenu"))) {
            const std::unique_ptr<NWMenu> menu(NWMenu::importMenu(path, &error));
            EXPECT_EQ(menu != nullptr, c.whole);
            if (menu) {
                EXPECT_EQ(menu->menuName(), QStringLiteral("Whole"));
                EXPECT_EQ(menu->menuItems().at(7)->label(), QStringLiteral("Eighth"));
            }
        } else {
            const std::unique_ptr<NWMenuItem> button(NWMenuItem::importMenuItem(path, &error));
            EXPECT_EQ(button != nullptr, c.whole);
            if (button) {
                EXPECT_EQ(button->rightClickMacroAction()->menuName(), QStringLiteral("Other"));
            }
        }
        EXPECT_EQ(error, c.whole ? NoError : InvalidFormat);
    }
}

// One bit flipped in a menu or button file, which carries no checksum: where
// the file no longer reads whole (a key the program does not write, a value
// that does not read as its kind, a byte it never writes), nothing of it is
// imported.
TEST(MenuItem, FilesWithAFlippedBitImportNot)
{
    // Both texts of a pair have the same length and differ in one bit: in the diameter the digit
    // 0, 0x30, becomes p, 0x70. Turning the X of lastPositionX into Y leaves the file without its
    // lastPositionX line, and in the last case the line feed, 0x0a, becomes 0x0e, so the line no
    // longer ends there.
    const struct
    {
        const char *file;
        QByteArray whole;
        QByteArray flipped;
    } cases[] = {
        {"menu.qnmenu", "\ndiameter=400\n", "\ndiameter=4p0\n"},
        {"menu.qnmenu", "\nhideOnActionPerformed=true\n", "\nhideOnActionPerformed=tbue\n"},
        {"menu.qnmenu", "centerButtonColor=\"143,137,137,236,0\"", "centerButtonColor=\"143,137,1s7,236,0\""},
        {"menu.qnmenu", "\nlastPositionX=0\n", "\nlastPositionY=0\n"},
        {"button.qnbutton", "\nlabelNextToIcon=false\n", "\nlabelNe8tToIcon=false\n"},
        {"button.qnbutton", "\n[doubleClickMacroAction]\n", "\n[doubleClickMacroActinn]\n"},
        {"button.qnbutton", "\nlabel=Whole\n", "\nlabel=Wh\xefle\n"},
        {"button.qnbutton", "\nenabled=true\n", "\nenabled=true\x0e"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        // Percent encoding keeps bytes such as 0xef and 0x0e readable in a failure message.
        SCOPED_TRACE(c.flipped.toPercentEncoding("=\\\"[]").constData());
        QByteArray bytes;
        ASSERT_EQ(readWholeFile(testDataPath(QStringLiteral("project/damaged/")) + QLatin1String(c.file), bytes),
                  QFileDevice::NoError);
        // The replacement below needs a real position, and indexOf gives -1 for a text that is not
        // there.
        ASSERT_TRUE(bytes.contains(c.whole));
        bytes.replace(bytes.indexOf(c.whole), c.whole.size(), c.flipped);
        const QString path = dir.filePath(QLatin1String(c.file));
        ASSERT_EQ(writeWholeFile(path, bytes), NoError);
        NWDataError error = NoError;
        if (path.endsWith(QLatin1String(".qnmenu")))
            EXPECT_EQ(std::unique_ptr<NWMenu>(NWMenu::importMenu(path, &error)), nullptr);
        else
            EXPECT_EQ(std::unique_ptr<NWMenuItem>(NWMenuItem::importMenuItem(path, &error)), nullptr);
        EXPECT_EQ(error, InvalidFormat);
    }
}

TEST_F(ButtonFixture, EmbeddingReportsMissingFiles)
{
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    ASSERT_TRUE(pixmap.save(dir.filePath(QStringLiteral("icon.png"))));
    button->setIconPath(QStringLiteral("icon.png"));
    button->setBackgroundImagePath(QStringLiteral("missing.png"));
    QSet<QString> failed;
    // One missing image does not stop the other: the icon is embedded although the call returns
    // false, and the set names the missing file by its full path in the project folder.
    EXPECT_FALSE(button->convertImagesToEmbedded(failed));
    EXPECT_TRUE(button->hasEmbeddedIcon());
    EXPECT_EQ(failed, QSet<QString>({QDir(project->projectDirectory()).filePath(QStringLiteral("missing.png"))}));
}

TEST(MenuItem, ImportOfAFolderReportsTheError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("folder.qnbutton"));
    ASSERT_TRUE(QDir().mkpath(path));
    NWDataError error = NoError;
    EXPECT_EQ(NWMenuItem::importMenuItem(path, &error), nullptr);
    // Which error is reported is left open; it only has to differ from the starting value.
    EXPECT_NE(error, NoError);
}
