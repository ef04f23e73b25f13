// SPDX-License-Identifier: Apache-2.0
// The thread's ANSI code page. Each thread starts in UTF-8; a thread that
// works with 1252 text sets it for itself, so threads never disturb each
// other and the C library's locale plays no part.
#include "platform/os/kernel.h"
#include "platform/text/mb_text.h"
#include "platform/text/text_encoding.h"

#include <vqcmn/platform.h>

namespace vqcmn::text {
namespace {

thread_local unsigned threadPage = kCodePageUtf8;

} // namespace

unsigned threadCodePage() noexcept {
    return threadPage;
}

unsigned setThreadCodePage(unsigned codePage) noexcept {
    if (codePage != kCodePageUtf8 && codePage != kCodePage1252) {
        return 0;
    }
    const unsigned previous = threadPage;
    threadPage = codePage;
    return previous;
}

unsigned resolveCodePage(unsigned codePage) noexcept {
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return threadPage;
    case kCodePageUtf8:
    case kCodePage1252:
        return codePage;
    default:
        return 0;
    }
}

} // namespace vqcmn::text

unsigned VQCmnSetThreadCodePage(unsigned codePage) {
    return vqcmn::text::setThreadCodePage(codePage);
}

unsigned VQCmnGetThreadCodePage(void) {
    return vqcmn::text::threadCodePage();
}
