// SPDX-License-Identifier: Apache-2.0
// Debugger output: the application's sink, standard error, and the sink's
// replacement while other threads write.
#include "platform/os/kernel.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <vqcmn/platform.h>

namespace {

using namespace std::chrono_literals;

// The lock guards texts while sinks run on several threads; the tests read it without the lock
// only once the writers are done.
struct Collected {
    std::mutex lock;
    std::vector<std::string> texts;
};

void collect(const char *text, void *context) {
    auto *collected = static_cast<Collected *>(context);
    std::lock_guard<std::mutex> guard(collected->lock);
    // Stores a copy, so the caller's text need not outlive the call.
    collected->texts.emplace_back(text);
}

class DebugOutputTest : public ::testing::Test {
protected:
    // Both settings outlast a test, so they are reset here and the next one starts without a sink
    // and with standard error off.
    void TearDown() override {
        VQCmnSetDebugOutputSink(nullptr, nullptr);
        VQCmnSetDebugOutputToStderr(0);
    }
};

TEST_F(DebugOutputTest, SinkGetsEveryTextWithItsContext) {
    Collected collected;
    VQCmnSetDebugOutputSink(&collect, &collected);
    OutputDebugStringA("first line\r\n");
    OutputDebugStringA(nullptr); // ignored
    OutputDebugStringA("");
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kLines; ++i) {
                vqcmn::os::debugOutput("thread line");
            }
        });
    }
    // Joining first makes the unlocked reads below free of races.
    for (std::thread &thread : threads) {
        thread.join();
    }
    // The null text adds nothing but the empty one counts: 2 + 4 * 200 = 802.
    ASSERT_EQ(collected.texts.size(), std::size_t{2 + kThreads * kLines});
    EXPECT_EQ(collected.texts[0], "first line\r\n");
    EXPECT_EQ(collected.texts[1], "");
    EXPECT_EQ(collected.texts.back(), "thread line");
}

TEST_F(DebugOutputTest, WithoutSinkGoesToStderrOnlyWhenAsked) {
    testing::internal::CaptureStderr();
    OutputDebugStringA("unasked\n");
    const std::string unasked = testing::internal::GetCapturedStderr();
    // With a debugger attached the text is expected on standard error even though nobody asked for
    // it, so the result depends on how the test is run.
    EXPECT_EQ(unasked, vqcmn::os::debuggerAttached() ? "unasked\n" : "");

    VQCmnSetDebugOutputToStderr(1);
    testing::internal::CaptureStderr();
    OutputDebugStringA("asked\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "asked\n");

    // An installed sink takes the text instead of standard error.
    Collected collected;
    VQCmnSetDebugOutputSink(&collect, &collected);
    testing::internal::CaptureStderr();
    OutputDebugStringA("to sink\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Just the last text: the two written before the sink was installed are not delivered to it
    // later.
    EXPECT_EQ(collected.texts.size(), 1u);
}

void throwingSink(const char *, void *context) {
    // Counts before throwing, so a failed call is still seen.
    ++*static_cast<int *>(context);
    throw std::runtime_error("sink failed");
}

TEST_F(DebugOutputTest, ThrowingSinkLosesOnlyItsText) {
    int calls = 0;
    VQCmnSetDebugOutputSink(&throwingSink, &calls);
    OutputDebugStringA("one");
    OutputDebugStringA("two");
    // Two calls mean that the exception did not reach the writer and that the sink stayed
    // installed after the first failure.
    EXPECT_EQ(calls, 2);
}

struct Gate {
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};

void blockingSink(const char *, void *context) {
    auto *gate = static_cast<Gate *>(context);
    gate->entered = true;
    while (!gate->open) {
        std::this_thread::sleep_for(1ms);
    }
}

TEST_F(DebugOutputTest, ReplacingTheSinkWaitsForTextsInProgress) {
    Gate gate;
    VQCmnSetDebugOutputSink(&blockingSink, &gate);
    std::thread writer([] { OutputDebugStringA("slow"); });
    // The sink must be running before the replacement starts, or there would be nothing to wait
    // for.
    while (!gate.entered) {
        std::this_thread::yield();
    }
    std::atomic<bool> replaced{false};
    // The replacement blocks until blockingSink returns, so it needs its own thread while this one
    // stays free to open the gate.
    std::thread replacer([&] {
        VQCmnSetDebugOutputSink(nullptr, nullptr);
        replaced = true;
    });
    // Gives a replacement that does not wait enough time to finish and be noticed.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(replaced.load()); // the old sink is still running
    // Must come before the joins, since both threads are stuck until the gate opens.
    gate.open = true;
    writer.join();
    replacer.join();
    EXPECT_TRUE(replaced.load());
}

} // namespace
