// SPDX-License-Identifier: Apache-2.0
// std::mutex as a lock the thread-safety analysis knows: the standard
// library's own mutex carries no annotations, so data guarded by it could not
// be checked. Same cost and behaviour (a plain, non-recursive mutex); for the
// library's short internal critical sections that never wait on anything
// else (see docs/architecture.md, the lock rule).
#ifndef VQCMN_PLATFORM_OS_ANNOTATED_MUTEX_H
#define VQCMN_PLATFORM_OS_ANNOTATED_MUTEX_H

#include <vqcmn/thread_annotations.h>

#include <mutex>

namespace vqcmn::os {

class VQCMN_CAPABILITY("mutex") AnnotatedMutex {
public:
    void lock() VQCMN_ACQUIRE() { mutex_.lock(); }
    void unlock() VQCMN_RELEASE() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

// Holds an AnnotatedMutex for one scope.
class VQCMN_SCOPED_CAPABILITY MutexHold {
public:
    explicit MutexHold(AnnotatedMutex &mutex) VQCMN_ACQUIRE(mutex) : mutex_(mutex) {
        mutex_.lock();
    }
    ~MutexHold() VQCMN_RELEASE() { mutex_.unlock(); }
    MutexHold(const MutexHold &) = delete;
    MutexHold &operator=(const MutexHold &) = delete;

private:
    AnnotatedMutex &mutex_;
};

} // namespace vqcmn::os

#endif // VQCMN_PLATFORM_OS_ANNOTATED_MUTEX_H
