#include "kvfwakeup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Lets waiters poll on any machine, so that the poll is what is tested.
class PollOnAnyMachine
{
public:
    PollOnAnyMachine() { KVFWakeup::theSpinMinCpus = 1; }
    ~PollOnAnyMachine() { KVFWakeup::theSpinMinCpus = theMinCpus; }

private:
    const int theMinCpus = KVFWakeup::theSpinMinCpus;
};

struct ModeCase
{
    const char *name;
    KVFWakeup::Mode mode;
};
const ModeCase theModes[] = {{"sleep at once", KVFWakeup::SleepAtOnce}, {"spin first", KVFWakeup::SpinFirst}};

} // namespace

// Two threads hand a turn to and fro; a lost wake-up leaves one waiting
// until its generous time-out.
TEST(KVFWakeup, NoWakeUpIsLost)
{
    PollOnAnyMachine poll;
    constexpr int HandOffs = 5000;
    for (const ModeCase &c : theModes) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        KVFWakeup wakeup(c.mode);
        int turn = 0;
        bool lost = false;
        int handedOn[2] = {0, 0};
        auto play = [&](int aMe) {
            for (int i = 0; i < HandOffs; ++i) {
                std::unique_lock<std::mutex> lock(mutex);
                if (!wakeup.wait_for(lock, 30s, [&] { return turn == aMe || lost; }) || lost) {
                    lost = true;
                    wakeup.notify_all();
                    return;
                }
                turn = 1 - aMe;
                ++handedOn[aMe];
                // Both with the mutex held and without.
                if (i % 2)
                    lock.unlock();
                wakeup.notify_one();
            }
        };
        std::thread other(play, 1);
        play(0);
        other.join();
        EXPECT_FALSE(lost);
        EXPECT_EQ(handedOn[0], HandOffs);
        EXPECT_EQ(handedOn[1], HandOffs);
        EXPECT_EQ(wakeup.sleepers(), 0);
    }
}

TEST(KVFWakeup, WakesAfterItsSpinAndKeepsItsTime)
{
    PollOnAnyMachine poll;
    {
        SCOPED_TRACE("a wake-up after the poll ended");
        std::mutex mutex;
        KVFWakeup wakeup(KVFWakeup::SpinFirst);
        bool ready = false;
        bool woken = false;
        Clock::duration waited{};
        std::thread waiter([&] {
            std::unique_lock<std::mutex> lock(mutex);
            const auto start = Clock::now();
            woken = wakeup.wait_for(lock, 60s, [&] { return ready; });
            waited = Clock::now() - start;
        });
        // A waiter counts as asleep only once its poll is over.
        const auto guard = Clock::now() + 30s;
        while (wakeup.sleepers() == 0 && Clock::now() < guard)
            std::this_thread::yield();
        EXPECT_EQ(wakeup.sleepers(), 1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready = true;
        }
        wakeup.notify_one();
        waiter.join();
        EXPECT_TRUE(woken);
        EXPECT_LT(waited, 30s);
    }

    // Nobody notifies: the wait lasts its whole time, poll included, both for
    // a time shorter than the poll and for a longer one.
    for (const ModeCase &c : theModes) {
        for (const auto time : {std::chrono::microseconds(30), std::chrono::microseconds(30ms)}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(time.count()) + " us");
            std::mutex mutex;
            KVFWakeup wakeup(c.mode);
            std::unique_lock<std::mutex> lock(mutex);
            const auto start = Clock::now();
            wakeup.wait_for(lock, time);
            const auto waited = Clock::now() - start;
            EXPECT_TRUE(lock.owns_lock());
            EXPECT_GE(waited, time);
            EXPECT_LT(waited, time + 10s);
        }
    }
}
