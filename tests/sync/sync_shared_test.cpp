// SPDX-License-Identifier: Apache-2.0
// Tests of VQCmnSync's shared mode: nesting in each combination, give-backs
// by threads without the hold, the fall-back to the exclusive lock, many
// readers at once, and that neither readers nor writers starve.
#include <vqcmn/sync.h>

#include "sync/thread_state.h"
#include "watched_child.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Long enough that a thread that should block has had every chance to run.
constexpr auto kSettle = 100ms;

// Takes the lock on a thread of its own (shared or not) and gives it back at
// once; entered() says whether it got in.
class Probe {
public:
    Probe(VQCmnSync &sync, bool shared)
        : thread([this, &sync, shared] {
              if (shared) {
                  sync.lockShared();
                  done = true;
                  sync.unlockShared();
              } else {
                  sync.lock();
                  done = true;
                  sync.unlock();
              }
          }) {}
    ~Probe() { join(); }
    // Waits up to `patience` (kSettle where it should not get in, longer
    // where it should: a loaded machine starts threads late).
    bool entered(std::chrono::milliseconds patience = kSettle) {
        for (auto until = std::chrono::steady_clock::now() + patience;
             !done && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(1ms);
        }
        return done;
    }
    void join() {
        if (thread.joinable()) {
            thread.join();
        }
    }
    std::atomic<bool> done{false};

private:
    std::thread thread;
};

std::chrono::milliseconds patience(bool shouldEnter) {
    return shouldEnter ? std::chrono::milliseconds(5000) : kSettle;
}

// The steps of one thread on one lock: 'S' lockShared, 's' unlockShared,
// 'X' lock, 'x' unlock; each with the result it must give.
struct Step {
    char op;
    int result;
};

int run(VQCmnSync &sync, Step step) {
    switch (step.op) {
    case 'S':
        return sync.lockShared();
    case 's':
        return sync.unlockShared();
    case 'X':
        return sync.lock();
    default:
        return sync.unlock();
    }
}

struct Nesting {
    const char *name;
    std::vector<Step> take;
    // What another thread can do while the takes are held.
    bool readerEnters;
    bool writerEnters;
    // Gives everything back; afterwards both enter.
    std::vector<Step> giveBack;
};

// By name: the bytes of the row would show its padding.
void PrintTo(const Nesting &row, std::ostream *out) {
    *out << row.name;
}

class SharedNesting : public testing::TestWithParam<Nesting> {};

TEST_P(SharedNesting, HoldsAndGiveBacksMatch) {
    const Nesting &row = GetParam();
    VQCmnSync sync;
    for (const Step &step : row.take) {
        EXPECT_EQ(run(sync, step), step.result) << row.name << ": " << step.op;
    }
    {
        // The reader first: a writer that waits stops new readers.
        Probe reader(sync, true);
        EXPECT_EQ(reader.entered(patience(row.readerEnters)), row.readerEnters) << row.name;
        Probe writer(sync, false);
        EXPECT_EQ(writer.entered(patience(row.writerEnters)), row.writerEnters) << row.name;
        for (const Step &step : row.giveBack) {
            EXPECT_EQ(run(sync, step), step.result) << row.name << ": " << step.op;
        }
        reader.join();
        writer.join();
    }
    Probe writer(sync, false);
    EXPECT_TRUE(writer.entered(patience(true))) << row.name;
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, SharedNesting,
    testing::Values(
        Nesting{"SharedTwice", {{'S', 1}, {'S', 1}}, true, false, {{'s', 1}, {'s', 1}, {'s', 0}}},
        Nesting{"SharedGivesNoExclusiveBack", {{'S', 1}, {'x', 0}}, true, false, {{'s', 1}}},
        Nesting{"ExclusiveThenShared",
                {{'X', 1}, {'S', 1}},
                false,
                false,
                {{'s', 1}, {'s', 0}, {'x', 1}, {'x', 0}}},
        Nesting{"ExclusiveGivesNoSharedBack", {{'X', 1}, {'s', 0}}, false, false, {{'x', 1}}},
        // The exclusive hold given back first leaves a plain shared hold.
        Nesting{"ExclusiveGivenBackBeforeShared",
                {{'X', 1}, {'S', 1}, {'x', 1}, {'x', 0}},
                true,
                false,
                {{'s', 1}}},
        Nesting{"SharedThenExclusive",
                {{'S', 1}, {'X', 1}, {'S', 1}},
                false,
                false,
                {{'x', 1}, {'s', 1}, {'s', 1}, {'s', 0}}},
        Nesting{"SharedThenExclusiveGivenBackLast",
                {{'S', 1}, {'X', 1}, {'s', 1}},
                false,
                false,
                {{'s', 0}, {'x', 1}}},
        Nesting{"NothingHeld", {{'s', 0}, {'x', 0}}, true, true, {{'s', 0}}}),
    [](const testing::TestParamInfo<Nesting> &row) { return std::string(row.param.name); });

// Another thread's give-backs change nothing, whichever way the lock is held.
TEST(SharedMode, GiveBackByAThreadWithoutTheHoldChangesNothing) {
    for (const bool shared : {true, false}) {
        VQCmnSync sync;
        shared ? sync.lockShared() : sync.lock();
        int results[2] = {-1, -1};
        std::thread([&] {
            results[0] = sync.unlockShared();
            results[1] = sync.unlock();
        }).join();
        EXPECT_EQ(results[0], 0);
        EXPECT_EQ(results[1], 0);
        Probe writer(sync, false);
        EXPECT_FALSE(writer.entered()) << (shared ? "shared" : "exclusive");
        EXPECT_EQ(shared ? sync.unlockShared() : sync.unlock(), 1);
        writer.join();
        EXPECT_TRUE(writer.done);
    }
}

// More locks held shared than a thread has places: the ones beyond are taken
// exclusively and given back by unlockShared all the same.
TEST(SharedMode, LocksBeyondThePlacesAreTakenExclusively) {
    constexpr int kLocks = 12;
    std::vector<std::unique_ptr<VQCmnSync>> locks;
    for (int i = 0; i < kLocks; ++i) {
        locks.push_back(std::make_unique<VQCmnSync>());
        EXPECT_EQ(locks.back()->lockShared(), 1);
    }
    for (int i = 0; i < kLocks; ++i) {
        VQCmnSync &sync = *locks[i];
        Probe reader(sync, true);
        if (i < vqcmn::sync::kSharedPlaces) {
            EXPECT_TRUE(reader.entered(patience(true))) << i;
        } else {
            EXPECT_FALSE(reader.entered()) << i;
            // Taken exclusively for a shared take: still not an exclusive
            // take of the caller's own.
            EXPECT_EQ(sync.unlock(), 0) << i;
        }
        EXPECT_EQ(sync.unlockShared(), 1) << i;
        EXPECT_EQ(sync.unlockShared(), 0) << i;
        reader.join();
        EXPECT_TRUE(reader.done) << i;
    }
    // The places are free again: the last lock is now read in one.
    EXPECT_EQ(locks.back()->lockShared(), 1);
    Probe reader(*locks.back(), true);
    EXPECT_TRUE(reader.entered(patience(true)));
    Probe writer(*locks.back(), false);
    EXPECT_FALSE(writer.entered());
    EXPECT_EQ(locks.back()->unlockShared(), 1);
}

// Readers hold the lock together; a writer waits for all of them, and
// readers that come while it waits queue behind it.
// Readers in every group of threads, then more than the groups (which they
// share), then more than the registry's fixed states (the heap part is one
// group with the reserve): the writer waits for each of them.
class ManyReaders : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Counts, ManyReaders, ::testing::Values(16, 40, 300));

TEST_P(ManyReaders, AWriterWaitsForAllOfThem) {
    const int kReaders = GetParam();
    VQCmnSync sync;
    std::atomic<int> inside{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&] {
            sync.lockShared();
            ++inside;
            while (!release) {
                std::this_thread::sleep_for(1ms);
            }
            --inside;
            sync.unlockShared();
        });
    }
    for (int i = 0; i < 5000 && inside < kReaders; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(inside.load(), kReaders);
    std::atomic<int> seenByWriter{-1};
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        sync.lock();
        seenByWriter = inside.load();
        writerIn = true;
        std::this_thread::sleep_for(kSettle);
        sync.unlock();
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(writerIn);
    release = true;
    for (auto &reader : readers) {
        reader.join();
    }
    writer.join();
    EXPECT_EQ(seenByWriter.load(), 0);
}

// A thread that holds the lock shared and takes it exclusively while another
// thread already holds the word and waits for it: the other gives way.
TEST(SharedMode, ReaderTakesTheLockExclusivelyWhileAWriterWaitsForIt) {
    VQCmnSync sync;
    sync.lockShared();
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        sync.lock();
        writerIn = true;
        sync.unlock();
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(writerIn);
    EXPECT_EQ(sync.lock(), 1);
    EXPECT_FALSE(writerIn);
    EXPECT_EQ(sync.unlock(), 1);
    EXPECT_EQ(sync.unlockShared(), 1);
    writer.join();
    EXPECT_TRUE(writerIn);
}

// Whether body returns 0 in a child process within the watchdog's 10 s.
bool completesInAChild(const std::function<int()> &body) {
    return vqcmn::testing::inAChild(body) == 0;
}

// A lock whose state word a test may read.
class WatchedSync : public VQCmnSync {
public:
    std::uint32_t state() const { return lockCount.load(); }
};

// The forking thread holds the lock exclusively with a shared take of its
// own under that hold, while another thread of the parent is queued for it.
// The child gives both holds back, in either order: given back exclusive
// first, its shared hold leaves the lock marked for writers to scan; at the
// end the lock is free and the child takes it both ways. (Checked on the
// word: a child of a process with threads starts none under TSan.)
TEST(SharedMode, ForkChildGivesBackAHoldTakenBothWays) {
    for (const bool exclusiveFirst : {false, true}) {
        WatchedSync sync;
        ASSERT_EQ(sync.lock(), 1);
        ASSERT_EQ(sync.lockShared(), 1);
        // A thread of pthread_create, not std::thread: the state that
        // std::thread allocates would be lost in the child, where its thread
        // is not, and valgrind's leak check would end the child with an error.
        struct Parked {
            WatchedSync *sync;
            std::atomic<bool> done{false};
        } waiting{&sync};
        pthread_t parked;
        ASSERT_EQ(pthread_create(
                      &parked, nullptr,
                      [](void *argument) -> void * {
                          auto *self = static_cast<Parked *>(argument);
                          self->sync->lock();
                          self->done = true;
                          self->sync->unlock();
                          return nullptr;
                      },
                      &waiting),
                  0);
        std::this_thread::sleep_for(kSettle);
        EXPECT_FALSE(waiting.done);
        const bool passed = completesInAChild([&] {
            constexpr std::uint32_t kHolds = VQCmnSync::kHeld | VQCmnSync::kOwnerShared;
            if (exclusiveFirst) {
                if (sync.unlock() != 1) {
                    return 1;
                }
                if ((sync.state() & kHolds) || !(sync.state() & VQCmnSync::kShared)) {
                    return 2;
                }
                if (sync.unlockShared() != 1) {
                    return 3;
                }
            } else if (sync.unlockShared() != 1 || sync.unlock() != 1) {
                return 4;
            }
            if (sync.state() & kHolds) {
                return 5;
            }
            const bool both = sync.lockShared() == 1 && sync.unlockShared() == 1 &&
                              sync.lock() == 1 && sync.unlock() == 1;
            return both && !(sync.state() & kHolds) ? 0 : 6;
        });
        EXPECT_TRUE(passed) << (exclusiveFirst ? "exclusive" : "shared") << " given back first";
        EXPECT_EQ(sync.unlockShared(), 1);
        EXPECT_EQ(sync.unlock(), 1);
        EXPECT_EQ(pthread_join(parked, nullptr), 0);
        EXPECT_TRUE(waiting.done);
    }
}

// Four threads keep the lock busy in one mode, without a gap; one thread of
// the other mode must still get in, 200 times.
int passesThroughAStream(bool streamShared) {
    VQCmnSync sync;
    std::atomic<bool> stop{false};
    std::atomic<long> guarded{0};
    std::atomic<int> running{0};
    std::vector<std::thread> stream;
    for (int i = 0; i < 4; ++i) {
        stream.emplace_back([&] {
            ++running;
            while (!stop.load(std::memory_order_relaxed)) {
                streamShared ? sync.lockShared() : sync.lock();
                for (int spin = 0; spin < 200; ++spin) {
                    guarded.fetch_add(0, std::memory_order_relaxed);
                }
                streamShared ? sync.unlockShared() : sync.unlock();
            }
        });
    }
    while (running < 4) {
        std::this_thread::yield();
    }
    for (int round = 0; round < 200; ++round) {
        streamShared ? sync.lock() : sync.lockShared();
        streamShared ? sync.unlock() : sync.unlockShared();
    }
    stop = true;
    for (auto &thread : stream) {
        thread.join();
    }
    return 0;
}

TEST(SharedMode, ContendedWriterGetsInUnderAStreamOfReaders) {
    EXPECT_TRUE(completesInAChild([] { return passesThroughAStream(true); }));
}

TEST(SharedMode, ContendedReaderGetsInUnderAStreamOfWriters) {
    EXPECT_TRUE(completesInAChild([] { return passesThroughAStream(false); }));
}

} // namespace
