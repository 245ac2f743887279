/*
 * Polls a condition against a steady clock, running a short local event loop for each pause
 * instead of sleeping.
 */
#include "timedwait.h"

#include "waitinterruption.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

bool pollWithTimers(const std::function<bool()> &done, int timeoutMs, int intervalMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        if (done())
            return true;
        if (waitIsInterrupted())
            return false;
        // The pause is cut to the time left: with an interval of 50 and 20 ms to go it is 20.
        const int pause = int(std::min<qint64>(intervalMs, timeoutMs - elapsed.elapsed()));
        if (pause > 0) {
            QEventLoop loop;
            QTimer::singleShot(pause, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    return false;
}
