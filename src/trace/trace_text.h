// SPDX-License-Identifier: Apache-2.0
// Cutting texts for the trace's fixed-size buffers without splitting a
// character of the thread's code page.
#ifndef VQCMN_TRACE_TRACE_TEXT_H
#define VQCMN_TRACE_TRACE_TEXT_H

#include <cstddef>

namespace vqcmn::trace {

// The number of bytes of text, at most limit, that end on a character
// boundary (a NUL within limit ends the text). A character that does not fit
// is left out whole.
std::size_t fittingLength(const char *text, std::size_t limit) noexcept;

// text itself when it has at most limit bytes, else its fitting start copied
// into cut, which holds limit + 1 bytes.
const char *fitted(const char *text, std::size_t limit, char *cut) noexcept;

} // namespace vqcmn::trace

#endif // VQCMN_TRACE_TRACE_TEXT_H
