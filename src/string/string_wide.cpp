// SPDX-License-Identifier: Apache-2.0
// VQCmnString::cloneToWCHAR: a UTF-16 copy in COM task memory.
#include <vqcmn/platform.h>
#include <vqcmn/string.h>

#include <cstring>

char16_t *VQCmnString::cloneToWCHAR(VQCmnString &text) {
    const unsigned long length = text.getLength();
    // No conversion yields more UTF-16 units than there are bytes, so L + 1
    // units hold the text and its NUL.
    const std::size_t units = static_cast<std::size_t>(length) + 1;
    auto *wide = static_cast<char16_t *>(CoTaskMemAlloc(units * sizeof(char16_t)));
    if (!wide) {
        return nullptr;
    }
    std::memset(wide, 0, units * sizeof(char16_t));
    if (length == 0) {
        return wide;
    }
    if (MultiByteToWideChar(CP_THREAD_ACP, 0, text.data, -1, wide, static_cast<int>(units)) == 0) {
        CoTaskMemFree(wide);
        return nullptr;
    }
    return wide;
}

char16_t *VQCmnString::cloneToWCHAR() {
    return cloneToWCHAR(*this);
}
