// COM task memory of the stand-in layer: the library's heap under the COM
// names, so that texts handed out in task memory obey the failure switch.
#include "platform/kernel.h"

#include <vqcmn/platform.h>

LPVOID CoTaskMemAlloc(size_t cb) {
    return vqcmn::os::taskAlloc(cb);
}

LPVOID CoTaskMemRealloc(LPVOID pv, size_t cb) {
    return vqcmn::os::taskRealloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) {
    vqcmn::os::taskFree(pv);
}
