// SPDX-License-Identifier: Apache-2.0
// Tests of VQCmnSync, VQCmnMutex and the object-lock pool, with real threads.
#include <vqcmn/frame.h>
#include <vqcmn/platform.h>
#include <vqcmn/sync.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Long enough that a thread that should block has had every chance to run.
constexpr auto kSettle = 100ms;

// Shows the fields that the lock keeps.
class ProbedSync : public VQCmnSync {
public:
    std::uint32_t state() const { return lockCount.load(); }
    unsigned long owner() const { return ownerThread.load(); }
    long depth() const { return recursion; }
};

// A thread that takes the lock, says so, and holds it until released.
class Contender {
public:
    explicit Contender(VQCmnSync &sync)
        : thread([this, &sync] {
              sync.lock();
              holds = true;
              while (!release) {
                  std::this_thread::sleep_for(1ms);
              }
              unlocks = sync.unlock();
              extraUnlock = sync.unlock();
          }) {}
    ~Contender() { finish(); }
    void finish() {
        release = true;
        if (thread.joinable()) {
            thread.join();
        }
    }
    bool waitUntilHolding() {
        for (int i = 0; i < 5000 && !holds; ++i) {
            std::this_thread::sleep_for(1ms);
        }
        return holds;
    }

    std::atomic<bool> holds{false};
    std::atomic<bool> release{false};
    int unlocks = -1;
    int extraUnlock = -1;

private:
    std::thread thread;
};

TEST(Sync, FreshLockCannotBeUnlocked) {
    ProbedSync sync;
    EXPECT_EQ(sync.unlock(), 0);
    EXPECT_EQ(sync.Unlock(), 0);
    EXPECT_EQ(sync.state(), 0u);
    EXPECT_EQ(sync.owner(), 0u);
}

// The state word says held for the first lock only; nesting is counted in
// recursion alone.
TEST(Sync, NestedHoldsAreCountedInRecursionOnly) {
    ProbedSync sync;
    const auto self = static_cast<unsigned long>(pthread_self());
    EXPECT_EQ(sync.lock(), 1);
    EXPECT_EQ(sync.state(), VQCmnSync::kHeld);
    EXPECT_EQ(sync.owner(), self);
    EXPECT_EQ(sync.depth(), 1);
    EXPECT_EQ(sync.Lock(), 1);
    EXPECT_EQ(sync.state(), VQCmnSync::kHeld);
    EXPECT_EQ(sync.depth(), 2);
    EXPECT_EQ(sync.unlock(), 1);
    EXPECT_EQ(sync.state(), VQCmnSync::kHeld);
    EXPECT_EQ(sync.owner(), self);
    EXPECT_EQ(sync.depth(), 1);
    EXPECT_EQ(sync.Unlock(), 1);
    EXPECT_EQ(sync.state(), 0u);
    EXPECT_EQ(sync.owner(), 0u);
    EXPECT_EQ(sync.depth(), 0);
    EXPECT_EQ(sync.unlock(), 0);
}

TEST(Sync, NestedHoldBlocksOthersUntilTheLastUnlock) {
    VQCmnSync sync;
    sync.lock();
    sync.lock();
    Contender other(sync);
    EXPECT_EQ(sync.unlock(), 1);
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(other.holds) << "the lock was given away while still held once";
    EXPECT_EQ(sync.unlock(), 1);
    EXPECT_TRUE(other.waitUntilHolding());
    other.finish();
    // The waiter took over with a recursion of 1: one unlock frees it.
    EXPECT_EQ(other.unlocks, 1);
    EXPECT_EQ(other.extraUnlock, 0);
}

TEST(Sync, UnlockByAnotherThreadChangesNothing) {
    ProbedSync sync;
    sync.lock();
    int foreignUnlock = -1;
    std::thread([&] { foreignUnlock = sync.unlock(); }).join();
    EXPECT_EQ(foreignUnlock, 0);
    EXPECT_EQ(sync.state(), VQCmnSync::kHeld);
    EXPECT_EQ(sync.depth(), 1);
    EXPECT_EQ(sync.owner(), static_cast<unsigned long>(pthread_self()));

    Contender other(sync);
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(other.holds) << "a foreign unlock released the lock";
    EXPECT_EQ(sync.unlock(), 1);
    EXPECT_TRUE(other.waitUntilHolding());
    EXPECT_EQ(sync.unlock(), 0) << "the former owner released the new owner's hold";
}

// Many threads add to a plain counter under the lock, half of them through a
// nested hold; no update may be lost and the lock ends free.
TEST(Sync, ContendedCounterLosesNoUpdate) {
    ProbedSync sync;
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                sync.lock();
                if (inside.fetch_add(1) != 0) {
                    overlap = true;
                }
                if (t % 2 == 0) {
                    sync.lock();
                    ++counter;
                    sync.unlock();
                } else {
                    ++counter;
                }
                inside.fetch_sub(1);
                sync.unlock();
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overlap);
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_EQ(sync.state(), 0u);
    EXPECT_EQ(sync.owner(), 0u);
}

// Every waiter is handed the lock in turn; none is left asleep.
TEST(Sync, HandsTheLockToEachWaiter) {
    VQCmnSync sync;
    sync.lock();
    constexpr int kWaiters = 6;
    std::atomic<int> served{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            sync.lock();
            served.fetch_add(1);
            sync.unlock();
        });
    }
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(served.load(), 0);
    sync.unlock();
    for (std::thread &waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(served.load(), kWaiters);
}

// Waits up to a few seconds for the state word to show all of `bits`.
bool waitForState(const ProbedSync &sync, std::uint32_t bits) {
    for (int i = 0; i < 5000; ++i) {
        if ((sync.state() & bits) == bits) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// A contender probes, then parks (queued); the release wakes it and it takes
// the lock, leaving nothing queued or awake behind.
TEST(Sync, ParkedWaiterIsWokenByTheRelease) {
    ProbedSync sync;
    sync.lock();
    Contender other(sync);
    ASSERT_TRUE(waitForState(sync, VQCmnSync::kHeld | VQCmnSync::kQueued));
    EXPECT_FALSE(other.holds);
    EXPECT_EQ(sync.unlock(), 1);
    ASSERT_TRUE(other.waitUntilHolding());
    EXPECT_EQ(sync.state(), VQCmnSync::kHeld);
    other.finish();
    EXPECT_EQ(other.unlocks, 1);
    EXPECT_EQ(sync.state(), 0u);
}

// A thread that gives the lock back and takes it again at once wins nearly
// every race against a woken waiter, which needs a wake-up to run. After
// about a millisecond the waiter reserves the lock (seen in the state word
// while the owner holds it) and the next release hands it over, so it is
// not starved. A waiter can win by luck before it reserves: a few attempts.
TEST(Sync, LongWaiterReservesTheLockAgainstABargingOwner) {
    bool sawReservation = false;
    for (int attempt = 0; attempt < 5 && !sawReservation; ++attempt) {
        ProbedSync sync;
        sync.lock();
        std::atomic<bool> served{false};
        std::thread waiter([&] {
            sync.lock();
            served = true;
            sync.unlock();
        });
        ASSERT_TRUE(waitForState(sync, VQCmnSync::kQueued));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!served && std::chrono::steady_clock::now() < deadline) {
            const auto until = std::chrono::steady_clock::now() + 50us;
            while (std::chrono::steady_clock::now() < until) {
                sawReservation = sawReservation || (sync.state() & VQCmnSync::kStarving) != 0;
            }
            sync.unlock();
            sync.lock();
        }
        EXPECT_TRUE(served.load()) << "the waiter was starved";
        sync.unlock();
        waiter.join();
        EXPECT_EQ(sync.state(), 0u);
    }
    EXPECT_TRUE(sawReservation);
}

// Locks wait on words of their own: they take no event, from the pool or
// made fresh, and need no allocation, so they work when memory runs out.
TEST(Sync, LocksTakeNoEventAndNeedNoMemory) {
    const long live = VQCmnTestLiveEventCount();
    VQCmnTestAllocationFailures failing(0, 1000000);
    {
        VQCmnSync sync;
        long counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 5000; ++i) {
                    sync.lock();
                    ++counter;
                    sync.unlock();
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        EXPECT_EQ(counter, 20000);
        EXPECT_EQ(VQCmnTestLiveEventCount(), live);
    }
    EXPECT_EQ(failing.injected(), 0);
    EXPECT_EQ(VQCmnTestLiveEventCount(), live);
}

// Runs child in a forked process and returns its exit code (-1 when it did not
// exit normally).
template <class Child> int exitCodeOfFork(Child child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(child());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The forking thread's holds pass to the child's thread: it can give them
// back, after which the lock is free for any thread of the child.
TEST(Sync, ForkChildOwnsWhatTheForkingThreadHeld) {
    VQCmnSync sync;
    sync.lock();
    sync.lock();
    const int code = exitCodeOfFork([&] {
        if (sync.unlock() != 1 || sync.unlock() != 1) {
            return 1;
        }
        if (sync.unlock() != 0) {
            return 2;
        }
        int taken = 0;
        std::thread([&] {
            taken = sync.lock();
            taken += sync.unlock();
        }).join();
        return taken == 2 ? 0 : 3;
    });
    EXPECT_EQ(code, 0) << "1: the child could not unlock, 2: held once too often, "
                          "3: not free for another thread afterwards";
    EXPECT_EQ(sync.unlock(), 1);
    EXPECT_EQ(sync.unlock(), 1);
    EXPECT_EQ(sync.unlock(), 0);
}

// ThreadSanitizer ends a fork child of a process with threads that starts a
// thread of its own.
#if defined(__SANITIZE_THREAD__)
constexpr int kForkChildThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kForkChildThreads = 1;
#else
constexpr int kForkChildThreads = 4;
#endif
#else
constexpr int kForkChildThreads = 4;
#endif

// Waiters that were parked in the parent have no thread in the child: the
// child's threads must neither wait behind them nor be left unwoken.
TEST(Sync, ForkChildIgnoresTheParentsWaiters) {
    ProbedSync sync;
    sync.lock();
    Contender parked(sync);
    ASSERT_TRUE(waitForState(sync, VQCmnSync::kQueued));
    const int code = exitCodeOfFork([&] {
        ::alarm(20); // a lost waiter ends the child by signal
        if (sync.unlock() != 1) {
            return 1;
        }
        long counter = 0;
        const auto work = [&] {
            for (int i = 0; i < 20000; ++i) {
                sync.lock();
                ++counter;
                sync.unlock();
            }
        };
        if (kForkChildThreads == 1) {
            work();
        } else {
            std::vector<std::thread> threads;
            for (int t = 0; t < kForkChildThreads; ++t) {
                threads.emplace_back(work);
            }
            for (std::thread &thread : threads) {
                thread.join();
            }
        }
        return counter == 20000L * kForkChildThreads && sync.state() == 0 ? 0 : 2;
    });
    EXPECT_EQ(code, 0) << "1: the child could not unlock, 2: updates lost, -1: hung";
    EXPECT_EQ(sync.unlock(), 1);
    EXPECT_TRUE(parked.waitUntilHolding());
}

TEST(Mutex, RecursiveAndOwnedByOneThread) {
    VQCmnMutex mutex;
    EXPECT_EQ(mutex.unlock(), 0);
    EXPECT_EQ(mutex.lock(INFINITE), 1);
    EXPECT_EQ(mutex.lock(0), 1);
    int foreignUnlock = -1;
    std::thread([&] { foreignUnlock = mutex.unlock(); }).join();
    EXPECT_EQ(foreignUnlock, 0);
    EXPECT_NE(mutex.unlock(), 0);
    EXPECT_NE(mutex.unlock(), 0);
    EXPECT_EQ(mutex.unlock(), 0);
}

// Runs body while another thread owns the mutex, for hold of time.
template <class Body>
void whileOwnedElsewhere(VQCmnMutex &mutex, std::chrono::milliseconds hold, Body body) {
    std::atomic<bool> owned{false};
    std::thread owner([&] {
        mutex.lock(INFINITE);
        owned = true;
        std::this_thread::sleep_for(hold);
        mutex.unlock();
    });
    while (!owned) {
        std::this_thread::sleep_for(1ms);
    }
    body();
    owner.join();
}

TEST(Mutex, TimeOutsWhenOwnedElsewhere) {
    VQCmnMutex mutex;
    whileOwnedElsewhere(mutex, 300ms, [&] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(mutex.lock(0), 0);
        EXPECT_EQ(mutex.lock(30), 0);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    });
    EXPECT_EQ(mutex.lock(0), 1);
    EXPECT_NE(mutex.unlock(), 0);
}

TEST(Mutex, InfiniteAndOverlongTimeOutsWait) {
    VQCmnMutex mutex;
    // An overlong time-out must not be cut to its low 32 bits (here 0, a try).
    for (unsigned long timeout : {static_cast<unsigned long>(INFINITE), 0x100000000ul, ~0ul}) {
        int result = -1;
        whileOwnedElsewhere(mutex, 50ms, [&] { result = mutex.lock(timeout); });
        EXPECT_EQ(result, 1) << timeout;
        EXPECT_NE(mutex.unlock(), 0);
    }
}

TEST(Mutex, AbandonedWaitReturnsZeroButOwns) {
    VQCmnMutex mutex;
    std::thread([&] { EXPECT_EQ(mutex.lock(INFINITE), 1); }).join();
    EXPECT_EQ(mutex.lock(INFINITE), 0);
    EXPECT_NE(mutex.unlock(), 0);
    // Consistent again afterwards.
    EXPECT_EQ(mutex.lock(0), 1);
    EXPECT_NE(mutex.unlock(), 0);
}

VQCmnObject *at(std::uintptr_t address) {
    return reinterpret_cast<VQCmnObject *>(address);
}

TEST(ObjectLock, PicksTheLockFromTheAddress) {
    VQCmnSync *first = VQCmnObjectLock::getObjectLock(nullptr);
    ASSERT_NE(first, nullptr);
    struct Case {
        std::uintptr_t address;
        long index;
    };
    const Case cases[] = {
        {0x1000, 0},   {0x1800, 0}, {0x1010, 1},
        {0x17F0, 127}, {0x100F, 0}, {0x1'0000'1010, 1}, // only the low 32 bits count
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VQCmnObjectLock::getObjectLock(at(c.address)) - first, c.index)
            << std::hex << c.address;
    }
}

TEST(ObjectLock, StaticLockAndUnlockUseThePoolLock) {
    VQCmnObject *object = at(0x2030);
    VQCmnObject *sharing = at(0x2030 + 2048);
    EXPECT_EQ(VQCmnObjectLock::unlock(object), 0);
    EXPECT_EQ(VQCmnObjectLock::lock(object), 1);
    EXPECT_EQ(VQCmnObjectLock::lock(sharing), 1); // the same lock, taken again
    int elsewhere = -1;
    std::thread([&] { elsewhere = VQCmnObjectLock::unlock(object); }).join();
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(VQCmnObjectLock::unlock(sharing), 1);
    EXPECT_EQ(VQCmnObjectLock::unlock(object), 1);
    EXPECT_EQ(VQCmnObjectLock::unlock(object), 0);
}

// Another instance of the class is a block of locks of its own; the static
// functions keep to the process-wide pool.
class OwnBlock : public VQCmnObjectLock {
public:
    bool holds(const VQCmnSync *sync) const {
        const std::less<const VQCmnSync *> before;
        return !before(sync, locks) && before(sync, locks + 128);
    }
};

TEST(ObjectLock, StaticFunctionsIgnoreOtherInstances) {
    OwnBlock own;
    VQCmnSync *picked = VQCmnObjectLock::getObjectLock(at(0x1230));
    ASSERT_NE(picked, nullptr);
    EXPECT_FALSE(own.holds(picked));
    EXPECT_EQ(VQCmnObjectLock::getObjectLock(at(0x1230)), picked);
}

TEST(ObjectLock, NoPoolNoLock) {
    exitVQCmn();
    EXPECT_EQ(VQCmnObjectLock::getObjectLock(nullptr), nullptr);
    EXPECT_EQ(VQCmnObjectLock::lock(at(0x40)), 0);
    EXPECT_EQ(VQCmnObjectLock::unlock(at(0x40)), 0);
    initVQCmn();
    EXPECT_NE(VQCmnObjectLock::getObjectLock(nullptr), nullptr);
}

} // namespace
