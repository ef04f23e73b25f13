// SPDX-License-Identifier: Apache-2.0
// The event pool; across start-up and shutdown every event is closed exactly
// once (live-event count; a second close would be caught by the address
// sanitizer). Locks take no events from it.
#include <vqcmn/eventpool.h>
#include <vqcmn/frame.h>
#include <vqcmn/sync.h>
#include <vqcmn/testing.h>

#include "platform/os/kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using vqcmn::os::WaitResult;

bool isSignalled(void *event) {
    return vqcmn::os::eventWait(event, 0) == WaitResult::Signaled;
}

std::vector<std::unique_ptr<VQCmnSync>> makeLocks(int count) {
    std::vector<std::unique_ptr<VQCmnSync>> locks;
    for (int i = 0; i < count; ++i) {
        locks.push_back(std::make_unique<VQCmnSync>());
    }
    return locks;
}

} // namespace

TEST(EventPool, HandsOutNewEventsWhenEmptyAndOldestFirstOtherwise) {
    getEventPool()->freeAllEvents();
    long before = VQCmnTestLiveEventCount();
    {
        // The lock of the pool's own list takes an event too.
        VQCmnEventPool pool;
        long live = VQCmnTestLiveEventCount();
        void *fresh = pool.popEvent();
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(VQCmnTestLiveEventCount(), live + 1);
        EXPECT_FALSE(isSignalled(fresh));
        // Auto-reset: one signal wakes one wait.
        vqcmn::os::eventSet(fresh);
        EXPECT_TRUE(isSignalled(fresh));
        EXPECT_FALSE(isSignalled(fresh));

        void *second = vqcmn::os::eventCreate();
        pool.pushEvent(fresh);
        pool.pushEvent(second);
        EXPECT_EQ(pool.popEvent(), fresh);
        EXPECT_EQ(pool.popEvent(), second);

        // Given back signalled, it comes out not signalled.
        vqcmn::os::eventSet(second);
        pool.pushEvent(second);
        EXPECT_EQ(pool.popEvent(), second);
        EXPECT_FALSE(isSignalled(second));

        pool.pushEvent(fresh);
        pool.pushEvent(second);
        EXPECT_EQ(VQCmnTestLiveEventCount(), live + 2);
        // Null is nothing to keep.
        pool.pushEvent(nullptr);
        EXPECT_EQ(pool.popEvent(), fresh);
        EXPECT_EQ(pool.popEvent(), second);
        pool.pushEvent(second);
        pool.pushEvent(fresh);
    }
    // The pool's end closed both; its lock's event went to the library's pool.
    getEventPool()->freeAllEvents();
    EXPECT_EQ(VQCmnTestLiveEventCount(), before);
}

TEST(EventPool, FreeAllEventsClosesThemAndTheNextPopMakesOne) {
    VQCmnEventPool pool;
    getEventPool()->freeAllEvents();
    long live = VQCmnTestLiveEventCount();
    pool.freeAllEvents();
    EXPECT_EQ(VQCmnTestLiveEventCount(), live);
    for (int i = 0; i < 3; ++i) {
        pool.pushEvent(vqcmn::os::eventCreate());
    }
    EXPECT_EQ(VQCmnTestLiveEventCount(), live + 3);
    pool.freeAllEvents();
    EXPECT_EQ(VQCmnTestLiveEventCount(), live);
    void *event = pool.popEvent();
    EXPECT_EQ(VQCmnTestLiveEventCount(), live + 1);
    vqcmn::os::eventClose(event);
}

// 1000 handles given back are taken again without creating any; locks,
// which park on words of their own, take none and give none.
TEST(EventPool, ReusesTheHandlesGivenBackAndLocksTakeNone) {
    ASSERT_NE(getEventPool(), nullptr);
    VQCmnEventPool pool;
    getEventPool()->freeAllEvents();
    const long live = VQCmnTestLiveEventCount();
    for (int i = 0; i < 1000; ++i) {
        pool.pushEvent(vqcmn::os::eventCreate());
    }
    EXPECT_EQ(VQCmnTestLiveEventCount(), live + 1000);
    std::vector<void *> taken;
    for (int i = 0; i < 1000; ++i) {
        taken.push_back(pool.popEvent());
    }
    EXPECT_EQ(VQCmnTestLiveEventCount(), live + 1000);
    taken.push_back(pool.popEvent());
    EXPECT_EQ(VQCmnTestLiveEventCount(), live + 1001);
    for (void *event : taken) {
        vqcmn::os::eventClose(event);
    }
    EXPECT_EQ(VQCmnTestLiveEventCount(), live);
    {
        auto locks = makeLocks(1000);
        EXPECT_EQ(VQCmnTestLiveEventCount(), live);
    }
    EXPECT_EQ(VQCmnTestLiveEventCount(), live);
}

TEST(EventPool, LocksFromManyThreads) {
    getEventPool()->freeAllEvents();
    long live = VQCmnTestLiveEventCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int round = 0; round < 200; ++round) {
                auto locks = makeLocks(5);
                locks[0]->lock();
                locks[0]->unlock();
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Never more events than locks lived at once, all of them in the pool.
    EXPECT_LE(VQCmnTestLiveEventCount(), live + 40);
    getEventPool()->freeAllEvents();
    EXPECT_EQ(VQCmnTestLiveEventCount(), live);
}

TEST(EventPool, StartUpAndShutdownCloseEveryEventOnce) {
    exitVQCmn();
    ASSERT_EQ(getEventPool(), nullptr);
    EXPECT_EQ(VQCmnTestLiveEventCount(), 0);

    // Locks made without a pool, and locks that outlive it, hold no event.
    auto early = std::make_unique<VQCmnSync>();
    initVQCmn();
    ASSERT_NE(getEventPool(), nullptr);
    early.reset();
    auto late = std::make_unique<VQCmnSync>();
    exitVQCmn();
    EXPECT_EQ(VQCmnTestLiveEventCount(), 0);
    late.reset();
    EXPECT_EQ(VQCmnTestLiveEventCount(), 0);

    // Twice in a row, and once more, as the process's end will do it again.
    initVQCmn();
    initVQCmn();
    exitVQCmn();
    exitVQCmn();
    EXPECT_EQ(VQCmnTestLiveEventCount(), 0);
    initVQCmn();
    EXPECT_NE(getEventPool(), nullptr);
}
