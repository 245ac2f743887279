/*
 * Drives a grid menu's window with clicks, modified drags and pinch events and checks the geometry
 * that results. SetUp() shows a 300 by 200 window, which the tests reach through `w`, or through
 * `grid` where they need the grid type. Gestures change the window while the stored menu size
 * stays, and the menu widget has to follow the window.
 */
#include "menufixture.h"

#include "geometryprinters.h"
#include "qtsystemmagnifyevent.h"

namespace {

class GridWindow : public MenuWindowTest
{
protected:
    void SetUp() override
    {
        MenuWindowTest::SetUp();
        menu = addGrid(QStringLiteral("G"), 2, 3, 300, 200);
        w = shownWindow(QStringLiteral("G"));
        // Points to the same object as `w`. The cast is unchecked, so "G" must stay a grid menu.
        grid = static_cast<QRectangularMenuWindow *>(w);
        // The expected numbers in the tests start from this geometry; if it differs, the test body
        // does not run.
        ASSERT_EQ(w->geometry(), QRect(810, 440, 300, 200));
    }

    void pinch(double magnification, int phase)
    {
        QtSystemMagnifyEvent event(w->geometry().center(), magnification, phase);
        QApplication::sendEvent(w, &event);
    }

    NWMenu *menu = nullptr;
    QMenuWindowImpl *w = nullptr;
    QRectangularMenuWindow *grid = nullptr;
};

} // namespace

TEST_F(GridWindow, ClickOnACellRunsItsButton)
{
    setAction(button(menu, 4)->leftClickMacroAction(), NWMenuItemAction::RunMacro, QStringLiteral("Four"));
    click(w, buttonPoint(w, 4));
    EXPECT_EQ(engine.actions(), QStringList({"run @project/Four", "stop window G"}));
}

TEST_F(GridWindow, DragFromTheLowerLeftQuarterMovesThatCorner)
{
    const Qt::KeyboardModifiers resize = Qt::AltModifier | Qt::ShiftModifier;
    // Kept in global coordinates because the window moves under the pointer during the drag, so
    // each local position is mapped afresh.
    const QPoint start = w->mapToGlobal(QPoint(20, 180));
    press(w, w->mapFromGlobal(start), resize);
    drag(w, w->mapFromGlobal(start + QPoint(-30, 20)), resize);
    release(w, w->mapFromGlobal(start + QPoint(-30, 20)));
    // The left edge follows the pointer by -30 (810 to 780) and the bottom by 20, while the top
    // and right edges stay. The scale becomes 330 / 300 = 220 / 200 = 1.1.
    EXPECT_EQ(w->geometry(), QRect(780, 440, 330, 220));
    EXPECT_EQ(menu->width(), 300);
    EXPECT_EQ(menu->height(), 200);
    EXPECT_EQ(grid->getWindowScale(), QVector2D(1.1f, 1.1f));
    EXPECT_EQ(w->menuWidget()->geometry(), QRect(0, 0, 330, 220));
    EXPECT_EQ(menu->getLastPosition(), w->pos() + w->windowHotSpot());
    EXPECT_TRUE(engine.actions().isEmpty());
}

TEST_F(GridWindow, CannotShrinkBelowTwelvePixelsPerCell)
{
    menu->setColumns(4);
    menu->setRows(3);
    // 4 columns * 12 = 48 and 3 rows * 12 = 36.
    EXPECT_EQ(w->minimumSize(), QSize(48, 36));
    const Qt::KeyboardModifiers resize = Qt::AltModifier | Qt::ShiftModifier;
    const QPoint start = w->mapToGlobal(QPoint(280, 180));
    press(w, w->mapFromGlobal(start), resize);
    drag(w, w->mapFromGlobal(start - QPoint(1000, 1000)), resize);
    EXPECT_GE(w->width(), 48);
    EXPECT_LE(w->width(), 49);
    EXPECT_GE(w->height(), 36);
    EXPECT_LE(w->height(), 37);
    EXPECT_EQ(w->pos(), QPoint(810, 440)); // the top-left corner stays
}

TEST_F(GridWindow, MoreCellsRaiseTheMinimumSize)
{
    menu->setColumns(40);
    // 40 columns * 12 = 480, more than the present width of 300, so the window has to grow too.
    EXPECT_EQ(w->minimumWidth(), 480);
    EXPECT_GE(w->width(), 480);
    EXPECT_EQ(w->menuWidget()->width(), w->width());
    grid->setHeight(150);
    grid->setWidth(500);
    EXPECT_EQ(w->size(), QSize(500, 150));
    EXPECT_EQ(w->menuWidget()->size(), QSize(500, 150));
}

TEST_F(GridWindow, PinchScalesAroundTheCentre)
{
    pinch(1.0, QtSystemMagnifyEvent::Began);
    pinch(1.5, QtSystemMagnifyEvent::Changed);
    // The start centre (959, 539) less half the new size.
    EXPECT_EQ(w->geometry(), QRect(959 - 225, 539 - 150, 450, 300));
}

TEST_F(GridWindow, PinchPullsInOnlyEdgesThatWereInside)
{
    // Inside near the right edge: the grown window is pulled in.
    w->move(1600, 400);
    // The right edge starts at 1600 + 300 - 1 = 1899. Growing to 450 around the centre would put
    // it near 1973, past the last screen column 1919.
    pinch(1.0, QtSystemMagnifyEvent::Began);
    pinch(1.5, QtSystemMagnifyEvent::Changed);
    EXPECT_EQ(w->geometry().right(), 1919);

    // Already across the right edge: that edge stays out.
    w->move(1800, 400);
    pinch(1.0, QtSystemMagnifyEvent::Began);
    const QRect start = w->geometry();
    pinch(1.2, QtSystemMagnifyEvent::Changed);
    EXPECT_GT(w->geometry().right(), 1919);
    EXPECT_EQ(w->geometry().center().x(), start.center().x());
}
