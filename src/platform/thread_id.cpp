// The kernel thread id, cached per thread. A fork child starts with the
// forking thread's cache, which holds the parent's id; the atfork handler
// clears it so that the child asks the kernel again.
#include "platform/kernel.h"

#include <vqcmn/platform.h>

#include "Unix/ThreadId.inc"

namespace vqcmn::os {

namespace detail {
constinit thread_local unsigned long cachedThreadId = 0;
} // namespace detail

namespace {

void forgetThreadIdInChild() noexcept {
    detail::cachedThreadId = 0;
}

// Registered when the library loads, before any thread can fork through it.
[[maybe_unused]] const bool forkHandlerRegistered =
    registerForkChildHandler(&forgetThreadIdInChild);

} // namespace

unsigned long cacheCurrentThreadId() noexcept {
    const unsigned long id = kernelThreadId();
    detail::cachedThreadId = id;
    return id;
}

} // namespace vqcmn::os

DWORD GetCurrentThreadId(void) {
    return static_cast<DWORD>(vqcmn::os::currentThreadId());
}
