// SPDX-License-Identifier: Apache-2.0
// VQCmnMutex: an operating-system mutex with a time-out on acquisition.
#include <vqcmn/sync.h>

#include "platform/os/kernel.h"

VQCmnMutex::VQCmnMutex() : mutex(vqcmn::os::mutexCreate()) {}

VQCmnMutex::~VQCmnMutex() {
    if (mutex) {
        vqcmn::os::mutexClose(mutex);
    }
}

int VQCmnMutex::lock(unsigned long timeout) {
    if (!mutex) {
        return 0;
    }
    // unsigned long is wider than the platform's 32-bit time-out: a longer
    // wait is the longest finite one rather than a cut-down number.
    std::uint32_t milliseconds = vqcmn::os::kInfinite;
    if (timeout < vqcmn::os::kInfinite) {
        milliseconds = static_cast<std::uint32_t>(timeout);
    } else if (timeout > vqcmn::os::kInfinite) {
        milliseconds = vqcmn::os::kInfinite - 1;
    }
    return vqcmn::os::mutexWait(mutex, milliseconds) == vqcmn::os::WaitResult::Signaled;
}

int VQCmnMutex::unlock() {
    return mutex && vqcmn::os::mutexRelease(mutex);
}
