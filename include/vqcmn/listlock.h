// SPDX-License-Identifier: Apache-2.0
// VQCmnListLock: holds a list's lock for one scope.
//
// Made on any header of a list (the owner or a second handle, typed or not),
// it takes the list's own lock at once; at its end it gives back that lock
// and the auto-lock the header holds then (a second handle locks at its first
// operation and would otherwise keep the lock until autoUnlock or its own
// end). So a batch of operations and the walks between them run under one
// hold, also through a handle that outlives the scope, and an early return
// or an exception gives everything back. A list without Lock, or a header
// without a list, has no lock to take: the guard then does nothing. The
// guard is not copyable and belongs to the thread that made it.
//
// The locks themselves work with the standard guards as well:
// std::lock_guard, std::unique_lock and std::scoped_lock of one VQCmnSync
// take and give it back by lock and unlock (VQCmnSync has no try_lock, which
// std::scoped_lock of several locks would need), and a VQCmnListHeader meets
// the same requirement through its lock and unlock, without the auto-lock.
#ifndef VQCMN_LISTLOCK_H
#define VQCMN_LISTLOCK_H

#include <vqcmn/list.h>

class VQCmnListLock {
public:
    // The lock taken is the one the list has now, which the analysis cannot
    // name: it takes the guard on trust.
    explicit VQCmnListLock(VQCmnListHeader &list) VQCMN_NO_THREAD_SAFETY_ANALYSIS
        : list_(list),
          sync_(list.getSyncObject()) {
        if (sync_) {
            sync_->lock();
        }
    }
    ~VQCmnListLock() VQCMN_NO_THREAD_SAFETY_ANALYSIS {
        list_.autoUnlock();
        // Only the lock taken: a list destroyed in the scope took its lock
        // along, and one created in it was never locked here.
        if (sync_ && list_.getSyncObject() == sync_) {
            sync_->unlock();
        }
    }
    VQCmnListLock(const VQCmnListLock &) = delete;
    VQCmnListLock &operator=(const VQCmnListLock &) = delete;

private:
    VQCmnListHeader &list_;
    VQCmnSync *sync_;
};

// VQCmnListReadLock: holds a list's lock shared for one scope, for a thread
// that only reads (VQCmnListHeader::lockShared): many threads read the list
// at once, and its reading operations auto-lock nothing meanwhile. At its
// end it gives back the shared hold and the auto-lock the header holds then
// (taken by a writing operation, which should not be in the scope).
class VQCmnListReadLock {
public:
    explicit VQCmnListReadLock(VQCmnListHeader &list) : list_(list), sync_(list.getSyncObject()) {
        if (sync_) {
            sync_->lockShared();
        }
    }
    ~VQCmnListReadLock() {
        list_.autoUnlock();
        if (sync_ && list_.getSyncObject() == sync_) {
            sync_->unlockShared();
        }
    }
    VQCmnListReadLock(const VQCmnListReadLock &) = delete;
    VQCmnListReadLock &operator=(const VQCmnListReadLock &) = delete;

private:
    VQCmnListHeader &list_;
    VQCmnSync *sync_;
};

#endif // VQCMN_LISTLOCK_H
