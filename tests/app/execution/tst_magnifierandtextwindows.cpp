/*
 * Checks the magnifier window on a simulated desktop and the text bubble against the primary
 * screen. The magnifier tests place the pointer, set a factor and mostly wait until the animated
 * scale has reached it, then call captureScreen and compare the window's position and the captured
 * area. Calls from a second thread take effect only when the main thread runs its event loop. The
 * bubble tests derive their points from the real screen geometry, so they hold on a screen of
 * another size.
 */
#include "qmagnifierwindow.h"
#include "qttextwindow.h"
#include "simulateddesktopfixture.h"
#include "eventloopwait.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <thread>

namespace {

class MagnifierTest : public SimulatedDesktopTest
{
protected:
    // Waits until the factor animation has come to rest.
    static bool settles(QMagnifierWindow &window)
    {
        // One value is the scale now shown and the other its target. They can be compared exactly
        // because the animation ends on the target itself.
        return QTest::qWaitFor([&] { return window.getScale() == window.magnification(); }, 5000);
    }
};

} // namespace

TEST_F(MagnifierTest, FactorsAreKeptBetweenOneAndTwenty)
{
    // A second value of 0 means that no second call is made. Adjusting multiplies the current
    // factor, so 2 by 1.5 gives 3, and 10 by 4 gives 40, which is cut to 20.
    const struct
    {
        double first;
        double second;
        bool adjust;
        double expected;
    } cases[] = {
        {50, 0, false, 20},   {0.5, 0, false, 1}, {2, 0.5, false, 1},
        {2, 1.5, true, 3},    {1, 1.5, true, 1.5}, {10, 4, true, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        QMagnifierWindow window;
        window.setMagnification(c.first);
        if (c.second > 0) {
            if (c.adjust)
                window.adjustMagnification(c.second);
            else
                window.setMagnification(c.second);
        }
        EXPECT_DOUBLE_EQ(window.magnification(), c.expected);
        // The window shows only above a factor of 1. Visibility is polled together with the scale,
        // as hiding may follow a little after the scale has come to rest.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return settles(window) && window.isVisible() == (c.expected > 1); }, 5000));
    }
}

TEST_F(MagnifierTest, ToggleShowsFollowsThePointerAndHides)
{
    desktop.setPointerLocation(QPointF(500, 400));
    QWidget owner;
    QMagnifierWindow window(&owner);
    EXPECT_TRUE(window.isWindow()) << "always top-level";
    EXPECT_EQ(window.size(), QSize(300, 200));
    window.toggleMagnification(2.0);
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(settles(window));
    EXPECT_EQ(window.getScale(), 2.0);
    window.captureScreen();
    // The window is centred on the pointer: 500 - 150 and 400 - 100. At factor 2 it captures 150
    // by 100, also centred, from 500 - 75 and 400 - 50.
    EXPECT_EQ(window.pos(), QPoint(350, 300));
    EXPECT_EQ(window.captureArea(), QRectF(425, 350, 150, 100));

    desktop.setPointerLocation(QPointF(101, 51));
    window.captureScreen();
    // Near the corner the window keeps its centre on the pointer and goes off the screen: 101 -
    // 150 and 51 - 100 are both -49.
    EXPECT_EQ(window.pos(), QPoint(-49, -49));
    EXPECT_EQ(window.captureArea(), QRectF(26, 1, 150, 100));

    // A second toggle leads back to factor 1, and the window hides only after the animation, hence
    // the wait.
    window.toggleMagnification(2.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isHidden(); }, hangTimeoutMs));
    EXPECT_EQ(window.getScale(), 1.0);
}

TEST_F(MagnifierTest, CaptureAreasAtSizesAndFactors)
{
    desktop.setPointerLocation(QPointF(600, 500));
    // The area is the size divided by the factor, centred on the pointer. For 300 by 200 at 20
    // that is 15 by 10, starting at 600 - 7.5 and 500 - 5.
    const struct
    {
        QSize size;
        double factor;
        QRectF area;
    } cases[] = {
        {{300, 200}, 2, QRectF(525, 450, 150, 100)},
        {{300, 200}, 20, QRectF(592.5, 495, 15, 10)},
        {{1000, 800}, 2, QRectF(350, 300, 500, 400)},
        {{1000, 800}, 20, QRectF(575, 480, 50, 40)},
    };
    for (const auto &c : cases) {
        QMagnifierWindow window;
        window.setSize(c.size.width(), c.size.height());
        window.setMagnification(c.factor);
        ASSERT_TRUE(settles(window));
        window.captureScreen();
        EXPECT_EQ(window.captureArea(), c.area) << c.factor;
    }
}

TEST_F(MagnifierTest, ChangeDuringAnAnimationStartsPartWayThere)
{
    QMagnifierWindow window;
    window.setMagnification(2);
    const double shown = window.getScale();
    window.setMagnification(4);
    // No event loop runs between the calls, so only the first step of the new animation is seen,
    // 15% of the way from the shown scale to 4. From 1.15 that would be 1.5775.
    EXPECT_NEAR(window.getScale(), shown + 0.15 * (4 - shown), 1e-9);
}

TEST_F(MagnifierTest, CallsFromAnotherThreadArePostedInOrder)
{
    QMagnifierWindow window;
    std::thread caller([&window] {
        window.setSize(400, 300);
        window.setShape(NWMagnifierShapeElliptical);
        window.setMagnification(3);
        window.adjustMagnification(2);
    });
    // Joining proves that the calls return without waiting for the main thread, which is blocked
    // here.
    caller.join();
    EXPECT_EQ(window.size(), QSize(300, 200)) << "nothing changed before the main thread ran";
    EXPECT_EQ(window.magnification(), 1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(400, 300));
    EXPECT_EQ(window.shape(), NWMagnifierShapeElliptical);
    // Only the right order gives 6: set to 3, then doubled. Adjusting first would end at 3.
    EXPECT_EQ(window.magnification(), 6.0);
}

TEST(TextWindow, BackgroundFollowsTheTextColour)
{
    // Dark text gets a white background and light text a black one, at three quarters of the
    // text's opacity: 255 gives 191 and 128 gives 96.
    const struct
    {
        QColor text;
        QColor background;
    } cases[] = {
        {Qt::white, QColor(0, 0, 0, 191)},
        {Qt::black, QColor(255, 255, 255, 191)},
        {QColor(0, 0, 255, 128), QColor(255, 255, 255, 96)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QtTextWindow::backgroundColorForTextColor(c.text), c.background) << qPrintable(c.text.name());
}

TEST(TextWindow, PlacementNearTheScreenEdges)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString text = QStringLiteral("A comment long enough to be wider than a hundred and fifty pixels");
    {
        // QRect::right() is the last pixel inside, so right() + 1 - 50 leaves 50 pixels of room.
        // That is too little, and the bubble ends just before the point instead.
        QtTextWindow bubble(QPoint(screen.right() + 1 - 50, 100), text, Qt::black, 10000, 0);
        const QLabel *label = bubble.findChild<QLabel *>();
        EXPECT_EQ(bubble.geometry().right(), screen.right() - 50) << "left of the point";
        EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignTop);
    }
    {
        // With 150 pixels of room the bubble stays to the right of the point and is narrowed to
        // fit.
        QtTextWindow bubble(QPoint(screen.right() + 1 - 150, 100), text, Qt::black, 10000, 0);
        EXPECT_EQ(bubble.width(), 150);
        EXPECT_EQ(bubble.x(), screen.right() + 1 - 150);
    }
    {
        QtTextWindow bubble(QPoint(10, screen.bottom() - 5), text, Qt::black, 10000, 200);
        EXPECT_EQ(bubble.width(), 200);
        EXPECT_EQ(bubble.geometry().bottom(), screen.bottom()) << "moved up to the screen's bottom edge";
    }
    QtTextWindow bubble(QPoint(10, 10), text, Qt::black, 20, 0);
    // The spy is connected before the event loop runs, so the closing of this short-lived bubble
    // cannot be missed.
    QSignalSpy closed(&bubble, &QtTextWindow::closed);
    EXPECT_TRUE(closed.wait(hangTimeoutMs));
}
