// SPDX-License-Identifier: Apache-2.0
// The failure switch that tests use to make a group of seam calls fail on
// demand: the heap's allocations and the files' calls each have one.
//
// A switch is set to let the next `passes` calls through and to fail the
// `failures` after them; then it turns itself off. Every call it fails goes
// through injectedFailure, so that a debugger stops exactly where a test's
// failure is made (`break vqcmn::os::injectedFailure`, with the condition
// `$_streq(switchName, "files")` to pick one switch). The switch is
// process-wide; the fast path of a switch that is off reads one relaxed word.
#ifndef VQCMN_PLATFORM_OS_FAILURE_SWITCH_H
#define VQCMN_PLATFORM_OS_FAILURE_SWITCH_H

#include <atomic>

namespace vqcmn::os {

// Called for every failure a switch injects, just before the call fails.
// It does nothing; it is never inlined and never left out, so that it is a
// place to break on. switchName is "heap" or "files".
[[gnu::noinline]] void injectedFailure(const char *switchName) noexcept;

class FailureSwitch {
public:
    explicit constexpr FailureSwitch(const char *name) noexcept : name_(name) {}
    FailureSwitch(const FailureSwitch &) = delete;
    FailureSwitch &operator=(const FailureSwitch &) = delete;

    // The next `passes` calls pass, the `failures` after them fail with
    // `error` (for the switches that report one); 0 failures turns it off.
    void set(long passes, long failures, int error) noexcept;
    // True when this call is to fail.
    bool fires() noexcept { return armed_.load(std::memory_order_relaxed) && firesWhenArmed(); }
    // The error the failures report, as set.
    int error() const noexcept { return error_.load(std::memory_order_relaxed); }
    // Failures injected since the switch was last set.
    long injected() const noexcept { return injected_.load(std::memory_order_relaxed); }

private:
    bool firesWhenArmed() noexcept;

    const char *name_;
    std::atomic<bool> armed_{false};
    std::atomic<long> passesLeft_{0};
    std::atomic<long> failuresLeft_{0};
    std::atomic<long> injected_{0};
    std::atomic<int> error_{0};
};

// The two instances: heapAlloc, heapAllocZeroed and heapRealloc; fileOpen,
// fileWrite, fileSize, fileSeek and fileTruncateHere.
extern FailureSwitch heapFailures;
extern FailureSwitch fileFailures;

} // namespace vqcmn::os

#endif // VQCMN_PLATFORM_OS_FAILURE_SWITCH_H
