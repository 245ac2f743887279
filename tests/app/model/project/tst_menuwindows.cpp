/*
 * Drives a project's menu windows by menu name and checks which are open afterwards, what each
 * window was asked to do and which signals the project sent. The fixture adds menus A, B and C
 * before it creates the windows, so a test starts with three hidden ones. A window's list of
 * requests shows whether it was asked at all, which its open state cannot tell. The last test
 * reads the visible windows from a second thread while they are being rebuilt.
 */
#include "projectfixture.h"

#include "qmenuwindow.h"

#include <QSignalSpy>

#include <atomic>
#include <thread>

class MenuWindowFixture : public ProjectFixture
{
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        for (const char *name : {"A", "B", "C"})
            addMenu(project.data(), QString::fromLatin1(name));
        project->createMenuWindows();
    }
    // Looks the window up afresh on each call, because creating windows again deletes the old ones
    // and a kept pointer would dangle.
    QMenuWindow *window(const char *name) { return project->getMenuWindow(QString::fromLatin1(name)); }
};

TEST_F(MenuWindowFixture, OneWindowPerMenuInNameOrder)
{
    const QList<QMenuWindow *> windows = project->getMenuWindows();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows.at(0)->menu()->menuName(), QStringLiteral("A"));
    EXPECT_EQ(windows.at(2)->menu()->menuName(), QStringLiteral("C"));
    EXPECT_TRUE(project->getVisibleMenuWindows().isEmpty());
}

TEST_F(MenuWindowFixture, ToggleGroupsClosesWhenAnyIsOpen)
{
    project->openMenu(QStringLiteral("A"), false, false, nullptr);
    // A is open, so the whole group closes instead of A closing and B opening.
    project->toggleMenus({"A", "B"}, true, true, window("C"));
    EXPECT_FALSE(project->menuIsOpen(QStringLiteral("A")));
    EXPECT_FALSE(project->menuIsOpen(QStringLiteral("B")));
    EXPECT_EQ(window("B")->requests(), QStringList()); // closed menus are not asked

    QSignalSpy opened(project.data(), &NWProject::menuWindowWasOpened);
    // With none of the group open, the same call now opens both.
    project->toggleMenus({"A", "B"}, true, true, window("C"));
    EXPECT_TRUE(window("A")->isPersistentlyInvoked());
    EXPECT_TRUE(window("B")->isPersistentlyInvoked());
    EXPECT_EQ(window("B")->requests(), QStringList({"persistentInvoke force trigger=C"}));
    EXPECT_EQ(opened.count(), 2);

    // An empty group leaves A and B open.
    project->toggleMenus({}, false, false, nullptr);
    EXPECT_EQ(project->getVisibleMenuWindows().size(), 2);
}

TEST_F(MenuWindowFixture, MissingWindowsOnlyLog)
{
    project->openMenu(QStringLiteral("Nope"), false, false, nullptr);
    project->closeMenu(QStringLiteral("Nope"), nullptr);
    project->toggleMenu(QStringLiteral("Nope"), nullptr);
    project->deleteMenuWindowNoUpdate(QStringLiteral("Nope"));
    EXPECT_TRUE(project->getVisibleMenuWindows().isEmpty());
    EXPECT_FALSE(project->anyMenusOpen({}));
}

TEST_F(MenuWindowFixture, CloseOfAHiddenMenuDoesNothing)
{
    project->closeMenu(QStringLiteral("A"), window("B"));
    EXPECT_TRUE(window("A")->requests().isEmpty());
}

TEST_F(MenuWindowFixture, CloseNonPersistentMenus)
{
    project->openMenu(QStringLiteral("A"), false, false, nullptr);
    project->persistentlyOpenMenu(QStringLiteral("B"), nullptr);
    project->openMenu(QStringLiteral("C"), false, false, nullptr);
    // C is not persistent either; this setting alone keeps it open.
    window("C")->menu()->setHideOnTouchOutsideMenu(false);
    QSignalSpy closing(project.data(), &NWProject::menuWindowWillClose);
    project->closeNonPersistentMenus();
    EXPECT_FALSE(project->menuIsOpen(QStringLiteral("A")));
    EXPECT_TRUE(project->menuIsOpen(QStringLiteral("B")));
    EXPECT_TRUE(project->menuIsOpen(QStringLiteral("C")));
    EXPECT_EQ(closing.count(), 1);

    window("C")->menu()->setHideOnTouchOutsideMenu(true);
    // Hiding is allowed again, so only position mode can keep C open now.
    window("C")->setPositionMode(true);
    project->closeNonPersistentMenus();
    EXPECT_TRUE(project->menuIsOpen(QStringLiteral("C")));
}

TEST_F(MenuWindowFixture, ReplacingAWindowSignalsOnce)
{
    // A QPointer turns null when its window is deleted, which is how the test sees that the old
    // one is gone.
    QPointer<QMenuWindow> old = window("A");
    QSignalSpy changed(project.data(), &NWProject::menuWindowsChanged);
    NWMenu *menu = project->menus().value(QStringLiteral("A"));
    menu->setMenuShape(9);
    QList<int> shapes;
    // The factory is static and holds a reference to a local list, so it must be reset before this
    // test ends.
    QMenuWindow::setFactory([&shapes](NWMenu *m) {
        shapes.append(m->menuShape());
        return new QMenuWindow(m);
    });
    project->createMenuWindow(QStringLiteral("A"), menu);
    QMenuWindow::setFactory(nullptr);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(changed.count(), 1);
    // A single entry means one window was built, and it already saw the new shape.
    EXPECT_EQ(shapes, QList<int>({9}));
    EXPECT_EQ(window("A")->menu(), menu);
}

TEST_F(MenuWindowFixture, MenusMarkedToOpenOpenWithTheProject)
{
    project->menus().value(QStringLiteral("B"))->setInvokeWhenProjectOpened(true);
    project->openMenusAtProjectOpen();
    EXPECT_EQ(window("B")->requests(), QStringList({"invoke"}));
    EXPECT_FALSE(project->menuIsOpen(QStringLiteral("A")));
}

TEST_F(MenuWindowFixture, VisibleWindowsAreReadUnderTheLockWhileWindowsChange)
{
    project->openMenu(QStringLiteral("A"), false, false, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            // Only walks the returned list and never follows a pointer, since the other thread may
            // have deleted the window by then.
            for (QMenuWindow *window : project->getVisibleMenuWindows())
                Q_UNUSED(window);
            ++reads;
        }
    });
    for (int i = 0; i < 200; ++i) {
        project->createMenuWindows();
        project->openMenu(QStringLiteral("B"), false, false, nullptr);
    }
    // The loop above may finish before the reader has run at all, so wait for some reads before
    // stopping it.
    while (reads < 10)
        std::this_thread::yield();
    stop = true;
    // Destroying a thread that was not joined would end the program.
    reader.join();
    // Only B: rebuilding replaced A's open window with a hidden one, and B was reopened after the
    // last rebuild.
    EXPECT_EQ(project->getVisibleMenuWindows().size(), 1);
}
