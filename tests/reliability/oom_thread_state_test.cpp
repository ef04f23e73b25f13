// SPDX-License-Identifier: Apache-2.0
// The out-of-memory sweep of the per-thread states: with every state of the
// registry taken, a new thread's first read of a name, in-place compare,
// shared take and rename must make a state on the heap; when that (or any
// later allocation) fails, each still works or fails cleanly, without a
// state of its own.
#include <vqcmn/elementname.h>
#include <vqcmn/sync.h>

#include "element/name_readers.h"
#include "reliability/oom_sweep.h"
#include "sync/thread_state.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace oomsweep;
using namespace std::chrono_literals;

class Name : public VQCmnElementNameString {
public:
    using VQCmnElementNameString::setElementName;
    const VQCmnString &text() const { return name; }
};

// Threads that keep their states until the end of the test.
class Parked {
public:
    ~Parked() {
        release = true;
        for (auto &thread : threads) {
            thread.join();
        }
    }
    // Runs work on a new thread, which then keeps its state; returns once
    // work is done.
    template <class Work> void run(Work work) {
        std::atomic<bool> done{false};
        threads.emplace_back([this, work, &done] {
            work();
            done = true;
            while (!release) {
                std::this_thread::sleep_for(1ms);
            }
        });
        while (!done) {
            std::this_thread::yield();
        }
    }
    // Parks threads until every state of the registry is taken, so that the
    // next thread has to make one.
    void takeEveryState() {
        VQCmnSync sync;
        for (;;) {
            int free = 0;
            vqcmn::sync::forEachThreadState([&free](vqcmn::sync::ThreadState &state) {
                free += &state != &vqcmn::sync::registry::reserve && !state.taken.load();
            });
            if (free == 0 &&
                vqcmn::sync::registry::fixedInUse.load() >= vqcmn::sync::registry::kFixedStates) {
                return;
            }
            run([&sync] {
                sync.lockShared();
                sync.unlockShared();
            });
        }
    }

private:
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
};

TEST(OomSweep, ThreadStateOfANewThread) {
    Parked parked;
    parked.takeEveryState();
    Name name;
    ASSERT_EQ(name.setElementName("tag"), 1);
    VQCmnSync sync;
    // Every run parks its thread with the state it made, if any.
    sweep("thread state of a new thread", [&](long point, long failures) {
        bool read = false;
        VQCmnString copy;
        bool equal = false;
        int shared[3] = {-1, -1, -1};
        int renamed = -1;
        VQCmnString after;
        const Outcome outcome = attempt(point, failures, [&] {
            parked.run([&] {
                read = vqcmn::element::readName(name.text(), copy);
                equal = vqcmn::element::nameEquals(name.text(), "tag");
                shared[0] = sync.lockShared();
                shared[1] = sync.unlockShared();
                shared[2] = sync.unlockShared();
                renamed = name.setElementName("renamed");
                vqcmn::element::readName(name.text(), after);
                if (renamed == 1) {
                    name.setElementName("tag");
                }
            });
        });
        EXPECT_FALSE(outcome.threw);
        EXPECT_EQ(copy, read ? "tag" : "");
        EXPECT_TRUE(equal);
        EXPECT_EQ(shared[0], 1);
        EXPECT_EQ(shared[1], 1);
        EXPECT_EQ(shared[2], 0);
        EXPECT_TRUE(renamed == 1 || renamed == 0);
        if (!after.isEmpty()) {
            EXPECT_EQ(after, renamed == 1 ? "renamed" : "tag");
        }
        if (outcome.injected == 0) {
            EXPECT_TRUE(read);
            EXPECT_EQ(renamed, 1);
        }
        EXPECT_EQ(name.getName(), "tag");
        return outcome.injected;
    });
}

} // namespace
