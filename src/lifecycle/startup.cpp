// SPDX-License-Identifier: Apache-2.0
// initVQCmn and exitVQCmn, and the library's load and unload.
//
// The event pool comes first so that every lock made afterwards (the 128 of
// the object-lock pool, those of the trace) draws its event from it, and it
// goes last so that they can give their events back to it.
#include "frame/on_heap.h"
#include "frame/services.h"
#include "lifecycle/fork_handlers.h"
#include "platform/os/kernel.h"

#include <vqcmn/eventpool.h>
#include <vqcmn/sync.h>
#include <vqcmn/trace.h>

using vqcmn::frame::createOnHeap;
using vqcmn::frame::destroyOnHeap;

void initVQCmn() {
    // 1. The event pool.
    if (!vqcmn::frame::eventPool) {
        vqcmn::frame::eventPool = createOnHeap<VQCmnEventPool>();
    }

    // 2. The object-lock pool.
    if (!vqcmn::frame::objectLockPool) {
        vqcmn::frame::objectLockPool = createOnHeap<VQCmnObjectLock>();
    }

    // 3. The trace.
    if (!vqcmn::frame::trace) {
        vqcmn::frame::trace = createOnHeap<VQCmnTrace>();
    }
}

void exitVQCmn() {
    // 1. The trace: its report of the live objects still reaches the
    // handler, and getOPCTrace() answers while it ends.
    if (vqcmn::frame::trace) {
        destroyOnHeap(vqcmn::frame::trace);
        vqcmn::frame::trace = nullptr;
    }

    // 2. The object-lock pool: its locks still give their events back to the
    // event pool.
    if (vqcmn::frame::objectLockPool) {
        destroyOnHeap(vqcmn::frame::objectLockPool);
        vqcmn::frame::objectLockPool = nullptr;
    }

    // 3. The event pool: withdrawn before it is destroyed, so that the lock
    // of its own list closes its event instead of handing it back.
    if (VQCmnEventPool *pool = vqcmn::frame::eventPool) {
        vqcmn::frame::eventPool = nullptr;
        destroyOnHeap(pool);
    }
}

namespace {

// The process ends (exit() or the return from main) while other threads may
// still run: they may be writing trace lines, browsing the tree or taking
// locks, and nothing stops them before the last instruction. So the ending
// does what can be finished, the trace's report of the live objects and the
// closing of its files, and frees nothing: every service stays valid, and a
// line written afterwards goes to the debugger output only. An application
// that calls exitVQCmn itself, with no other thread using the library,
// still frees everything.
void endProcess() noexcept {
    if (VQCmnTrace *trace = vqcmn::frame::trace) {
        trace->closeAtProcessEnd();
    }
}

// Load and unload of the library. Priority 101 runs start-up before the
// application's own static objects are built (also when the library is linked
// statically) and shutdown after they are gone. An exception from initVQCmn
// is not caught, as a failed load must not look like a good one.
__attribute__((constructor(101))) void attachProcess() {
    vqcmn::os::keepLibraryLoaded();
    vqcmn::lifecycle::installForkHandlers();
    initVQCmn();
}

__attribute__((destructor(101))) void detachProcess() {
    endProcess();
}

} // namespace
