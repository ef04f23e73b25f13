// SPDX-License-Identifier: Apache-2.0
// The test hooks of vqcmn/testing.h.
#include "platform/os/kernel.h"

#include <vqcmn/testing.h>

// Threads share the counters: with passes 2 and failures 1, the third allocation in the process
// gets null and the fourth succeeds and disarms the switch.
void VQCmnTestSetAllocationFailures(long passes, long failures) {
    vqcmn::os::setAllocationFailures(passes, failures);
}

// Read it before setting the switch again, even to turn it off, since each set zeroes the count.
long VQCmnTestInjectedAllocationFailures(void) {
    return vqcmn::os::injectedAllocationFailures();
}

long VQCmnTestLiveEventCount(void) {
    return vqcmn::os::liveEventCount();
}

void VQCmnTestSetFileFailures(long passes, long failures, int error) {
    vqcmn::os::setFileFailures(passes, failures, error);
}

long VQCmnTestInjectedFileFailures(void) {
    return vqcmn::os::injectedFileFailures();
}
