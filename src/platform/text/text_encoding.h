// SPDX-License-Identifier: Apache-2.0
// Decoding and encoding of the two 8-bit code pages the layer supports:
// UTF-8 and 1252. Shared by the wide conversions and the multi-byte text
// functions so that both agree on where a character starts and ends.
#ifndef VQCMN_PLATFORM_TEXT_ENCODING_H
#define VQCMN_PLATFORM_TEXT_ENCODING_H

#include <cstddef>
#include <cstdint>

namespace vqcmn::text {

constexpr unsigned kCodePageUtf8 = 65001;
constexpr unsigned kCodePage1252 = 1252;
constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Step {
    std::size_t length; // bytes consumed, at least 1 when available > 0
    bool valid;         // false: a maximal invalid subpart, one U+FFFD
};

// Decodes one character from at most `available` bytes. Only well-formed
// sequences are characters (no overlongs, surrogates or values beyond
// U+10FFFF); an invalid sequence consumes its longest valid-looking prefix,
// at least one byte. A NUL never continues a sequence, so a NUL-terminated
// text may be decoded with SIZE_MAX available.
inline Utf8Step decodeUtf8(const unsigned char *text, std::size_t available,
                           char32_t &codePoint) noexcept {
    const unsigned lead = text[0];
    if (lead < 0x80) {
        codePoint = lead;
        return {1, true};
    }
    std::size_t needed;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        codePoint = lead & 0x0Fu;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        codePoint = lead & 0x07u;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        codePoint = kReplacementCharacter;
        return {1, false};
    }
    std::size_t length = 1;
    for (std::size_t i = 0; i < needed; ++i) {
        if (length >= available) {
            codePoint = kReplacementCharacter;
            return {length, false};
        }
        const unsigned byte = text[length];
        if (byte < low || byte > high) {
            codePoint = kReplacementCharacter;
            return {length, false};
        }
        low = 0x80;
        high = 0xBF;
        codePoint = (codePoint << 6) | (byte & 0x3Fu);
        ++length;
    }
    return {length, true};
}

// Bytes of the UTF-8 form of a code point (1..4).
inline std::size_t utf8Length(char32_t codePoint) noexcept {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form; `out` has room for utf8Length(codePoint) bytes.
inline void encodeUtf8(char32_t codePoint, unsigned char *out) noexcept {
    if (codePoint < 0x80) {
        out[0] = static_cast<unsigned char>(codePoint);
    } else if (codePoint < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    } else {
        out[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    }
}

// Code page 1252: every byte is a character. 0x80-0x9F hold the typographic
// characters; the five unassigned bytes stand for the C1 controls of the same
// value, so that every byte survives a round trip.
char16_t cp1252ToUnicode(unsigned char byte) noexcept;
// The byte of a character, or false when 1252 has none.
bool unicodeToCp1252(char32_t codePoint, unsigned char &byte) noexcept;

// The code page meant by a conversion's CodePage argument: CP_ACP and
// CP_THREAD_ACP follow the thread; 0 when the page is not supported.
unsigned resolveCodePage(unsigned codePage) noexcept;

} // namespace vqcmn::text

#endif // VQCMN_PLATFORM_TEXT_ENCODING_H
