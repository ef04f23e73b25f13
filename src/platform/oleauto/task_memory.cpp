// SPDX-License-Identifier: Apache-2.0
// COM task memory of the stand-in layer: the library's heap under the COM
// names, so that texts handed out in task memory obey the failure switch.
#include "platform/oleauto/task_memory.h"
#include "platform/os/kernel.h"

#include <vqcmn/platform.h>

namespace vqcmn::os {

void *taskAlloc(std::size_t size) noexcept {
    return heapAlloc(size);
}

void *taskRealloc(void *block, std::size_t size) noexcept {
    if (block == nullptr) {
        return heapAlloc(size);
    }
    if (size == 0) {
        heapFree(block);
        return nullptr;
    }
    return heapRealloc(block, size);
}

void taskFree(void *block) noexcept {
    heapFree(block);
}

} // namespace vqcmn::os

LPVOID CoTaskMemAlloc(size_t cb) {
    return vqcmn::os::taskAlloc(cb);
}

LPVOID CoTaskMemRealloc(LPVOID pv, size_t cb) {
    return vqcmn::os::taskRealloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) {
    vqcmn::os::taskFree(pv);
}
