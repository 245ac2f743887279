#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

// Ends a thread's waits for work done elsewhere (on the main thread, by the
// system) once that work has been given up. While an interruption is set up
// on a thread and holds, the waits that honour it stop at once and report
// that what they waited for did not come.
class ScopedWaitInterruption
{
public:
    // `interrupted` is asked on the thread that waits; any thread may make
    // it hold.
    explicit ScopedWaitInterruption(std::function<bool()> interrupted);
    ~ScopedWaitInterruption();
    ScopedWaitInterruption(const ScopedWaitInterruption &) = delete;
    ScopedWaitInterruption &operator=(const ScopedWaitInterruption &) = delete;

    bool holds() const { return m_interrupted && m_interrupted(); }

private:
    std::function<bool()> m_interrupted;
    const ScopedWaitInterruption *m_outer;
};

// Whether the calling thread's waits are to end now.
bool waitIsInterrupted();

// Waits on `condition` (with `lock` held) until `done` holds, `timeoutMs`
// have passed (for ever when negative) or the calling thread's wait is
// interrupted; true when `done` held.
bool waitUnlessInterrupted(std::unique_lock<std::mutex> &lock, std::condition_variable &condition, int timeoutMs,
                           const std::function<bool()> &done);
