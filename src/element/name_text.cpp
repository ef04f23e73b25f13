// SPDX-License-Identifier: Apache-2.0
// Name texts: the per-thread spare block, kept in the thread state (freed
// when the thread's thread-locals end). A thread without a state of its own
// keeps no spare.
#include "element/name_text.h"

#include "platform/os/kernel.h"
#include "sync/thread_state.h"

#include <cstring>
#include <utility>

namespace vqcmn::element {

bool copyName(VQCmnString &target, const char *text) noexcept {
    std::size_t size = text ? std::strlen(text) + 1 : 0;
    char *block = nullptr;
    if (size > 1) {
        sync::ThreadState *state = sync::currentThreadState();
        if (state && state->spareNameBlock && os::heapBlockSize(state->spareNameBlock) >= size) {
            block = std::exchange(state->spareNameBlock, nullptr);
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
    if (char *block = text.detachData()) {
        sync::ThreadState *state = sync::currentThreadState();
        if (state) {
            block = std::exchange(state->spareNameBlock, block);
        }
        os::heapFree(block);
    }
}

} // namespace vqcmn::element
