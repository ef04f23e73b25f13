// SPDX-License-Identifier: Apache-2.0
// The out-of-memory sweep: a scenario is run again and again with its 1st,
// 2nd, 3rd ... allocation failing, until a run draws no injected failure,
// once with a single failure (the allocations after it succeed) and once with
// a lasting shortage (every allocation from that point on fails). Each run
// checks the scenario's result and the state it leaves; LeakSanitizer and the
// scenario's own live counts find what a failure path forgot to free.
#ifndef VQCMN_TESTS_OOM_SWEEP_H
#define VQCMN_TESTS_OOM_SWEEP_H

#include <vqcmn/frame.h>

#include "platform/os/kernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace oomsweep {

constexpr long kOnce = 1;
constexpr long kLasting = 1L << 30;
// No scenario here needs more allocations than this; reaching it means the
// scenario never completes.
constexpr long kMaxPoints = 5000;

// What one step did while the switch was armed.
struct Outcome {
    long injected = 0;
    bool threw = false;
    unsigned long code = 0;
    std::string text;
};

// Runs step with the first `point` allocations passing and the `failures`
// after them failing; a VQCmnException is caught and recorded.
template <class Step> Outcome attempt(long point, long failures, Step &&step) {
    Outcome outcome;
    vqcmn::os::setAllocationFailures(point, failures);
    try {
        step();
    } catch (const VQCmnException &error) {
        outcome.threw = true;
        outcome.code = error.code;
        const char *text = error.text;
        outcome.text = text != nullptr ? text : "";
    }
    outcome.injected = vqcmn::os::injectedAllocationFailures();
    vqcmn::os::setAllocationFailures(0, 0);
    return outcome;
}

// The library's out-of-memory exception: the code always; the text only when
// allocation worked again after the one failure (under a lasting shortage
// the text, itself a string, may come out empty).
inline void expectOutOfMemory(const Outcome &outcome, long failures) {
    EXPECT_TRUE(outcome.threw);
    EXPECT_EQ(outcome.code, 1ul);
    if (failures == kOnce) {
        EXPECT_EQ(outcome.text, "Out of memory");
    }
}

// Failure points swept per scenario, printed when the program ends.
inline std::map<std::string, long> &tally() {
    static std::map<std::string, long> points;
    return points;
}

class TallyPrinter : public ::testing::Environment {
public:
    void TearDown() override {
        long total = 0;
        for (const auto &[name, points] : tally()) {
            std::printf("oom sweep: %-48s %5ld failure points\n", name.c_str(), points);
            total += points;
        }
        std::printf("oom sweep: %-48s %5ld failure points\n", "total", total);
    }
};

inline const bool printerInstalled = (::testing::AddGlobalTestEnvironment(new TallyPrinter), true);

// Runs scenario(point, failures) for point = 0, 1, ... until it reports no
// injected failure; scenario returns Outcome::injected of its armed step.
template <class Scenario>
void sweepWith(const std::string &name, long failures, Scenario &scenario) {
    const std::string mode = failures == kOnce ? " (one failure)" : " (lasting)";
    for (long point = 0; point < kMaxPoints; ++point) {
        SCOPED_TRACE(name + mode + ": allocation " + std::to_string(point + 1) + " fails");
        const long injected = scenario(point, failures);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        if (injected == 0) {
            tally()[name + mode] += point;
            return;
        }
    }
    ADD_FAILURE() << name << mode << " still fails after " << kMaxPoints << " points";
}

// Both modes: one failure, then a lasting shortage.
template <class Scenario> void sweep(const std::string &name, Scenario &&scenario) {
    sweepWith(name, kOnce, scenario);
    sweepWith(name, kLasting, scenario);
}

} // namespace oomsweep

#endif // VQCMN_TESTS_OOM_SWEEP_H
