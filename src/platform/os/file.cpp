// SPDX-License-Identifier: Apache-2.0
// Files opened with the CreateFileA dispositions, for writing with the
// position at 0. The handle is the descriptor plus one, so that no handle is
// null and opening costs no allocation. Failures leave the Windows error code
// for GetLastError. A fault switch, like the heap's, makes the calls fail on
// demand for tests.
#include "platform/os/kernel.h"

#include <atomic>
#include <cerrno>
#include <vqcmn/platform.h>

namespace vqcmn::os {
namespace {

// The fault switch: calls still let through, failures left, and the errno
// the failures report. The fast path reads one relaxed word.
std::atomic<bool> faultsArmed{false};
std::atomic<long> callsToPass{0};
std::atomic<long> faultsLeft{0};
std::atomic<long> faultsInjected{0};
std::atomic<int> faultError{EIO};

// True when this call is to fail; errno then holds the chosen error.
bool injectFault() noexcept {
    if (!faultsArmed.load(std::memory_order_relaxed)) {
        return false;
    }
    if (callsToPass.fetch_sub(1, std::memory_order_relaxed) > 0) {
        return false;
    }
    callsToPass.store(0, std::memory_order_relaxed);
    long left = faultsLeft.load(std::memory_order_relaxed);
    while (left > 0) {
        if (faultsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            faultsInjected.fetch_add(1, std::memory_order_relaxed);
            errno = faultError.load(std::memory_order_relaxed);
            return true;
        }
    }
    faultsArmed.store(false, std::memory_order_relaxed);
    return false;
}

bool validHandle(void *file) noexcept {
    if (file == nullptr) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

} // namespace
} // namespace vqcmn::os

// The calls themselves, which consult injectFault and validHandle first.
#include "platform/os/Unix/file.inc"

namespace vqcmn::os {

void setFileFailures(long passes, long failures, int error) noexcept {
    callsToPass.store(passes, std::memory_order_relaxed);
    faultsLeft.store(failures, std::memory_order_relaxed);
    faultError.store(error, std::memory_order_relaxed);
    faultsInjected.store(0, std::memory_order_relaxed);
    faultsArmed.store(failures > 0, std::memory_order_relaxed);
}

long injectedFileFailures() noexcept {
    return faultsInjected.load(std::memory_order_relaxed);
}

} // namespace vqcmn::os
