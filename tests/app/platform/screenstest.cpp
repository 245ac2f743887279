/*
 * Checks the conversion between coordinates that grow upwards from the bottom of the primary
 * screen and Qt's, which grow downwards from its top, and the screen lookups built on it. Layouts
 * are set directly or loaded from a fixture with a second display to the left; the last test uses
 * Qt's own screen.
 */
#include "desktoptest.h"

#include "geometryhelpers.h"

#include <QGuiApplication>
#include <QScreen>

using ScreensTest = DesktopTest;

TEST_F(ScreensTest, FlipOnSingleScreen)
{
    desktop.setScreenLayout({QRect(0, 0, 1440, 900)});
    // The flipped top is the screen height less the rectangle's upper edge: 900 - (0 + 23) = 877.
    EXPECT_EQ(QRectFromInvertedGlobalNSRect(QRectF(0, 0, 1440, 23)), QRect(0, 877, 1440, 23));
    // Fractions are dropped: 900 - (100.5 + 30.2) = 769.3 gives 769, and the width 20.9 gives 20.
    EXPECT_EQ(QRectFromInvertedGlobalNSRect(QRectF(10.7, 100.5, 20.9, 30.2)), QRect(10, 769, 20, 30));
    EXPECT_EQ(pointToInvertedPoint(QPoint(10, 0)), QPoint(10, 900));
    EXPECT_EQ(pointToInvertedPoint(pointToInvertedPoint(QPoint(3, 4))), QPoint(3, 4));
}

TEST_F(ScreensTest, ScreenContainingPointWithSecondDisplayToTheLeft)
{
    loadFixture("twoscreens.json");
    LogCapture log;
    EXPECT_EQ(NSScreenContainingPoint(QPoint(-5, 100)).index, 1);
    EXPECT_EQ(NSScreenContainingPoint(QPoint(1439, 899)).index, 0) << "border included";
    EXPECT_EQ(countContaining(log, "Could not find display"), 0);
    // Below the shorter primary display, beside the taller one: no display.
    EXPECT_EQ(NSScreenContainingPoint(QPoint(100, 950)).index, 0);
    EXPECT_EQ(countContaining(log, "Warning: Could not find display containing"), 1);

    // The foundation's screen functions see the same displays.
    EXPECT_EQ(rectOfScreenContainingPoint(QPoint(-5, 100)), QRect(-1280, -124, 1280, 1024));
}

TEST_F(ScreensTest, VisibleFramesLeaveOutMenuBarAndDock)
{
    loadFixture("twoscreens.json");
    const QList<PlatformScreen> screens = platformBackend()->screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(QRectFromInvertedGlobalNSRect(screens.at(0).visibleFrame), QRect(0, 22, 1440, 878));
    EXPECT_EQ(QRectFromInvertedGlobalNSRect(screens.at(1).frame), QRect(-1280, -124, 1280, 1024));
    // 22 points are missing at the top (-124 to -102) and 44 at the bottom (-102 + 958 = 856,
    // against 900).
    EXPECT_EQ(QRectFromInvertedGlobalNSRect(screens.at(1).visibleFrame), QRect(-1280, -102, 1280, 958));
}

TEST_F(ScreensTest, ActiveDisplayBounds)
{
    loadFixture("twoscreens.json");
    // The stale entry must be gone afterwards: the list is replaced, not appended to.
    QList<QRectF> bounds{QRectF(1, 1, 1, 1)};
    getBoundsOfActiveDisplays(bounds);
    EXPECT_EQ(bounds, (QList<QRectF>{QRectF(0, 0, 1440, 900), QRectF(-1280, -124, 1280, 1024)}));

    desktop.setActiveDisplayListError(1001);
    LogCapture log;
    getBoundsOfActiveDisplays(bounds);
    // An error empties the list too, so no earlier bounds pass for current ones.
    EXPECT_TRUE(bounds.isEmpty());
    EXPECT_EQ(countContaining(log, "Error: could not get list of active displays, error: 1001"), 1);
}

TEST_F(ScreensTest, QtScreensWithoutLayout)
{
    // The offscreen platform has one screen; it is the primary one.
    const QList<PlatformScreen> screens = platformBackend()->screens();
    ASSERT_FALSE(screens.isEmpty());
    EXPECT_EQ(QRectFromInvertedGlobalNSRect(screens.first().frame), QGuiApplication::primaryScreen()->geometry());
}
