// BSTR: a 32-bit byte count, the UTF-16 text, one 16-bit zero. The block
// comes from the library heap so that the failure switch reaches it.
#include "platform/kernel.h"
#include "platform/ole_internal.h"

#include <cstring>

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);
constexpr std::size_t kTerminator = sizeof(char16_t);
// The byte count must fit its 32-bit prefix together with the overhead.
constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFu - kPrefix - kTerminator;

// Returns a pointer to the text, kPrefix bytes into the block, so the count sits just before what
// the caller holds. A null source yields zeroed text; an oversized request or a failed allocation
// yields null.
BSTR allocateBytes(const void *source, std::uint64_t bytes) noexcept {
    if (bytes > kMaxBytes) {
        return nullptr;
    }
    auto *block = static_cast<unsigned char *>(
        vqcmn::os::heapAlloc(kPrefix + static_cast<std::size_t>(bytes) + kTerminator));
    if (block == nullptr) {
        return nullptr;
    }
    const auto count = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &count, kPrefix);
    unsigned char *text = block + kPrefix;
    if (source != nullptr) {
        std::memcpy(text, source, count);
    } else {
        std::memset(text, 0, count);
    }
    // Written bytewise because the count may be odd, which would misalign a 16-bit store.
    text[count] = 0;
    text[count + 1] = 0;
    return reinterpret_cast<BSTR>(text);
}

// Needs a non-null pointer made by allocateBytes, since it reads the four bytes before it.
std::uint32_t storedBytes(BSTR bstr) noexcept {
    std::uint32_t count;
    std::memcpy(&count, reinterpret_cast<const unsigned char *>(bstr) - kPrefix, kPrefix);
    return count;
}

} // namespace

// An empty string gives a real block with count 0, not null.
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

// Multiplying in 64 bits lets the size check see the true size: 0x80000000 units make 0x100000000
// bytes and are refused instead of wrapping to 0.
BSTR SysAllocStringLen(const OLECHAR *strIn, UINT len) {
    return allocateBytes(strIn, static_cast<std::uint64_t>(len) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
    return allocateBytes(psz, len);
}

void SysFreeString(BSTR bstrString) {
    if (bstrString != nullptr) {
        // The heap must get back the block's start, not the text pointer.
        vqcmn::os::heapFree(reinterpret_cast<unsigned char *>(bstrString) - kPrefix);
    }
}

UINT SysStringLen(BSTR pbstr) {
    // Division drops an odd last byte: 5 bytes count as 2 units.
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
            // Without the unsigned cast, a byte such as 0xE9 could sign-extend to 0xFFE9 instead
            // of 0x00E9.
            result[i] = static_cast<unsigned char>(text[i]);
        }
    }
    return result;
}

} // namespace vqcmn::ole
