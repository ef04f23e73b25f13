// Operating-system mutexes: recursive, and robust so that a mutex whose
// owner thread ended is handed to the next waiter as abandoned instead of
// blocking it for ever. The abandoned mutex is made consistent at once, as
// the caller owns it all the same.
//
// The owner is also kept beside the pthread mutex: a release by a thread
// that does not own it is refused here, before the C library (and a thread
// sanitizer watching it) sees an unlock by the wrong thread.
#include "platform/deadline.h"
#include "platform/heap_new.h"
#include "platform/kernel.h"

#include <atomic>
#include <cerrno>
#include <pthread.h>

#if defined(__SANITIZE_THREAD__)
#define VQCMN_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VQCMN_TSAN_BUILD 1
#endif
#endif

namespace vqcmn::os {
namespace {

struct Mutex {
    pthread_mutex_t mutex;
    std::atomic<unsigned long> owner{0}; // read by any thread, written by the owner
    unsigned long holds = 0;             // the owner's recursion, under the mutex
};

WaitResult lockResult(Mutex &mutex, int error) noexcept {
    WaitResult result;
    switch (error) {
    case 0:
        result = WaitResult::Signaled;
        break;
    case EOWNERDEAD:
        if (::pthread_mutex_consistent(&mutex.mutex) != 0) {
            return WaitResult::Failed;
        }
        // The dead owner's holds are gone with it; the new owner has one.
        mutex.holds = 0;
        result = WaitResult::Abandoned;
        break;
    case EBUSY:
    case ETIMEDOUT:
        return WaitResult::TimedOut;
    default: // ENOTRECOVERABLE, EAGAIN (recursion too deep), EINVAL
        return WaitResult::Failed;
    }
    mutex.owner.store(currentThreadId(), std::memory_order_relaxed);
    ++mutex.holds;
    return result;
}

} // namespace

void *mutexCreate() noexcept {
    auto *mutex = heapNew<Mutex>();
    if (mutex == nullptr) {
        return nullptr;
    }
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const int error = ::pthread_mutex_init(&mutex->mutex, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    if (error != 0) {
        heapDelete(mutex);
        return nullptr;
    }
    return mutex;
}

WaitResult mutexWait(void *handle, std::uint32_t timeoutMs) noexcept {
    if (handle == nullptr) {
        return WaitResult::Failed;
    }
    auto &mutex = *static_cast<Mutex *>(handle);
    if (timeoutMs == 0) {
        return lockResult(mutex, ::pthread_mutex_trylock(&mutex.mutex));
    }
    if (timeoutMs == kInfinite) {
        return lockResult(mutex, ::pthread_mutex_lock(&mutex.mutex));
    }
#ifdef VQCMN_TSAN_BUILD
    // The thread sanitizer does not intercept pthread_mutex_clocklock and
    // would then see unlocks without locks; its builds wait on the wall clock,
    // after a try that reports abandonment in the way the sanitizer follows.
    int error = ::pthread_mutex_trylock(&mutex.mutex);
    if (error == EBUSY) {
        const timespec deadline = deadlineOn(CLOCK_REALTIME, timeoutMs);
        error = ::pthread_mutex_timedlock(&mutex.mutex, &deadline);
    }
#else
    const timespec deadline = monotonicDeadline(timeoutMs);
    const int error = ::pthread_mutex_clocklock(&mutex.mutex, CLOCK_MONOTONIC, &deadline);
#endif
    return lockResult(mutex, error);
}

bool mutexRelease(void *handle) noexcept {
    if (handle == nullptr) {
        return false;
    }
    auto &mutex = *static_cast<Mutex *>(handle);
    const unsigned long self = currentThreadId();
    if (mutex.owner.load(std::memory_order_relaxed) != self || mutex.holds == 0) {
        return false;
    }
    if (--mutex.holds == 0) {
        mutex.owner.store(0, std::memory_order_relaxed);
    }
    if (::pthread_mutex_unlock(&mutex.mutex) != 0) {
        // Only a reused id of a dead owner gets here; keep the record as it was.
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
    ::pthread_mutex_destroy(&mutex->mutex);
    heapDelete(mutex);
}

} // namespace vqcmn::os
