#pragma once

// A call that might wait on a named pipe for ever (an open that waits for a
// writer, a read that waits for data) fails in seconds instead of hanging
// until the test's time-out.

#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// Runs `call` on this thread. When it has not returned after `limitMs`, the
// pipes are opened and closed again, over and over until it returns: each
// time a waiting open goes on and a waiting read reads the end. True when
// the call returned before the limit, without that.
inline bool returnsWithoutWaitingOnPipes(const QStringList &pipes, const std::function<void()> &call,
                                         int limitMs = 20000)
{
    std::promise<void> returned;
    bool hungUp = false;
    std::thread watchdog([&pipes, &hungUp, future = returned.get_future(), limitMs] {
        if (future.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready)
            return;
        hungUp = true;
        do {
            for (const QString &pipe : pipes) {
                const int descriptor = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (descriptor >= 0)
                    ::close(descriptor);
            }
        } while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    });
    call();
    returned.set_value();
    watchdog.join();
    return !hungUp;
}
