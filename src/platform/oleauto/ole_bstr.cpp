// SPDX-License-Identifier: Apache-2.0
// BSTR: a 32-bit byte count, the UTF-16 text, one 16-bit zero. The block
// comes from the library heap so that the failure switch reaches it.
//
// The count sits in the last 4 bytes of a pointer-sized header, so the text
// is aligned to the pointer size (the heap's blocks are). An odd byte count
// is followed by a zero byte that completes its last character, and then by
// the whole zero character that ends every BSTR.
#include "platform/os/kernel.h"
#include "platform/oleauto/ole_internal.h"

#include <cstring>

namespace {

constexpr std::size_t kHeader = sizeof(void *);
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
static_assert(kHeader >= kPrefix);
constexpr std::size_t kTerminator = sizeof(char16_t);
// The byte count and the overhead after the header must fit 32 bits; the
// block's size is then far from any overflow of size_t.
constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFu - kPrefix - kTerminator;

BSTR allocateBytes(const void *source, std::uint64_t bytes) noexcept {
    if (bytes > kMaxBytes) {
        return nullptr;
    }
    const auto count = static_cast<std::uint32_t>(bytes);
    const std::size_t padded = (static_cast<std::size_t>(count) + 1) & ~std::size_t{1};
    auto *block =
        static_cast<unsigned char *>(vqcmn::os::heapAlloc(kHeader + padded + kTerminator));
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, 0, kHeader - kPrefix);
    std::memcpy(block + kHeader - kPrefix, &count, kPrefix);
    unsigned char *text = block + kHeader;
    if (source != nullptr) {
        std::memcpy(text, source, count);
    } else {
        std::memset(text, 0, count);
    }
    std::memset(text + count, 0, padded - count + kTerminator);
    return reinterpret_cast<BSTR>(text);
}

std::uint32_t storedBytes(BSTR bstr) noexcept {
    std::uint32_t count;
    std::memcpy(&count, reinterpret_cast<const unsigned char *>(bstr) - kPrefix, kPrefix);
    return count;
}

} // namespace

BSTR SysAllocString(const OLECHAR *psz) {
    if (psz == nullptr) {
        return nullptr;
    }
    std::uint64_t length = 0;
    while (psz[length] != 0) {
        ++length;
    }
    return allocateBytes(psz, length * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR *strIn, UINT len) {
    return allocateBytes(strIn, static_cast<std::uint64_t>(len) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
    return allocateBytes(psz, len);
}

void SysFreeString(BSTR bstrString) {
    if (bstrString != nullptr) {
        vqcmn::os::heapFree(reinterpret_cast<unsigned char *>(bstrString) - kHeader);
    }
}

UINT SysStringLen(BSTR pbstr) {
    return pbstr == nullptr ? 0 : storedBytes(pbstr) / sizeof(OLECHAR);
}

UINT SysStringByteLen(BSTR bstr) {
    return bstr == nullptr ? 0 : storedBytes(bstr);
}

namespace vqcmn::ole {

BSTR bstrFromAscii(const char *text, std::size_t length) noexcept {
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (result != nullptr) {
        for (std::size_t i = 0; i < length; ++i) {
            result[i] = static_cast<unsigned char>(text[i]);
        }
    }
    return result;
}

} // namespace vqcmn::ole
