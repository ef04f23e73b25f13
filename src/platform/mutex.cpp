// Operating-system mutexes: recursive, and robust so that a mutex whose
// owner thread ended is handed to the next waiter as abandoned instead of
// blocking it for ever. The abandoned mutex is made consistent at once, as
// the caller owns it all the same.
#include "platform/deadline.h"
#include "platform/kernel.h"

#include <cerrno>
#include <new>
#include <pthread.h>

namespace vqcmn::os {
namespace {

WaitResult lockResult(pthread_mutex_t &mutex, int error) noexcept {
    switch (error) {
    case 0:
        return WaitResult::Signaled;
    case EOWNERDEAD:
        return ::pthread_mutex_consistent(&mutex) == 0 ? WaitResult::Abandoned : WaitResult::Failed;
    case EBUSY:
    case ETIMEDOUT:
        return WaitResult::TimedOut;
    default: // ENOTRECOVERABLE, EAGAIN (recursion too deep), EINVAL
        return WaitResult::Failed;
    }
}

} // namespace

void *mutexCreate() noexcept {
    void *memory = heapAlloc(sizeof(pthread_mutex_t));
    if (memory == nullptr) {
        return nullptr;
    }
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    auto *mutex = new (memory) pthread_mutex_t;
    const int error = ::pthread_mutex_init(mutex, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    if (error != 0) {
        heapFree(memory);
        return nullptr;
    }
    return mutex;
}

WaitResult mutexWait(void *handle, std::uint32_t timeoutMs) noexcept {
    if (handle == nullptr) {
        return WaitResult::Failed;
    }
    auto &mutex = *static_cast<pthread_mutex_t *>(handle);
    if (timeoutMs == 0) {
        return lockResult(mutex, ::pthread_mutex_trylock(&mutex));
    }
    if (timeoutMs == kInfinite) {
        return lockResult(mutex, ::pthread_mutex_lock(&mutex));
    }
    const timespec deadline = monotonicDeadline(timeoutMs);
    return lockResult(mutex, ::pthread_mutex_clocklock(&mutex, CLOCK_MONOTONIC, &deadline));
}

bool mutexRelease(void *handle) noexcept {
    // A recursive mutex refuses (EPERM) an unlock by a thread that does not
    // own it, and leaves it untouched.
    return handle != nullptr && ::pthread_mutex_unlock(static_cast<pthread_mutex_t *>(handle)) == 0;
}

void mutexClose(void *handle) noexcept {
    if (handle == nullptr) {
        return;
    }
    ::pthread_mutex_destroy(static_cast<pthread_mutex_t *>(handle));
    heapFree(handle);
}

} // namespace vqcmn::os
