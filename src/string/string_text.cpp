// SPDX-License-Identifier: Apache-2.0
// VQCmnString: comparison, case change and replacement.
//
// All three follow the thread's ANSI code page through the platform layer, so
// that a multi-byte character is compared, searched and stepped over as one
// unit: case change never touches its bytes and a replaced text never begins
// or ends inside it.
#include <vqcmn/string.h>

#include "platform/os/kernel.h"
#include "platform/text/mb_text.h"
#include "string/text_block.h"

#include <cstring>

namespace {

using CaseChange = int (*)(int) noexcept;

void changeCase(char *text, unsigned long start, CaseChange change) {
    if (!text) {
        return;
    }
    // Step from the beginning so that start is measured against character
    // boundaries; a start inside a character changes nothing of it.
    std::size_t index = 0;
    while (text[index] != '\0') {
        const std::size_t width = vqcmn::text::mbCharLength(text + index);
        if (width == 1 && index >= start) {
            text[index] = static_cast<char>(change(static_cast<unsigned char>(text[index])));
        }
        index += width;
    }
}

// True when a match of length bytes at match ends on a character boundary of
// the text it was found in (match itself lies on one).
bool endsOnBoundary(const char *match, std::size_t length) {
    std::size_t covered = 0;
    while (covered < length) {
        const std::size_t width = vqcmn::text::mbCharLength(match + covered);
        if (width == 0) {
            return false;
        }
        covered += width;
    }
    return covered == length;
}

// The next occurrence of needle in text at or after from that covers whole
// characters only; null when there is none.
const char *findWhole(const char *from, const char *needle, std::size_t needleLength) {
    while (from && *from != '\0') {
        const char *match = vqcmn::text::mbFindText(from, needle);
        if (!match || endsOnBoundary(match, needleLength)) {
            return match;
        }
        from = match + vqcmn::text::mbCharLength(match);
    }
    return nullptr;
}

} // namespace

int VQCmnString::areEqual(const char *first, const char *second) {
    if (!first || !second) {
        const char *other = first ? first : second;
        return other == nullptr || other[0] == '\0';
    }
    return vqcmn::text::mbCompare(first, second) == 0;
}

int VQCmnString::compare(std::string_view other) const noexcept {
    // Unsigned bytes, the order of mbCompare (and so of areEqual) in both
    // code pages; unlike it a view may hold a NUL, which makes it longer.
    const std::string_view text = view();
    const std::size_t common = text.size() < other.size() ? text.size() : other.size();
    const int bytes = common ? std::memcmp(text.data(), other.data(), common) : 0;
    if (bytes != 0) {
        return bytes < 0 ? -1 : 1;
    }
    return text.size() < other.size() ? -1 : text.size() > other.size() ? 1 : 0;
}

int VQCmnString::compare(const char *other) const noexcept {
    return vqcmn::text::mbCompare(data, other);
}

void VQCmnString::makeLower(unsigned long start) {
    changeCase(data, start, vqcmn::text::byteToLower);
}

void VQCmnString::makeUpper(unsigned long start) {
    changeCase(data, start, vqcmn::text::byteToUpper);
}

int VQCmnString::replace(const char *oldText, const char *newText) {
    if (!oldText || !newText || oldText[0] == '\0' || !data) {
        return 0;
    }
    const std::size_t oldLength = std::strlen(oldText);
    const std::size_t newLength = std::strlen(newText);

    std::size_t count = 0;
    for (const char *match = findWhole(data, oldText, oldLength); match;
         match = findWhole(match + oldLength, oldText, oldLength)) {
        ++count;
    }
    if (count == 0) {
        return 0;
    }

    // L - n * oldLength + n * newLength + 1, each step checked.
    const std::size_t length = std::strlen(data);
    std::size_t inserted = 0;
    std::size_t size = 0;
    if (__builtin_mul_overflow(count, newLength, &inserted) ||
        __builtin_add_overflow(length - count * oldLength, inserted, &size) ||
        __builtin_add_overflow(size, 1, &size)) {
        return 0;
    }
    char *block = vqcmn::text::allocateBlock(size);
    if (!block) {
        return 0;
    }

    // newText may point into data: data stays intact until setData.
    char *out = block;
    const char *rest = data;
    for (const char *match = findWhole(rest, oldText, oldLength); match;
         match = findWhole(rest, oldText, oldLength)) {
        const auto kept = static_cast<std::size_t>(match - rest);
        std::memcpy(out, rest, kept);
        out += kept;
        std::memcpy(out, newText, newLength);
        out += newLength;
        rest = match + oldLength;
    }
    std::strcpy(out, rest);
    setData(block);
    return static_cast<int>(count);
}
