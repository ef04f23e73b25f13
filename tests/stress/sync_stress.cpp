// SPDX-License-Identifier: Apache-2.0
// Stress of VQCmnSync: 2, 8 and 32 threads released together take one lock
// many times, a third of them through a nested hold, and try to give back a
// lock they do not hold in between (that must return 0 and change nothing).
// A round is bad when an update under the lock was lost, two threads were
// inside at once, a foreign unlock did not return 0, or the lock is not free
// at the end. A watchdog ends the program when no thread has made progress
// for several seconds: a waiter that nobody wakes hangs the round. The same
// runs pinned to two processors, where owners are preempted while others
// wait.
#include <vqcmn/sync.h>

#include "stress_rounds.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class ProbedSync : public VQCmnSync {
public:
    std::uint32_t state() const { return lockCount.load(); }
    unsigned long owner() const { return ownerThread.load(); }
};

// Ends the process when `progress` has not moved for kPatience.
class Watchdog {
public:
    static constexpr auto kPatience = 10s;

    explicit Watchdog(const std::atomic<long> &progress)
        : thread_([this, &progress] {
              std::unique_lock<std::mutex> hold(mutex_);
              long seen = progress.load();
              while (!done_) {
                  if (stop_.wait_for(hold, kPatience, [this] { return done_; })) {
                      return;
                  }
                  const long now = progress.load();
                  if (now == seen) {
                      std::fprintf(stderr, "no progress for %lld s: a waiter was lost\n",
                                   static_cast<long long>(kPatience.count()));
                      std::_Exit(3);
                  }
                  seen = now;
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        stop_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable stop_;
    bool done_ = false;
    std::thread thread_;
};

// Restricts the calling thread (and the threads it starts) to processors 0
// and 1 for its lifetime; `pinned()` is false when that was not possible.
class PinnedToTwo {
public:
    PinnedToTwo() {
        CPU_ZERO(&before_);
        if (sched_getaffinity(0, sizeof before_, &before_) != 0 || !CPU_ISSET(0, &before_) ||
            !CPU_ISSET(1, &before_)) {
            return;
        }
        cpu_set_t two;
        CPU_ZERO(&two);
        CPU_SET(0, &two);
        CPU_SET(1, &two);
        pinned_ = sched_setaffinity(0, sizeof two, &two) == 0;
    }
    ~PinnedToTwo() {
        if (pinned_) {
            sched_setaffinity(0, sizeof before_, &before_);
        }
    }
    bool pinned() const { return pinned_; }

private:
    cpu_set_t before_;
    bool pinned_ = false;
};

struct Shape {
    int threads;
    bool pinned;
};

void PrintTo(const Shape &shape, std::ostream *out) {
    *out << shape.threads << (shape.pinned ? " threads on 2 cpus" : " threads");
}

class SyncStress : public ::testing::TestWithParam<Shape> {};

TEST_P(SyncStress, ExcludesLosesNoWaiterAndIgnoresForeignUnlocks) {
    const Shape shape = GetParam();
    std::optional<PinnedToTwo> pin;
    if (shape.pinned && !pin.emplace().pinned()) {
        GTEST_SKIP() << "processors 0 and 1 are not both available";
    }
    // Fewer acquisitions per step with more threads keep the rounds short.
    const int perStep = shape.threads >= 32 ? 60 : 300;
    const int roundCount = vqcmn::stress::rounds(shape.threads >= 32 ? 800 : 2000);

    ProbedSync sync;
    long counter = 0; // changed only under the lock
    std::atomic<int> inside{0};
    std::atomic<long> progress{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> foreignSuccesses{0};
    Watchdog watchdog(progress);

    std::vector<std::function<void(int)>> steps;
    for (int t = 0; t < shape.threads; ++t) {
        steps.push_back([&, t](int round) {
            for (int i = 0; i < perStep; ++i) {
                // Not held by this thread: whoever holds the lock keeps it.
                if (sync.unlock() != 0) {
                    foreignSuccesses.fetch_add(1, std::memory_order_relaxed);
                }
                sync.lock();
                if (inside.fetch_add(1, std::memory_order_relaxed) != 0) {
                    overlaps.fetch_add(1, std::memory_order_relaxed);
                }
                const bool nested = (t + i + round) % 3 == 0;
                if (nested) {
                    sync.lock();
                }
                ++counter;
                inside.fetch_sub(1, std::memory_order_relaxed);
                if (nested) {
                    sync.unlock();
                }
                sync.unlock();
                progress.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    const int bad = vqcmn::stress::countBadRounds(
        roundCount, [&](int) { counter = 0; }, steps,
        [&](int) {
            return counter != long{shape.threads} * perStep || overlaps.exchange(0) != 0 ||
                   foreignSuccesses.exchange(0) != 0 || sync.state() != 0 || sync.owner() != 0;
        });
    EXPECT_EQ(bad, 0) << "of " << roundCount << " rounds";
}

INSTANTIATE_TEST_SUITE_P(Threads, SyncStress,
                         ::testing::Values(Shape{2, false}, Shape{8, false}, Shape{32, false},
                                           Shape{2, true}, Shape{8, true}, Shape{32, true}),
                         [](const ::testing::TestParamInfo<Shape> &param) {
                             return std::to_string(param.param.threads) +
                                    (param.param.pinned ? "OnTwoCpus" : "");
                         });

} // namespace
