#include "kvfwakeup.h"

#include <cerrno>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long futex(std::atomic<std::uint32_t> &aWord, int anOperation, std::uint32_t aValue, const timespec *aTimeout)
{
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "a futex is a plain word");
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&aWord), anOperation | FUTEX_PRIVATE_FLAG, aValue,
                   aTimeout, nullptr, 0);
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
    // state changes the word before the sleep can begin, or wakes it.
    const std::uint32_t generation = theGeneration.load();
    theWaiters.fetch_add(1);
    aLock.unlock();
    timespec timeout{};
    if (aNanoseconds >= 0) {
        timeout.tv_sec = time_t(aNanoseconds / 1000000000);
        timeout.tv_nsec = long(aNanoseconds % 1000000000);
    }
    // A signal or a change of the word ends the sleep early: the caller
    // looks again either way.
    futex(theGeneration, FUTEX_WAIT, generation, aNanoseconds >= 0 ? &timeout : nullptr);
    theWaiters.fetch_sub(1);
    aLock.lock();
}
