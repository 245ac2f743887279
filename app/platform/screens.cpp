// Screens, displays and the flip between the system's bottom-left and Qt's
// top-left coordinates.

#include "platform.h"

#include <QDebug>

#include <cmath>

namespace {

// Height of the primary screen, the screen whose bottom left is the origin.
int primaryScreenHeight()
{
    PlatformBackend *backend = platformBackend();
    const QList<PlatformScreen> screens = backend->screens();
    // The first screen of the backend's list counts as the primary one.
    if (!screens.isEmpty())
        return int(screens.first().frame.height());
    qWarning() << "Error: no screens are reported! Using the main screen instead...";
    const PlatformScreen main = backend->mainScreen();
    // Without a main screen the height is 0, and the flips below then merely negate.
    return main.isNull() ? 0 : int(main.frame.height());
}

} // namespace

QRect QRectFromInvertedGlobalNSRect(const QRectF &rect)
{
    // The top edge is the height less the rectangle's upper end: on a screen 900 high, y 100 and
    // height 200 give a top of 900 - 100 - 200 = 600.
    const int h = primaryScreenHeight();
    return QRect(int(std::trunc(rect.x())), int(std::trunc(h - rect.y() - rect.height())),
                 int(std::trunc(rect.width())), int(std::trunc(rect.height())));
}

// Its own inverse: with a height of 900, y 100 becomes 800 and 800 becomes 100.
QPoint pointToInvertedPoint(QPoint point)
{
    return QPoint(point.x(), primaryScreenHeight() - point.y());
}

PlatformScreen NSScreenContainingPoint(QPoint point)
{
    PlatformBackend *backend = platformBackend();
    for (const PlatformScreen &screen : backend->screens()) {
        // The point is in top-left coordinates, so each frame is flipped before the test.
        if (QRectFromInvertedGlobalNSRect(screen.frame).contains(point))
            return screen;
    }
    qWarning() << "Warning: Could not find display containing" << point
               << "so using focused display instead";
    return backend->mainScreen();
}

void getBoundsOfActiveDisplays(QList<QRectF> &bounds)
{
    // Emptied first, so that a failure leaves no old bounds behind.
    bounds.clear();
    int error = 0;
    QList<QRectF> found;
    if (!platformBackend()->activeDisplayBounds(found, error)) {
        qWarning().noquote() << "Error: could not get list of active displays, error: " + QString::number(error);
        return;
    }
    bounds = found;
}

quint64 CGWindowIDForWindow(QWidget *widget)
{
    return platformBackend()->windowNumber(widget);
}
