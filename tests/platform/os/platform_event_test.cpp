// SPDX-License-Identifier: Apache-2.0
// Auto-reset events: signal semantics, time-outs and hand-off between threads.
#include "platform/os/kernel.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <thread>
#include <vector>
#include <vqcmn/testing.h>

namespace {

using namespace vqcmn::os;
using namespace std::chrono_literals;

// Generous bound for waits that must succeed, so a lost wake-up fails the
// test instead of hanging it.
constexpr std::uint32_t kPatienceMs = 20000;

class Event {
public:
    Event() : handle_(eventCreate()) {}
    ~Event() { eventClose(handle_); }
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;
    void *get() const { return handle_; }

private:
    void *handle_;
};

TEST(Event, SignalStaysUntilOneWaitTakesIt) {
    Event event;
    ASSERT_NE(event.get(), nullptr);
    EXPECT_EQ(eventWait(event.get(), 0), WaitResult::TimedOut);
    ASSERT_TRUE(eventSet(event.get()));
    // Signals do not add up: two sets give one successful wait.
    ASSERT_TRUE(eventSet(event.get()));
    EXPECT_EQ(eventWait(event.get(), 0), WaitResult::Signaled);
    EXPECT_EQ(eventWait(event.get(), 0), WaitResult::TimedOut);

    eventSet(event.get());
    ASSERT_TRUE(eventReset(event.get()));
    EXPECT_EQ(eventWait(event.get(), 0), WaitResult::TimedOut);
}

TEST(Event, TimedWaitWaitsAtLeastItsTimeout) {
    Event event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(eventWait(event.get(), 60), WaitResult::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

TEST(Event, SetWakesASleepingWaiter) {
    Event event;
    std::atomic<bool> waiting{false};
    WaitResult result = WaitResult::Failed;
    std::thread waiter([&] {
        waiting = true;
        result = eventWait(event.get(), kPatienceMs);
    });
    while (!waiting) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(30ms); // past the spin, into the kernel
    eventSet(event.get());
    waiter.join();
    EXPECT_EQ(result, WaitResult::Signaled);
}

TEST(Event, OneSetReleasesOneOfTwoSleepers) {
    Event event;
    std::atomic<int> started{0};
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            ++started;
            if (eventWait(event.get(), kPatienceMs) == WaitResult::Signaled) {
                ++released;
            }
        });
    }
    while (started < 2) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(30ms);
    eventSet(event.get());
    eventSet(event.get()); // the first signal has not been taken yet, or it has
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (released < 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(released.load(), 1);
    eventSet(event.get());
    for (std::thread &waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(released.load(), 2);
    // Whatever the interleaving, no signal is left over beyond one.
    eventWait(event.get(), 0);
    EXPECT_EQ(eventWait(event.get(), 0), WaitResult::TimedOut);
}

TEST(Event, PingPongHandsOverWrittenData) {
    // Plain (non-atomic) data written before a set must be visible after the
    // matching wait; the thread sanitizer checks the ordering, the counts
    // check that no wake-up was lost.
    Event ping;
    Event pong;
    constexpr int kRounds = 20000;
    int shared = 0;
    bool failed = false;
    std::thread partner([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (eventWait(ping.get(), kPatienceMs) != WaitResult::Signaled || shared != 2 * i + 1) {
                failed = true;
                return;
            }
            ++shared;
            eventSet(pong.get());
        }
    });
    for (int i = 0; i < kRounds && !failed; ++i) {
        ++shared;
        eventSet(ping.get());
        ASSERT_EQ(eventWait(pong.get(), kPatienceMs), WaitResult::Signaled) << "round " << i;
        ASSERT_EQ(shared, 2 * i + 2);
    }
    partner.join();
    EXPECT_FALSE(failed);
}

TEST(Event, ManySettersAndWaitersLoseNoWakeUp) {
    // Each consumer takes exactly kPerConsumer signals; the producer sets
    // again only after a consumer acknowledged, so every signal is consumed.
    Event work;
    Event done;
    constexpr int kConsumers = 4;
    constexpr int kPerConsumer = 500;
    std::atomic<int> taken{0};
    std::vector<std::thread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
        consumers.emplace_back([&] {
            for (int i = 0; i < kPerConsumer; ++i) {
                if (eventWait(work.get(), kPatienceMs) != WaitResult::Signaled) {
                    return;
                }
                ++taken;
                eventSet(done.get());
            }
        });
    }
    for (int i = 0; i < kConsumers * kPerConsumer; ++i) {
        eventSet(work.get());
        ASSERT_EQ(eventWait(done.get(), kPatienceMs), WaitResult::Signaled) << "signal " << i;
    }
    for (std::thread &consumer : consumers) {
        consumer.join();
    }
    EXPECT_EQ(taken.load(), kConsumers * kPerConsumer);
}

// A thread waiting on an event, started and given time to queue before the
// test goes on.
class Waiter {
public:
    Waiter(void *event, std::uint32_t timeoutMs, std::atomic<int> *releases = nullptr)
        : thread_([this, event, timeoutMs, releases] {
              result_ = eventWait(event, timeoutMs);
              if (releases != nullptr && result_ == WaitResult::Signaled) {
                  order_ = releases->fetch_add(1) + 1;
              }
              done_ = true;
          }) {
        std::this_thread::sleep_for(50ms); // well into its wait
    }
    ~Waiter() { join(); }
    Waiter(const Waiter &) = delete;
    Waiter &operator=(const Waiter &) = delete;

    WaitResult join() {
        if (thread_.joinable()) {
            thread_.join();
        }
        return result_;
    }
    bool done() const { return done_; }
    // 1 for the first waiter released, 2 for the second...; 0 if not released.
    int order() const { return order_; }

private:
    WaitResult result_ = WaitResult::Failed;
    int order_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

bool eventually(const std::atomic<int> &value, int expected) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (value.load() != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    return value.load() == expected;
}

TEST(Event, SetReleasesTheThreadAlreadyWaitingNotALaterArrival) {
    // The thread that starts to wait after the set (a poll, or a wait that
    // would queue) must not take the signal from the one that was waiting.
    for (const std::uint32_t lateTimeout : {0u, 20u}) {
        Event event;
        Waiter early(event.get(), kPatienceMs);
        eventSet(event.get());
        EXPECT_EQ(eventWait(event.get(), lateTimeout), WaitResult::TimedOut) << lateTimeout;
        EXPECT_EQ(early.join(), WaitResult::Signaled) << lateTimeout;
        EXPECT_EQ(eventWait(event.get(), 0), WaitResult::TimedOut) << lateTimeout;
    }
}

TEST(Event, WaitersAreReleasedInArrivalOrderAndTimedOutOnesLeaveTheQueue) {
    // The second and the last waiter give up before any set, so both the
    // middle and the end of the queue are left; the others keep their turn.
    Event event;
    std::atomic<int> releases{0};
    Waiter first(event.get(), kPatienceMs, &releases);
    Waiter quitter(event.get(), 150, &releases);
    Waiter second(event.get(), kPatienceMs, &releases);
    Waiter lastQuitter(event.get(), 100, &releases);
    EXPECT_EQ(quitter.join(), WaitResult::TimedOut);
    EXPECT_EQ(lastQuitter.join(), WaitResult::TimedOut);

    eventSet(event.get());
    ASSERT_TRUE(eventually(releases, 1));
    EXPECT_EQ(first.join(), WaitResult::Signaled);
    EXPECT_FALSE(second.done());
    Waiter third(event.get(), kPatienceMs, &releases); // queues behind the second
    eventSet(event.get());
    ASSERT_TRUE(eventually(releases, 2));
    EXPECT_EQ(second.join(), WaitResult::Signaled);
    eventSet(event.get());
    EXPECT_EQ(third.join(), WaitResult::Signaled);
    EXPECT_EQ(first.order(), 1);
    EXPECT_EQ(second.order(), 2);
    EXPECT_EQ(third.order(), 3);
    // Nobody waits any more: the next set is kept for the next waiter.
    eventSet(event.get());
    EXPECT_EQ(eventWait(event.get(), 0), WaitResult::Signaled);
}

TEST(Event, ResetDoesNotTakeBackASignalGivenToAWaiter) {
    Event event;
    Waiter waiter(event.get(), kPatienceMs);
    eventSet(event.get());
    eventReset(event.get());
    EXPECT_EQ(waiter.join(), WaitResult::Signaled);
}

TEST(Event, TimeOutRacingWithSetLosesNoSignalAndMakesNoSecond) {
    // The set lands from just before to well after the waiter's 1 ms
    // time-out, in steps of a microsecond, so that some rounds hit the moment
    // when the waiter has timed out but not yet left the queue. The signal is
    // either the waiter's (then none is left) or kept for the next wait,
    // never both and never neither.
    using Clock = std::chrono::steady_clock;
    Event event;
    for (int round = 0; round < 600; ++round) {
        std::atomic<Clock::rep> started{0};
        WaitResult result = WaitResult::Failed;
        std::thread waiter([&] {
            ::prctl(PR_SET_TIMERSLACK, 1UL); // time-outs on time, not 50 us late
            started = Clock::now().time_since_epoch().count();
            result = eventWait(event.get(), 1);
        });
        while (started.load() == 0) {
        }
        const auto setAt = Clock::time_point(Clock::duration(started.load())) + 1ms +
                           std::chrono::microseconds(round % 150 - 10);
        while (Clock::now() < setAt) {
        }
        eventSet(event.get());
        waiter.join();
        ASSERT_NE(result, WaitResult::Failed);
        const bool left = eventWait(event.get(), 0) == WaitResult::Signaled;
        ASSERT_NE(result == WaitResult::Signaled, left) << "round " << round;
    }
}

TEST(Event, LiveCountAndOutOfMemory) {
    const long before = VQCmnTestLiveEventCount();
    void *first = eventCreate();
    void *second = eventCreate();
    EXPECT_EQ(VQCmnTestLiveEventCount(), before + 2);
    eventClose(first);
    EXPECT_EQ(VQCmnTestLiveEventCount(), before + 1);
    eventClose(second);
    EXPECT_EQ(VQCmnTestLiveEventCount(), before);
    {
        VQCmnTestAllocationFailures noMemory(0, 1);
        EXPECT_EQ(eventCreate(), nullptr);
        EXPECT_EQ(noMemory.injected(), 1);
    }
    EXPECT_EQ(VQCmnTestLiveEventCount(), before);
}

TEST(Event, NullHandleIsRefused) {
    EXPECT_FALSE(eventSet(nullptr));
    EXPECT_FALSE(eventReset(nullptr));
    EXPECT_EQ(eventWait(nullptr, 0), WaitResult::Failed);
    EXPECT_EQ(eventWait(nullptr, kInfinite), WaitResult::Failed);
    eventClose(nullptr);
}

} // namespace
