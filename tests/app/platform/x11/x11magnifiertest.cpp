// The magnifier on a real X server without a compositor: its lens shows the
// desktop beneath it enlarged, never its own picture enlarged again. The
// screenshot is kept beside the test program.

#include "platform.h"
#include "qmagnifierwindow.h"
#include "x11desktop.h"
#include "x11testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr int stripeWidth = 8;

// Vertical stripes, red and blue, each stripeWidth pixels wide.
class StripedWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int x = 0; x < width(); x += stripeWidth)
            painter.fillRect(x, 0, stripeWidth, height(), (x / stripeWidth) % 2 ? Qt::blue : Qt::red);
    }
};

// The whole screen as another client sees it.
QImage screenshot()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage *image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    QImage result;
    if (image && image->bits_per_pixel == 32) {
        result = QImage(reinterpret_cast<const uchar *>(image->data), image->width, image->height,
                        image->bytes_per_line, QImage::Format_RGB32)
                     .copy();
    }
    if (image)
        XDestroyImage(image);
    XCloseDisplay(display);
    return result;
}

void movePointer(const QPoint &p)
{
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, p.x(), p.y(), CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

// The lengths of the runs of red and of blue along a row, first and last
// (cut by the edges) left out.
QList<int> stripeRuns(const QImage &image, int y, int left, int right)
{
    QList<int> runs;
    bool red = false;
    int start = -1;
    for (int x = left; x < right; ++x) {
        const QColor c = image.pixelColor(x, y);
        const bool isRed = c.red() > c.blue();
        if (start < 0 || isRed != red) {
            if (start >= 0)
                runs << x - start;
            start = x;
            red = isRed;
        }
    }
    if (!runs.isEmpty())
        runs.removeFirst();
    return runs;
}

TEST(X11Magnifier, LensShowsTheDesktopBeneathItEnlargedNotItself)
{
    X11Desktop x11;
    ASSERT_TRUE(x11.isValid());
    setPlatformBackend(&x11);

    StripedWindow desktopPattern;
    desktopPattern.setWindowFlag(Qt::FramelessWindowHint);
    desktopPattern.setGeometry(300, 200, 800, 600);
    desktopPattern.show();
    ASSERT_TRUE(waitUntil([&] { return desktopPattern.isVisible(); }));
    // Without a compositor the lens only knows what was on screen before it
    // covered it: the stripes must be drawn before it first appears.
    ASSERT_TRUE(waitUntil([] {
        const QImage shot = screenshot();
        return !shot.isNull() && stripeRuns(shot, 500, 400, 1000).size() >= 60;
    }, 10000)) << "the striped window was never drawn";
    movePointer(QPoint(700, 500));

    QMagnifierWindow magnifier;
    magnifier.setMagnification(2.0);
    // Frames while the pointer stands and while it moves.
    waitUntil([] { return false; }, 400);
    movePointer(QPoint(712, 503));
    waitUntil([] { return false; }, 400);
    ASSERT_TRUE(magnifier.isVisible());
    ASSERT_EQ(magnifier.getScale(), 2.0);

    // A loaded machine may take a while to show the lens's next frame.
    const QRect lens = magnifier.geometry();
    QImage shot;
    QList<int> inside;
    waitUntil([&] {
        shot = screenshot();
        if (shot.isNull())
            return false;
        inside = stripeRuns(shot, lens.center().y(), lens.left() + 2, lens.right() - 2);
        return inside.size() >= 10;
    }, 10000);
    ASSERT_FALSE(shot.isNull());
    shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/magnifier-screenshot.png"));

    EXPECT_EQ(lens.topLeft(), QPoint(712 - lens.width() / 2, 503 - lens.height() / 2)) << "centred on the pointer";
    ASSERT_GE(inside.size(), 10) << "stripes in the lens";
    for (int run : inside)
        EXPECT_NEAR(run, 2 * stripeWidth, 2) << "the desktop's stripes, twice as wide";
    const QList<int> outside = stripeRuns(shot, lens.bottom() + 20, lens.left(), lens.right());
    for (int run : outside)
        EXPECT_EQ(run, stripeWidth) << "the desktop itself";

    magnifier.setMagnification(1.0);
    ASSERT_TRUE(waitUntil([&] { return !magnifier.isVisible(); }));
    setPlatformBackend(nullptr);
}

} // namespace
