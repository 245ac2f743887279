#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <mutex>

// A condition variable for state guarded by a std::mutex, used as
// std::condition_variable is. glibc's condition variable takes the mutex
// back after a wake-up marked as contended, so the woken thread's next
// unlock is a system call even when nobody waits for the mutex; here the
// waiter sleeps on a word of its own and takes the mutex back as an
// ordinary lock. Notifying with nobody waiting makes no system call.
class KVFWakeup
{
public:
    // A waiter sleeps at once, or first polls the word for a short while when
    // wake-ups on this object have been coming quickly: waking a sleeping
    // thread on another CPU can cost more than the whole wait.
    enum Mode { SleepAtOnce, SpinFirst };

    explicit KVFWakeup(Mode aMode = SleepAtOnce)
        : theMode(aMode)
    {
    }
    KVFWakeup(const KVFWakeup &) = delete;
    KVFWakeup &operator=(const KVFWakeup &) = delete;

    // With or without the mutex held, after the state changed under it.
    void notify_all() { _Notify(INT_MAX); }
    void notify_one() { _Notify(1); }

    void wait(std::unique_lock<std::mutex> &aLock) { _Wait(aLock, -1); }

    template<typename Predicate>
    void wait(std::unique_lock<std::mutex> &aLock, Predicate aPredicate)
    {
        while (!aPredicate())
            wait(aLock);
    }

    // Returns after a wake-up, a spurious one or the time; callers check
    // their state, as with std::condition_variable.
    template<typename Rep, typename Period>
    void wait_for(std::unique_lock<std::mutex> &aLock, const std::chrono::duration<Rep, Period> &aTime)
    {
        _Wait(aLock, std::chrono::duration_cast<std::chrono::nanoseconds>(aTime).count());
    }

    template<typename Rep, typename Period, typename Predicate>
    bool wait_for(std::unique_lock<std::mutex> &aLock, const std::chrono::duration<Rep, Period> &aTime,
                  Predicate aPredicate)
    {
        const auto deadline = std::chrono::steady_clock::now() + aTime;
        while (!aPredicate()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= left.zero())
                return aPredicate();
            wait_for(aLock, left);
        }
        return true;
    }

    // Waiters asleep on the word; one that still polls is not counted.
    int sleepers() const { return theWaiters.load(); }

    // Fewest CPUs the process must be allowed for a waiter to poll: a round
    // trip keeps three threads busy, and a poll on fewer CPUs takes the time
    // of the thread it waits for.
    static std::atomic<int> theSpinMinCpus;

private:
    void _Notify(int aCount);
    // Sleeps at most aNanoseconds, or without limit when negative.
    void _Wait(std::unique_lock<std::mutex> &aLock, std::int64_t aNanoseconds);
    bool _SpinAllowed();
    // Polls the word from aStart for at most aLimit nanoseconds; true when it
    // moved on from aGeneration.
    bool _Spin(std::uint32_t aGeneration, std::int64_t aStart, std::int64_t aLimit);
    // Sleeps on the word while it holds aGeneration.
    void _Sleep(std::uint32_t aGeneration, std::int64_t aNanoseconds);
    void _NoteWait(std::int64_t aNanoseconds);

    const Mode theMode;
    // Changed by every notification; waiters sleep on it.
    std::atomic<std::uint32_t> theGeneration{0};
    std::atomic<int> theWaiters{0};
    // The spin's own bookkeeping, a heuristic: racing updates may get lost.
    // Running average of the waits, in nanoseconds.
    std::atomic<std::int64_t> theAverageWait{0};
    // Waits that sleep at once after a poller lost its CPU, and how many the
    // next such loss sets.
    std::atomic<int> theSpinSkips{0};
    std::atomic<int> theSpinBackOff{0};
};
