// SPDX-License-Identifier: Apache-2.0
// VQCmnString::format: printf-style formatting of any length.
//
// The text is formatted into scratch space first (a small stack buffer, or a
// heap block of exactly the needed size), so arguments may point into the
// string's own text. The result then goes into the string's block when that
// block is large enough, so a pointer obtained from getBuffer stays valid;
// only a result that does not fit gets a new block.
#include <vqcmn/string.h>

#include "platform/os/kernel.h"
#include "string/text_block.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kStackScratch = 256;

} // namespace

void VQCmnString::format(const char *formatText, ...) {
    va_list arguments;
    va_start(arguments, formatText);
    formatArguments(formatText, arguments);
    va_end(arguments);
}

void VQCmnString::Format(const char *formatText, ...) {
    va_list arguments;
    va_start(arguments, formatText);
    formatArguments(formatText, arguments);
    va_end(arguments);
}

void VQCmnString::formatArguments(const char *formatText, va_list arguments) {
    if (!formatText) {
        empty();
        return;
    }
    char stackScratch[kStackScratch];
    va_list again;
    va_copy(again, arguments);
    const int needed = std::vsnprintf(stackScratch, sizeof stackScratch, formatText, arguments);
    if (needed < 0) {
        // An encoding error: nothing trustworthy was produced.
        va_end(again);
        empty();
        return;
    }
    const auto size = static_cast<std::size_t>(needed) + 1;
    char *result = stackScratch;
    char *heapScratch = nullptr;
    if (size > sizeof stackScratch) {
        heapScratch = vqcmn::text::allocateBlock(size);
        if (heapScratch) {
            std::vsnprintf(heapScratch, size, formatText, again);
        }
        result = heapScratch;
    }
    va_end(again);
    if (!result) {
        empty();
        return;
    }

    if (data && vqcmn::os::heapBlockSize(data) >= size) {
        std::memcpy(data, result, size);
        vqcmn::os::heapFree(heapScratch);
    } else if (heapScratch) {
        setData(heapScratch);
    } else {
        setData(vqcmn::text::copyText(result, size - 1));
    }
}
