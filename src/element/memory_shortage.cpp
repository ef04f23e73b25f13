// SPDX-License-Identifier: Apache-2.0
// The per-thread count of failed name and path copies.
#include "element/memory_shortage.h"

namespace vqcmn::element {

namespace {
// The default model, never initial-exec: one initial-exec variable asks the
// loader for static TLS for the whole library, which a host that loads it
// late may not have left (the library is built with TLS descriptors, so the
// access stays cheap).
constinit thread_local unsigned long shortages = 0;
} // namespace

void noteMemoryShortage() noexcept {
    ++shortages;
}

unsigned long memoryShortages() noexcept {
    return shortages;
}

} // namespace vqcmn::element
