// SPDX-License-Identifier: Apache-2.0
// The size limit of the trace's file pair, shared by its set-up and its
// writing.
#ifndef VQCMN_TRACE_FILE_SIZE_LIMIT_H
#define VQCMN_TRACE_FILE_SIZE_LIMIT_H

#include <cstdint>

namespace vqcmn::trace {

// The size limit of a trace that writes one file only: no size reaches it,
// so the writer never switches to a second file.
constexpr std::uint32_t kNoSecondFile = 0xFFFFFFFFu;

} // namespace vqcmn::trace

#endif // VQCMN_TRACE_FILE_SIZE_LIMIT_H
