// Auto-reset events: signal semantics, time-outs and hand-off between threads.
#include "platform/kernel.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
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
