// SPDX-License-Identifier: Apache-2.0
// The kernel thread id, cached per thread. A fork child starts with the
// forking thread's cache, which holds the parent's id; the atfork handler
// clears it so that the child asks the kernel again, and counts the fork.
//
// The cache uses the default thread-local model, never initial-exec: a
// library with initial-exec variables needs room in the static TLS block,
// which a host that loads it late (dlopen) may have used up. The library is
// built with TLS descriptors where the compiler has them, so a thread whose
// block is static still reaches the variable without a __tls_get_addr call.
#include "platform/os/kernel.h"

#include <vqcmn/platform.h>

#include "platform/os/Unix/thread_id.inc"

namespace vqcmn::os {

namespace {

constinit thread_local unsigned long cachedThreadId = 0;
constinit std::atomic<std::uint32_t> forks{0};

void forgetThreadIdInChild() noexcept {
    cachedThreadId = 0;
    forks.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

unsigned long currentThreadId() noexcept {
    unsigned long id = cachedThreadId;
    if (id == 0) {
        id = kernelThreadId();
        cachedThreadId = id;
    }
    return id;
}

void registerThreadForkHandler() noexcept {
    registerForkHandlers(nullptr, nullptr, &forgetThreadIdInChild);
}

std::uint32_t forkGeneration() noexcept {
    return forks.load(std::memory_order_relaxed);
}

} // namespace vqcmn::os

DWORD GetCurrentThreadId(void) {
    return static_cast<DWORD>(vqcmn::os::currentThreadId());
}
