// SPDX-License-Identifier: Apache-2.0
// Locks: VQCmnSync, VQCmnMutex and the object-lock pool VQCmnObjectLock.
//
// VQCmnSync is a recursive lock: taking and giving back a free lock costs one
// interlocked operation each way and no kernel call, and a nested lock by
// the owner none. Under contention it barges with eventual fairness: unlock
// frees the lock and wakes the oldest parked waiter, which then competes with
// running threads; while one woken waiter is awake no other is woken; an
// arriving thread probes a few times before it parks; a waiter that has
// waited over about 1 ms reserves the lock and is handed it at the next
// release. Waiters park on a word of their own, so the lock needs no event
// and takes none from the event pool. A fork child's thread owns what the
// forking thread held.
// VQCmnMutex owns an operating-system mutex with a time-out on acquisition;
// in a fork child it is held by the child's thread as often as the forking
// thread held it, and free when another thread held it.
// VQCmnObjectLock is a block of 128 VQCmnSync; its static functions pick the
// lock of the process-wide pool (created by initVQCmn) from an object's
// address. Locks are not copyable. No operation throws; unlock by a thread
// that does not hold the lock returns 0 and changes nothing.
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

    // Shared mode, for readers that change nothing the lock guards: many
    // threads may hold it shared at once, never together with an exclusive
    // holder of another thread. A thread that holds the lock exclusively may
    // take it shared, and nests; unlockShared gives back the latest shared
    // take. Always 1.
    int lockShared();
    // 1, or 0 when the calling thread holds no shared take of the lock.
    int unlockShared();

    // The bits of lockCount; 0 is free.
    enum : std::uint32_t {
        kHeld = 1,     // a thread holds the lock (or it is being handed over)
        kQueued = 2,   // parked waiters are queued
        kAwake = 4,    // one queued waiter was woken and competes for the lock
        kStarving = 8, // the oldest waiter reserved the lock: no barging
    };

protected:
    // The state word: kHeld, kQueued, kAwake and kStarving. It counts neither
    // nested holds (see recursion) nor waiters.
    std::atomic<std::uint32_t> lockCount;
    // Guards the queue for a few instructions at a time; also remembers in
    // which fork generation the queue was last touched.
    std::atomic<std::uint32_t> queueGuard;
    struct Waiter;
    // The parked waiters, oldest first; each lives on its waiting thread's
    // stack. Only under queueGuard.
    Waiter *waiters;
    // The identity of the holding thread (its pthread_self() value, which a
    // fork child's thread shares with the thread that forked), 0 when free.
    // Not the kernel id that GetCurrentThreadId and the trace show. Written
    // by the owner only; others read it to learn it is not them.
    std::atomic<unsigned long> ownerThread;
    // How many times the owner holds the lock; 0 when free. Owner only.
    long recursion;

private:
    void lockContended();
    void unlockContended();
    bool tryBarge(bool awake);
    bool probe(bool awake);
    bool park(Waiter &self, bool awake, bool starving);
    void takeGuard(std::uint32_t generation);
    void releaseGuard(std::uint32_t generation);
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
