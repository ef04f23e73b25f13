// SPDX-License-Identifier: Apache-2.0
// Recursive robust mutexes: recursion, time-outs, abandonment and ownership.
#include "platform/os/kernel.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace vqcmn::os;
using namespace std::chrono_literals;

// Tests a mutex that its owner may lock repeatedly and that reports when its owner thread ended
// while holding it. A small class closes the handle at the end of each test. Because a second wait
// by the owner just succeeds, a helper probes from a new thread whether the mutex is free. Waits
// that end in Signaled or Abandoned both make the caller the owner, so both need a release.
class Mutex {
public:
    Mutex() : handle_(mutexCreate()) {}
    ~Mutex() { mutexClose(handle_); }
    // A copy would close the same handle twice.
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;
    void *get() const { return handle_; }

private:
    void *handle_;
};

// Tries the mutex from a short-lived thread and returns what that thread saw. The join comes
// before the result is read, so there is no race on it. A hold that was gained is given back by
// default, since the thread ends at once and would otherwise abandon the mutex.
WaitResult waitFromOtherThread(void *mutex, std::uint32_t timeoutMs, bool release = true) {
    WaitResult result = WaitResult::Failed;
    std::thread([&] {
        result = mutexWait(mutex, timeoutMs);
        if (release && (result == WaitResult::Signaled || result == WaitResult::Abandoned)) {
            mutexRelease(mutex);
        }
    }).join();
    return result;
}

TEST(Mutex, OwnerLocksRecursivelyAndReleasesAsOften) {
    Mutex mutex;
    ASSERT_NE(mutex.get(), nullptr);
    EXPECT_EQ(mutexWait(mutex.get(), kInfinite), WaitResult::Signaled);
    EXPECT_EQ(mutexWait(mutex.get(), 0), WaitResult::Signaled);
    // Third hold, so three releases are needed before another thread can get in.
    EXPECT_EQ(mutexWait(mutex.get(), 100), WaitResult::Signaled);
    EXPECT_TRUE(mutexRelease(mutex.get()));
    EXPECT_TRUE(mutexRelease(mutex.get()));
    EXPECT_EQ(waitFromOtherThread(mutex.get(), 0), WaitResult::TimedOut); // still held once
    EXPECT_TRUE(mutexRelease(mutex.get()));
    EXPECT_FALSE(mutexRelease(mutex.get())); // no hold left
    EXPECT_EQ(waitFromOtherThread(mutex.get(), 0), WaitResult::Signaled);
}

TEST(Mutex, OtherThreadTimesOut) {
    Mutex mutex;
    ASSERT_EQ(mutexWait(mutex.get(), kInfinite), WaitResult::Signaled);
    EXPECT_EQ(waitFromOtherThread(mutex.get(), 0), WaitResult::TimedOut);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitFromOtherThread(mutex.get(), 60), WaitResult::TimedOut);
    // Only a lower limit is checked, as a busy machine may wake the thread later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
    mutexRelease(mutex.get());
}

TEST(Mutex, ReleaseByNonOwnerFailsAndChangesNothing) {
    Mutex mutex;
    ASSERT_EQ(mutexWait(mutex.get(), kInfinite), WaitResult::Signaled);
    bool released = true;
    std::thread([&] { released = mutexRelease(mutex.get()); }).join();
    EXPECT_FALSE(released);
    // Still held after the foreign release; the owner's own release then succeeds, so its single
    // hold was not lost.
    EXPECT_EQ(waitFromOtherThread(mutex.get(), 0), WaitResult::TimedOut);
    EXPECT_TRUE(mutexRelease(mutex.get()));
}

TEST(Mutex, OwnerThreadEndingAbandonsIt) {
    Mutex mutex;
    std::thread([&] {
        mutexWait(mutex.get(), kInfinite);
        mutexWait(mutex.get(), kInfinite); // ends holding it twice
    }).join();
    // Abandoned still hands over ownership; it only adds that the previous owner never released.
    EXPECT_EQ(mutexWait(mutex.get(), kInfinite), WaitResult::Abandoned);
    // The new owner holds it once and it is consistent again.
    EXPECT_EQ(waitFromOtherThread(mutex.get(), 0), WaitResult::TimedOut);
    EXPECT_TRUE(mutexRelease(mutex.get()));
    // The two holds of the ended thread are not inherited: one release is enough and a second is
    // refused.
    EXPECT_FALSE(mutexRelease(mutex.get()));
    // Signaled again: the abandonment is reported once, to the first new owner.
    EXPECT_EQ(mutexWait(mutex.get(), 0), WaitResult::Signaled);
    mutexRelease(mutex.get());

    // A try and a timed wait report abandonment too.
    for (std::uint32_t timeout : {0u, 100u}) {
        std::thread([&] { mutexWait(mutex.get(), kInfinite); }).join();
        EXPECT_EQ(mutexWait(mutex.get(), timeout), WaitResult::Abandoned) << timeout;
        mutexRelease(mutex.get());
    }
}

TEST(Mutex, ExcludesConcurrentOwners) {
    Mutex mutex;
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    long counter = 0; // guarded by the mutex alone
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // A wait that fails skips its round, so it shows up as a total below 4 * 5000 =
                // 20000, as does an increment lost to a race.
                if (mutexWait(mutex.get(), kInfinite) == WaitResult::Signaled) {
                    ++counter;
                    mutexRelease(mutex.get());
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(Mutex, NullHandleIsRefused) {
    EXPECT_EQ(mutexWait(nullptr, 0), WaitResult::Failed);
    EXPECT_FALSE(mutexRelease(nullptr));
    mutexClose(nullptr);
}

} // namespace
