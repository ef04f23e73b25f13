// SPDX-License-Identifier: Apache-2.0
#include "trace/trace_text.h"

#include "platform/os/kernel.h"
#include "platform/text/mb_text.h"

#include <cstring>

namespace vqcmn::trace {

std::size_t fittingLength(const char *text, std::size_t limit) noexcept {
    std::size_t length = 0;
    while (length < limit) {
        std::size_t step = vqcmn::text::mbCharLength(text + length);
        // With limit 3 and two-byte characters, length reaches 2, then 2 + 2 exceeds 3 and the
        // result is 2.
        if (step == 0 || length + step > limit) {
            break;
        }
        length += step;
    }
    return length;
}

const char *fitted(const char *text, std::size_t limit, char *cut) noexcept {
    // On this path cut stays unwritten, so callers must use the returned pointer, not cut.
    if (std::strlen(text) <= limit) {
        return text;
    }
    const std::size_t length = fittingLength(text, limit);
    std::memcpy(cut, text, length);
    // length is at most limit, so the NUL lands at cut[limit] at the latest.
    cut[length] = '\0';
    return cut;
}

} // namespace vqcmn::trace
