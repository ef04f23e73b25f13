// SPDX-License-Identifier: Apache-2.0
// VQCmnString: the library's owned, NUL-terminated 8-bit text.
//
// One heap pointer and nothing else: no stored length, no spare capacity,
// deep copies on every copy and assignment; a move hands the block on and
// leaves the source empty (null). A null pointer and "" both mean the empty
// text. Comparison and search follow the calling thread's ANSI code
// page (UTF-8 unless the thread chose 1252). The class throws nothing: when
// memory runs out a copy, join or format leaves the string empty (null), while
// getBuffer and replace keep the old text and report the failure (null, 0).
// One object may be read from several threads; writing it while another
// thread uses it is the caller's business.
//
// Strings compare by their text, byte by byte (the order of the code pages),
// with VQCmnString, const char *, std::string_view and std::string on either
// side; null equals "" and a null pointer, as in areEqual. A std::string_view
// or std::string is copied up to its first NUL, which the string cannot hold.
#ifndef VQCMN_STRING_H
#define VQCMN_STRING_H

#include <vqcmn/export.h>

#include <compare>
#include <concepts>
#include <cstdarg>
#include <string>
#include <string_view>

class VQCMN_API VQCmnString {
public:
    VQCmnString();
    VQCmnString(const char *text);
    VQCmnString(char c);
    VQCmnString(const VQCmnString &other);
    VQCmnString(const VQCmnString *other);
    // Takes other's block without copying; other is left empty (null).
    VQCmnString(VQCmnString &&other) noexcept : data(other.data) { other.data = nullptr; }
    // Null for a view without data, else a copy (up to a NUL inside).
    VQCmnString(std::string_view text);
    // Inline, so that the library's interface does not depend on the
    // standard library's string layout.
    VQCmnString(const std::string &text) : VQCmnString(std::string_view(text)) {}
    ~VQCmnString();

    // Releases the text; the string stays usable and is empty (null).
    void empty();

    const VQCmnString &operator=(const VQCmnString &other);
    // Releases the current text and takes other's block; other is left empty
    // (null). Moving a string onto itself keeps its text.
    const VQCmnString &operator=(VQCmnString &&other) noexcept;
    const VQCmnString &operator=(const char *text);
    const VQCmnString &operator=(char c);
    const VQCmnString &operator=(std::string_view text);
    const VQCmnString &operator=(const std::string &text) { return *this = std::string_view(text); }

    VQCmnString operator+(const VQCmnString &other);
    VQCmnString operator+(const char *text);
    VQCmnString operator+(char c);
    const VQCmnString &operator+=(const VQCmnString &other);
    const VQCmnString &operator+=(const char *text);
    const VQCmnString &operator+=(char c);

    // The text itself; null for a string without a block.
    operator char *();
    operator const char *() const;

    unsigned long getLength() const;
    int isEmpty() const;

    // The text; an empty view for a string without a block. Valid until the
    // string changes.
    std::string_view view() const noexcept {
        return data ? std::string_view(data) : std::string_view();
    }
    // Below 0, 0 or above 0 as the text orders before, equal to or after
    // other, by unsigned bytes; 0 exactly when areEqual finds them equal.
    int compare(std::string_view other) const noexcept;
    int compare(const char *other) const noexcept;

    friend bool operator==(const VQCmnString &left, const VQCmnString &right) noexcept {
        return left.compare(right.view()) == 0;
    }
    friend bool operator==(const VQCmnString &left, const char *right) noexcept {
        return left.compare(right) == 0;
    }
    // Without it a char buffer would match the built-in comparison of
    // pointers (through operator char *) as well. A template, so that a null
    // pointer constant (nullptr, NULL, 0) still goes to the const char * form.
    template <class Char>
    requires std::same_as<Char, char>
    friend bool operator==(const VQCmnString &left, Char *right) noexcept {
        return left.compare(right) == 0;
    }
    friend bool operator==(const VQCmnString &left, std::string_view right) noexcept {
        return left.compare(right) == 0;
    }
    // Without it a std::string would convert to a view and to a VQCmnString
    // equally well.
    friend bool operator==(const VQCmnString &left, const std::string &right) noexcept {
        return left.compare(std::string_view(right)) == 0;
    }
    friend std::strong_ordering operator<=>(const VQCmnString &left,
                                            const VQCmnString &right) noexcept {
        return left.compare(right.view()) <=> 0;
    }
    friend std::strong_ordering operator<=>(const VQCmnString &left, const char *right) noexcept {
        return left.compare(right) <=> 0;
    }
    template <class Char>
    requires std::same_as<Char, char>
    friend std::strong_ordering operator<=>(const VQCmnString &left, Char *right) noexcept {
        return left.compare(right) <=> 0;
    }
    friend std::strong_ordering operator<=>(const VQCmnString &left,
                                            std::string_view right) noexcept {
        return left.compare(right) <=> 0;
    }
    friend std::strong_ordering operator<=>(const VQCmnString &left,
                                            const std::string &right) noexcept {
        return left.compare(std::string_view(right)) <=> 0;
    }

    // Exchanges the texts of two strings; nothing is copied or allocated.
    void swap(VQCmnString &other) noexcept;
    // Hands the text's heap block (null when empty) to the caller, who frees
    // it with freeMemory or gives it to adoptData; the string is left empty.
    char *detachData() noexcept;
    // Releases the current text and takes block: null, or a NUL-terminated
    // block of the library heap (from detachData or allocateMemory).
    void adoptData(char *block) noexcept;
    // Makes room for length characters and the NUL and returns the text for
    // the caller to write into; null (old text kept) when out of memory.
    char *getBuffer(unsigned long length);

    // 1 when both texts are equal; null equals "" and null.
    static int areEqual(const char *first, const char *second);

    // Case change of the bytes from index start on, as tolower/toupper do;
    // bytes of multi-byte characters are never changed.
    void makeLower(unsigned long start);
    void makeUpper(unsigned long start);
    // Replaces every non-overlapping occurrence, scanning from the start and
    // never matching part of a multi-byte character; returns how many. 0,
    // with the text unchanged, when out of memory, for an empty oldText and
    // for a null argument.
    int replace(const char *oldText, const char *newText);
    // printf-style, of any length; arguments may point into this string's
    // own text. The block is kept when the result fits in it (a pointer from
    // getBuffer stays valid). Empty (null) when out of memory, for a null
    // format, or when the formatting itself fails.
    void format(const char *formatText, ...) __attribute__((format(printf, 2, 3)));

    // A new UTF-16 copy in COM task memory (free with CoTaskMemFree); null
    // when out of memory.
    static char16_t *cloneToWCHAR(VQCmnString &text);
    char16_t *cloneToWCHAR();

    void Empty() { empty(); }
    char *GetBuffer(unsigned long length) { return getBuffer(length); }
    unsigned long GetLength() const { return getLength(); }
    int IsEmpty() const { return isEmpty(); }
    void MakeLower() { makeLower(0); }
    void MakeUpper() { makeUpper(0); }
    int Replace(const char *oldText, const char *newText) { return replace(oldText, newText); }
    void Format(const char *formatText, ...) __attribute__((format(printf, 2, 3)));

protected:
    // A new heap block: the current text, then count bytes of source, then a
    // NUL. Null when out of memory. The object is not changed.
    char *addData(const char *source, unsigned long count) const;
    // Releases the current block and takes block (heap, or null).
    void setData(char *block);

    char *data;

private:
    // The body of format and Format.
    void formatArguments(const char *formatText, va_list arguments)
        __attribute__((format(printf, 2, 0)));
};

#endif // VQCMN_STRING_H
