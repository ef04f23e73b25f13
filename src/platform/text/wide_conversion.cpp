// SPDX-License-Identifier: Apache-2.0
// MultiByteToWideChar and WideCharToMultiByte for UTF-8 and code page 1252.
//
// Both run in one pass: with a destination size of 0 they only count, else
// they write while there is room and fail with ERROR_INSUFFICIENT_BUFFER as
// soon as a unit does not fit.
#include "platform/os/kernel.h"
#include "platform/text/text_encoding.h"

#include <climits>
#include <cstring>
#include <vqcmn/platform.h>

namespace vqcmn::text {
namespace {

template <typename Unit> class BoundedOutput {
public:
    BoundedOutput(Unit *buffer, int capacity) noexcept
        : buffer_(buffer), capacity_(static_cast<std::size_t>(capacity)) {}

    // All units or none, so that a character is never cut at the end.
    void put(const Unit *units, std::size_t count) noexcept {
        if (capacity_ != 0) {
            if (count > capacity_ - count_) {
                overflow_ = true;
                return;
            }
            std::memcpy(buffer_ + count_, units, count * sizeof(Unit));
        }
        count_ += count;
    }
    void put(Unit unit) noexcept { put(&unit, 1); }

    bool overflow() const noexcept { return overflow_; }
    std::size_t count() const noexcept { return count_; }

private:
    Unit *buffer_;
    std::size_t capacity_; // 0: count only
    std::size_t count_ = 0;
    bool overflow_ = false;
};

int fail(std::uint32_t error) noexcept {
    os::setLastError(error);
    return 0;
}

template <typename Unit> int finish(const BoundedOutput<Unit> &out) noexcept {
    if (out.overflow()) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (out.count() > static_cast<std::size_t>(INT_MAX)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    return static_cast<int>(out.count());
}

std::size_t wideLength(const char16_t *text) noexcept {
    std::size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

void putCodePoint(BoundedOutput<char16_t> &out, char32_t codePoint) noexcept {
    if (codePoint < 0x10000) {
        out.put(static_cast<char16_t>(codePoint));
        return;
    }
    const char32_t offset = codePoint - 0x10000;
    const char16_t pair[2] = {static_cast<char16_t>(0xD800 + (offset >> 10)),
                              static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
    out.put(pair, 2);
}

// Flags that the 8-bit code pages accept and that change nothing for 1252:
// precomposed, composite, glyph chars (and invalid chars, which never occur);
// discard non-spacing, separate chars, default char, composite check, no
// best fit. Code written for an 8-bit ANSI code page passes them with CP_ACP,
// so they are accepted as well when the thread's page is UTF-8; only an
// explicit CP_UTF8 gets the strict checks of the UTF-8 conversions.
constexpr DWORD kAnsiToWideFlags = 0x0000000F;
constexpr DWORD kAnsiToBytesFlags = 0x00000670;

} // namespace
} // namespace vqcmn::text

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    using namespace vqcmn::text;
    const unsigned page = resolveCodePage(CodePage);
    if (page == 0 || lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 ||
        cchWideChar < 0 || (lpWideCharStr == nullptr && cchWideChar > 0)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const DWORD allowed = CodePage == CP_UTF8 ? DWORD{MB_ERR_INVALID_CHARS} : kAnsiToWideFlags;
    if ((dwFlags & ~allowed) != 0) {
        return fail(ERROR_INVALID_FLAGS);
    }
    const auto *text = reinterpret_cast<const unsigned char *>(lpMultiByteStr);
    const std::size_t length =
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
    BoundedOutput<char16_t> out(lpWideCharStr, cchWideChar);

    if (page == kCodePage1252) {
        for (std::size_t i = 0; i < length && !out.overflow(); ++i) {
            out.put(cp1252ToUnicode(text[i]));
        }
        return finish(out);
    }
    for (std::size_t i = 0; i < length && !out.overflow();) {
        char32_t codePoint;
        const Utf8Step step = decodeUtf8(text + i, length - i, codePoint);
        if (!step.valid && (dwFlags & MB_ERR_INVALID_CHARS) != 0) {
            return fail(ERROR_NO_UNICODE_TRANSLATION);
        }
        putCodePoint(out, codePoint);
        i += step.length;
    }
    return finish(out);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL *lpUsedDefaultChar) {
    using namespace vqcmn::text;
    const unsigned page = resolveCodePage(CodePage);
    if (page == 0 || lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 ||
        cbMultiByte < 0 || (lpMultiByteStr == nullptr && cbMultiByte > 0)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const bool utf8 = page == kCodePageUtf8;
    const bool strictUtf8 = CodePage == CP_UTF8;
    const DWORD allowed = strictUtf8 ? DWORD{WC_ERR_INVALID_CHARS}
                          : utf8     ? kAnsiToBytesFlags | WC_ERR_INVALID_CHARS
                                     : kAnsiToBytesFlags;
    if ((dwFlags & ~allowed) != 0) {
        return fail(ERROR_INVALID_FLAGS);
    }
    if (strictUtf8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const std::size_t length =
        cchWideChar == -1 ? wideLength(lpWideCharStr) + 1 : static_cast<std::size_t>(cchWideChar);
    const char defaultChar = lpDefaultChar != nullptr ? *lpDefaultChar : '?';
    bool usedDefault = false;
    BoundedOutput<char> out(lpMultiByteStr, cbMultiByte);

    for (std::size_t i = 0; i < length && !out.overflow();) {
        char32_t codePoint = lpWideCharStr[i++];
        bool valid = true;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i < length &&
            lpWideCharStr[i] >= 0xDC00 && lpWideCharStr[i] <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (lpWideCharStr[i++] - 0xDC00u);
        } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            valid = false;
        }
        if (utf8) {
            if (!valid) {
                if ((dwFlags & WC_ERR_INVALID_CHARS) != 0) {
                    return fail(ERROR_NO_UNICODE_TRANSLATION);
                }
                codePoint = kReplacementCharacter;
                usedDefault = true; // tells an ANSI caller that text was lost
            }
            unsigned char bytes[4];
            encodeUtf8(codePoint, bytes);
            out.put(reinterpret_cast<const char *>(bytes), utf8Length(codePoint));
            continue;
        }
        unsigned char byte;
        if (valid && unicodeToCp1252(codePoint, byte)) {
            out.put(static_cast<char>(byte));
        } else {
            usedDefault = true;
            out.put(defaultChar);
        }
    }
    const int result = finish(out);
    if (result != 0 && lpUsedDefaultChar != nullptr) {
        *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    }
    return result;
}
