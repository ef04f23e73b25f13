// initVQCmn and exitVQCmn, and the library's load and unload.
//
// The event pool comes first so that every lock made afterwards (the 128 of
// the object-lock pool, those of the trace) draws its event from it, and it
// goes last so that they can give their events back to it.
#include "frame/services.h"

#include <vqcmn/eventpool.h>
#include <vqcmn/sync.h>
#include <vqcmn/trace.h>

using vqcmn::frame::createService;
using vqcmn::frame::destroyService;

void initVQCmn() {
    // 1. The event pool.
    if (!vqcmn::frame::eventPool) {
        vqcmn::frame::eventPool = createService<VQCmnEventPool>();
    }

    // 2. The object-lock pool.
    if (!vqcmn::frame::objectLockPool) {
        vqcmn::frame::objectLockPool = createService<VQCmnObjectLock>();
    }

    // 3. The trace.
    if (!vqcmn::frame::trace) {
        vqcmn::frame::trace = createService<VQCmnTrace>();
    }
}

void exitVQCmn() {
    // 1. The trace: its report of the live objects still reaches the
    // handler, and getOPCTrace() answers while it ends.
    if (vqcmn::frame::trace) {
        destroyService(vqcmn::frame::trace);
        vqcmn::frame::trace = nullptr;
    }

    // 2. The object-lock pool: its locks still give their events back to the
    // event pool.
    if (vqcmn::frame::objectLockPool) {
        destroyService(vqcmn::frame::objectLockPool);
        vqcmn::frame::objectLockPool = nullptr;
    }

    // 3. The event pool: withdrawn before it is destroyed, so that the lock
    // of its own list closes its event instead of handing it back.
    if (VQCmnEventPool *pool = vqcmn::frame::eventPool) {
        vqcmn::frame::eventPool = nullptr;
        destroyService(pool);
    }
}

namespace {

// Load and unload of the library. Priority 101 runs start-up before the
// application's own static objects are built (also when the library is linked
// statically) and shutdown after they are gone. An exception from initVQCmn
// is not caught, as a failed load must not look like a good one.
__attribute__((constructor(101))) void attachProcess() {
    vqcmn::frame::registerForkHandlers();
    initVQCmn();
}

__attribute__((destructor(101))) void detachProcess() {
    exitVQCmn();
}

} // namespace
