// SPDX-License-Identifier: Apache-2.0
// Wide-to-8-bit conversion with character-safe cuts, and the growing text
// buffer of the array texts.
#include "trace/diagtext_text.h"

#include "platform/os/kernel.h"
#include "platform/text/mb_text.h"

#include <vqcmn/platform.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vqcmn::diagtext {
namespace {

bool isHighSurrogate(OLECHAR unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(OLECHAR unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Units of the text before its NUL, counting no further than limit but never
// ending between the two halves of a surrogate pair; ascii tells whether all
// of them are below 0x80.
std::size_t unitsUpTo(const OLECHAR *wide, std::size_t limit, bool &ascii) noexcept {
    std::size_t units = 0;
    OLECHAR seen = 0;
    while (units < limit && wide[units] != 0) {
        seen |= wide[units];
        ++units;
    }
    if (units == limit && units > 0 && isHighSurrogate(wide[units - 1]) &&
        isLowSurrogate(wide[units])) {
        ++units;
    }
    ascii = seen < 0x80;
    return units;
}

// Bytes of the converted text (length bytes, NUL-terminated) that fit in
// maxBytes without splitting a character.
std::size_t cutLength(const char *text, std::size_t length, std::size_t maxBytes) noexcept {
    if (length <= maxBytes) {
        return length;
    }
    if (vqcmn::text::threadCodePage() != CP_UTF8) {
        return maxBytes; // one byte a character
    }
    // The converter writes well-formed UTF-8: the cut moves back over the
    // continuation bytes of the character that would not fit.
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

} // namespace

void Piece::set(const char *constant) noexcept {
    text = constant;
    length = std::strlen(constant);
}

void Piece::format(const char *formatText, ...) noexcept {
    va_list arguments;
    va_start(arguments, formatText);
    const int written = std::vsnprintf(buffer, kCapacity, formatText, arguments);
    va_end(arguments);
    text = buffer;
    if (written < 0) {
        buffer[0] = '\0';
        length = 0;
    } else {
        length = static_cast<std::size_t>(written) < kCapacity ? static_cast<std::size_t>(written)
                                                               : kCapacity - 1;
    }
}

void setWideCut(Piece &piece, const OLECHAR *wide, std::size_t maxBytes) noexcept {
    if (!wide) {
        piece.set(kNullText);
        return;
    }
    if (maxBytes > kLongestCut) {
        maxBytes = kLongestCut;
    }
    // Only the start of the text can show. Every character takes at least one
    // byte and at most two units, so 2 * (maxBytes + 1) units are enough to
    // know where the cut falls; each unit gives at most three bytes.
    constexpr std::size_t kMaxUnits = 2 * (kLongestCut + 1);
    char converted[3 * (kMaxUnits + 1) + 1];
    bool ascii = false;
    const std::size_t units = unitsUpTo(wide, 2 * (maxBytes + 1), ascii);
    if (units == 0) {
        piece.set("");
        return;
    }
    if (ascii) {
        // Both ANSI code pages (UTF-8 and 1252) keep ASCII as it is.
        const std::size_t length = units < maxBytes ? units : maxBytes;
        for (std::size_t i = 0; i < length; ++i) {
            piece.buffer[i] = static_cast<char>(wide[i]);
        }
        piece.buffer[length] = '\0';
        piece.text = piece.buffer;
        piece.length = length;
        return;
    }
    const int bytes =
        WideCharToMultiByte(CP_THREAD_ACP, 0, wide, static_cast<int>(units), converted,
                            static_cast<int>(sizeof converted - 1), nullptr, nullptr);
    if (bytes <= 0) {
        piece.set(kNullText);
        return;
    }
    converted[bytes] = '\0';
    const std::size_t length = cutLength(converted, static_cast<std::size_t>(bytes), maxBytes);
    std::memcpy(piece.buffer, converted, length);
    piece.buffer[length] = '\0';
    piece.text = piece.buffer;
    piece.length = length;
}

bool assignWide(VQCmnString *text, const OLECHAR *wide) noexcept {
    const int needed =
        wide ? WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr) : 0;
    char *buffer = needed > 0 ? text->getBuffer(static_cast<unsigned long>(needed - 1)) : nullptr;
    if (!buffer || WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, buffer, needed, nullptr,
                                       nullptr) != needed) {
        text->empty();
        return false;
    }
    return true;
}

Builder::~Builder() {
    if (data_ != inline_) {
        os::heapFree(data_);
    }
}

bool Builder::reserve(std::size_t more) noexcept {
    if (failed_) {
        return false;
    }
    if (capacity_ - length_ > more) {
        return true;
    }
    std::size_t capacity = capacity_;
    while (capacity - length_ <= more) {
        if (__builtin_mul_overflow(capacity, std::size_t{2}, &capacity)) {
            failed_ = true;
            return false;
        }
    }
    char *grown = static_cast<char *>(os::heapAlloc(capacity));
    if (!grown) {
        failed_ = true;
        return false;
    }
    std::memcpy(grown, data_, length_);
    if (data_ != inline_) {
        os::heapFree(data_);
    }
    data_ = grown;
    capacity_ = capacity;
    return true;
}

void Builder::append(const char *text, std::size_t length) noexcept {
    if (reserve(length)) {
        std::memcpy(data_ + length_, text, length);
        length_ += length;
    }
}

void Builder::append(const char *text) noexcept {
    append(text, std::strlen(text));
}

void Builder::format(const char *formatText, ...) noexcept {
    char scratch[128];
    va_list arguments;
    va_start(arguments, formatText);
    const int written = std::vsnprintf(scratch, sizeof scratch, formatText, arguments);
    va_end(arguments);
    if (written < 0) {
        return;
    }
    // The callers format heads and numbers, which always fit the scratch.
    const std::size_t length = static_cast<std::size_t>(written) < sizeof scratch
                                   ? static_cast<std::size_t>(written)
                                   : sizeof scratch - 1;
    append(scratch, length);
}

void Builder::storeInto(VQCmnString *target) const noexcept {
    if (failed_) {
        target->empty();
        return;
    }
    storeText(target, data_, length_);
}

void storeText(VQCmnString *target, const char *text, std::size_t length) noexcept {
    // getBuffer looks only at the length of the text the string holds now,
    // not at its block, so a block that is large enough is taken directly.
    char *buffer = *target;
    if (!buffer || os::heapBlockSize(buffer) <= length) {
        buffer = target->getBuffer(static_cast<unsigned long>(length));
    }
    if (!buffer) {
        target->empty();
        return;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

} // namespace vqcmn::diagtext
