// SPDX-License-Identifier: Apache-2.0
// The last release's wait for the threads that climb through an object.
#include "sync/climb.h"

#include "platform/os/kernel.h"

namespace vqcmn::sync {

ClimbCount climbsUnderway;

// A climber names an object for a few loads and a call of the root's
// getTreeDelimiter: spin a little, then yield.
void waitForClimbers(const void *object) noexcept {
    const ThreadState *own = peekThreadState();
    forEachThreadState([object, own](const ThreadState &state) {
        if (&state == own) {
            return;
        }
        for (const auto &place : state.climbing) {
            for (unsigned spins = 0; place.load(std::memory_order_seq_cst) == object; ++spins) {
                if (spins < 64) {
                    os::cpuPause();
                } else {
                    os::yieldProcessor();
                }
            }
        }
    });
}

} // namespace vqcmn::sync
