// SPDX-License-Identifier: Apache-2.0
// Multi-byte text in the thread's ANSI code page: the code-page-aware
// comparisons and searches the string, the trace and the element paths use.
// Portable code on top of the code-page tables; thread-safe, throws nothing.
#ifndef VQCMN_PLATFORM_TEXT_MB_TEXT_H
#define VQCMN_PLATFORM_TEXT_MB_TEXT_H

#include <cstddef>

namespace vqcmn::text {

// UTF-8 (65001) unless the thread set 1252. A match never starts inside a
// multi-byte character.

unsigned threadCodePage() noexcept;
// 65001 or 1252; returns the previous page, or 0 (unchanged) for another.
unsigned setThreadCodePage(unsigned codePage) noexcept;
// _mbscmp: <0, 0, >0; exact and case-sensitive.
int mbCompare(const char *first, const char *second) noexcept;
// _mbsstr: first occurrence of needle in text, or null.
const char *mbFindText(const char *text, const char *needle) noexcept;
// _mbspbrk: first character of text that is one of the characters of set.
const char *mbFindAnyOf(const char *text, const char *set) noexcept;
// tolower/toupper of the C library on one byte (passed as unsigned char);
// bytes that belong to a multi-byte character are left alone by the callers,
// which use mbCharLength to step.
int byteToLower(int byte) noexcept;
int byteToUpper(int byte) noexcept;
// Number of bytes of the character starting at text (1 for a lone or invalid
// byte, 0 at the NUL).
std::size_t mbCharLength(const char *text) noexcept;

} // namespace vqcmn::text

#endif // VQCMN_PLATFORM_TEXT_MB_TEXT_H
