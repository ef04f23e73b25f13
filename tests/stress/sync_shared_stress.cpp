// SPDX-License-Identifier: Apache-2.0
// Stress of VQCmnSync's shared mode: readers, writers, a reader that takes
// the lock exclusively while it reads (and writes), and a writer that goes
// on reading after it gave the exclusive hold back, all released together
// on one lock that guards a state of four words. A writer stores one value
// in all four words, one word at a time. A round is bad when a reader saw
// words that differ (it read while a writer wrote), a thread saw its own
// write changed while it still held the lock, the final state is no
// writer's value, or the lock is not free at the end. A watchdog ends the
// program when no round ends for 10 s: a hold that nobody lets in hangs the
// round. Also pinned to two processors, where holders are preempted while
// others wait.
#include <vqcmn/sync.h>

#include "stress_rounds.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWords = 4;

struct Guarded {
    VQCmnSync sync;
    // Relaxed atomics: a torn state is seen by the readers' check, not by
    // undefined behaviour.
    std::atomic<long> words[kWords];
    std::atomic<int> bad{0};

    void write(long value) {
        for (auto &word : words) {
            word.store(value, std::memory_order_relaxed);
            dwell();
        }
    }
    // A few pauses between two words, so that a step that overlaps another
    // one has time to see it.
    static void dwell() {
        for (int i = 0; i < 8; ++i) {
            VQCMN_STRESS_PAUSE();
        }
    }
    // The value all words hold, or -1 when they differ. Read from the last
    // word down, against the order of write, so that a read that overlaps a
    // write sees both values.
    long read() {
        const long last = words[kWords - 1].load(std::memory_order_relaxed);
        for (int i = kWords - 2; i >= 0; --i) {
            dwell();
            if (words[i].load(std::memory_order_relaxed) != last) {
                return -1;
            }
        }
        return last;
    }
    void expect(bool good) {
        if (!good) {
            bad.fetch_add(1, std::memory_order_relaxed);
        }
    }
};

long valueOf(int round, int thread) {
    return static_cast<long>(round) * 64 + thread + 1;
}

// Ends the process when `progress` has not moved for 10 s.
class Watchdog {
public:
    explicit Watchdog(const std::atomic<long> &progress)
        : thread([this, &progress] {
              long seen = -1;
              for (;;) {
                  for (int tick = 0; tick < 1000; ++tick) {
                      if (done) {
                          return;
                      }
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  }
                  const long now = progress.load();
                  if (now == seen) {
                      std::fprintf(stderr, "no round ended for 10 s: a waiter was never let in\n");
                      std::_Exit(3);
                  }
                  seen = now;
              }
          }) {}
    ~Watchdog() {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

int runRounds(int roundCount, int readers = 4) {
    Guarded state;
    std::atomic<long> roundsEnded{0};
    Watchdog watchdog(roundsEnded);
    constexpr int kWriters = 2;
    std::vector<std::function<void(int)>> steps;
    for (int t = 0; t < readers; ++t) {
        steps.push_back([&state, t](int round) {
            // A few reads, their arrivals spread over the writers' holds.
            for (int read = 0; read < 3; ++read) {
                for (int wait = (round * 7 + t * 3 + read * 5) % 16; wait > 0; --wait) {
                    Guarded::dwell();
                }
                const bool nested = (round + t + read) % 3 == 0;
                state.sync.lockShared();
                if (nested) {
                    state.sync.lockShared();
                }
                state.expect(state.read() >= 0);
                if (nested) {
                    state.sync.unlockShared();
                    state.expect(state.read() >= 0);
                }
                state.sync.unlockShared();
            }
        });
    }
    for (int t = readers; t < readers + kWriters; ++t) {
        steps.push_back([&state, t](int round) {
            state.sync.lock();
            state.write(valueOf(round, t));
            state.expect(state.read() == valueOf(round, t));
            state.sync.unlock();
        });
    }
    // Reads, then takes the lock exclusively while it still reads.
    const int upgrader = readers + kWriters;
    steps.push_back([&state, upgrader](int round) {
        state.sync.lockShared();
        state.expect(state.read() >= 0);
        state.sync.lock();
        state.write(valueOf(round, upgrader));
        state.sync.unlock();
        state.expect(state.read() == valueOf(round, upgrader));
        state.sync.unlockShared();
    });
    // Writes, takes the lock shared and gives the exclusive hold back: its
    // value stays while it reads.
    const int downgrader = upgrader + 1;
    steps.push_back([&state, downgrader](int round) {
        state.sync.lock();
        state.write(valueOf(round, downgrader));
        state.sync.lockShared();
        state.sync.unlock();
        state.expect(state.read() == valueOf(round, downgrader));
        state.sync.unlockShared();
    });
    const int threads = static_cast<int>(steps.size());
    return vqcmn::stress::countBadRounds(
        roundCount,
        [&state](int) {
            state.bad = 0;
            state.write(0);
        },
        steps,
        [&state, &roundsEnded, threads, readers](int round) {
            ++roundsEnded;
            const long final = state.read();
            bool writerValue = false;
            for (int t = readers; t < threads; ++t) {
                writerValue = writerValue || final == valueOf(round, t);
            }
            const bool free = state.sync.unlock() == 0 && state.sync.unlockShared() == 0;
            return state.bad.load() != 0 || !writerValue || !free;
        });
}

TEST(SharedModeStress, NoReaderSeesAWriteInProgress) {
    EXPECT_EQ(runRounds(vqcmn::stress::rounds(6000)), 0);
}

// More readers than the groups of threads that a writer tells apart: groups
// shared by several readers, whose marks the writers clear and the readers
// set again.
TEST(SharedModeStress, NoReaderSeesAWriteInProgressWithReadersSharingGroups) {
    EXPECT_EQ(runRounds(vqcmn::stress::rounds(2000), 20), 0);
}

TEST(SharedModeStress, NoReaderSeesAWriteInProgressOnTwoCpus) {
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    int found = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &two);
            ++found;
        }
    }
    if (found < 2 || sched_setaffinity(0, sizeof(two), &two) != 0) {
        GTEST_SKIP() << "two processors not available";
    }
    const int bad = runRounds(vqcmn::stress::rounds(2000));
    sched_setaffinity(0, sizeof(saved), &saved);
    EXPECT_EQ(bad, 0);
}

} // namespace
