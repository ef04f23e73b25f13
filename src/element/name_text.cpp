// Name texts: pointer exchange and the per-thread spare block.
#include "element/name_text.h"

#include "platform/kernel.h"

#include <cstring>
#include <utility>

namespace vqcmn::element {

namespace {

// The protected text pointer of VQCmnString (a block of the library heap, as
// the string's own code makes them): naming the member through a derived
// class yields a plain pointer to member.
struct TextAccess : VQCmnString {
    static char *VQCmnString::*pointer() { return &TextAccess::data; }
};

char *&blockOf(VQCmnString &text) {
    return text.*TextAccess::pointer();
}

// Freed with its thread.
struct SpareBlock {
    ~SpareBlock() { os::heapFree(block); }
    char *block = nullptr;
};
thread_local SpareBlock spare;

} // namespace

void swapTexts(VQCmnString &first, VQCmnString &second) noexcept {
    std::swap(blockOf(first), blockOf(second));
}

bool copyName(VQCmnString &target, const char *text) noexcept {
    std::size_t size = text ? std::strlen(text) + 1 : 0;
    char *block = nullptr;
    if (size > 1) {
        if (spare.block && os::heapBlockSize(spare.block) >= size) {
            block = std::exchange(spare.block, nullptr);
        } else {
            block = static_cast<char *>(os::heapAlloc(size));
            if (!block) {
                return false;
            }
        }
        std::memcpy(block, text, size);
    }
    os::heapFree(std::exchange(blockOf(target), block));
    return true;
}

void keepAsSpare(VQCmnString &text) noexcept {
    if (char *block = std::exchange(blockOf(text), nullptr)) {
        os::heapFree(std::exchange(spare.block, block));
    }
}

} // namespace vqcmn::element
