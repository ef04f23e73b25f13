// VQCmnSync: a recursive lock on one interlocked counter and an event.
//
// lockCount is -1 when the lock is free. Each lock call adds one, each unlock
// call takes one away, so an uncontended lock and unlock cost one interlocked
// increment and one decrement. A thread that finds the counter already taken
// by another thread sleeps on the auto-reset event; the owner's last unlock
// sees that someone is counted in and signals the event, which hands the lock
// to exactly one waiter (the counter is not given back in between, so a
// thread arriving later queues behind the waiter rather than barging in).
// Setting the event is a release and waking an acquire, so what the owner
// wrote is visible to the thread that takes over.
#include <vqcmn/sync.h>

#include <vqcmn/eventpool.h>
#include <vqcmn/frame.h>

#include "platform/kernel.h"

#include <thread>

namespace {

// Going on without an event would break mutual exclusion, so a thread that
// cannot make one yields and tries again until memory comes back.
void pauseForMemory() {
    std::this_thread::yield();
}

void *takeEvent() {
    VQCmnEventPool *pool = getEventPool();
    return pool ? pool->popEvent() : vqcmn::os::eventCreate();
}

// Never throws: when the pool has no room for the event, it is closed here.
void giveBackEvent(void *event) noexcept {
    if (VQCmnEventPool *pool = getEventPool()) {
        try {
            pool->pushEvent(event);
            return;
        } catch (...) {
        }
    }
    vqcmn::os::eventClose(event);
}

} // namespace

VQCmnSync::VQCmnSync() : lockCount(-1), event(takeEvent()), ownerThread(0), recursion(0) {}

// A lock that never needed an event (none could be made) has nothing to
// give back; a null handle must not enter the pool.
VQCmnSync::~VQCmnSync() {
    if (event) {
        giveBackEvent(event);
    }
}

// The event, made now when none could be had at construction. A waiter and
// the owner that must wake it may both come here: the first to install an
// event wins and the other closes its own.
void *VQCmnSync::contentionEvent() {
    std::atomic_ref<void *> slot(event);
    void *current = slot.load(std::memory_order_acquire);
    while (!current) {
        void *fresh = vqcmn::os::eventCreate();
        if (!fresh) {
            pauseForMemory();
            current = slot.load(std::memory_order_acquire);
            continue;
        }
        if (slot.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) {
            return fresh;
        }
        vqcmn::os::eventClose(fresh);
    }
    return current;
}

int VQCmnSync::lock() {
    const unsigned long self = vqcmn::os::currentThreadIdentity();
    if (lockCount.fetch_add(1, std::memory_order_acq_rel) != -1) {
        // Only this thread ever stores its own id, so a match means it holds
        // the lock; any other value (stale or not) means it does not.
        if (ownerThread.load(std::memory_order_relaxed) == self) {
            ++recursion;
            return 1;
        }
        vqcmn::os::eventWait(contentionEvent(), vqcmn::os::kInfinite);
    }
    ownerThread.store(self, std::memory_order_relaxed);
    recursion = 1;
    return 1;
}

int VQCmnSync::unlock() {
    if (ownerThread.load(std::memory_order_relaxed) != vqcmn::os::currentThreadIdentity()) {
        return 0;
    }
    if (--recursion > 0) {
        lockCount.fetch_sub(1, std::memory_order_release);
        return 1;
    }
    ownerThread.store(0, std::memory_order_relaxed);
    if (lockCount.fetch_sub(1, std::memory_order_acq_rel) - 1 >= 0) {
        vqcmn::os::eventSet(contentionEvent());
    }
    return 1;
}
