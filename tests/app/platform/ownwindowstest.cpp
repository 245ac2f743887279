/*
 * Checks how the application's own windows are set up: their Space behaviour, level, focus and
 * mouse handling, and their place below the menu bar. The tests hand a QWidget to a platform
 * function and read the result from the widget, or as a NativeWindowState from the desktop object
 * of the DesktopTest fixture; the menu-bar arithmetic works on rectangles alone. The position
 * tests must also run the event loop, because preventBadWindowPosition() only queues its check.
 */
#include "desktoptest.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <new>

namespace {

class OwnWindowsTest : public DesktopTest
{
protected:
    NativeWindowState stateOf(QWidget *w) { return desktop.windowState(w); }
};

} // namespace

TEST_F(OwnWindowsTest, MenuWindowJoinsAllSpacesOnlyWhileShown)
{
    QWidget menu;
    platformSpecificMenuWindowSetup(&menu);
    NativeWindowState s = stateOf(&menu);
    // 328 is 256 + 64 + 8. The call before an invoke adds bit 1, giving 329, and the call after it
    // takes that bit away again, so the two belong in pairs around a showing of the menu.
    EXPECT_EQ(s.collectionBehavior, 328u);
    EXPECT_FALSE(s.hidesOnDeactivate);
    EXPECT_TRUE(s.unconstrained);
    EXPECT_TRUE(s.preventsActivation);
    EXPECT_TRUE(menu.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    platformSpecificBeforeInvokeWindow(&menu);
    EXPECT_EQ(stateOf(&menu).collectionBehavior, 329u);
    platformSpecificAfterInvokeWindow(&menu);
    EXPECT_EQ(stateOf(&menu).collectionBehavior, 328u);
}

TEST_F(OwnWindowsTest, SetupTable)
{
    struct Case { const char *name; void (*setup)(QWidget *); quint64 behavior; int level; bool ignoresMouse; };
    const Case cases[] = {
        {"desktop icon", platformSpecificDesktopIconWindowSetup, 329, 0, false},
        {"magnifier", platformSpecificMagnifierWindowSetup, 1, 1000, true},
        {"overlay", setupNonActivatingOverlayWindow, 17, 1000, true},
        {"menu editor", platformSpecificMenuEditorWindowSetup, 256, 0, false},
        {"project information", platformSpecificConfigInfoWindowSetup, 256, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget w;
        NativeWindowState before;
        // Starting with bits 1, 2 and 16 set shows what a setup clears as well as what it adds.
        // The overlay ends at 17 = 16 + 1, so only bit 2 goes; the menu editor ends at 256, so all
        // three go.
        before.collectionBehavior = 1 | 2 | 16;
        desktop.setWindowState(&w, before);
        c.setup(&w);
        const NativeWindowState s = stateOf(&w);
        EXPECT_EQ(s.collectionBehavior, c.behavior);
        EXPECT_EQ(s.level, c.level);
        EXPECT_EQ(s.ignoresMouseEvents, c.ignoresMouse);
        if (c.ignoresMouse) {
            EXPECT_EQ(s.styleMask & 128, 128u);
            EXPECT_EQ(s.animationBehavior, 2);
            EXPECT_TRUE(s.unconstrained);
            EXPECT_TRUE(w.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
            EXPECT_TRUE(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        }
    }
}

TEST_F(OwnWindowsTest, OverlayLetsClicksThroughAndNeverTakesFocus)
{
    QWidget overlay;
    setupNonActivatingOverlayWindow(&overlay);
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                Qt::WindowDoesNotAcceptFocus, Qt::NoDropShadowWindowHint})
        EXPECT_TRUE(overlay.windowFlags().testFlag(flag)) << flag;
}

TEST_F(OwnWindowsTest, MissingPreventsActivationIsWarnedAndTheRestApplied)
{
    // Has to precede the setup call, which meets the missing support. 329 is also what SetupTable
    // expects, so only the activation setting is lost.
    desktop.setWindowSupportsPreventsActivation(false);
    QWidget icon;
    LogCapture log;
    platformSpecificDesktopIconWindowSetup(&icon);
    EXPECT_EQ(countContaining(log, "cannot keep this window from activating Quintaro"), 1);
    EXPECT_FALSE(stateOf(&icon).preventsActivation);
    EXPECT_EQ(stateOf(&icon).collectionBehavior, 329u);
}

TEST_F(OwnWindowsTest, BringToFrontRaisesLevelOnlyWhenAsked)
{
    QWidget a, b;
    bringWindowToFront(&a, false);
    bringWindowToFront(&b, true);
    EXPECT_EQ(stateOf(&a).level, 0);
    EXPECT_EQ(stateOf(&b).level, 1000);
}

TEST_F(OwnWindowsTest, MenuFriendlyAreaMovesOnlyTheTop)
{
    desktop.setMenuBarHeight(22);
    EXPECT_EQ(systemMenuBarHeight(), 22);
    EXPECT_EQ(menuFriendlyAreaOfDisplayRect(QRect(0, 0, 1440, 900)), QRect(0, 22, 1440, 878));
    // A screen left of and above the origin: -124 + 22 = -102 for the top and 1024 - 22 = 1002 for
    // the height. Both change together, so the bottom edge stays put.
    EXPECT_EQ(menuFriendlyAreaOfDisplayRect(QRect(-1280, -124, 1280, 1024)), QRect(-1280, -102, 1280, 1002));
}

TEST_F(OwnWindowsTest, WindowUnderMenuBarIsMovedOnNextPass)
{
    loadFixture("twoscreens.json");
    struct Case { const char *name; QPoint shownAt; bool enabled; QPoint expected; int logged; };
    const Case cases[] = {
        {"under the menu bar", QPoint(100, 0), true, QPoint(100, 22), 1},
        {"already below it", QPoint(100, 40), true, QPoint(100, 40), 0},
        {"disabled", QPoint(100, 0), false, QPoint(100, 0), 0},
        {"partly under the menu bar", QPoint(300, 10), true, QPoint(300, 22), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget about;
        about.setObjectName("aboutWindow");
        about.resize(200, 100);
        about.move(c.shownAt);
        about.show();
        // Created after show(), so the count covers only what is logged from the check's request
        // onwards.
        LogCapture log;
        preventBadWindowPosition(&about, c.enabled);
        EXPECT_EQ(about.pos(), c.shownAt) << "nothing moves before the event loop runs";
        QCoreApplication::processEvents();
        EXPECT_EQ(about.pos(), c.expected);
        EXPECT_EQ(countContaining(log, "down into the screen's available area!"), c.logged);
    }
}

// A check still pending when its widget goes is dropped with it: a new
// widget at the same address, shown under the menu bar as well, is left
// where it is, while a widget that stays is moved.
TEST_F(OwnWindowsTest, PositionCheckIsDroppedWithTheWidget)
{
    loadFixture("twoscreens.json");
    QWidget kept;
    // Raw storage lets two widgets live one after the other at the same address. Only the explicit
    // destructor calls end them, so an ASSERT among the checks below would return with the
    // successor still alive.
    alignas(QWidget) unsigned char storage[sizeof(QWidget)];
    auto *gone = new (storage) QWidget;
    const auto showUnderTheMenuBar = [](QWidget *w) {
        w->resize(200, 100);
        w->move(100, 0);
        w->show();
    };
    for (QWidget *w : {&kept, gone}) {
        showUnderTheMenuBar(w);
        preventBadWindowPosition(w, true);
    }
    gone->~QWidget();
    auto *successor = new (storage) QWidget;
    // No check is requested for this widget, so a move could only come from the one queued for its
    // predecessor. The single log line expected below belongs to kept.
    showUnderTheMenuBar(successor);
    LogCapture log;
    QCoreApplication::processEvents();
    EXPECT_EQ(kept.pos(), QPoint(100, 22));
    EXPECT_EQ(successor->pos(), QPoint(100, 0)) << "moved by the check of the widget before it";
    EXPECT_EQ(countContaining(log, "down into the screen's available area!"), 1);
    successor->~QWidget();
}
