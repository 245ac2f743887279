/*
 * Sends pointer events to an open radial menu and checks what comes of them: which button is
 * selected, which action runs at once, later or repeatedly, and when the window closes, moves or
 * resizes. SetUp leaves menu "A" shown with an empty engine.log, so a test reads only its own
 * lines there; requests to open an editor go to core.log instead. Double-click timing runs on a
 * real timer, so clicks that must count as separate have waitPastDoubleClickInterval() between
 * them.
 */
#include "menufixture.h"
#include "eventloopwait.h"
#include "checkedlists.h"

#include "geometryprinters.h"
#include "qtprinters.h"
#include "qtsystemmagnifyevent.h"

#include <QSignalSpy>
#include <QTimer>

namespace {

class PointerInput : public MenuWindowTest
{
protected:
    void SetUp() override
    {
        MenuWindowTest::SetUp();
        menu = addMenu(QStringLiteral("A"));
        // Keeps the menu open after an action, so that a test can click several times; tests about
        // hiding turn this on again.
        menu->setHideOnActionPerformed(false);
        w = shownWindow(QStringLiteral("A"));
        engine.log.clear();
    }

    NWMenuItemAction *left(int index) const { return button(menu, index)->leftClickMacroAction(); }

    // Waits until the window's double-click interval has run out.
    void waitPastDoubleClickInterval() const
    {
        const int interval = int(doubleClickSeconds * 1000);
        // The search covers all descendants. A timer counts as the double-click timer if it is
        // active and has exactly this interval; if there is none, the function returns at once.
        for (QTimer *timer : w->findChildren<QTimer *>()) {
            if (timer->isActive() && timer->interval() == interval) {
                QSignalSpy timeout(timer, &QTimer::timeout);
                // A failed ASSERT leaves only this helper, so the calling test goes on after it.
                ASSERT_TRUE(timeout.wait(hangTimeoutMs));
            }
        }
    }

    // Events at a screen point, for windows that change under the pointer.
    void pressAt(const QPoint &global, Qt::KeyboardModifiers m = {}) { press(w, w->mapFromGlobal(global), m); }
    // The point is mapped at the time of the call, because an earlier drag may have moved or
    // resized the window and the same screen point then has other window coordinates.
    void dragTo(const QPoint &global, Qt::KeyboardModifiers m = {}) { drag(w, w->mapFromGlobal(global), m); }
    void releaseAt(const QPoint &global) { release(w, w->mapFromGlobal(global)); }

    static QStringList runs(const QStringList &log)
    {
        QStringList result;
        for (const QString &line : log) {
            // The prefix covers both the plain "stop" and "stop window A", so what is left are the
            // "run" and "repeat" lines in their order.
            if (!line.startsWith(QLatin1String("stop")))
                result << line;
        }
        return result;
    }

    NWMenu *menu = nullptr;
    QMenuWindowImpl *w = nullptr;
};

} // namespace

TEST_F(PointerInput, ClickRunsTheLeftClickActionAtOnce)
{
    setAction(left(0), NWMenuItemAction::RunMacro, QStringLiteral("M"));
    click(w, buttonPoint(w, 0));
    // The button has no double-click action, so there is nothing to wait for and the action runs
    // on release.
    EXPECT_EQ(runs(engine.log), QStringList{QStringLiteral("run @project/M")});
    EXPECT_TRUE(w->isInvoked());
    EXPECT_EQ(w->menuWidget()->selectedButtonIndex(), -1);
}

TEST_F(PointerInput, MenuHidesAfterAnActionUnlessPersistent)
{
    menu->setHideOnActionPerformed(true);
    setAction(left(0), NWMenuItemAction::RunMacro, QStringLiteral("M"));
    click(w, buttonPoint(w, 0));
    // Closing the window is what logs this line, after the action has run.
    EXPECT_EQ(lastOf(engine.log), QStringLiteral("stop window A"));
    EXPECT_EQ(w->state(), QMenuWindowImpl::FadingOut);

    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));
    w->persistentInvoke(false, nullptr);
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Shown));
    click(w, buttonPoint(w, 0));
    // The option to hide after an action is still on; the persistent opening outweighs it.
    EXPECT_TRUE(w->isPersistentlyInvoked());
}

TEST_F(PointerInput, SingleAndDoubleClickOnAButtonWithBothActions)
{
    setAction(left(0), NWMenuItemAction::RunMacro, QStringLiteral("L"));
    setAction(button(menu, 0)->doubleClickMacroAction(), NWMenuItemAction::RunMacro, QStringLiteral("D"));

    click(w, buttonPoint(w, 0));
    EXPECT_TRUE(runs(engine.log).isEmpty()); // held back for a second click
    // No second click comes, so the action runs once the interval is over.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !runs(engine.log).isEmpty(); }, hangTimeoutMs));
    EXPECT_EQ(runs(engine.log), QStringList{QStringLiteral("run @project/L")});

    engine.log.clear();
    click(w, buttonPoint(w, 0));
    click(w, buttonPoint(w, 0));
    // The second click falls within the interval. It runs D and drops the L that the first click
    // had held back.
    EXPECT_EQ(runs(engine.log), QStringList{QStringLiteral("run @project/D")});
    waitPastDoubleClickInterval();
    // Once the interval is over, L must still not appear; a timer left running would add it here.
    EXPECT_EQ(runs(engine.log), QStringList{QStringLiteral("run @project/D")});
}

TEST_F(PointerInput, PressOnAnotherButtonRunsTheHeldBackClickAtOnce)
{
    setAction(left(1), NWMenuItemAction::RunMacro, QStringLiteral("L1"));
    setAction(button(menu, 1)->doubleClickMacroAction(), NWMenuItemAction::RunMacro, QStringLiteral("D1"));
    setAction(left(2), NWMenuItemAction::RunMacro, QStringLiteral("L2"));
    click(w, buttonPoint(w, 1));
    EXPECT_TRUE(runs(engine.log).isEmpty());
    press(w, buttonPoint(w, 2));
    // The press alone settles that no second click on button 1 will come, so L1 runs before button
    // 2 is released, and the order of the two clicks is kept.
    EXPECT_EQ(runs(engine.log), QStringList{QStringLiteral("run @project/L1")});
    release(w, buttonPoint(w, 2));
    EXPECT_EQ(runs(engine.log), QStringList({"run @project/L1", "run @project/L2"}));
}

TEST_F(PointerInput, RightButtonHasItsOwnActions)
{
    setAction(left(0), NWMenuItemAction::RunMacro, QStringLiteral("L"));
    click(w, buttonPoint(w, 0), {}, Qt::RightButton);
    // A right click without an action of its own does not fall back to the left-click action.
    EXPECT_TRUE(runs(engine.log).isEmpty());

    setAction(button(menu, 0)->rightClickMacroAction(), NWMenuItemAction::RunMacro, QStringLiteral("R"));
    // Otherwise the next right click could count as the second half of a double-click with the one
    // above.
    waitPastDoubleClickInterval();
    click(w, buttonPoint(w, 0), {}, Qt::RightButton);
    EXPECT_EQ(runs(engine.log), QStringList{QStringLiteral("run @project/R")});

    // A right click that runs nothing still hides the menu.
    menu->setHideOnActionPerformed(true);
    click(w, buttonPoint(w, 1), {}, Qt::RightButton);
    EXPECT_EQ(w->state(), QMenuWindowImpl::FadingOut);
}

TEST_F(PointerInput, SlidingBetweenRepeatingButtonsStopsOneAndStartsTheOther)
{
    setAction(left(0), NWMenuItemAction::RunMacro, QStringLiteral("R0"), true);
    setAction(left(1), NWMenuItemAction::RunMacro, QStringLiteral("R1"), true);
    press(w, buttonPoint(w, 0));
    drag(w, buttonPoint(w, 1));
    release(w, buttonPoint(w, 1));
    // This compares the full log with its stops: a stop comes before each repeat, also before the
    // first, and the release adds the last one. For example, sliding from button 0 to 1 gives
    // "stop", then "repeat @project/R1".
    EXPECT_EQ(engine.log, QStringList({"stop", "repeat @project/R0", "stop", "repeat @project/R1", "stop"}));
}

TEST_F(PointerInput, DisabledButtonIsSelectedButRunsNothing)
{
    setAction(left(0), NWMenuItemAction::RunMacro, QStringLiteral("M"), true);
    // The action is a repeating one, which would start on the press already, so the test covers
    // the press as well as the release.
    button(menu, 0)->setEnabled(false);
    press(w, buttonPoint(w, 0));
    EXPECT_EQ(w->menuWidget()->selectedButtonIndex(), 0);
    release(w, buttonPoint(w, 0));
    EXPECT_TRUE(runs(engine.log).isEmpty());
}

TEST_F(PointerInput, HoldingTheCentreMovesTheMenu)
{
    const QPoint center = centerPoint(w);
    const QPoint start = w->pos();
    // Puts the system cursor where the press is sent, so that both agree when the hold turns into
    // a move.
    QCursor::setPos(w->mapToGlobal(center));
    press(w, center);
    // Move mode starts by itself while the button is held, without any motion of the pointer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return w->inMoveMode(); }, hangTimeoutMs));
    QSignalSpy moved(w, &QMenuWindow::moved);
    drag(w, center + QPoint(40, -10));
    EXPECT_EQ(w->pos(), start + QPoint(40, -10));
    EXPECT_EQ(moved.count(), 1);
    // What is stored is the screen position of the hot spot, not the window's top left corner.
    EXPECT_EQ(menu->getLastPosition(), w->pos() + w->windowHotSpot());
    release(w, w->mapFromGlobal(QCursor::pos()));
    EXPECT_FALSE(w->inMoveMode());
    // A release that ends a move is no click, so the menu stays open, unlike after a short click
    // on the centre.
    EXPECT_TRUE(w->isInvoked());
    EXPECT_TRUE(runs(engine.log).isEmpty());
}

TEST_F(PointerInput, ReleasingTheCentreClosesTheMenu)
{
    click(w, centerPoint(w));
    // Here the release comes before the hold has turned into a move, so it counts as a click and
    // closes the menu.
    EXPECT_EQ(w->state(), QMenuWindowImpl::FadingOut);
    EXPECT_TRUE(runs(engine.log).isEmpty());
}

TEST_F(PointerInput, HoldingACloseButtonAlsoMovesTheMenu)
{
    setAction(left(2), NWMenuItemAction::CloseCurrentMenu, QString());
    QCursor::setPos(w->mapToGlobal(buttonPoint(w, 2)));
    press(w, buttonPoint(w, 2));
    ASSERT_TRUE(QTest::qWaitFor([this] { return w->inMoveMode(); }, hangTimeoutMs));
    release(w, buttonPoint(w, 2));
    // The hold became a move, so the button's close action must not run on release.
    EXPECT_TRUE(w->isInvoked());
}

TEST_F(PointerInput, OptionPressMovesInsteadOfSelecting)
{
    setAction(left(0), NWMenuItemAction::RunMacro, QStringLiteral("M"));
    press(w, buttonPoint(w, 0), Qt::AltModifier);
    // With Option the move starts on the press itself; no hold is needed.
    EXPECT_TRUE(w->inMoveMode());
    EXPECT_EQ(w->menuWidget()->selectedButtonIndex(), -1);
    const QPoint start = w->pos();
    drag(w, buttonPoint(w, 0) + QPoint(-25, 5), Qt::AltModifier);
    EXPECT_EQ(w->pos(), start + QPoint(-25, 5));
    release(w, buttonPoint(w, 0));
    EXPECT_FALSE(w->inMoveMode());
    EXPECT_TRUE(runs(engine.log).isEmpty());
}

TEST_F(PointerInput, OptionShiftDragResizesAlongTheStartingDirection)
{
    // Valid because addMenu() without a shape argument makes a radial window; the cast itself
    // checks nothing.
    auto *radial = static_cast<QRadialMenuWindow *>(w);
    // Kept in screen coordinates, since window coordinates shift as the window changes size.
    const QPoint center = w->mapToGlobal(centerPoint(w));
    const Qt::KeyboardModifiers resize = Qt::AltModifier | Qt::ShiftModifier;
    pressAt(center + QPoint(100, 0), resize);
    dragTo(center + QPoint(160, 0), resize);
    // The radius grows with the distance along the direction of the press: from 100 to 160 is 60
    // more, and 150 + 60 = 210.
    EXPECT_EQ(radial->radialMenuRadius(), 210);
    dragTo(center + QPoint(160, 80), resize); // across the direction: no change
    EXPECT_EQ(radial->radialMenuRadius(), 210);
    dragTo(center + QPoint(-20, 0), resize);
    // From 100 to -20 is 120 less, which would leave 30; the radius stops at its lower bound of
    // 50.
    EXPECT_EQ(radial->radialMenuRadius(), 50);
    releaseAt(center + QPoint(-20, 0));
    EXPECT_LE((w->mapToGlobal(centerPoint(w)) - center).manhattanLength(), 2); // the centre stays
    EXPECT_TRUE(runs(engine.log).isEmpty());
    // The scale is the radius in relation to the menu's own: 50 of 150 is one third.
    EXPECT_EQ(w->menuWidget()->scale(), QVector2D(1.0f / 3, 1.0f / 3));
}

TEST_F(PointerInput, CommandClicksOpenTheEditors)
{
    setAction(left(0), NWMenuItemAction::RunMacro, QStringLiteral("M"));
    setAction(left(1), NWMenuItemAction::OpenMenu, QStringLiteral("B"));
    click(w, buttonPoint(w, 0), Qt::ControlModifier | Qt::ShiftModifier);
    waitPastDoubleClickInterval();
    click(w, buttonPoint(w, 0), Qt::ControlModifier);
    waitPastDoubleClickInterval();
    click(w, buttonPoint(w, 1), Qt::ControlModifier);
    // With Shift the button itself is edited. Without it, the editor is that of the action's
    // target: the macro for button 0, the menu for button 1.
    EXPECT_EQ(core.log, QStringList({"edit button A 0", "edit macro @project/M", "edit menu B"}));
    EXPECT_TRUE(runs(engine.log).isEmpty());
    EXPECT_TRUE(w->isInvoked());
}

TEST_F(PointerInput, ReleaseWhileFadingInRunsNothingAndEndsTheRepeat)
{
    setAction(left(0), NWMenuItemAction::RunMacro, QStringLiteral("R"), true);
    setAction(left(1), NWMenuItemAction::RunMacro, QStringLiteral("M"));
    w->uninvoke(nullptr);
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));
    // From here to the end no event loop runs, so all the clicks fall within the fade, as the
    // ASSERT on the state confirms.
    w->invoke(false, nullptr);
    engine.log.clear();
    click(w, buttonPoint(w, 1));
    press(w, buttonPoint(w, 0));
    release(w, buttonPoint(w, 0));
    ASSERT_EQ(w->state(), QMenuWindowImpl::FadingIn);
    // M, which would run on release, is dropped. The repeating R starts on the press even during
    // the fade, so the release must still stop it.
    EXPECT_EQ(runs(engine.log), QStringList{QStringLiteral("repeat @project/R")});
    EXPECT_EQ(lastOf(engine.log), QStringLiteral("stop"));
    EXPECT_EQ(w->menuWidget()->selectedButtonIndex(), -1);
}

TEST_F(PointerInput, SubmenuFromAPersistentMenuOpensPersistentlyBesideIt)
{
    addMenu(QStringLiteral("B"));
    QMenuWindowImpl *sub = readyWindow(QStringLiteral("B"));
    setAction(left(0), NWMenuItemAction::OpenMenu, QStringLiteral("B"));
    // SetUp opened the menu plainly, so it is closed first to be opened again persistently.
    w->uninvoke(nullptr);
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));
    w->persistentInvoke(false, nullptr);
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Shown));
    click(w, buttonPoint(w, 0));
    // The action asks only for the menu to open; the persistence comes from the parent.
    EXPECT_TRUE(sub->isPersistentlyInvoked());
    EXPECT_TRUE(w->isInvoked());
    EXPECT_FALSE(w->allSubmenusClosed());
}

TEST_F(PointerInput, SubmenuReplacesANonPersistentParent)
{
    addMenu(QStringLiteral("B"));
    QMenuWindowImpl *sub = readyWindow(QStringLiteral("B"));
    setAction(left(0), NWMenuItemAction::ToggleMenu, QStringLiteral("B"));
    click(w, buttonPoint(w, 0));
    EXPECT_TRUE(sub->isInvoked());
    EXPECT_FALSE(sub->isPersistentlyInvoked());
    // SetUp has turned off hiding after an action, so the parent closes because the submenu takes
    // its place.
    EXPECT_EQ(w->state(), QMenuWindowImpl::FadingOut);

    // Close the current menu and open another.
    sub->uninvoke(nullptr);
    // Both windows must be hidden before the second half, so that its results cannot be left over
    // from the first.
    ASSERT_TRUE(waitForState(sub, QMenuWindowImpl::Hidden));
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));
    w->invoke(false, nullptr);
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Shown));
    setAction(left(1), NWMenuItemAction::CloseCurrentAndOpenMenu, QStringLiteral("B"));
    waitPastDoubleClickInterval();
    click(w, buttonPoint(w, 1));
    EXPECT_TRUE(sub->isInvoked());
    EXPECT_EQ(w->state(), QMenuWindowImpl::FadingOut);
}

TEST_F(PointerInput, LeavingTheWindowDeselectsButTheCornersOfItsSquareDoNot)
{
    press(w, buttonPoint(w, 0));
    ASSERT_EQ(w->menuWidget()->selectedButtonIndex(), 0);
    QEvent leave(QEvent::Leave);
    // The leave event carries no position, so the window has to judge by the cursor. The same
    // event is sent twice, and only the cursor differs.
    QCursor::setPos(w->geometry().topLeft() + QPoint(2, 2)); // a corner outside the ring
    QApplication::sendEvent(w, &leave);
    EXPECT_EQ(w->menuWidget()->selectedButtonIndex(), 0);
    QCursor::setPos(w->geometry().topLeft() - QPoint(5, 5));
    QApplication::sendEvent(w, &leave);
    EXPECT_EQ(w->menuWidget()->selectedButtonIndex(), -1);
    // The selection is already gone, so a release outside the window has nothing to run.
    release(w, QPoint(-5, -5));
    EXPECT_TRUE(runs(engine.log).isEmpty());
}

TEST_F(PointerInput, PinchResizesTheRadialMenuWithinItsBounds)
{
    menu->setDiameter(1200);
    auto *radial = static_cast<QRadialMenuWindow *>(w);
    radial->setRadius(600);
    QtSystemMagnifyEvent began(QPoint(960, 540), 1.0, QtSystemMagnifyEvent::Began);
    QApplication::sendEvent(w, &began);
    QtSystemMagnifyEvent doubled(QPoint(960, 540), 2.0, QtSystemMagnifyEvent::Changed);
    QApplication::sendEvent(w, &doubled);
    EXPECT_EQ(radial->radialMenuRadius(), 1200);
    QtSystemMagnifyEvent tripled(QPoint(960, 540), 3.0, QtSystemMagnifyEvent::Ended);
    QApplication::sendEvent(w, &tripled);
    // Factor 2.0 takes the radius from 600 to 1200. Factor 3.0 would give at least 1800, so the
    // radius stops at its upper bound of 1500.
    EXPECT_EQ(radial->radialMenuRadius(), 1500);
}
