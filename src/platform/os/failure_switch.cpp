// SPDX-License-Identifier: Apache-2.0
// The failure switches of the heap and the files, and the function every
// injected failure passes through.
#include "platform/os/failure_switch.h"

#include "platform/os/kernel.h"

namespace vqcmn::os {

FailureSwitch heapFailures{"heap"};
FailureSwitch fileFailures{"files"};

void injectedFailure(const char *switchName) noexcept {
    // A side effect the optimiser must keep, so that the call stays.
    asm volatile("" : : "r"(switchName) : "memory");
}

void FailureSwitch::set(long passes, long failures, int error) noexcept {
    passesLeft_.store(passes, std::memory_order_relaxed);
    failuresLeft_.store(failures, std::memory_order_relaxed);
    error_.store(error, std::memory_order_relaxed);
    injected_.store(0, std::memory_order_relaxed);
    armed_.store(failures > 0, std::memory_order_relaxed);
}

bool FailureSwitch::firesWhenArmed() noexcept {
    if (passesLeft_.fetch_sub(1, std::memory_order_relaxed) > 0) {
        return false;
    }
    passesLeft_.store(0, std::memory_order_relaxed);
    long left = failuresLeft_.load(std::memory_order_relaxed);
    while (left > 0) {
        if (failuresLeft_.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            injected_.fetch_add(1, std::memory_order_relaxed);
            injectedFailure(name_);
            return true;
        }
    }
    armed_.store(false, std::memory_order_relaxed);
    return false;
}

// The switches' entry points of kernel.h.

void setAllocationFailures(long passes, long failures) noexcept {
    heapFailures.set(passes, failures, 0);
}

long injectedAllocationFailures() noexcept {
    return heapFailures.injected();
}

void setFileFailures(long passes, long failures, int error) noexcept {
    fileFailures.set(passes, failures, error);
}

long injectedFileFailures() noexcept {
    return fileFailures.injected();
}

} // namespace vqcmn::os
