// SPDX-License-Identifier: Apache-2.0
// Comparison, search and case of 8-bit text in the thread's ANSI code page.
//
// In 1252 every byte is a character and these are the C library's byte
// functions. In UTF-8 a match may start only where a character starts: a
// candidate found by the byte search is accepted only when the walk over the
// text's characters lands on it. Null texts count as empty.
#include "platform/os/kernel.h"
#include "platform/text/mb_text.h"
#include "platform/text/text_encoding.h"

#include <bitset>
#include <climits>
#include <cstring>

namespace vqcmn::text {
namespace {

const char *orEmpty(const char *text) noexcept {
    return text != nullptr ? text : "";
}

bool inUtf8() noexcept {
    return threadCodePage() == kCodePageUtf8;
}

// Only a well-formed sequence is a character of several bytes; any byte that
// does not start one is a character of its own, so a search may still find
// a stray byte that follows a broken sequence.
std::size_t utf8CharLength(const char *text) noexcept {
    char32_t ignored;
    const Utf8Step step =
        decodeUtf8(reinterpret_cast<const unsigned char *>(text), SIZE_MAX, ignored);
    return step.valid ? step.length : 1;
}

// Whether `set` holds the character of `length` bytes at `character`.
bool setHoldsCharacter(const char *set, const char *character, std::size_t length) noexcept {
    for (const char *member = set; *member != '\0';) {
        const std::size_t memberLength = utf8CharLength(member);
        if (memberLength == length && std::memcmp(member, character, length) == 0) {
            return true;
        }
        member += memberLength;
    }
    return false;
}

} // namespace

int mbCompare(const char *first, const char *second) noexcept {
    // Byte order is code point order in UTF-8 and the byte order of 1252.
    const int result = std::strcmp(orEmpty(first), orEmpty(second));
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

const char *mbFindText(const char *text, const char *needle) noexcept {
    if (text == nullptr) {
        return nullptr;
    }
    needle = orEmpty(needle);
    if (!inUtf8() || *needle == '\0') {
        return std::strstr(text, needle);
    }
    const char *boundary = text;
    for (const char *candidate = std::strstr(text, needle); candidate != nullptr;
         candidate = std::strstr(boundary, needle)) {
        while (boundary < candidate) {
            boundary += utf8CharLength(boundary);
        }
        if (boundary == candidate) {
            return candidate;
        }
    }
    return nullptr;
}

const char *mbFindAnyOf(const char *text, const char *set) noexcept {
    if (text == nullptr) {
        return nullptr;
    }
    set = orEmpty(set);
    if (!inUtf8()) {
        return std::strpbrk(text, set);
    }
    // Single-byte characters of the set go into a table; only characters of
    // several bytes need a walk over the set.
    std::bitset<256> singleBytes;
    bool hasLongCharacters = false;
    for (const char *member = set; *member != '\0';) {
        const std::size_t length = utf8CharLength(member);
        if (length == 1) {
            singleBytes.set(static_cast<unsigned char>(*member));
        } else {
            hasLongCharacters = true;
        }
        member += length;
    }
    for (const char *character = text; *character != '\0';) {
        const std::size_t length = utf8CharLength(character);
        if (length == 1 ? singleBytes.test(static_cast<unsigned char>(*character))
                        : hasLongCharacters && setHoldsCharacter(set, character, length)) {
            return character;
        }
        character += length;
    }
    return nullptr;
}

// The "C" locale's case mapping: only the ASCII letters change, whatever the
// code page and whatever the C library's current locale says.
int byteToLower(int byte) noexcept {
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

int byteToUpper(int byte) noexcept {
    return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
}

std::size_t mbCharLength(const char *text) noexcept {
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    return inUtf8() ? utf8CharLength(text) : 1;
}

} // namespace vqcmn::text
