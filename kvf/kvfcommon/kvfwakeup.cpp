#include "kvfwakeup.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

std::atomic<int> KVFWakeup::theSpinMinCpus{4};

namespace {

// Longest poll of one wait, and the average wait above which none is made.
constexpr std::int64_t SpinNs = 100000;
constexpr std::int64_t QuickWaitNs = 100000;
// A longer gap between two clock reads of the poll means that the poller
// lost its CPU.
constexpr std::int64_t PreemptedGapNs = 20000;
// Waits that sleep at once after the first and after the last such loss.
constexpr int FirstBackOff = 8;
constexpr int LastBackOff = 1024;
// A long wait counts as this much, so that the average soon follows a
// return to quick wake-ups.
constexpr std::int64_t LongestCountedWaitNs = 1000000;

long futex(std::atomic<std::uint32_t> &aWord, int anOperation, std::uint32_t aValue, const timespec *aTimeout)
{
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "a futex is a plain word");
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&aWord), anOperation | FUTEX_PRIVATE_FLAG, aValue,
                   aTimeout, nullptr, 0);
}

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int usableCpus()
{
    static const int cpus = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            return CPU_COUNT(&set);
        return int(std::thread::hardware_concurrency());
    }();
    return cpus;
}

inline void cpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void KVFWakeup::_Notify(int aCount)
{
    theGeneration.fetch_add(1);
    if (theWaiters.load() > 0)
        futex(theGeneration, FUTEX_WAKE, std::uint32_t(aCount), nullptr);
}

void KVFWakeup::_Wait(std::unique_lock<std::mutex> &aLock, std::int64_t aNanoseconds)
{
    // Read under the mutex: a notification after the caller looked at its
    // state changes the word before the poll or the sleep can begin, or
    // wakes the sleep.
    const std::uint32_t generation = theGeneration.load();
    aLock.unlock();
    if (theMode == SleepAtOnce) {
        _Sleep(generation, aNanoseconds);
        aLock.lock();
        return;
    }
    const std::int64_t start = nowNs();
    std::int64_t left = aNanoseconds;
    bool woken = false;
    if (_SpinAllowed()) {
        woken = _Spin(generation, start, aNanoseconds < 0 ? SpinNs : std::min(SpinNs, aNanoseconds));
        if (aNanoseconds >= 0)
            left = std::max<std::int64_t>(0, aNanoseconds - (nowNs() - start));
    }
    if (!woken && left != 0)
        _Sleep(generation, left);
    _NoteWait(nowNs() - start);
    aLock.lock();
}

bool KVFWakeup::_SpinAllowed()
{
    if (usableCpus() < theSpinMinCpus.load(std::memory_order_relaxed)
        || theAverageWait.load(std::memory_order_relaxed) > QuickWaitNs)
        return false;
    const int skips = theSpinSkips.load(std::memory_order_relaxed);
    if (skips > 0) {
        theSpinSkips.store(skips - 1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

bool KVFWakeup::_Spin(std::uint32_t aGeneration, std::int64_t aStart, std::int64_t aLimit)
{
    std::int64_t last = aStart;
    for (;;) {
        if (theGeneration.load(std::memory_order_acquire) != aGeneration) {
            theSpinBackOff.store(theSpinBackOff.load(std::memory_order_relaxed) / 2, std::memory_order_relaxed);
            return true;
        }
        cpuPause();
        const std::int64_t now = nowNs();
        if (now - last > PreemptedGapNs) {
            const int backOff =
                std::clamp(theSpinBackOff.load(std::memory_order_relaxed) * 2, FirstBackOff, LastBackOff);
            theSpinBackOff.store(backOff, std::memory_order_relaxed);
            theSpinSkips.store(backOff, std::memory_order_relaxed);
            return false;
        }
        if (now - aStart >= aLimit)
            return false;
        last = now;
    }
}

void KVFWakeup::_Sleep(std::uint32_t aGeneration, std::int64_t aNanoseconds)
{
    timespec timeout{};
    if (aNanoseconds >= 0) {
        timeout.tv_sec = time_t(aNanoseconds / 1000000000);
        timeout.tv_nsec = long(aNanoseconds % 1000000000);
    }
    theWaiters.fetch_add(1);
    // A signal or a change of the word ends the sleep early: the caller
    // looks again either way.
    futex(theGeneration, FUTEX_WAIT, aGeneration, aNanoseconds >= 0 ? &timeout : nullptr);
    theWaiters.fetch_sub(1);
}

void KVFWakeup::_NoteWait(std::int64_t aNanoseconds)
{
    const std::int64_t average = theAverageWait.load(std::memory_order_relaxed);
    const std::int64_t wait = std::min(aNanoseconds, LongestCountedWaitNs);
    theAverageWait.store(average + (wait - average) / 8, std::memory_order_relaxed);
}
