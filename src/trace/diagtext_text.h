// SPDX-License-Identifier: Apache-2.0
// Building blocks of the diagnostic texts: wide texts made 8-bit and cut on a
// character boundary, and a growing buffer for texts of unknown length.
#ifndef VQCMN_TRACE_DIAGTEXT_TEXT_H
#define VQCMN_TRACE_DIAGTEXT_TEXT_H

#include <vqcmn/oleauto.h>
#include <vqcmn/string.h>

#include <cstddef>

namespace vqcmn::diagtext {

// The text that stands for a null or unconvertible wide text.
inline constexpr char kNullText[] = "(null)";

// A short piece of 8-bit text: the value part of one diagnostic text. It
// points either into its own buffer or at a constant text.
struct Piece {
    // Large enough for the cut of a wide text (at most kLongestCut bytes plus
    // the last character's bytes) and for every formatted number.
    static constexpr std::size_t kCapacity = 320;
    char buffer[kCapacity];
    const char *text = "";
    std::size_t length = 0;

    void set(const char *constant) noexcept;
    // printf-style into the buffer (cut at its end, never beyond it).
    void format(const char *formatText, ...) noexcept __attribute__((format(printf, 2, 3)));
};

// The longest cut any diagnostic text asks for.
inline constexpr std::size_t kLongestCut = 90;

// Sets piece to the first maxBytes bytes (maxBytes <= kLongestCut) of the
// NUL-terminated wide text converted to the calling thread's ANSI code page,
// cut before a character that would not fit whole. A null text or one that
// cannot be converted gives "(null)".
void setWideCut(Piece &piece, const OLECHAR *wide, std::size_t maxBytes) noexcept;

// The whole NUL-terminated wide text in the thread's ANSI code page into
// text; false (text emptied) when it cannot be converted.
bool assignWide(VQCmnString *text, const OLECHAR *wide) noexcept;

// Replaces target's text by the length bytes of text (no NUL among them).
// The string's block is reused when it is large enough; target is emptied
// when memory runs out.
void storeText(VQCmnString *target, const char *text, std::size_t length) noexcept;

// A text of any length, grown on the library heap; after a failed growth it
// stays failed and appends nothing more.
class Builder {
public:
    Builder() noexcept = default;
    ~Builder();
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;

    void append(const char *text, std::size_t length) noexcept;
    void append(const char *text) noexcept;
    void append(const Piece &piece) noexcept { append(piece.text, piece.length); }
    void format(const char *formatText, ...) noexcept __attribute__((format(printf, 2, 3)));

    // Moves the text into target; target is emptied when memory ran out.
    void storeInto(VQCmnString *target) const noexcept;

private:
    bool reserve(std::size_t more) noexcept;

    char inline_[256];
    char *data_ = inline_;
    std::size_t length_ = 0;
    std::size_t capacity_ = sizeof inline_;
    bool failed_ = false;
};

} // namespace vqcmn::diagtext

#endif // VQCMN_TRACE_DIAGTEXT_TEXT_H
