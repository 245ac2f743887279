#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// How long a test waits for what must come: only a hang takes so long, and a
// machine busy with other work may take many seconds.
constexpr int hangTimeoutMs = 60000;

// Turns the event loop until `condition` holds or the time is up.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = hangTimeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
