// SPDX-License-Identifier: Apache-2.0
// allocateMemory, freeMemory and getTimeSpan.
#include <vqcmn/frame.h>

#include "platform/os/kernel.h"

#include <cstdint>

void *allocateMemory(unsigned long size) {
    return vqcmn::os::heapAlloc(size);
}

void freeMemory(void *block) {
    vqcmn::os::heapFree(block);
}

// Tick counts are 32 bits wide: only the low 32 bits of the arguments count.
// A wrapped counter gives one less than the modular difference, and an end
// shortly before the start (a span beyond 4,294,900,000 ms) gives 0 rather
// than almost fifty days.
unsigned long getTimeSpan(unsigned long start, unsigned long end) {
    const auto first = static_cast<std::uint32_t>(start);
    const auto last = static_cast<std::uint32_t>(end);
    const std::uint32_t span = last >= first ? last - first : (0xFFFFFFFFu - first) + last;
    return span > 0xFFFEF920u ? 0 : span;
}
