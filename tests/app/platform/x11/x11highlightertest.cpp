// The highlighter on a real X server: without a compositor its clear parts
// would be opaque, so it is shaped to what it draws and the framed element
// shows its own pixels; with a compositing manager it is not shaped. Under
// a window manager it is drawn where it is from the start.

#include "platform.h"
#include "qthighlighterwindow.h"
#include "x11desktop.h"
#include "x11testsupport.h"
#include "xserver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "x11screenshot.h"

namespace {

TEST(X11Highlighter, WithoutACompositorTheHighlightIsAnOutline)
{
    X11Desktop x11;
    ASSERT_TRUE(x11.isValid());
    setPlatformBackend(&x11);
    ASSERT_FALSE(x11.windowsAreComposited());
    SolidWindow element(Qt::green);
    element.setGeometry(400, 300, 400, 300);
    element.show();
    const QRect framed(500, 380, 200, 120);
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = screenshot();
        return !shot.isNull() && shot.pixelColor(framed.center()) == QColor(Qt::green);
    }));

    QtHighlighterWindow highlighter(nullptr);
    highlighter.highlightScreenArea(framed, 0);
    highlighter.highlightPoint(QPoint(560, 420));
    QImage shot;
    // Drawn once the frame's left edge is not the element's.
    ASSERT_TRUE(waitUntil([&] {
        shot = screenshot();
        return highlighter.isVisible() && !shot.isNull()
            && shot.pixelColor(framed.left() - 3, framed.center().y()) != QColor(Qt::green);
    })) << "the highlight never showed";
    shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/highlighter-screenshot.png"));
    int others = 0;
    for (int y = framed.top(); y <= framed.bottom(); y += 7) {
        for (int x = framed.left(); x <= framed.right(); x += 7) {
            const bool nearPoint = QLineF(QPointF(x, y), QPointF(560, 420)).length() < 14;
            if (!nearPoint && shot.pixelColor(x, y) != QColor(Qt::green))
                ++others;
        }
    }
    EXPECT_EQ(others, 0) << "pixels inside the element that are not its own";
    EXPECT_FALSE(highlighter.mask().isEmpty());

    // A compositing manager owns the screen's selection: nothing is shaped.
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    XSetSelectionOwner(display, XInternAtom(display, selection.constData(), False), owner, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(x11.windowsAreComposited());
    highlighter.highlightScreenArea(framed.adjusted(10, 10, 10, 10), 0);
    EXPECT_TRUE(highlighter.mask().isEmpty());
    XDestroyWindow(display, owner);
    XCloseDisplay(display);
    setPlatformBackend(nullptr);
}

// A window manager takes each highlight in and may tell it where it is
// only later: meanwhile the highlight is drawn where it is all the same,
// not left as a black frame.
TEST(X11Highlighter, WithAWindowManagerEachHighlightIsDrawnAtOnce)
{
    WindowManager windowManager;
    QString error;
    ASSERT_TRUE(windowManager.start(&error)) << qPrintable(error);
    X11Desktop x11;
    ASSERT_TRUE(x11.isValid());
    setPlatformBackend(&x11);
    SolidWindow element(Qt::green);
    element.setGeometry(400, 300, 400, 300);
    element.show();
    const QRect framed(500, 380, 200, 120);
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = screenshot();
        return !shot.isNull() && shot.pixelColor(framed.center()) == QColor(Qt::green);
    }));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const QRect rect = framed.translated(3 * round, 0);
        QtHighlighterWindow highlight(rect, 60000, Qt::blue, nullptr);
        // The frame's left edge shows the highlight's colour.
        EXPECT_TRUE(waitUntil([&] {
            const QImage edge = screenshot(QRect(rect.left() - 3, rect.top(), 3, rect.height()));
            for (int y = 0; y < edge.height(); ++y) {
                for (int x = 0; x < edge.width(); ++x) {
                    const QColor colour = edge.pixelColor(x, y);
                    if (colour.blue() > 200 && colour.red() < 100 && colour.green() < 100)
                        return true;
                }
            }
            return false;
        }, 5000));
    }
    setPlatformBackend(nullptr);
}

} // namespace
