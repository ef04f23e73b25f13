// Locks: VQCmnSync, VQCmnMutex and the object-lock pool VQCmnObjectLock.
//
// VQCmnSync is a recursive lock that costs one interlocked increment and one
// decrement when uncontended and waits on an auto-reset event only under
// contention; the owner hands the lock to one waiting thread at unlock (no
// barging). Its event comes from the event pool and goes back there.
// VQCmnMutex owns an operating-system mutex with a time-out on acquisition.
// VQCmnObjectLock is a block of 128 VQCmnSync; its static functions pick the
// lock of the process-wide pool (created by initVQCmn) from an object's
// address. Locks are not copyable: no handle is ever given back twice. No
// operation throws; unlock by a thread that does not hold the lock returns 0.
#ifndef VQCMN_SYNC_H
#define VQCMN_SYNC_H

#include <vqcmn/export.h>

#include <atomic>
#include <cstdint>

class VQCmnObject;

class VQCMN_API VQCmnSync {
public:
    VQCmnSync();
    ~VQCmnSync();
    VQCmnSync(const VQCmnSync &) = delete;
    VQCmnSync &operator=(const VQCmnSync &) = delete;

    // Always 1.
    int lock();
    // 1, or 0 when the calling thread does not hold the lock.
    int unlock();
    int Lock() { return lock(); }
    int Unlock() { return unlock(); }

protected:
    // -1 when free, else the number of unmatched lock calls minus one.
    std::atomic<std::int32_t> lockCount;
    void *event;
    // The identity of the holding thread (its pthread_self() value, which a
    // fork child's thread shares with the thread that forked), 0 when free.
    // Not the kernel id that GetCurrentThreadId and the trace show. Written
    // by the owner only; others read it to learn it is not them.
    std::atomic<unsigned long> ownerThread;
    long recursion;

private:
    // The event to wait on or signal; made at the first contention when
    // construction could not get one.
    void *contentionEvent();
};

class VQCMN_API VQCmnMutex {
public:
    VQCmnMutex();
    ~VQCmnMutex();
    VQCmnMutex(const VQCmnMutex &) = delete;
    VQCmnMutex &operator=(const VQCmnMutex &) = delete;

    // 1 when acquired within timeout ms (INFINITE waits for ever); 0 on
    // time-out, failure, and abandonment (the caller then owns it all the same).
    int lock(unsigned long timeout);
    // Nonzero on success, 0 when the calling thread does not own it.
    int unlock();

protected:
    void *mutex;
};

class VQCMN_API VQCmnObjectLock {
public:
    VQCmnObjectLock();
    ~VQCmnObjectLock();
    VQCmnObjectLock(const VQCmnObjectLock &) = delete;
    VQCmnObjectLock &operator=(const VQCmnObjectLock &) = delete;

    // The process-wide pool's lock for object: index (address >> 4) & 0x7F
    // of the low 32 address bits; null object gives lock 0. Null while the
    // pool does not exist (lock and unlock then return 0).
    static VQCmnSync *getObjectLock(VQCmnObject *object);
    static int lock(VQCmnObject *object);
    static int unlock(VQCmnObject *object);

protected:
    VQCmnSync locks[128];
};

#endif // VQCMN_SYNC_H
