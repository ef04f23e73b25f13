// SPDX-License-Identifier: Apache-2.0
// The library's heap, with the allocation-failure switch that tests use to
// take every out-of-memory path.
#include "platform/os/kernel.h"

#include <cstdint>
#include <cstdlib>

#include "platform/os/failure_switch.h"

#include "platform/os/Unix/heap.inc"

namespace vqcmn::os {

void *heapAlloc(std::size_t size) noexcept {
    if (heapFailures.fires()) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void *heapAllocZeroed(std::size_t count, std::size_t size) noexcept {
    if (heapFailures.fires()) {
        return nullptr;
    }
    if (count == 0 || size == 0) {
        return std::calloc(1, 1);
    }
    // Checked here rather than left to calloc: sanitizer heaps abort on the
    // overflow instead of returning null.
    if (count > SIZE_MAX / size) {
        return nullptr;
    }
    return std::calloc(count, size);
}

void heapFree(void *block) noexcept {
    std::free(block);
}

void *heapRealloc(void *block, std::size_t size) noexcept {
    if (heapFailures.fires()) {
        return nullptr;
    }
    return std::realloc(block, size == 0 ? 1 : size);
}

std::size_t heapBlockSize(const void *block) noexcept {
    return block ? usableSize(block) : 0;
}

} // namespace vqcmn::os
