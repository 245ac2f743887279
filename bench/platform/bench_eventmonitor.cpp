// The event monitor's pointer-move path: 100,000 moves over a desktop of
// four separate displays (16 hot-corner rectangles), and the menu look-up of
// the click and pinch paths over 16 menu rectangles. Prints p50 and p99 per
// call.

#include "eventmonitor.h"
#include "platform.h"
#include "simulateddesktop.h"

#include <QCoreApplication>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Sorts the caller's samples in place, so their order in time is lost. There must be at least one
// sample.
void report(const char *name, std::vector<double> &ns)
{
    std::sort(ns.begin(), ns.end());
    // Takes the sample at the rounded-down rank: with 100,000 samples p99 is index 98,999.
    // Nanoseconds become microseconds here.
    const auto at = [&](double q) { return ns[size_t(q * double(ns.size() - 1))] / 1000.0; };
    std::printf("%-28s n=%zu  p50 %.3f us  p99 %.3f us  max %.3f us\n", name, ns.size(), at(0.5), at(0.99),
                ns.back() / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SimulatedDesktop desktop;
    setPlatformBackend(&desktop);
    // Gaps of 560 pixels across and 600 down keep the displays from touching, so each has four
    // free corners. The layout must be set before the corners are calculated.
    desktop.setScreenLayout({QRect(0, 0, 1440, 900), QRect(2000, 0, 1440, 900), QRect(0, 1500, 1440, 900),
                             QRect(2000, 1500, 1440, 900)});
    calculateHotCorners();
    std::printf("hot-corner rectangles: %d\n", currentHotCorners().size());

    QObject window;
    QList<MenuArea> areas;
    for (int i = 0; i < 16; ++i) {
        // Four rows of four, with 50 pixels free between neighbours, so the rectangles don't
        // overlap and some points hit no menu.
        const QRect rect(100 + (i % 4) * 300, 100 + (i / 4) * 200, 250, 150);
        areas.append({&window, [rect](const QPoint &p) { return rect.contains(p); }});
    }
    setMenuAreaSource([areas] { return areas; }, [] {});

    std::mt19937 random(7);
    // The box around all displays, 2000 + 1440 by 1500 + 900, so some points also fall into the
    // gaps.
    std::uniform_real_distribution<double> x(0, 3440), y(0, 2400);
    const int moves = 100000;
    std::vector<double> times;
    // Keeps the vector from reallocating while samples are taken.
    times.reserve(moves);
    TapEvent event;
    event.type = kCGEventMouseMoved;
    for (int i = 0; i < moves; ++i) {
        // Mostly free moves, now and then through a corner.
        event.location = i % 1000 == 0 ? QPointF(0, 0) : QPointF(x(random), y(random));
        const auto start = std::chrono::steady_clock::now();
        mouseMovementEventTapFunction(event);
        times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    report("pointer move (16 corners)", times);

    times.clear();
    for (int i = 0; i < moves; ++i) {
        const QPoint point(int(x(random)), int(y(random)));
        const auto start = std::chrono::steady_clock::now();
        const QPointer<QObject> found = radialMenuUnderEvent(point);
        times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
        (void)found;
    }
    report("menu under point (16 menus)", times);
    // The source refers to the local window object, so it is removed before that goes out of
    // scope, as is the backend.
    setMenuAreaSource({}, {});
    setPlatformBackend(nullptr);
    return 0;
}
