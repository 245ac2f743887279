/*
 * Checks the geometry, visibility and repainting of the overlay window by calling its highlight
 * functions directly. A subclass counts paint events, so that one test can tell a real repaint
 * from a call that changed nothing. Geometry is compared exactly, as the area around what is shown
 * plus a fixed margin.
 */
#include "qthighlighterwindow.h"
#include "eventloopwait.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CountingHighlighter : public QtHighlighterWindow
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        QtHighlighterWindow::paintEvent(event);
    }
};

// Gives the bounding rectangle of the screens. The null start value adds nothing, because united()
// returns the other rectangle when one is null.
QRect screens()
{
    QRect all;
    for (QScreen *screen : QGuiApplication::screens())
        all = all.united(screen->geometry());
    return all;
}

} // namespace

TEST(HighlighterWindow, CoversWhatItShowsAndHidesWhenEmpty)
{
    CountingHighlighter window;
    EXPECT_TRUE(window.isHidden());
    window.highlightScreenArea(QRect(100, 100, 50, 40), 0);
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(100, 100, 50, 40).adjusted(-5, -5, 5, 5)) << "frame margin 2*1+2+1";
    window.highlightScreenArea(QRect(300, 200, 10, 10), 1);
    // The window now spans both frames: its right edge is 300 + 10 - 1 + 5 = 314 and its bottom
    // edge 200 + 10 - 1 + 5 = 214.
    EXPECT_EQ(window.geometry(), QRect(QPoint(95, 95), QPoint(314, 214)));
    window.highlightPoint(QPoint(20, 30));
    EXPECT_EQ(window.geometry().topLeft(), QPoint(10, 20)) << "point ring of radius 8 with 2 to spare";
    window.hidePoint();
    // A null rectangle clears only the frame with that index, so both need one before the window
    // hides.
    window.highlightScreenArea(QRect(), 0);
    window.highlightScreenArea(QRect(), 1);
    EXPECT_TRUE(window.isHidden());
}

TEST(HighlighterWindow, RectanglesAreKeptToTheScreens)
{
    CountingHighlighter window;
    const QRect all = screens();
    window.highlightScreenArea(all.adjusted(-500, -500, 500, 500), 0);
    // The area is cut to one pixel outside the screens before the margin of 5 is added, so the
    // window ends 6 pixels outside them.
    EXPECT_EQ(window.geometry(), all.adjusted(-1, -1, 1, 1).adjusted(-5, -5, 5, 5));
}

TEST(HighlighterWindow, UnchangedCallsDoNotRepaint)
{
    const QRect all = screens();
    const struct
    {
        const char *name;
        QRect rect;
    } cases[] = {
        {"inside the screens", QRect(40, 50, 60, 70)},
        {"reaching past them", all.adjusted(-20, -20, 20, 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CountingHighlighter window;
        window.highlightScreenArea(c.rect, 0);
        window.highlightPoint(QPoint(70, 80));
        window.displayArrow(QPoint(1, 2), QPoint(30, 40));
        // The paints caused by the first calls must be delivered before the counter is reset, or
        // they would be counted against the loop.
        QCoreApplication::processEvents();
        const QRect geometry = window.geometry();
        window.paints = 0;
        for (int i = 0; i < 1000; ++i) {
            window.highlightScreenArea(c.rect, 0);
            window.highlightPoint(QPoint(70, 80));
            window.displayArrow(QPoint(1, 2), QPoint(30, 40));
            window.hideText();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(window.paints, 0);
        EXPECT_EQ(window.geometry(), geometry);
    }
}

TEST(HighlighterWindow, TimedFrameClosesItself)
{
    QtHighlighterWindow window(QRect(10, 10, 20, 20), 20, Qt::red);
    QSignalSpy closed(&window, &QtHighlighterWindow::closed);
    EXPECT_TRUE(window.isVisible());
    // wait() runs the event loop and returns true only if the signal comes while it waits.
    EXPECT_TRUE(closed.wait(hangTimeoutMs));
    EXPECT_FALSE(window.isVisible());
}
