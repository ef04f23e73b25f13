// SPDX-License-Identifier: Apache-2.0
// The library's atfork handlers: its process-wide locks stay usable in a
// fork child, also when other threads used them at the moment of the fork.
//
// Prepare takes every lock, outermost first in the order the library nests
// them: the element tree's structure lock, the 128 locks of the object-lock
// pool, the trace's lock, its object logs, the debugger sink, the interface
// and clipboard tables, and the events' guards last, since taking any lock
// above may have to wait on an event. The parent gives them back in
// reverse. The child first empties the events' waiter queues (their waiters
// are threads the child does not have), then gives back the rest: the
// child's thread owns what the forking thread took (lock ownership survives
// fork).
//
// The event pool is not held: a thread of the parent may have been in the
// middle of changing its list, so the child starts a pool of its own and
// keeps the parent's copy untouched (and reachable, so that it is not taken
// for a leak).
#include "frame/on_heap.h"
#include "frame/services.h"
#include "sync/thread_state.h"

#include <vqcmn/eventpool.h>
#include <vqcmn/sync.h>
#include <vqcmn/trace.h>

namespace vqcmn::frame {
namespace {

// The trace the prepare handler locked; fork() runs its three handlers on
// one thread, so no lock is needed.
VQCmnTrace *lockedTrace = nullptr;
// Only written: volatile keeps the store, and so the parent's pool in
// reach.
VQCmnEventPool *volatile parentPoolInChild = nullptr;
const os::ForkHooks *upperHooks = nullptr;
// The object-lock pool the prepare handler locked.
VQCmnObjectLock *lockedPool = nullptr;

// The handlers take locks in prepare that parent or child give back, a hold
// across two functions that the analysis cannot follow.
// The pool's locks by index. A thread holds at most one of them at a time,
// so taking all of them in index order cannot wait in a circle.
struct PoolLocks : VQCmnObjectLock {
    static VQCmnSync &at(VQCmnObjectLock *pool, int index) {
        return (pool->*(&PoolLocks::locks))[index];
    }
    static constexpr int count = 128;
};

void releasePool() VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    if (lockedPool != nullptr) {
        for (int index = PoolLocks::count - 1; index >= 0; --index) {
            PoolLocks::at(lockedPool, index).unlock();
        }
        lockedPool = nullptr;
    }
}

void prepare() VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    if (upperHooks != nullptr) {
        upperHooks->prepare();
    }
    lockedPool = objectLockPool;
    if (lockedPool != nullptr) {
        for (int index = 0; index < PoolLocks::count; ++index) {
            PoolLocks::at(lockedPool, index).lock();
        }
    }
    lockedTrace = trace;
    if (lockedTrace != nullptr) {
        lockedTrace->lock.lock();
        lockedTrace->objectLog.lock();
        lockedTrace->comObjectLog.lock();
    }
    os::debugOutputForkHooks.prepare();
    os::registryForkHooks.prepare();
    os::clipboardForkHooks.prepare();
    os::eventForkHooks.prepare();
}

void releaseTrace() VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    if (lockedTrace != nullptr) {
        lockedTrace->comObjectLog.unlock();
        lockedTrace->objectLog.unlock();
        lockedTrace->lock.unlock();
        lockedTrace = nullptr;
    }
}

void parent() {
    os::eventForkHooks.parent();
    os::clipboardForkHooks.parent();
    os::registryForkHooks.parent();
    os::debugOutputForkHooks.parent();
    releaseTrace();
    releasePool();
    if (upperHooks != nullptr) {
        upperHooks->parent();
    }
}

void child() {
    sync::resetThreadSlotsInForkChild();
    os::eventForkHooks.child();
    os::clipboardForkHooks.child();
    os::registryForkHooks.child();
    os::debugOutputForkHooks.child();
    releaseTrace();
    releasePool();
    if (upperHooks != nullptr) {
        upperHooks->child();
    }
    if (VQCmnEventPool *inherited = eventPool) {
        parentPoolInChild = inherited;
        // Without a pool the locks make their events themselves, so a pool
        // that cannot be made costs only the recycling.
        eventPool = nullptr;
        try {
            eventPool = createOnHeap<VQCmnEventPool>();
        } catch (...) {
        }
    }
}

} // namespace

void setUpperForkHooks(const os::ForkHooks *hooks) noexcept {
    upperHooks = hooks;
}

void registerForkHandlers() noexcept {
    // First, so that every child handler below already sees the fork
    // counted (a lock tells the parent's stale waiter queue by it).
    os::registerThreadForkHandler();
    os::registerForkHandlers(&prepare, &parent, &child);
}

} // namespace vqcmn::frame
