// SPDX-License-Identifier: Apache-2.0
// Heap blocks of VQCmnString texts.
//
// Every text block of the library comes from the library heap, so that the
// test failure switch reaches each allocation and a block can be handed
// between allocateMemory, setData and freeMemory freely.
#ifndef VQCMN_STRING_TEXT_BLOCK_H
#define VQCMN_STRING_TEXT_BLOCK_H

#include "platform/os/kernel.h"

#include <cstddef>
#include <cstring>

namespace vqcmn::text {

// A new block of size bytes; null when out of memory or when size overflowed
// (callers pass a size computed with overflow checks, 0 meaning overflow).
inline char *allocateBlock(std::size_t size) noexcept {
    if (size == 0) {
        return nullptr;
    }
    return static_cast<char *>(os::heapAlloc(size));
}

// A new NUL-terminated copy of length bytes of text; null when out of memory.
inline char *copyText(const char *text, std::size_t length) noexcept {
    char *block = allocateBlock(length + 1);
    if (block) {
        std::memcpy(block, text, length);
        block[length] = '\0';
    }
    return block;
}

inline std::size_t lengthOf(const char *text) noexcept {
    return text ? std::strlen(text) : 0;
}

} // namespace vqcmn::text

#endif // VQCMN_STRING_TEXT_BLOCK_H
