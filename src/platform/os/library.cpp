// SPDX-License-Identifier: Apache-2.0
// The shared library stays loaded until the process ends, so that its
// shutdown runs only then: a dlclose would otherwise free the services (or,
// with the library's ending, leak them with each unload) and drop the fork
// handlers while threads of the host still hold locks of the library.
#include "platform/os/kernel.h"

#include "platform/os/Unix/library.inc"

namespace vqcmn::os {

void keepLibraryLoaded() noexcept {
#ifndef VQCMN_STATIC
    pinLibraryOf(reinterpret_cast<const void *>(&keepLibraryLoaded));
#endif
}

} // namespace vqcmn::os
