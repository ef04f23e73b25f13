// SPDX-License-Identifier: Apache-2.0
// Fork handlers of the whole process. The library's own order of them is
// kept by src/frame, which installs one set; the platform only passes them on.
#include "platform/os/kernel.h"

#include "platform/os/Unix/fork.inc"

namespace vqcmn::os {

bool registerForkHandlers(void (*prepare)(), void (*parent)(), void (*child)()) noexcept {
    return installForkHandlers(prepare, parent, child);
}

} // namespace vqcmn::os
