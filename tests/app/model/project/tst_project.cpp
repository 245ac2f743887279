/*
 * Tests of a project as a whole: a new one's state, saving and loading, renames, validation, path
 * forms and the set-up after a load. Menus, macros and hotkeys refer to each other by name or
 * library path, not by pointer, so the rename tests change one end and read the other. The
 * round-trip tests fill the fixture's project, save it and load its file into a second NWProject,
 * which takes its path from the first; the save has to come before that load. Files that tests
 * write go to temporary folders.
 */
#include "projectfixture.h"

#include "deepcopy.h"
#include "nwabstractlibraryitem.h"
#include "nwhotkeyaction.h"
#include "nwmenuitem.h"

#include <testdata.h>

#include <QSignalSpy>

// A project with menus of every shape, nested submenus, buttons of every
// click type, macros and hotkeys. Option values are texts, the form in which
// an application file gives back the values of option maps.
static void fillProject(NWProject *project)
{
    // Menu N has shape N, so a test picks a shape by the menu's name.
    for (int shape = 0; shape <= 9; ++shape) {
        NWMenu *menu = addMenu(project, QStringLiteral("Menu %1").arg(shape));
        menu->setMenuShape(shape);
        // The second ring is part of what the round-trip test counts on when it expects 16 buttons
        // in Menu 0 after loading.
        if (shape == 0)
            menu->setNumberOfRings(2);
        const NWMenuItemVector items = menu->menuItems();
        // Type t goes on button t - 1, so button 1 has type 2 and button 2 has type 3. Later tests
        // read the macro path from the first and the menu name from the second, so this layout
        // must stay. The list has to hold at least seven buttons for each shape.
        for (int type = 1; type <= 7; ++type) {
            NWMenuItemAction *action = items.at(type - 1)->leftClickMacroAction();
            action->setType(type);
            // The menus form a ring: Menu 0 names Menu 1, and Menu 9 names Menu 0 as (9 + 1) % 10
            // is 0. Renaming one menu therefore has to change a button of another. The named menu
            // may not exist yet when the name is set.
            action->setMenuName(QStringLiteral("Menu %1").arg((shape + 1) % 10));
            // The macro is added only after this loop; until then the path leads nowhere.
            action->setMacroPath({"@project", "Tools", "Outer"});
        }
    }
    NWActionDirectory *tools = project->actionLibrary()->subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Tools"));
    tools->addItem(makeMacro(QStringLiteral("Inner"),
                             {makeAction(QStringLiteral("openCloseMenu"), QStringLiteral("menuWindowAction"), QStringLiteral("6")),
                              makeAction(QStringLiteral("pause"), QStringLiteral("pauseTime"), QStringLiteral("250"))}));
    // Outer points at Inner through an option of its first action. That is a third place for
    // library paths besides buttons and hotkeys, and a rename of the folder has to reach it too.
    tools->addItem(makeMacro(QStringLiteral("Outer"),
                             {makeAction(QStringLiteral("macroAction"), QStringLiteral("macroActionPath"),
                                         QStringList{"@project", "Tools", "Inner"}, 3),
                              makeAction(QStringLiteral("performKeystroke"), QStringLiteral("keystroke"),
                                         QStringLiteral("Cmd+[40]"))}));
    auto *hotkey = new NWHotkeyAction(project);
    hotkey->setKeystroke(QStringLiteral("Cmd+Shift+[40]"));
    hotkey->setMacroPath({"@project", "Tools", "Outer"});
    project->setHotkeys(NWHotkeyActionList{hotkey});
    project->setInfo(QStringLiteral("About this project"));
}

TEST_F(ProjectFixture, NewProject)
{
    // A project that was never written counts as changed from the start; a successful save or load
    // clears the flag.
    EXPECT_TRUE(project->hasUnsavedChanges());
    EXPECT_EQ(project->projectVersion(), 12);
    // The text form of a uuid with braces: 32 hex digits, 4 hyphens and 2 braces make 38
    // characters.
    EXPECT_EQ(project->uuid().size(), 38);
    EXPECT_FALSE(project->showInfoAtLoad());
    ASSERT_TRUE(project->actionLibrary());
    EXPECT_EQ(project->actionLibrary()->name(), QStringLiteral("@project"));
    EXPECT_EQ(project->name(), QStringLiteral("p"));
}

// Equality is checked twice: object by object after loading, then byte by byte after saving the
// loaded project again. The second check also catches an order or a format that changes between
// two saves of the same content.
TEST_F(ProjectFixture, SaveLoadCompareAndSaveAgainGivesTheSameBytes)
{
    fillProject(project.data());
    // The spy must exist before the save, as it counts only signals sent after its creation.
    QSignalSpy saved(project.data(), &NWProject::projectSaved);
    ASSERT_EQ(project->save(), NoError);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(project->hasUnsavedChanges());

    NWProject loaded(project->path());
    QString hash;
    // Starts as false, so that a true afterwards can only come from load.
    bool checksumValid = false;
    // A result of 0 means that the load neither failed nor upgraded the project nor met a newer
    // version.
    EXPECT_EQ(loaded.load(hash, checksumValid), 0);
    EXPECT_TRUE(checksumValid);
    EXPECT_FALSE(hash.isEmpty());
    EXPECT_FALSE(loaded.hasUnsavedChanges());
    EXPECT_EQ(loaded.menuNames(), project->menuNames());
    // Comparing menu by menu first lets a failure name the menu that differs; the comparison of
    // whole projects below could not.
    for (const QString &name : project->menuNames()) {
        EXPECT_TRUE(objectsAreEqual(project->menus().value(name), loaded.menus().value(name))) << qPrintable(name);
    }
    EXPECT_TRUE(objectsAreEqual(project->actionLibrary(), loaded.actionLibrary()));
    EXPECT_TRUE(objectsAreEqual(project->hotkeys().at(0), loaded.hotkeys().at(0)));
    EXPECT_TRUE(objectsAreEqual(project.data(), &loaded));
    EXPECT_EQ(loaded.menus().value(QStringLiteral("Menu 0"))->menuItems().size(), 16);
    EXPECT_EQ(loaded.hotkeys().size(), 1);

    const QString again = dir.filePath(QStringLiteral("again.qnproj"));
    // A new path sends the second save to another file and leaves the first in place for the
    // comparison.
    loaded.setPath(again);
    ASSERT_EQ(loaded.save(), NoError);
    EXPECT_EQ(readAll(again), readAll(project->path()));
}

// The rename is made right after load, without setupAfterProjectLoad, so load itself has to
// connect the menus it reads.
TEST_F(ProjectFixture, LoadedMenusFollowRenames)
{
    fillProject(project.data());
    ASSERT_EQ(project->save(), NoError);
    NWProject loaded(project->path());
    QString hash;
    bool valid = false;
    ASSERT_EQ(loaded.load(hash, valid), 0);
    NWMenu *menu = loaded.menus().value(QStringLiteral("Menu 1"));
    loaded.renameMenu(QStringLiteral("Menu 1"), QStringLiteral("Renamed"));
    // The same pointer is expected: a rename gives the menu a new key in the map and does not
    // replace the object.
    EXPECT_EQ(loaded.menus().value(QStringLiteral("Renamed")), menu);
    EXPECT_FALSE(loaded.menus().contains(QStringLiteral("Menu 1")));
    const NWMenu *previous = loaded.menus().value(QStringLiteral("Menu 0"));
    // Button 2 of Menu 0 was saved with the name Menu 1, as (0 + 1) % 10 is 1, so it has to show
    // the new name now.
    EXPECT_EQ(previous->menuItems().at(2)->leftClickMacroAction()->menuName(), QStringLiteral("Renamed"));
    // Validation fails when a map key and its menu's name differ, so this shows that both were
    // changed together.
    EXPECT_TRUE(loaded.validate());
}

TEST_F(ProjectFixture, RenameMovesMenuWindowAndRefusesExistingNames)
{
    NWMenu *a = addMenu(project.data(), QStringLiteral("A"));
    NWMenu *b = addMenu(project.data(), QStringLiteral("B"));
    b->menuItems().at(0)->leftClickMacroAction()->setType(3);
    b->menuItems().at(0)->leftClickMacroAction()->setMenuName(QStringLiteral("A"));
    // Here the menu name sits inside a list option of a macro, so the rename has to look into
    // lists as well.
    project->actionLibrary()->addItem(makeMacro(
        QStringLiteral("Open A"), {makeAction(QStringLiteral("openCloseMenu"), QStringLiteral("menus"),
                                              QStringList{QStringLiteral("A")})}));
    // The windows have to exist before the rename, or there would be no window whose move to the
    // new name could be checked.
    project->createMenuWindows();
    QMenuWindow *window = project->getMenuWindow(QStringLiteral("A"));
    QSignalSpy windows(project.data(), &NWProject::menuWindowsChanged);

    project->renameMenu(QStringLiteral("A"), QStringLiteral("C"));
    // One rename sends one signal, although the window leaves one name and appears under another.
    EXPECT_EQ(windows.count(), 1);
    EXPECT_EQ(project->menus().value(QStringLiteral("C")), a);
    EXPECT_EQ(project->getMenuWindow(QStringLiteral("C")), window);
    EXPECT_EQ(b->menuItems().at(0)->leftClickMacroAction()->menuName(), QStringLiteral("C"));
    const NWMacroAction *macro = project->actionLibrary()->actionWithName(QStringLiteral("Open A"));
    EXPECT_EQ(macro->actions().at(0)->options()->getOption(QStringLiteral("menus")).toStringList(),
              QStringList{QStringLiteral("C")});

    // Onto an existing name: refused, nothing changes.
    EXPECT_FALSE(project->renameMenuNoUpdate(QStringLiteral("C"), QStringLiteral("B")));
    EXPECT_EQ(project->menus().size(), 2);
    EXPECT_EQ(a->menuName(), QStringLiteral("C"));
    EXPECT_EQ(project->menus().value(QStringLiteral("B")), b);
    // An old name that no menu has is refused like a new name already taken.
    EXPECT_FALSE(project->renameMenuNoUpdate(QStringLiteral("Nope"), QStringLiteral("X")));
}

TEST_F(ProjectFixture, SetMenusWithTheSameMapKeepsOneConnection)
{
    NWMenu *a = addMenu(project.data(), QStringLiteral("A"));
    NWMenu *b = addMenu(project.data(), QStringLiteral("B"));
    b->menuItems().at(0)->leftClickMacroAction()->setType(3);
    b->menuItems().at(0)->leftClickMacroAction()->setMenuName(QStringLiteral("A"));
    QSignalSpy menus(project.data(), &NWProject::menusChanged);
    // Setting the map the project already holds must change nothing: no signal is sent, and the
    // links between menus still work once afterwards.
    project->setMenus(project->menus());
    EXPECT_EQ(menus.count(), 0);
    // Created after the button got its name, so that only the change caused by renaming A is
    // counted.
    QSignalSpy names(b->menuItems().at(0)->leftClickMacroAction(), &NWMenuItemAction::menuNameChanged);
    // The name is set on the menu itself and not through renameMenu, so the project has to notice
    // the change and pass it on to B's button.
    a->setMenuName(QStringLiteral("Z"));
    EXPECT_EQ(names.count(), 1);
}

TEST_F(ProjectFixture, LibraryMovesReachButtonsHotkeysAndMacros)
{
    fillProject(project.data());
    NWActionDirectory *tools = project->actionLibrary()->subdirectoryWithName(QStringLiteral("Tools"));
    // The stored path is rewritten at each step: @project/Tools/Outer becomes
    // @project/Tools/Renamed here and @project/Kit/Renamed once the folder is renamed.
    tools->actionWithName(QStringLiteral("Outer"))->setName(QStringLiteral("Renamed"));
    // Hotkeys and buttons follow their macro, and the folders above it.
    EXPECT_EQ(project->hotkeys().at(0)->macroPath(), QStringList({"@project", "Tools", "Renamed"}));
    tools->setName(QStringLiteral("Kit"));
    EXPECT_EQ(project->hotkeys().at(0)->macroPath(), QStringList({"@project", "Kit", "Renamed"}));
    EXPECT_EQ(project->menus().value(QStringLiteral("Menu 3"))->menuItems().at(1)->leftClickMacroAction()->macroPath(),
              QStringList({"@project", "Kit", "Renamed"}));
    const NWMacroAction *outer = tools->actionWithName(QStringLiteral("Renamed"));
    ASSERT_TRUE(outer);
    // Inner kept its own name, so only the folder part of the path inside Outer changes, from
    // Tools to Kit.
    EXPECT_EQ(outer->actions().at(0)->options()->getOption(QStringLiteral("macroActionPath")).toStringList(),
              QStringList({"@project", "Kit", "Inner"}));
}

TEST(LibraryPaths, FollowAMovedItemOrFolder)
{
    const QStringList oldPath{"@project", "Tools"};
    const QStringList newPath{"@global", "Kit"};
    struct Case
    {
        QStringList path;
        QStringList from;
        bool follows;
        QStringList moved;
    };
    // Paths are compared by whole parts. With A below Tools, the matching start is replaced and
    // the rest kept, giving @global, Kit, A. Toolsmith merely begins with the same letters, and
    // @project alone is the parent of the moved folder, so neither follows.
    const Case cases[] = {
        {{"@project", "Tools"}, oldPath, true, newPath},
        {{"@project", "Tools", "A"}, oldPath, true, {"@global", "Kit", "A"}},
        {{"@project", "Toolsmith"}, oldPath, false, {}},
        {{"@project"}, oldPath, false, {}},
        {{"@project", "Tools", "A"}, {}, false, {}}, // an empty old path holds nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.join('/').toStdString());
        QStringList moved;
        EXPECT_EQ(libraryPathAfterMove(c.path, c.from, newPath, &moved), c.follows);
        // The output is checked only for paths that follow; what it holds otherwise is left open.
        if (c.follows) {
            EXPECT_EQ(moved, c.moved);
        }
    }
}

// Each case damages a new project, validates it in memory and then, where a file can hold the
// damage, checks that loading comes to the same verdict.
TEST_F(ProjectFixture, ValidationFailures)
{
    struct Case
    {
        const char *name;
        std::function<void(NWProject *)> spoil;
        bool valid;
    };
    const Case cases[] = {
        {"key differs", [](NWProject *p) { addMenu(p, QStringLiteral("K"))->setMenuName(QStringLiteral("L")); },
         false},
        {"too few buttons",
         [](NWProject *p) {
             NWMenu *menu = addMenu(p, QStringLiteral("K"));
             // Replaces the whole list by name with a single button, while the counts of the menu
             // still ask for more.
             menu->setProperty("menuItems", QVariant::fromValue(NWMenuItemVector{menu->menuItems().at(0)}));
         },
         false},
        {"extra buttons",
         [](NWProject *p) { addMenu(p, QStringLiteral("K"))->setButtonsPerRing(2); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name; each save replaces the file of the case before it, which
        // is never loaded again.
        NWProject fresh(dir.filePath(QStringLiteral("v.qnproj")));
        c.spoil(&fresh);
        EXPECT_EQ(fresh.validate(), c.valid);
        if (QByteArray(c.name) == "too few buttons")
            continue; // a file cannot hold fewer: reading grows the buttons to the counts
        // Saving does not depend on validity: an invalid project is written without an error, and
        // it is the load that reports it.
        ASSERT_EQ(fresh.save(), NoError);
        NWProject loaded(fresh.path());
        QString hash;
        bool valid = false;
        EXPECT_EQ(loaded.load(hash, valid), c.valid ? 0 : 1);
        EXPECT_EQ(loaded.lastError(), c.valid ? NoError : InvalidData);
        // Only a valid load clears the flag; after InvalidData the project still counts as
        // changed.
        EXPECT_EQ(loaded.hasUnsavedChanges(), !c.valid);
    }
}

TEST_F(ProjectFixture, MissingFileFailsWithTheFileError)
{
    NWProject missing(dir.filePath(QStringLiteral("none.qnproj")));
    // Both outputs start with the opposite of what is expected, which shows that a failing load
    // resets them.
    QString hash = QStringLiteral("x");
    bool valid = true;
    EXPECT_EQ(missing.load(hash, valid), 1);
    EXPECT_EQ(missing.lastError(), FileNotFound);
    EXPECT_TRUE(hash.isEmpty());
    EXPECT_FALSE(valid);
    EXPECT_TRUE(missing.hasUnsavedChanges());
}

// A file without a single value is no project, not one of version 0 to be
// upgraded.
TEST_F(ProjectFixture, AFileWithoutContentIsNoProject)
{
    for (const char *file : {"project-empty.qnproj", "project-trailers-only.qnproj"}) {
        SCOPED_TRACE(file);
        NWProject empty(testDataPath(QStringLiteral("project/damaged/")) + QLatin1String(file));
        QString hash;
        bool valid = false;
        EXPECT_EQ(empty.load(hash, valid), NWProject::LoadFailed);
        EXPECT_EQ(empty.lastError(), InvalidFormat);
        EXPECT_FALSE(empty.wasUpgraded());
    }
}

// The folder of the path does not exist, so the file cannot be created. The flag and the signal
// must depend on the write having succeeded, or unsaved work would be taken for saved.
TEST_F(ProjectFixture, FailedSaveKeepsTheFlags)
{
    NWProject unwritable(dir.filePath(QStringLiteral("no/such/folder/x.qnproj")));
    QSignalSpy saved(&unwritable, &NWProject::projectSaved);
    EXPECT_NE(unwritable.save(), NoError);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(unwritable.hasUnsavedChanges());
}

TEST(ProjectPaths, StoredAndFullForms)
{
    QTemporaryDir root;
    const QString proj = root.filePath(QStringLiteral("Proj"));
    // Nothing before this creates Proj or icons, so writeAll has to make the folders too.
    ASSERT_TRUE(writeAll(proj + QStringLiteral("/icons/x.png"), "png"));
    const QString file = QDir(proj).filePath(QStringLiteral("icons/x.png"));

    // The project file is never written here; its path alone decides what lies inside the project
    // folder.
    NWProject inside(proj + QStringLiteral("/p.qnproj"));
    EXPECT_EQ(inside.fileProjectPath(file), QStringLiteral("icons/x.png"));
    // A sibling folder whose name the project folder's begins is not inside
    // it: the path stays absolute.
    QDir().mkpath(root.filePath(QStringLiteral("Pro")));
    NWProject prefix(root.filePath(QStringLiteral("Pro/p.qnproj")));
    EXPECT_EQ(prefix.fileProjectPath(file), file);
    // The reverse of the case above: Proj2 begins with the project folder's own name, so comparing
    // plain text without a separator would wrongly take y.png as inside.
    ASSERT_TRUE(writeAll(root.filePath(QStringLiteral("Proj2/y.png")), "png"));
    EXPECT_EQ(inside.fileProjectPath(root.filePath(QStringLiteral("Proj2/y.png"))),
              root.filePath(QStringLiteral("Proj2/y.png")));
    // A file outside the project folder and a path that is already relative both come back as they
    // were.
    EXPECT_EQ(inside.fileProjectPath(QStringLiteral("/nowhere/x.png")), QStringLiteral("/nowhere/x.png"));
    EXPECT_EQ(inside.fileProjectPath(QStringLiteral("rel.png")), QStringLiteral("rel.png"));

    // The result is canonical, so the expected path must be too: a temporary folder can be reached
    // through a symbolic link, as on macOS.
    EXPECT_EQ(inside.fullPathOfProjectFile(QStringLiteral("icons/x.png")), QFileInfo(file).canonicalFilePath());
    EXPECT_EQ(inside.fullPathOfProjectFile(QStringLiteral("~/a.png")), QDir::home().filePath(QStringLiteral("a.png")));
    EXPECT_EQ(inside.fullPathOfProjectFile(QStringLiteral(":/img/a.png")), QStringLiteral(":/img/a.png"));
    // Without a project there is no folder to resolve a relative path against, so the result is
    // empty, while an absolute path needs none and is returned as it is.
    EXPECT_TRUE(NWProject::fullPathOfProjectFile(nullptr, QStringLiteral("icons/x.png")).isEmpty());
    EXPECT_EQ(NWProject::fullPathOfProjectFile(nullptr, QStringLiteral("/a/b.png")), QStringLiteral("/a/b.png"));
}

TEST(ProjectPaths, BuiltInProjects)
{
    // A path that starts with a colon lies in Qt's resources, which cannot be written. Nothing is
    // loaded, so the path alone decides both answers.
    NWProject builtIn(QStringLiteral(":/projects/demo.qnproj"));
    EXPECT_TRUE(builtIn.isBuiltInProject());
    EXPECT_TRUE(builtIn.isReadOnly());
    EXPECT_EQ(NWProject::fileDialogFilterString(), QStringLiteral("Quintaro Projects (*.qnproj)"));
}

TEST_F(ProjectFixture, GlobalMacroReferencesAreFound)
{
    NWMenu *menu = addMenu(project.data(), QStringLiteral("M"));
    EXPECT_FALSE(project->referencesGlobalMacros());
    // The reference is put on a right click of the fourth button, so a search through left clicks
    // or first buttons alone would miss it.
    menu->menuItems().at(3)->rightClickMacroAction()->setType(2);
    menu->menuItems().at(3)->rightClickMacroAction()->setMacroPath({"@global", "X"});
    EXPECT_TRUE(project->referencesGlobalMacros());
}

// Records the set-up call that the project passes down after loading.
class SetupRecorder : public NWProjectEntity
{
public:
    using NWProjectEntity::NWProjectEntity;
    void setupAfterProjectLoad() override { ++calls; }
    // A count rather than a flag, so that a set-up call delivered twice would show.
    int calls = 0;
};

TEST_F(ProjectFixture, SetupAfterLoadReachesContentAndTheLoadedLibrary)
{
    fillProject(project.data());
    ASSERT_EQ(project->save(), NoError);
    NWProject loaded(project->path());
    QString hash;
    bool valid = false;
    ASSERT_EQ(loaded.load(hash, valid), 0);
    // Placed below a button of a loaded menu, so the call has to travel from the project through
    // the menu and the button. It must be added after load and before the set-up.
    auto *deep = new SetupRecorder(loaded.menus().value(QStringLiteral("Menu 2"))->menuItems().at(0));
    loaded.setupAfterProjectLoad();
    EXPECT_EQ(deep->calls, 1);

    // The library read from the file reports its moves to the project.
    NWActionDirectory *tools = loaded.actionLibrary()->subdirectoryWithName(QStringLiteral("Tools"));
    ASSERT_TRUE(tools);
    // Only the folder is renamed. Button 1 of Menu 2 was saved with @project/Tools/Outer, so its
    // middle part has to change.
    tools->setName(QStringLiteral("Kit"));
    EXPECT_EQ(loaded.menus().value(QStringLiteral("Menu 2"))->menuItems().at(1)->leftClickMacroAction()->macroPath(),
              QStringList({"@project", "Kit", "Outer"}));
}
