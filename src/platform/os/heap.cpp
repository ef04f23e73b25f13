// SPDX-License-Identifier: Apache-2.0
// The library's heap, with the allocation-failure switch that tests use to
// take every out-of-memory path.
#include "platform/os/kernel.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "platform/os/Unix/heap.inc"

namespace vqcmn::os {
namespace {

// Allocations still let through before failures start, and failures left.
// The fast path reads one relaxed word: armed is false unless a test set it.
std::atomic<bool> armed{false};
std::atomic<long> passesLeft{0};
std::atomic<long> failuresLeft{0};
std::atomic<long> failuresInjected{0};

bool shouldFail() noexcept {
    if (!armed.load(std::memory_order_relaxed)) {
        return false;
    }
    if (passesLeft.fetch_sub(1, std::memory_order_relaxed) > 0) {
        return false;
    }
    passesLeft.store(0, std::memory_order_relaxed);
    long left = failuresLeft.load(std::memory_order_relaxed);
    while (left > 0) {
        if (failuresLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            failuresInjected.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    }
    armed.store(false, std::memory_order_relaxed);
    return false;
}

} // namespace

void *heapAlloc(std::size_t size) noexcept {
    if (shouldFail()) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void *heapAllocZeroed(std::size_t count, std::size_t size) noexcept {
    if (shouldFail()) {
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
    if (shouldFail()) {
        return nullptr;
    }
    return std::realloc(block, size == 0 ? 1 : size);
}

std::size_t heapBlockSize(const void *block) noexcept {
    return block ? usableSize(block) : 0;
}

// Test switch, exported through vqcmn/testing.h.
void setAllocationFailures(long passes, long failures) noexcept {
    passesLeft.store(passes, std::memory_order_relaxed);
    failuresLeft.store(failures, std::memory_order_relaxed);
    failuresInjected.store(0, std::memory_order_relaxed);
    armed.store(failures > 0, std::memory_order_relaxed);
}

long injectedAllocationFailures() noexcept {
    return failuresInjected.load(std::memory_order_relaxed);
}

} // namespace vqcmn::os
