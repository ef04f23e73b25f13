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
// forking thread held. A shared mode lets many readers hold the lock at once
// (lockShared, below).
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
#include <vqcmn/thread_annotations.h>

#include <atomic>
#include <cstdint>

class VQCmnObject;
namespace vqcmn::sync {
struct SharedAccess;
} // namespace vqcmn::sync

class VQCMN_API VQCMN_CAPABILITY("mutex") VQCmnSync {
public:
    VQCmnSync();
    ~VQCmnSync();
    VQCmnSync(const VQCmnSync &) = delete;
    VQCmnSync &operator=(const VQCmnSync &) = delete;

    // Always 1.
    int lock() VQCMN_ACQUIRE();
    // 1, or 0 when the calling thread does not hold the lock.
    int unlock() VQCMN_RELEASE();
    int Lock() VQCMN_ACQUIRE() { return lock(); }
    int Unlock() VQCMN_RELEASE() { return unlock(); }

    // Shared mode, for readers that change nothing the lock guards: many
    // threads may hold the lock shared at once, never while a thread other
    // than themselves holds it exclusively. Always 1.
    //
    // A reader announces the lock in a line of its own thread's (a few
    // places, one per lock it holds shared) and goes on when the lock word
    // says that nobody holds the lock exclusively, so readers write no line
    // that other readers write. An exclusive taker, once it holds the word,
    // waits until no other thread announces the lock. The rules:
    // - Nesting: a shared holder may take the lock shared again; the
    //   exclusive holder may take it shared (and keeps reading after it gave
    //   the exclusive hold back: the hold then becomes a plain shared one); a
    //   shared holder may take it exclusively (its own announcement does not
    //   count), and a writer that waits for that thread gives way to it. Two
    //   threads that hold the lock shared and both take it exclusively wait
    //   for each other for ever.
    // - unlockShared gives back one shared take of this lock. Each kind of
    //   hold is given back by its own call: unlock never gives back a shared
    //   take, unlockShared never an exclusive one.
    // - A thread with no free place (more locks held shared at once than it
    //   has places), without a thread state (memory short), or past the end
    //   of its thread-locals (a pthread key destructor, an atexit handler
    //   after exit()), takes the lock exclusively instead; unlockShared gives
    //   that take back all the same. Shared holds that a thread still has
    //   when its thread-locals end are dropped then (exclusive ones stay
    //   held, as ever).
    // - Fairness: an exclusive taker that holds the word stops new readers at
    //   once and waits only for the readers already in (it looks again after
    //   spins, yields and naps of up to 200 us, so it may go on that much
    //   after the last of them left); readers that find the lock held
    //   exclusively spin for a few microseconds, then queue with the
    //   exclusive takers and share their bound (a waiter that waited over
    //   about 1 ms is served next), then read together with the readers
    //   already in. A shared hold held long holds
    //   every writer up as long, as an exclusive hold would.
    // - Lock order: a shared hold counts as a hold. A thread that holds A
    //   (either way) and waits for B (either way) must not meet a thread that
    //   holds B and waits for A: take locks in one order, shared or not.
    // - Cost: taking and giving back a shared hold writes only the calling
    //   thread's line and reads the lock word (the first reader after an
    //   exclusive take that found no reader also marks the word). The
    //   exclusive path of a lock that nobody read shared since is unchanged
    //   (a shared hold of the exclusive holder that ends before its
    //   exclusive hold does not count); an exclusive take after shared reads
    //   scans the announcements of the threads whose group (one of 16) read
    //   this lock since an exclusive take last found none of them in it: a
    //   writer of one lock does not take from the readers of other locks the
    //   lines they announce in, and the first reader of a group after such a
    //   take marks the word again.
    // - A fork child keeps the forking thread's shared holds; the holds of
    //   the threads that the child does not have are dropped.
    int lockShared() VQCMN_ACQUIRE_SHARED();
    // 1, or 0 (nothing changes) when the calling thread holds no shared take
    // of the lock.
    int unlockShared() VQCMN_RELEASE_SHARED();

    // The bits of lockCount; 0 is free.
    enum : std::uint32_t {
        kHeld = 1,     // a thread holds the lock (or it is being handed over)
        kQueued = 2,   // parked waiters are queued
        kAwake = 4,    // one queued waiter was woken and competes for the lock
        kStarving = 8, // the oldest waiter reserved the lock: no barging
        kShared = 16,  // taken shared since an exclusive taker last found no reader
        // The holder took it shared as well: its release learns whether that
        // hold outlives the exclusive one (then kShared) or went before it.
        kOwnerShared = 32,
        // One bit per group of threads that took it shared since an
        // exclusive taker last found none of them reading: the exclusive
        // taker looks at those threads' announcements only.
        kReaderGroups = 0xFFFF0000u,
    };

protected:
    // The state word: kHeld, kQueued, kAwake, kStarving, kShared,
    // kOwnerShared and the reader groups. It counts neither nested holds
    // (see recursion) nor waiters.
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
    // How many times the owner holds the lock; 0 when free. Exclusive takes
    // count 1 each, in the low 32 bits; shared takes that were taken
    // exclusively (no place for them) count kSharedTakeUnit each, in the
    // high ones. Owner only.
    long recursion;
    static constexpr long kSharedTakeUnit = 1L << 32;

private:
    friend struct vqcmn::sync::SharedAccess;
    void lockAmongOthers();
    void giveBackHold(long hold);
    void acquireWord();
    void releaseWord();
    void lockContended();
    void unlockContended();
    bool tryBarge(bool awake);
    bool probe(bool awake);
    bool park(Waiter &self, bool awake, bool starving);
    void takeGuard(std::uint32_t generation);
    void releaseGuard(std::uint32_t generation);
};

class VQCMN_API VQCMN_CAPABILITY("mutex") VQCmnMutex {
public:
    VQCmnMutex();
    ~VQCmnMutex();
    VQCmnMutex(const VQCmnMutex &) = delete;
    VQCmnMutex &operator=(const VQCmnMutex &) = delete;

    // 1 when acquired within timeout ms (INFINITE waits for ever); 0 on
    // time-out, failure, and abandonment (the caller then owns it all the same).
    int lock(unsigned long timeout) VQCMN_TRY_ACQUIRE(1);
    // Nonzero on success, 0 when the calling thread does not own it.
    int unlock() VQCMN_RELEASE();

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
