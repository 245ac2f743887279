/*
 * Checks where menu windows land: by position code, display, remembered position, anchors on
 * another menu, or a drag in position mode. Most expected points are those of the hot spot, which
 * is the window's position plus windowHotSpot(). Unless a test sets up other screens, the numbers
 * rest on one of 1920 by 1080. QRect counts its last pixel as inside, so the centre is (959, 539)
 * and the far corner (1919, 1079). Most tests set code and offset before invoke(), which places
 * the window; the others change them while it is shown.
 */
#include "menufixture.h"
#include "eventloopwait.h"

#include "geometryprinters.h"
#include "logcapture.h"

#include <QSignalSpy>

#include <climits>

namespace {

class Positioning : public MenuWindowTest
{
protected:
    // Where the window's hot spot lies on screen.
    static QPoint hotSpot(QMenuWindowImpl *w) { return w->pos() + w->windowHotSpot(); }

    void useTwoScreens()
    {
        // The second screen is smaller and joins the first on the right, so its centre is (2559,
        // 511).
        desktop.setScreenLayout({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    }
};

} // namespace

TEST_F(Positioning, PositionCodesPlaceTheHotSpotOnTheDisplay)
{
    NWMenu *menu = addMenu(QStringLiteral("A"));
    QMenuWindowImpl *w = readyWindow(QStringLiteral("A"));
    struct Case { int code; QPoint offset; QPoint expected; bool warns; };
    // The offset is added to the chosen point: for code 10 that is (1919, 1079) plus (-20, -30),
    // giving (1899, 1049). Code 0 takes the pointer and leaves the offset out. The unknown codes 1
    // and 12 log an error and give the plain centre, also without the offset.
    const Case cases[] = {
        {10, {-20, -30}, {1899, 1049}, false}, {6, {15, 0}, {974, 539}, false},  {2, {5, 7}, {5, 546}, false},
        {3, {0, 0}, {1919, 539}, false},       {4, {0, 0}, {959, 0}, false},     {5, {0, 0}, {959, 1079}, false},
        {7, {3, 4}, {3, 4}, false},            {8, {0, 0}, {1919, 0}, false},    {9, {0, 0}, {0, 1079}, false},
        {1, {15, 15}, {959, 539}, true},       {12, {15, 15}, {959, 539}, true}, {0, {15, 15}, {100, 200}, false},
    };
    QCursor::setPos(100, 200);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        menu->setPositionOffset(c.offset.x(), c.offset.y());
        // A new capture for each case, so that an error logged for one code cannot be found under
        // the next.
        LogCapture log;
        EXPECT_EQ(w->screenCoordinatesForWindowPosition(c.code, true), c.expected);
        EXPECT_EQ(log.contains(QStringLiteral("Error: unknown menu position %1").arg(c.code)), c.warns);
    }
    // The last case has left the offset (15, 15) on the menu; with false it is not added, and the
    // bare corner comes back.
    EXPECT_EQ(w->screenCoordinatesForWindowPosition(10, false), QPoint(1919, 1079));
}

TEST_F(Positioning, DisplayValuesChooseTheScreen)
{
    useTwoScreens();
    addMenu(QStringLiteral("A"));
    QMenuWindowImpl *w = readyWindow(QStringLiteral("A"));
    core.deviceDisplays.insert(1, 1);
    const QRect first(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1280, 1024);
    QCursor::setPos(2000, 500);
    struct Case { int value; QRect expected; };
    // 0 follows the pointer, which is on the second screen. 1 and 2 count the screens from one,
    // and 3 goes beyond them and gives the first. 10001 matches the entry put into deviceDisplays
    // and gives the second screen; 10002 has no entry and gives the first.
    const Case cases[] = {{0, second}, {1, first}, {2, second}, {3, first}, {10001, second}, {10002, first}};
    for (const Case &c : cases)
        EXPECT_EQ(w->menuDisplayRectForPositionOnDisplayValue(c.value), c.expected) << c.value;

    w->menu()->setPositionOnDisplay(2);
    w->invoke(false, nullptr);
    EXPECT_EQ(hotSpot(w), QPoint(2559, 511));
}

TEST_F(Positioning, AnchorsNameThePointsOfARectangle)
{
    const QRect r(10, 20, 100, 50);
    // The rectangle covers x from 10 to 109 and y from 20 to 69, so its middle rounds down to (59,
    // 44). The order is left, right, top, bottom, centre, and then the four corners.
    const QPoint expected[] = {{10, 44}, {109, 44}, {59, 20}, {59, 69}, {59, 44},
                               {10, 20}, {109, 20}, {10, 69}, {109, 69}};
    for (int anchor = 0; anchor < 9; ++anchor)
        EXPECT_EQ(QMenuWindowImpl::anchorPosition(r, anchor), expected[anchor]) << anchor;
    // Indexes just outside the range on either side give the centre.
    EXPECT_EQ(QMenuWindowImpl::anchorPosition(r, -1), QPoint(59, 44));
    EXPECT_EQ(QMenuWindowImpl::anchorPosition(r, 9), QPoint(59, 44));
}

TEST_F(Positioning, RadialWindowsSitWhereTheirShapeBelongs)
{
    desktop.setMenuBarHeight(22);
    struct Case { const char *what; int shape; QPoint offset; QSize size; QPoint center; };
    // A half circle follows only the offset along its edge: on the left, 25 moves it from 539 to
    // 564 and the 40 has no effect. A quarter circle ignores both. Cut sides measure 170, the
    // radius of 150 plus 20 for the centre. The menu bar limits the top, but the middle is still
    // that of the full screen.
    const Case cases[] = {
        {"full circle at the centre", 0, {0, 0}, {300, 300}, {959, 539}},
        {"full circle kept inside on the right", 0, {2000, 0}, {300, 300}, {1769, 539}},
        {"full circle kept below the menu bar", 0, {0, -2000}, {300, 300}, {959, 172}},
        {"half circle on the left edge slides along it", 1, {40, 25}, {170, 300}, {0, 564}},
        {"half circle on the bottom edge", 4, {40, 25}, {300, 170}, {999, 1079}},
        {"quarter circle in the top left", 5, {40, 25}, {170, 170}, {0, 22}},
        {"quarter circle in the bottom right", 8, {40, 25}, {170, 170}, {1919, 1079}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromLatin1(c.what);
        // The description also serves as the menu's name, so that each case has its own menu and
        // window.
        addMenu(name, c.shape)->setPositionOffset(c.offset.x(), c.offset.y());
        QMenuWindowImpl *w = readyWindow(name);
        w->invoke(false, nullptr);
        EXPECT_EQ(w->size(), c.size);
        EXPECT_EQ(hotSpot(w), c.center);
    }
}

TEST_F(Positioning, OffsetsFromFilesCannotPlaceAMenuOffTheScreens)
{
    NWMenu *ring = addMenu(QStringLiteral("Ring"));
    NWMenu *grid = addGrid(QStringLiteral("Grid"), 2, 2, 200, 100);
    for (NWMenu *menu : {ring, grid}) {
        // Added to a screen coordinate as plain int, these values could overflow, so the result
        // must be limited without relying on that sum.
        menu->setPositionOffset(INT_MAX, INT_MIN);
        QMenuWindowImpl *w = readyWindow(menu->menuName());
        w->invoke(false, nullptr);
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(w->geometry())) << qPrintable(menu->menuName());
    }
}

TEST_F(Positioning, GridWindowsPlaceTheirOwnCornerOrMiddle)
{
    struct Case { const char *what; int code; QPoint offset; QPoint pointer; QRect geometry; };
    // The window is 300 by 200. With an offset of (-20, -30) its last pixel is at (1899, 1049), so
    // it starts at (1600, 850). An offset of (50, 50) would push it out, so it stops at (1620,
    // 880). On the pointer its middle counts: 500 - 149 = 351 and 400 - 99 = 301.
    const Case cases[] = {
        {"bottom right with offset", 10, {-20, -30}, {}, {1600, 850, 300, 200}},
        {"bottom right pulled inside", 10, {50, 50}, {}, {1620, 880, 300, 200}},
        {"top left", 7, {0, 0}, {}, {0, 0, 300, 200}},
        {"left edge middle", 2, {0, 0}, {}, {0, 440, 300, 200}},
        {"centred on the pointer", 0, {0, 0}, {500, 400}, {351, 301, 300, 200}},
        {"pointer near the corner", 0, {0, 0}, {5, 5}, {0, 0, 300, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromLatin1(c.what);
        NWMenu *menu = addGrid(name, 2, 3, 300, 200);
        menu->setPosition(c.code);
        menu->setPositionOffset(c.offset.x(), c.offset.y());
        // Must be set before invoke(), because code 0 reads the pointer when the window is placed.
        QCursor::setPos(c.pointer);
        QMenuWindowImpl *w = readyWindow(name);
        w->invoke(false, nullptr);
        EXPECT_EQ(w->geometry(), c.geometry);
    }
}

TEST_F(Positioning, GridWiderThanTheDisplayStaysCentred)
{
    addGrid(QStringLiteral("Wide"), 1, 4, 2500, 100);
    QMenuWindowImpl *w = readyWindow(QStringLiteral("Wide"));
    w->invoke(false, nullptr);
    EXPECT_EQ(hotSpot(w), QPoint(959, 539));
    // The window cannot fit inside, so it is not pushed to one side: it starts at -290 and sticks
    // out by 290 pixels on the right as well.
    EXPECT_EQ(w->x(), 959 - 1249);
}

TEST_F(Positioning, RelativeToAVisibleMenuByAnchors)
{
    addGrid(QStringLiteral("Target"), 1, 2, 200, 100);
    QMenuWindowImpl *target = shownWindow(QStringLiteral("Target"));
    ASSERT_EQ(target->geometry(), QRect(860, 490, 200, 100));

    NWMenu *menu = addGrid(QStringLiteral("A"), 1, 1, 100, 50);
    menu->setPosition(NWMenu::PositionRelativeToMenu);
    menu->setPositionTargetMenu(QStringLiteral("Target"));
    // The right edge of this menu is laid on the left edge of the target, which is at 860; the
    // offset of -5 then gives 855.
    menu->setPositionAnchor(1);
    menu->setPositionTargetMenuAnchor(0);
    // Keeps the menu at its own size, so the expected edge does not depend on the target's scale.
    menu->setPositionResizeProportionally(false);
    menu->setPositionOffset(-5, 0);
    QMenuWindowImpl *w = readyWindow(QStringLiteral("A"));
    w->invoke(false, nullptr);
    EXPECT_EQ(w->geometry().right(), 855);
    EXPECT_EQ(w->geometry().center().y(), target->geometry().center().y());
}

TEST_F(Positioning, RelativeMenuTakesTheTargetsScale)
{
    addMenu(QStringLiteral("Target"));
    auto *target = static_cast<QRadialMenuWindow *>(shownWindow(QStringLiteral("Target")));
    target->setRadius(225);
    // The scale is 225 / 150, the new radius over the menu's own.
    ASSERT_EQ(target->getWindowScale(), QVector2D(1.5, 1.5));
    // The centre stays, to the pixel that the even and odd sizes allow.
    ASSERT_LE((hotSpot(target) - QPoint(959, 539)).manhattanLength(), 2);

    NWMenu *menu = addMenu(QStringLiteral("A"));
    menu->setDiameter(200);
    menu->setPosition(NWMenu::PositionRelativeToMenu);
    menu->setPositionTargetMenu(QStringLiteral("Target"));
    menu->setPositionOffset(10, 10);
    project->createMenuWindow(QStringLiteral("A"), menu);
    auto *w = static_cast<QRadialMenuWindow *>(readyWindow(QStringLiteral("A")));
    w->invoke(false, nullptr);
    EXPECT_EQ(w->getWindowScale(), QVector2D(1.5, 1.5));
    // The target's scale applies to the size and to the offset: the radius of 100 becomes 150, and
    // the offset (10, 10) becomes (15, 15).
    EXPECT_EQ(w->radialMenuRadius(), 150);
    EXPECT_EQ(hotSpot(w), target->geometry().center() + QPoint(15, 15));
}

TEST_F(Positioning, MissingTargetOrCycleFallsBackToThePointer)
{
    useTwoScreens();
    QCursor::setPos(2400, 300);
    NWMenu *lost = addMenu(QStringLiteral("Lost"));
    lost->setPosition(NWMenu::PositionRelativeToMenu);
    lost->setPositionTargetMenu(QStringLiteral("Nope"));
    NWMenu *a = addMenu(QStringLiteral("A"));
    NWMenu *b = addMenu(QStringLiteral("B"));
    // A aims at B and B at A, so following the targets would never end without a check.
    a->setPosition(NWMenu::PositionRelativeToMenu);
    a->setPositionTargetMenu(QStringLiteral("B"));
    b->setPosition(NWMenu::PositionRelativeToMenu);
    b->setPositionTargetMenu(QStringLiteral("A"));

    LogCapture log;
    QMenuWindowImpl *w = readyWindow(QStringLiteral("Lost"));
    w->invoke(false, nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Error: target menu \"Nope\" was not found")));
    EXPECT_EQ(hotSpot(w), QPoint(2400, 300));

    QMenuWindowImpl *cyclic = readyWindow(QStringLiteral("A"));
    // Drops the error about "Nope", so that the next check sees only what the cycle logs.
    log.clear();
    cyclic->invoke(false, nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Error: infinitely recursive target menu")));
    // For a cycle only the pointer's screen is checked, not the exact point.
    EXPECT_TRUE(QRect(1920, 0, 1280, 1024).contains(hotSpot(cyclic)));
}

TEST_F(Positioning, RememberedPositionWinsOnlyForDisplayPositions)
{
    NWMenu *menu = addMenu(QStringLiteral("A"));
    menu->setRememberLastPosition(true);
    menu->setLastPosition(QPoint(300, 310));
    QMenuWindowImpl *w = readyWindow(QStringLiteral("A"));
    w->invoke(false, nullptr);
    // The remembered point wins over the centre of the display, which this menu would otherwise
    // take.
    EXPECT_EQ(hotSpot(w), QPoint(300, 310));
    EXPECT_EQ(w->displayBoundsContainingWindow(), QRect(0, 0, 1920, 1080));

    // Stored or cleared while the menu is shown, it moves there.
    menu->clearLastPosition();
    // The move need not be finished when clearLastPosition() returns, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([w] { return hotSpot(w) == QPoint(959, 539); }, hangTimeoutMs));

    menu->setPosition(NWMenu::PositionAtMouse);
    menu->setLastPosition(QPoint(300, 310));
    QCursor::setPos(700, 600);
    // Remembering is still switched on and a point is stored, but a menu that opens at the pointer
    // ignores both.
    EXPECT_EQ(w->getWindowHotSpotScreenCoordinates(), QPoint(700, 600));
}

TEST_F(Positioning, OffsetChangesMoveAShownMenu)
{
    NWMenu *menu = addMenu(QStringLiteral("A"));
    QMenuWindowImpl *w = shownWindow(QStringLiteral("A"));
    QSignalSpy moved(w, &QMenuWindow::moved);
    menu->setPositionOffset(-100, 50);
    EXPECT_EQ(hotSpot(w), QPoint(859, 589));
    // Both coordinates change at once, and listeners must hear of a single move.
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toPoint(), w->pos());
    EXPECT_EQ(w->windowGeometryAtPosition(), w->geometry());
}

TEST_F(Positioning, PositionModeDragsTheMenuToChooseItsOffset)
{
    NWMenu *menu = addMenu(QStringLiteral("A"));
    menu->setLastPosition(QPoint(100, 100));
    QMenuWindowImpl *w = readyWindow(QStringLiteral("A"));
    // Position mode opens the hidden menu by itself; there is no invoke() here.
    w->beginPositionMode(false);
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Shown));
    EXPECT_TRUE(w->isInPositionMode());
    EXPECT_FALSE(w->menuWidget()->isInPositionReferenceMode());

    QSignalSpy repositioned(w, &QMenuWindow::repositioned);
    const QPoint start = buttonPoint(w, 0);
    press(w, start);
    drag(w, start + QPoint(30, 10));
    release(w, start + QPoint(30, 10));
    // The whole drag is reported once, with the menu's new offset rather than a screen position.
    ASSERT_EQ(repositioned.count(), 1);
    EXPECT_EQ(repositioned.at(0).at(0).toPoint(), QPoint(30, 10));
    EXPECT_EQ(hotSpot(w), QPoint(989, 549));
    // The point stored above must be gone after the drag, or it could later outweigh the offset
    // just chosen.
    EXPECT_FALSE(menu->hasLastPosition());
    // The drag began on a button, and in position mode that must not run its action.
    EXPECT_TRUE(engine.actions().isEmpty());

    w->endPositionMode();
    // Position mode opened this menu, so ending the mode closes it again.
    EXPECT_EQ(w->state(), QMenuWindowImpl::FadingOut);

    // A menu that was open stays open.
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));
    w->invoke(false, nullptr);
    w->beginPositionMode(true);
    // The argument of beginPositionMode() chooses the reference mode: false above left it off,
    // true turns it on.
    EXPECT_TRUE(w->menuWidget()->isInPositionReferenceMode());
    w->endPositionMode();
    EXPECT_TRUE(w->isInvoked());
    EXPECT_FALSE(w->isInPositionMode());
}
