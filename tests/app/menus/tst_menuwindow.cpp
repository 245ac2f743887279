/*
 * Takes menu windows through their whole life: creation by shape, opening, fading, closing,
 * submenu chains, and the outside events that open them, such as keystrokes, hot corners and
 * application switches. A test adds menus to the fixture's project, fetches a window through
 * window(), readyWindow() or shownWindow() depending on how far it must have come, then calls
 * invoke, uninvoke or toggle and reads the state and the signal spies. What a window asks of the
 * engine arrives as text in engine.log, where the order of lines matters. Readiness and fades need
 * a running event loop, so a check without a wait before it also proves that the effect is
 * immediate.
 */
#include "menufixture.h"
#include "eventloopwait.h"
#include "checkedlists.h"

#include "logcapture.h"
#include "qtprinters.h"

#include <QSignalSpy>

#include <atomic>
#include <thread>

namespace {

// Takes the place of the installed monitor for as long as it lives and puts back the one that
// install() returned. Nested instances must therefore go in reverse order of creation, which
// locals in a test do by themselves.
class RecordingHotCornerMonitor : public HotCornerMonitor
{
public:
    RecordingHotCornerMonitor() { previous = HotCornerMonitor::install(this); }
    ~RecordingHotCornerMonitor() override { HotCornerMonitor::install(previous); }
    void beginMonitoringHotCorners(QObject *, const char *slot) override
    {
        // The slot text is kept as passed. Qt's SLOT() macro puts a 1 in front of the signature,
        // hence the expected line "begin 1receivedHotCornerEvent(int)".
        log << QStringLiteral("begin ") + QString::fromLatin1(slot);
    }
    void endMonitoringHotCorners() override { log << QStringLiteral("end"); }

    QStringList log;

private:
    HotCornerMonitor *previous = nullptr;
};

using MenuWindow = MenuWindowTest;

} // namespace

TEST_F(MenuWindow, FactoryMakesARadialOrAGridWindowByShape)
{
    addMenu(QStringLiteral("Ring"), 3);
    addGrid(QStringLiteral("Grid"), 2, 3, 300, 200);
    // qobject_cast gives null for a window of another class, so these two checks prove the
    // concrete type and not just that a window exists.
    EXPECT_TRUE(qobject_cast<QRadialMenuWindow *>(window(QStringLiteral("Ring"))));
    EXPECT_TRUE(qobject_cast<QRectangularMenuWindow *>(window(QStringLiteral("Grid"))));
}

TEST_F(MenuWindow, InvokeTwiceOpensOnce)
{
    addMenu(QStringLiteral("A"));
    QMenuWindowImpl *w = readyWindow(QStringLiteral("A"));
    QSignalSpy invoked(w, &QMenuWindow::wasInvoked);
    QSignalSpy visible(w, &QMenuWindow::willBecomeVisible);
    w->invoke(false, nullptr);
    // No event loop has run since invoke(), so a ready window must open within the call itself;
    // only the fade takes time.
    EXPECT_EQ(w->state(), QMenuWindowImpl::FadingIn);
    EXPECT_TRUE(w->isVisible());
    // The second call finds the menu already invoked. Both spies must stay at one, or listeners
    // would see two openings for one closing.
    w->invoke(false, nullptr);
    EXPECT_EQ(invoked.count(), 1);
    EXPECT_EQ(visible.count(), 1);
    EXPECT_TRUE(waitForState(w, QMenuWindowImpl::Shown));
    EXPECT_TRUE(project->menuIsOpen(QStringLiteral("A")));
}

TEST_F(MenuWindow, PersistentInvokeWhileFadingInIsIgnored)
{
    addMenu(QStringLiteral("A"));
    QMenuWindowImpl *w = readyWindow(QStringLiteral("A"));
    w->invoke(false, nullptr);
    // The plain invocation is still fading in, and a persistent one arriving now must not turn it
    // into a persistent opening.
    w->persistentInvoke(false, nullptr);
    EXPECT_TRUE(w->isInvoked());
    EXPECT_FALSE(w->isPersistentlyInvoked());
}

TEST_F(MenuWindow, InvokeWhileFadingOutFadesInAgain)
{
    addMenu(QStringLiteral("A"));
    QMenuWindowImpl *w = shownWindow(QStringLiteral("A"));
    QSignalSpy hidden(w, &QMenuWindow::becameHidden);
    QSignalSpy closing(w, &QMenuWindow::willBecomeHidden);
    w->uninvoke(nullptr);
    EXPECT_EQ(w->state(), QMenuWindowImpl::FadingOut);
    EXPECT_EQ(closing.count(), 1);
    // The whole log is compared, so opening the menu must have left no line there, and closing
    // adds exactly one that stops what the window was running.
    EXPECT_EQ(engine.log, QStringList{QStringLiteral("stop window A")});
    w->invoke(false, nullptr);
    // The new fade starts over at alpha 0 instead of going on from the value the interrupted
    // fade-out had reached.
    EXPECT_EQ(w->menuWidget()->getFadeAlpha(), 0.0);
    EXPECT_TRUE(waitForState(w, QMenuWindowImpl::Shown));
    // willBecomeHidden was already sent, but the fade-out was cut short, so becameHidden must not
    // follow it.
    EXPECT_EQ(hidden.count(), 0);
    EXPECT_TRUE(w->isVisible());
}

// Positioning that begins and ends before the new window is ready leaves
// nothing to open later.
TEST_F(MenuWindow, PositionModeEndedBeforeTheWindowIsReadyOpensNothing)
{
    addMenu(QStringLiteral("A"));
    QMenuWindowImpl *w = window(QStringLiteral("A"));
    // Guards the premise: window() hands out the window before it is ready, and with a ready one
    // the test would check nothing new.
    ASSERT_FALSE(w->isReady());
    w->beginPositionMode(false);
    w->endPositionMode();
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->isReady(); }, hangTimeoutMs));
    // Gives an opening that was wrongly kept for later one more chance to happen before the checks
    // that nothing opened.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isInvoked());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->menuWidget()->isInPositionMode());
}

TEST_F(MenuWindow, CloseHidesAfterTheFadeAndEndsPositionMode)
{
    addMenu(QStringLiteral("A"));
    QMenuWindowImpl *w = shownWindow(QStringLiteral("A"));
    w->beginPositionMode(false);
    ASSERT_TRUE(w->isInPositionMode());
    QSignalSpy hidden(w, &QMenuWindow::becameHidden);
    QSignalSpy chain(w, &QMenuWindow::menuChainBecameHidden);
    w->toggle();
    ASSERT_TRUE(hidden.wait(hangTimeoutMs));
    EXPECT_EQ(w->state(), QMenuWindowImpl::Hidden);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->menuWidget()->isInPositionMode());
    // A menu without submenus is a chain of one, so the end of the chain is reported together with
    // its own hiding.
    EXPECT_EQ(chain.count(), 1);
}

TEST_F(MenuWindow, OnlyTheLastInvocationBeforeReadyRuns)
{
    addMenu(QStringLiteral("A"));
    QMenuWindowImpl *w = window(QStringLiteral("A"));
    ASSERT_FALSE(w->isReady());
    QSignalSpy invoked(w, &QMenuWindow::wasInvoked);
    w->invoke(false, nullptr);
    // Replaces the plain request that is still waiting for the window; requests made before
    // readiness do not queue up.
    w->persistentInvoke(false, nullptr);
    EXPECT_FALSE(w->isInvoked());
    ASSERT_TRUE(invoked.wait(hangTimeoutMs));
    EXPECT_EQ(invoked.count(), 1);
    // The first argument of wasInvoked is true for a persistent opening, which shows that the
    // later of the two requests is the one that ran.
    EXPECT_TRUE(invoked.at(0).at(0).toBool());
    EXPECT_TRUE(w->isPersistentlyInvoked());
}

TEST_F(MenuWindow, ToggleClosesAPersistentlyOpenMenu)
{
    addMenu(QStringLiteral("A"));
    QMenuWindowImpl *w = readyWindow(QStringLiteral("A"));
    w->persistentToggle();
    EXPECT_TRUE(w->isPersistentlyInvoked());
    // A plain toggle closes the menu however it was opened; it need not match the persistent call
    // that opened it.
    w->toggle();
    EXPECT_EQ(w->state(), QMenuWindowImpl::FadingOut);
    // isInvoked() turns false as soon as the fade-out starts, well before the state reaches
    // Hidden.
    EXPECT_FALSE(w->isInvoked());
}

TEST_F(MenuWindow, MenuThatNeedsAnotherOpenMenuIgnoresUnforcedInvocations)
{
    addMenu(QStringLiteral("Base"));
    NWMenu *dependent = addMenu(QStringLiteral("Dependent"));
    dependent->setInvokesWhenMenuVisible(true);
    dependent->setInvokesWhenMenuVisibleName(QStringLiteral("Base"));
    QMenuWindowImpl *w = readyWindow(QStringLiteral("Dependent"));
    w->invoke(false, nullptr);
    EXPECT_FALSE(w->isInvoked());
    // The first argument forces the opening past the condition that Base must be open; with false,
    // as above, the condition decides.
    w->invoke(true, nullptr);
    EXPECT_TRUE(w->isInvoked());
    w->uninvoke(nullptr);
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));
    readyWindow(QStringLiteral("Base"))->invoke(false, nullptr);
    // Base has only begun to fade in here, and that already counts as open.
    w->invoke(false, nullptr);
    EXPECT_TRUE(w->isInvoked());
}

TEST_F(MenuWindow, SubmenuChainEndsWhenTheLastWindowOfItHides)
{
    for (const char *name : {"M1", "M2", "M3"})
        addMenu(QString::fromLatin1(name))->setSubmenuShownSeparately(true);
    QMenuWindowImpl *m1 = shownWindow(QStringLiteral("M1"));
    QMenuWindowImpl *m2 = readyWindow(QStringLiteral("M2"));
    QMenuWindowImpl *m3 = readyWindow(QStringLiteral("M3"));
    // The second argument names the parent, so these two calls build the chain M1, M2, M3, in
    // which each window waits for those below it.
    m2->invoke(false, m1);
    m3->invoke(false, m2);
    EXPECT_FALSE(m1->allSubmenusClosed());

    QStringList order;
    for (QMenuWindowImpl *w : {m1, m2, m3})
        QObject::connect(w, &QMenuWindow::menuChainBecameHidden, w,
                         [&order, w] { order << w->menu()->menuName(); });
    QSignalSpy m1Hidden(m1, &QMenuWindow::becameHidden);
    m1->uninvoke(nullptr);
    ASSERT_TRUE(m1Hidden.wait(hangTimeoutMs));
    // M1 is hidden, but M2 and M3 below it are still open, so its chain has not ended.
    EXPECT_TRUE(order.isEmpty());

    m2->uninvoke(nullptr);
    ASSERT_TRUE(waitForState(m2, QMenuWindowImpl::Hidden));
    // M2 is hidden as well, yet M3 still holds back the signal for both windows above it.
    EXPECT_TRUE(order.isEmpty());
    m3->uninvoke(nullptr);
    ASSERT_TRUE(waitForState(m3, QMenuWindowImpl::Hidden));
    // Hiding M3 releases all three windows. Only the number of signals for each name is checked,
    // so their order among themselves is left open.
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order.count(QStringLiteral("M3")), 1);
    EXPECT_EQ(order.count(QStringLiteral("M2")), 1);
    EXPECT_EQ(order.count(QStringLiteral("M1")), 1);
    EXPECT_TRUE(m1->allSubmenusClosed());
}

TEST_F(MenuWindow, SubmenuDeletedWhileOpenStillEndsTheChain)
{
    addMenu(QStringLiteral("Parent"))->setSubmenuShownSeparately(true);
    addMenu(QStringLiteral("Child"));
    QMenuWindowImpl *parent = shownWindow(QStringLiteral("Parent"));
    readyWindow(QStringLiteral("Child"))->invoke(false, parent);
    parent->uninvoke(nullptr);
    ASSERT_TRUE(waitForState(parent, QMenuWindowImpl::Hidden));
    // Created after the parent has hidden, so that the spy counts only what the deletion of the
    // child brings about.
    QSignalSpy chain(parent, &QMenuWindow::menuChainBecameHidden);
    project->deleteMenuWindow(QStringLiteral("Child"));
    // Deleting an open submenu counts as its hiding, and the parent hears of it before
    // deleteMenuWindow() returns.
    EXPECT_EQ(chain.count(), 1);
    EXPECT_TRUE(parent->allSubmenusClosed());
}

TEST_F(MenuWindow, InvocationKeystrokesFollowTheMenu)
{
    NWMenu *menu = addMenu(QStringLiteral("A"));
    // Drops whatever adding the menu has logged, so that the list below holds keystroke lines
    // alone.
    engine.log.clear();
    menu->setInvocationKeystroke(QStringLiteral("cmd+a"));
    menu->setInvocationKeystroke(QStringLiteral("cmd+b"));
    menu->setPersistentInvocationKeystroke(QStringLiteral("cmd+p"));
    menu->setInvocationKeystroke(QString());
    // Changing cmd+a to cmd+b gives up the old key before it takes the new one. The null string
    // then removes cmd+b, while the persistent cmd+p is kept apart and stays registered.
    EXPECT_EQ(engine.log, QStringList({"register cmd+a toggle A", "deregister cmd+a A", "register cmd+b toggle A",
                                       "register cmd+p persistentToggle A", "deregister cmd+b A"}));
    engine.log.clear();
    project->deleteMenuWindow(QStringLiteral("A"));
    // Only cmd+p is left to give up, since cmd+b went when it was cleared; a second deregistration
    // of it would show here.
    EXPECT_EQ(engine.log, QStringList({"deregister cmd+p A"}));
}

// A menu's keystroke that another program holds is told for each menu that
// wants it, in one line that names the key, the menu and its project as the
// editors show them.
TEST_F(MenuWindow, AKeystrokeThatAnotherProgramHoldsIsToldWithItsMenuAndProject)
{
    // With the recording engine out of the way, keystrokes reach the desktop's hot keys. The
    // pointer is kept because the engine must be reinstalled at the end.
    MenuEngine *recording = MenuEngine::install(nullptr);
    desktop.reserveHotKey(46, 0x1100);  // M with Command and Control
    LogCapture log;
    addMenu(QStringLiteral("Main"))->setInvocationKeystroke(QStringLiteral("Cmd+Ctrl+M"));
    addMenu(QStringLiteral("Tools"))->setPersistentInvocationKeystroke(QStringLiteral("cmd+ctrl+m"));
    addMenu(QStringLiteral("Free"))->setInvocationKeystroke(QStringLiteral("Cmd+Ctrl+K"));
    // Both spellings, "Cmd+Ctrl+M" and "cmd+ctrl+m", must come out in the same display form,
    // "Ctrl+Super+M".
    const auto told = [](const char *menu) {
        return QStringLiteral("Could not register the hot key \"Ctrl+Super+M\" of the menu \"%1\" in the project \"p\"")
            .arg(QLatin1String(menu));
    };
    EXPECT_EQ(log.messages().filter(QStringLiteral("Could not register the hot key")).join('\n').toStdString(),
              QStringList({told("Main"), told("Tools")}).join('\n').toStdString())
        << qPrintable(log.messages().join('\n'));
    // The one key is that of Free. The reserved combination is not counted, although two menus
    // asked for it.
    EXPECT_EQ(desktop.registeredHotKeys().size(), 1);
    // The menus go while the recording engine is still out, so that the key of Free is given back
    // to the desktop that registered it.
    for (const char *name : {"Main", "Tools", "Free"})
        project->deleteMenuWindow(QLatin1String(name));
    EXPECT_TRUE(desktop.registeredHotKeys().isEmpty());
    MenuEngine::install(recording);
}

TEST_F(MenuWindow, HotCornerTogglesOnlyForItsOwnCorner)
{
    // Must exist before a hot corner is set, or the calls made for it would go to the monitor
    // installed before.
    RecordingHotCornerMonitor monitor;
    NWMenu *menu = addMenu(QStringLiteral("A"));
    menu->setHotCorner(2);
    QMenuWindowImpl *w = readyWindow(QStringLiteral("A"));
    HotCornerManager::get()->receivedHotCornerEvent(4);
    EXPECT_FALSE(w->isInvoked());
    HotCornerManager::get()->receivedHotCornerEvent(2);
    EXPECT_TRUE(w->isInvoked());
    HotCornerManager::get()->receivedHotCornerEvent(2);
    EXPECT_FALSE(w->isInvoked());
}

TEST_F(MenuWindow, HotCornerMonitoringRunsWhileAWindowListens)
{
    RecordingHotCornerMonitor monitor;
    // Counted as a difference, because other receivers may be registered already.
    const int before = HotCornerManager::get()->receiverCount();
    NWMenu *a = addMenu(QStringLiteral("A"));
    NWMenu *b = addMenu(QStringLiteral("B"));
    a->setHotCorner(1);
    b->setHotCorner(4);
    EXPECT_EQ(HotCornerManager::get()->receiverCount(), before + 2);
    a->setHotCorner(0);
    // B still listens, so the last call must be a begin; the end comes only when the corner of B
    // is cleared too.
    EXPECT_EQ(lastOf(monitor.log), QStringLiteral("begin 1receivedHotCornerEvent(int)"));
    b->setHotCorner(0);
    EXPECT_EQ(lastOf(monitor.log), QStringLiteral("end"));

    // While the core is quitting, receivers may come and go without a single call to the monitor.
    core.quitting = true;
    monitor.log.clear();
    a->setHotCorner(3);
    a->setHotCorner(0);
    EXPECT_TRUE(monitor.log.isEmpty());
}

TEST_F(MenuWindow, ApplicationAssociationOpensAndCloses)
{
    RunningApplication editor;
    editor.localizedName = QStringLiteral("Editor");
    editor.bundleIdentifier = QStringLiteral("com.example.editor");
    editor.bundlePath = QStringLiteral("/Applications/Editor.app");
    const int editorPid = desktop.addRunningApplication(editor);
    // The copy keeps the name "Editor", so the two applications differ only in identifier and
    // path, and a match by name would mix them up.
    RunningApplication other = editor;
    other.bundleIdentifier = QStringLiteral("com.example.other");
    other.bundlePath = QStringLiteral("/Applications/Other.app");
    const int otherPid = desktop.addRunningApplication(other);

    NWMenu *menu = addMenu(QStringLiteral("A"));
    menu->setInvokeWithAppIdentifier(QStringLiteral("com.example.editor"));
    QMenuWindowImpl *w = readyWindow(QStringLiteral("A"));
    // The application is running but not in front, which is not enough to open the menu.
    EXPECT_FALSE(w->isInvoked());

    desktop.setApplicationActive(editorPid);
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->isInvoked(); }, hangTimeoutMs));
    EXPECT_FALSE(w->isPersistentlyInvoked());
    desktop.setApplicationActive(otherPid);
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isInvoked(); }, hangTimeoutMs));

    // Associating a menu with the application in front opens it to stay.
    desktop.setApplicationActive(editorPid);
    // Clearing the identifier ends the association. The wait then makes sure that the opening
    // below starts from a hidden window.
    menu->setInvokeWithAppIdentifier(QString());
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));
    menu->setInvokeWithAppIdentifier(QStringLiteral("com.example.editor"));
    EXPECT_TRUE(w->isPersistentlyInvoked());
}

TEST_F(MenuWindow, WindowOfADeletedMenuClosesAndStaysWithItsProject)
{
    NWMenu *menu = addMenu(QStringLiteral("A"));
    QMenuWindowImpl *w = shownWindow(QStringLiteral("A"));
    // A QPointer turns null when its object is destroyed, so it shows how long the window outlives
    // its menu.
    QPointer<QMenuWindowImpl> guard(w);
    delete menu;
    EXPECT_FALSE(w->isInvoked());
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));
    ASSERT_FALSE(guard.isNull());
    // Without its menu the window still takes the call but does not open.
    w->invoke(false, nullptr);
    EXPECT_FALSE(w->isInvoked());
    // The project still knows the window under its name, and destroys it before the call returns.
    project->deleteMenuWindow(QStringLiteral("A"));
    EXPECT_TRUE(guard.isNull());
}

TEST_F(MenuWindow, BoundingAreaIsReadSafelyFromAnotherThread)
{
    addMenu(QStringLiteral("A"));
    addGrid(QStringLiteral("G"), 2, 3, 300, 200);
    QMenuWindowImpl *ring = shownWindow(QStringLiteral("A"));
    QMenuWindowImpl *grid = shownWindow(QStringLiteral("G"));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread monitor([&] {
        while (!stop) {
            for (QMenuWindowImpl *w : {ring, grid}) {
                // The shared pointer keeps this set of bounds alive for the reader, even if a move
                // on the main thread replaces it meanwhile.
                const std::shared_ptr<const QMenuWindowBounds> bounds = w->boundingArea();
                bounds->contains(QPoint(500, 500));
            }
            ++reads;
        }
    });
    for (int i = 0; i < 300; ++i) {
        ring->move(100 + i, 100);
        grid->move(900, 100 + i);
    }
    // All 300 moves may be over before the thread gets going; ten rounds make sure that it has
    // read at all.
    while (reads < 10)
        std::this_thread::yield();
    // Must come before join(), or the reader would never leave its loop.
    stop = true;
    monitor.join();
    EXPECT_TRUE(ring->boundingArea()->contains(ring->geometry().center()));
    EXPECT_TRUE(grid->boundingArea()->contains(grid->geometry().bottomRight()));
    // The last moves go to (399, 100) and (900, 399), and the bounds must have followed them.
    // bottomRight() of a QRect is its last pixel inside, so one pixel further right is outside.
    EXPECT_FALSE(grid->boundingArea()->contains(grid->geometry().bottomRight() + QPoint(1, 0)));
}

TEST_F(MenuWindow, RadialBoundsAreTheDrawnPartOfTheCircleAndTheCentre)
{
    // A half circle on the left edge: its centre lies on the screen's edge.
    addMenu(QStringLiteral("Half"), 1);
    QMenuWindowImpl *w = shownWindow(QStringLiteral("Half"));
    const std::shared_ptr<const QMenuWindowBounds> bounds = w->boundingArea();
    const QPoint center(0, 539);
    struct Case { QPoint offset; bool inside; };
    // The ring has a radius of 150 and the centre one of 20. (100, 100) is about 141 away and
    // inside, (110, 110) about 156 away and outside. (-30, 60) would lie in the full circle, but
    // it is left of the screen edge and beyond the centre's 20.
    const Case cases[] = {
        {{0, 0}, true},    {{-19, 0}, true},  {{-21, 0}, false}, {{0, 20}, true},
        {{140, 0}, true},  {{149, 0}, true},  {{151, 0}, false}, {{100, 100}, true},
        {{110, 110}, false}, {{-30, 60}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bounds->contains(center + c.offset), c.inside) << c.offset.x() << "," << c.offset.y();
}
