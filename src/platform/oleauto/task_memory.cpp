// SPDX-License-Identifier: Apache-2.0
// COM task memory of the stand-in layer: the library's heap under the COM
// names, so that texts handed out in task memory obey the failure switch.
#include "platform/oleauto/task_memory.h"
#include "platform/os/kernel.h"

#include <vqcmn/platform.h>

namespace vqcmn::ole {

void *taskAlloc(std::size_t size) noexcept {
    return os::heapAlloc(size);
}

void *taskRealloc(void *block, std::size_t size) noexcept {
    if (block == nullptr) {
        return os::heapAlloc(size);
    }
    if (size == 0) {
        os::heapFree(block);
        return nullptr;
    }
    return os::heapRealloc(block, size);
}

void taskFree(void *block) noexcept {
    os::heapFree(block);
}

} // namespace vqcmn::ole

LPVOID CoTaskMemAlloc(size_t cb) {
    return vqcmn::ole::taskAlloc(cb);
}

LPVOID CoTaskMemRealloc(LPVOID pv, size_t cb) {
    return vqcmn::ole::taskRealloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) {
    vqcmn::ole::taskFree(pv);
}
