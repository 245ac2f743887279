/*
 * Checks how the core's manager resolves macro paths, builds its macro menu, moves between open
 * projects and closes menus on a click outside them. The tests drive `manager` and the projects
 * that `open` creates; the project opened last is the active one, and several checks rest on that
 * order. Where editor windows are needed, a recorder stands in for the real ones, so navigation
 * shows as a list of logged calls. The last test puts a simulated desktop and a menu window
 * factory in place itself and takes them down in reverse order.
 */
#include "corefixture.h"
#include "editorwindows.h"
#include "menuwindowfactory.h"
#include "qmenuwindow.h"
#include "platform.h"
#include "simulateddesktop.h"
#include "eventloopwait.h"

#include <qtprinters.h>

#include <QAction>
#include <QMenu>
#include <QTest>

namespace {

// Editors that record what the core asks of them.
class RecordingEditors : public EditorWindows
{
public:
    // Registered for exactly its own lifetime: a test must keep the object alive while the manager
    // may still ask for an editor.
    RecordingEditors() { install(this); }
    ~RecordingEditors() override { install(nullptr); }

    // A plain parentless widget is enough, since the tests only look at whether the window exists
    // and is visible.
    QWidget *createMenuEditorWindow(const std::function<void()> &closed) override
    {
        onClosed = closed;
        return new QWidget;
    }
    QWidget *createMacroEditorWindow(const std::function<void()> &) override { return new QWidget; }
    bool setCurrentMenu(QWidget *, const QString &menuName) override
    {
        calls.append("setCurrentMenu " + menuName);
        return true;
    }
    void selectMenuButton(QWidget *, const QString &menuName, int index) override
    {
        calls.append(QString("selectMenuButton %1 %2").arg(menuName).arg(index));
    }
    void selectLibraryItem(QWidget *, const QStringList &path) override
    {
        calls.append("selectLibraryItem " + path.join('/'));
    }
    bool hasUnsavedChanges(QWidget *) const override { return !unsavedIn.isNull(); }
    bool hasUnsavedChangesForProject(QWidget *, const NWProjectSharedPtr &project) const override
    {
        return project == unsavedIn;
    }

    // One line per request, in the order they came, such as "selectMenuButton Main 3". It is not
    // cleared between steps, so later checks count from the start of the test.
    QStringList calls;
    std::function<void()> onClosed;
    // The one project reported as having unsaved steps; null stands for none. As a shared pointer
    // it also keeps that project alive.
    NWProjectSharedPtr unsavedIn;
};

using Library = CoreFixture;

} // namespace

TEST_F(Library, PathsResolveInTheirOwnLibraryOnly)
{
    const NWProjectSharedPtr project = open("Studio", {{}, {{"Tools", "Run"}}});
    // A null `found` means that no item may be found at the path.
    struct Case { QStringList path; NWProjectSharedPtr project; const char *found; };
    const Case cases[] = {
        {{"@project", "Tools", "Run"}, project, "Run"},
        {{"@project", "Tools", "Run"}, {}, nullptr},  // no fallback to the active project
        {{"@project", "Tools"}, project, "Tools"},
        {{"@global"}, {}, "@global"},
        {{"Tools", "Run"}, project, nullptr},
        {{}, project, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.join('/').toStdString());
        NWAbstractLibraryItem *item = manager->libraryItemAtPath(c.path, c.project, false);
        // No item and a null `found` both become an empty string, so one comparison serves both
        // kinds of case.
        EXPECT_EQ(item ? item->name() : QString(), c.found ? QString(c.found) : QString());
    }
    EXPECT_TRUE(manager->macroActionAtPath({"@project", "Tools", "Run"}, project, false));
    // A folder is a library item, as the table above shows, but not a macro action.
    EXPECT_FALSE(manager->macroActionAtPath({"@project", "Tools"}, project, false));
    EXPECT_EQ(manager->getActiveProjectRoot(), dir.path());
}

TEST_F(Library, TheMacroMenuHasOneEntryPerLibrary)
{
    QMenu menu;
    // The parent given here owns each submenu, so they are deleted along with the menu under test.
    auto factory = [](QWidget *parent) { return new QMenu(parent); };
    manager->createMacroActionMenu(&menu, [](QAction *) {}, factory);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions().at(0)->text(), "Built-in Macros");
    EXPECT_TRUE(menu.actions().at(0)->menu());
    EXPECT_TRUE(menu.actions().at(1)->menu());
    EXPECT_EQ(menu.actions().at(2)->text(), "Project Macros");
    EXPECT_FALSE(menu.actions().at(2)->menu());  // no project open

    open("Studio", {{}, {{"Run"}}});
    QMenu withProject;
    QAction *picked = nullptr;
    manager->createMacroActionMenu(&withProject, [&](QAction *action) { picked = action; }, factory);
    QMenu *projectMacros = withProject.actions().at(2)->menu();
    ASSERT_TRUE(projectMacros);
    ASSERT_EQ(projectMacros->actions().size(), 1);
    projectMacros->actions().at(0)->trigger();
    ASSERT_TRUE(picked);
    // The action carries the full path with its library name first, the same form that the path
    // lookups take.
    EXPECT_EQ(picked->data().toStringList(), (QStringList{"@project", "Run"}));

    // A given project's macros, whichever project is active.
    const NWProjectSharedPtr studio = manager->activeProject();
    // Opening a second project makes it the active one; an entry "Other" below would mean that the
    // given project was ignored.
    open("Live", {{}, {{"Other"}}});
    ASSERT_NE(manager->activeProject(), studio);
    QMenu ofStudio;
    manager->createMacroActionMenu(&ofStudio, studio, [](QAction *) {}, factory);
    ASSERT_TRUE(ofStudio.actions().at(2)->menu());
    ASSERT_EQ(ofStudio.actions().at(2)->menu()->actions().size(), 1);
    EXPECT_EQ(ofStudio.actions().at(2)->menu()->actions().at(0)->text(), "Run");
}

TEST_F(Library, NavigationSwitchesToTheItemsProjectOrExplains)
{
    RecordingEditors editors;
    const NWProjectSharedPtr studio = open("Studio", {{"Main"}, {{"Run"}}});
    const NWProjectSharedPtr live = open("Live", {{"Main"}});
    ASSERT_EQ(manager->activeProject(), live);

    manager->selectButtonInMenuEditorWindow("Main", 3, studio);
    EXPECT_EQ(manager->activeProject(), studio);
    EXPECT_TRUE(manager->menuEditorWindow() && manager->menuEditorWindow()->isVisible());
    manager->selectMacroActionInMacroEditorWindow({"@global", "G"}, live);
    EXPECT_EQ(manager->activeProject(), studio);  // a global macro needs no switch
    EXPECT_EQ(editors.calls, (QStringList{"selectMenuButton Main 3", "selectLibraryItem @global/G"}));

    // `live` still holds the closed project, so it can be asked for once it is no longer open.
    manager->closeProject(live, {});
    manager->selectMenuInMenuEditorWindow("Main", live);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, "Cannot Select Button");
    EXPECT_EQ(dialogs.last().text, "The project containing the button is not open.");
    // Still the two calls from before: the failed selection reached no editor.
    EXPECT_EQ(editors.calls.size(), 2);

    // An editor's unsaved steps count for its project.
    editors.unsavedIn = studio;
    EXPECT_TRUE(manager->hasUnsavedChangesForProject(studio));
    EXPECT_TRUE(manager->hasUnsavedChanges());
    EXPECT_EQ(manager->sortedOpenProjectsWithUnsavedChanges(), QList<NWProjectSharedPtr>{studio});
    manager->deinitializeApplication();  // deletes the editor windows
    EXPECT_FALSE(manager->menuEditorWindow());
}

// Closing one menu while another that was opened non-persistently stays open
// keeps the click-outside monitor on: a click on the desktop still closes it.
TEST_F(Library, AClickOutsideClosesTheMenuLeftOpenAfterAnotherClosed)
{
    SimulatedDesktop desktop;
    desktop.setSystemTrayAvailable(true);
    setPlatformBackend(&desktop);
    installMenuWindowFactory();
    setAppPreference(QStringLiteral("firstTimeLaunch"), false);
    ASSERT_TRUE(manager->initializeApplication());
    NWProjectSharedPtr studio = open("Studio", {{"Left", "Right"}});
    ASSERT_TRUE(studio);
    studio->openMenu("Left", false, false, nullptr);
    studio->openMenu("Right", false, false, nullptr);
    // Both must be open first, or closing the one would not leave another behind.
    ASSERT_TRUE(QTest::qWaitFor([&] { return studio->menuIsOpen("Left") && studio->menuIsOpen("Right"); }, hangTimeoutMs));
    studio->closeMenu("Left", nullptr);
    ASSERT_FALSE(studio->menuIsOpen("Left"));

    TapEvent click;
    click.type = kCGEventLeftMouseDown;
    click.location = QPointF(5000, 5000);   // on no menu
    // Sent as a system event rather than to a widget, because the click lands outside the
    // program's menus.
    desktop.deliverSystemEvent(click);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !studio->menuIsOpen("Right"); }, hangTimeoutMs));

    // The projects and their windows go before the desktop they were shown on.
    studio.reset();
    manager->deinitializeApplication();
    // Deferred deletions wait for an event loop, and none runs after this; they are carried out
    // here while the factory and the desktop are still in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QMenuWindow::setFactory(nullptr);
    // `desktop` is a local of this test, so the backend must stop pointing to it before it is
    // destroyed.
    setPlatformBackend(nullptr);
}
