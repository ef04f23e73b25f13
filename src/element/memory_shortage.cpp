// The per-thread count of failed name and path copies.
#include "element/memory_shortage.h"

namespace vqcmn::element {

namespace {
thread_local unsigned long shortages = 0;
} // namespace

void noteMemoryShortage() noexcept { ++shortages; }

unsigned long memoryShortages() noexcept { return shortages; }

} // namespace vqcmn::element
