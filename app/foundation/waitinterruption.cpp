/*
 * Lets a scope make the waits of its own thread interruptible. The scopes form a per-thread stack
 * linked through m_outer, so they must end in reverse order on the thread that made them; the
 * innermost one is asked. Without a scope, a wait is a plain condition wait.
 */
#include "waitinterruption.h"

#include <algorithm>
#include <chrono>

namespace {

// How often an interruptible wait looks at its interruption: nothing wakes
// it for one.
constexpr std::chrono::milliseconds interruptionSlice(10);

thread_local const ScopedWaitInterruption *currentInterruption = nullptr;

} // namespace

ScopedWaitInterruption::ScopedWaitInterruption(std::function<bool()> interrupted)
    : m_interrupted(std::move(interrupted))
    , m_outer(currentInterruption)
{
    currentInterruption = this;
}

ScopedWaitInterruption::~ScopedWaitInterruption()
{
    currentInterruption = m_outer;
}

bool waitIsInterrupted()
{
    return currentInterruption && currentInterruption->holds();
}

bool waitUnlessInterrupted(std::unique_lock<std::mutex> &lock, std::condition_variable &condition, int timeoutMs,
                           const std::function<bool()> &done)
{
    using Clock = std::chrono::steady_clock;
    const bool unbounded = timeoutMs < 0;
    if (!currentInterruption) {
        if (!unbounded)
            return condition.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
        condition.wait(lock, done);
        return true;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    // The result is tested before interruption and deadline, so work finished at the last moment
    // still counts. A time-out of 25 ms is waited in slices ending near 10, 20 and 25 ms.
    while (!done()) {
        if (waitIsInterrupted())
            return false;
        const Clock::time_point now = Clock::now();
        if (!unbounded && now >= deadline)
            return false;
        const Clock::time_point slice = now + interruptionSlice;
        condition.wait_until(lock, unbounded ? slice : std::min(deadline, slice));
    }
    return true;
}
