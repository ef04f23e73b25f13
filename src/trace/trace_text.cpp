#include "trace/trace_text.h"

#include "platform/kernel.h"

namespace vqcmn::trace {

std::size_t fittingLength(const char *text, std::size_t limit) noexcept {
    std::size_t length = 0;
    while (length < limit) {
        std::size_t step = os::mbCharLength(text + length);
        if (step == 0 || length + step > limit) {
            break;
        }
        length += step;
    }
    return length;
}

} // namespace vqcmn::trace
