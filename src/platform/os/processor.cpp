// SPDX-License-Identifier: Apache-2.0
// Giving the processor away for a moment, the one way every waiting loop of
// the library yields.
#include "platform/os/kernel.h"

#include "platform/os/Unix/processor.inc"

namespace vqcmn::os {

void yieldProcessor() noexcept {
    yieldToScheduler();
}

} // namespace vqcmn::os
