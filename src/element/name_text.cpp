// SPDX-License-Identifier: Apache-2.0
// Name texts: the per-thread spare block.
#include "element/name_text.h"

#include "platform/os/kernel.h"

#include <cstring>
#include <utility>

namespace vqcmn::element {

namespace {

// Freed with its thread.
struct SpareBlock {
    ~SpareBlock() { os::heapFree(block); }
    char *block = nullptr;
};
thread_local SpareBlock spare;

} // namespace

// Null gives size 0 and "" gives 1, so both hand target a null block; "abc" gives 4, terminator
// included.
bool copyName(VQCmnString &target, const char *text) noexcept {
    std::size_t size = text ? std::strlen(text) + 1 : 0;
    char *block = nullptr;
    if (size > 1) {
        if (spare.block && os::heapBlockSize(spare.block) >= size) {
            // Emptying spare leaves the block one owner; otherwise the thread's end would free it
            // under target.
            block = std::exchange(spare.block, nullptr);
        } else {
            block = static_cast<char *>(os::heapAlloc(size));
            if (!block) {
                return false;
            }
        }
        std::memcpy(block, text, size);
    }
    target.adoptData(block);
    return true;
}

void keepAsSpare(VQCmnString &text) noexcept {
    // With no block to detach, the current spare stays for a later copyName.
    if (char *block = text.detachData()) {
        os::heapFree(std::exchange(spare.block, block));
    }
}

} // namespace vqcmn::element
