/*
 * Checks the fitting first as plain arithmetic on rectangles, then on a live window, where the
 * frame with its decorations has to end up within the screen's available area. The second test
 * needs a running QGuiApplication with a primary screen.
 */
#include "windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(WindowPlacement, AFrameIsMovedAndShrunkIntoTheArea)
{
    const QRect area(0, 30, 1600, 970);   // a screen of 1600 x 1000 under a panel
    struct Case { const char *name; QRect frame; QRect placed; };
    // A frame that fits keeps its size and is only moved: in the second case the area ends at 30 +
    // 970 = 1000, so a height of 825 puts the top at 1000 - 825 = 175.
    const Case cases[] = {
        {"inside stays", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"below the bottom", {600, 191, 995, 825}, {600, 175, 995, 825}},
        {"one pixel past the right", {606, 175, 995, 825}, {605, 175, 995, 825}},
        {"under the panel", {10, 0, 400, 300}, {10, 30, 400, 300}},
        {"past the right and left", {1500, 40, 300, 200}, {1300, 40, 300, 200}},
        {"left of the screen", {-50, 40, 300, 200}, {0, 40, 300, 200}},
        {"larger than the area", {-100, -100, 2000, 1200}, {0, 30, 1600, 970}},
        {"only taller", {200, 500, 400, 2000}, {200, 30, 400, 970}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frameWithinArea(c.frame, area), c.placed);
    }
    // An empty area leaves the frame as it was.
    EXPECT_EQ(frameWithinArea({5, 5, 10, 10}, QRect()), QRect(5, 5, 10, 10));
}

TEST(WindowPlacement, AWindowLargerThanItsScreenIsShownWithinIt)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // The minimum alone exceeds the screen, so the window can fit only if that minimum gives way
    // too.
    window.setMinimumSize(available.size() + QSize(100, 100));
    window.resize(available.size() + QSize(400, 300));
    keepWithinScreen(&window);
    keepWithinScreen(&window);   // once is enough
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(window.frameGeometry()); }, 60000))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    EXPECT_EQ(window.frameGeometry().size(), available.size());
    // The second call must not add another keeper.
    EXPECT_EQ(window.findChildren<QObject *>("windowScreenKeeper", Qt::FindDirectChildrenOnly).size(), 1);

    // Shown again after it was made larger, it fits again.
    window.hide();
    window.setMinimumSize(0, 0);
    window.resize(available.width() * 2, 100);
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(window.frameGeometry()); }, 60000));
}
