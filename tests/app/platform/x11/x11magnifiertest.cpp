// The magnifier on a real X server without a compositor: its lens shows the
// desktop beneath it enlarged, never its own picture enlarged again, and
// shows a change beneath it while it stands still. The screenshot is kept
// beside the test program.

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

#include "x11screenshot.h"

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

// Without a compositor the windows beneath the lens are read from the
// server, which keeps their contents: a change beneath a lens that stands
// still shows in it.
TEST(X11Magnifier, LensShowsAChangeBeneathItWhileItStandsStill)
{
    X11Desktop x11;
    ASSERT_TRUE(x11.isValid());
    setPlatformBackend(&x11);
    SolidWindow below(Qt::red);
    below.setGeometry(300, 200, 600, 400);
    below.show();
    const QPoint centre(600, 400);
    const auto colourAt = [](const QPoint &p) {
        const QImage shot = screenshot();
        return shot.isNull() ? QColor() : shot.pixelColor(p);
    };
    ASSERT_TRUE(waitUntil([&] { return colourAt(centre) == QColor(Qt::red); }));
    movePointer(centre);
    QMagnifierWindow magnifier;
    magnifier.setMagnification(2.0);
    ASSERT_TRUE(waitUntil([&] { return magnifier.isVisible() && magnifier.geometry().contains(centre); }));
    // Within the lens, off its centre, which the lens may mark.
    const QRect lens = magnifier.geometry();
    const QPoint inLens = lens.center() + QPoint(40, 30);
    EXPECT_TRUE(waitUntil([&] { return colourAt(inLens) == QColor(Qt::red); }));
    below.setColour(Qt::green);
    EXPECT_TRUE(waitUntil([&] { return colourAt(inLens) == QColor(Qt::green); }))
        << "the lens shows " << qPrintable(colourAt(inLens).name());
    EXPECT_EQ(magnifier.geometry(), lens) << "the lens stood still";
    magnifier.setMagnification(1.0);
    ASSERT_TRUE(waitUntil([&] { return !magnifier.isVisible(); }));
    setPlatformBackend(nullptr);
}

} // namespace
