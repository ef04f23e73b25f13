// SPDX-License-Identifier: Apache-2.0
// Operating-system mutexes: recursive, and robust so that a mutex whose
// owner thread ended is handed to the next waiter as abandoned instead of
// blocking it for ever. The abandoned mutex is made consistent at once, as
// the caller owns it all the same.
//
// The owner (the thread's identity, which fork keeps) and its holds are
// also kept beside the system's mutex: a release by a thread that does not
// own it is refused here, before the C library (and a thread sanitizer
// watching it) sees an unlock by the wrong thread, and a fork child knows
// which mutexes its thread held. The system's mutex knows its owner by the
// kernel thread id, which the child's thread does not share, so the child
// makes every live mutex anew (they are listed for this): held as often as
// the forking thread held it, free when another thread did.
#include "platform/os/heap_new.h"
#include "platform/os/kernel.h"

#include <atomic>
#include <mutex>

#include "platform/os/Unix/mutex.inc"

namespace vqcmn::os {
namespace {

struct Mutex {
    SystemMutex system;
    std::atomic<unsigned long> owner{0}; // read by any thread, written by the owner
    unsigned long holds = 0;             // the owner's recursion, under the mutex
    Mutex *previous = nullptr;           // the list of live mutexes, under liveLock
    Mutex *next = nullptr;
};

std::mutex liveLock;
Mutex *firstLive = nullptr;

void enlist(Mutex &mutex) noexcept {
    const std::lock_guard<std::mutex> guard(liveLock);
    mutex.next = firstLive;
    if (firstLive != nullptr) {
        firstLive->previous = &mutex;
    }
    firstLive = &mutex;
}

void delist(Mutex &mutex) noexcept {
    const std::lock_guard<std::mutex> guard(liveLock);
    if (mutex.previous != nullptr) {
        mutex.previous->next = mutex.next;
    } else {
        firstLive = mutex.next;
    }
    if (mutex.next != nullptr) {
        mutex.next->previous = mutex.previous;
    }
}

WaitResult taken(Mutex &mutex, SystemLock outcome) noexcept {
    WaitResult result;
    switch (outcome) {
    case SystemLock::Taken:
        result = WaitResult::Signaled;
        break;
    case SystemLock::OwnerDied:
        // The dead owner's holds are gone with it; the new owner has one.
        mutex.holds = 0;
        result = WaitResult::Abandoned;
        break;
    case SystemLock::Busy:
        return WaitResult::TimedOut;
    default:
        return WaitResult::Failed;
    }
    mutex.owner.store(currentThreadIdentity(), std::memory_order_relaxed);
    ++mutex.holds;
    return result;
}

// The list stays taken across the fork, so that no mutex is half made or
// half closed; a hold of it lasts a few instructions.
void mutexesForkPrepare() noexcept {
    liveLock.lock();
}

void mutexesForkParent() noexcept {
    liveLock.unlock();
}

void mutexesForkChild() noexcept {
    const unsigned long self = currentThreadIdentity();
    for (Mutex *mutex = firstLive; mutex != nullptr; mutex = mutex->next) {
        const unsigned long holds =
            mutex->owner.load(std::memory_order_relaxed) == self ? mutex->holds : 0;
        mutex->owner.store(0, std::memory_order_relaxed);
        mutex->holds = 0;
        if (!systemMutexInit(mutex->system)) {
            continue;
        }
        for (unsigned long hold = 0; hold < holds; ++hold) {
            taken(*mutex, systemMutexLock(mutex->system, 0));
        }
    }
    liveLock.unlock();
}

} // namespace

const ForkHooks mutexForkHooks{&mutexesForkPrepare, &mutexesForkParent, &mutexesForkChild};

void *mutexCreate() noexcept {
    auto *mutex = heapNew<Mutex>();
    if (mutex == nullptr) {
        return nullptr;
    }
    if (!systemMutexInit(mutex->system)) {
        heapDelete(mutex);
        return nullptr;
    }
    enlist(*mutex);
    return mutex;
}

WaitResult mutexWait(void *handle, std::uint32_t timeoutMs) noexcept {
    if (handle == nullptr) {
        return WaitResult::Failed;
    }
    auto &mutex = *static_cast<Mutex *>(handle);
    return taken(mutex, systemMutexLock(mutex.system, timeoutMs));
}

bool mutexRelease(void *handle) noexcept {
    if (handle == nullptr) {
        return false;
    }
    auto &mutex = *static_cast<Mutex *>(handle);
    const unsigned long self = currentThreadIdentity();
    if (mutex.owner.load(std::memory_order_relaxed) != self || mutex.holds == 0) {
        return false;
    }
    if (--mutex.holds == 0) {
        mutex.owner.store(0, std::memory_order_relaxed);
    }
    if (!systemMutexUnlock(mutex.system)) {
        // Only a thread that inherited a dead owner's identity gets here;
        // keep the record as it was.
        if (mutex.holds++ == 0) {
            mutex.owner.store(self, std::memory_order_relaxed);
        }
        return false;
    }
    return true;
}

void mutexClose(void *handle) noexcept {
    if (handle == nullptr) {
        return;
    }
    auto *mutex = static_cast<Mutex *>(handle);
    delist(*mutex);
    systemMutexDestroy(mutex->system);
    heapDelete(mutex);
}

} // namespace vqcmn::os
