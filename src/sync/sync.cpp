// SPDX-License-Identifier: Apache-2.0
// VQCmnSync: a recursive barging lock with eventual fairness.
//
// The state word is 0 when free. A free lock is taken by one compare-and-swap
// from 0 to kHeld and given back by one from kHeld to 0; anything else in the
// word sends the thread to the contended paths below.
//
// Handing the lock to a sleeping waiter at every release would leave it idle
// for a whole wake-up while running threads queue up behind it (a convoy).
// So a release frees the lock and, when waiters are parked and none is awake
// yet, wakes the oldest one, which competes with the running threads like
// any newcomer. Only one woken waiter is awake at a time (kAwake): the next
// releases wake nobody until it has taken the lock or parked again, which
// keeps wake-ups, and the context switches they cost, to one at a time. A
// newcomer probes the word a few times with spaced pauses, since most
// critical sections are short; then it parks on a word of its own at the
// tail of the queue. A woken waiter that
// loses goes back to the head, keeping its turn; once it has waited over
// kStarvation it sets kStarving on the way, newcomers stop barging, and the
// next release hands the lock straight to it (kHeld stays set). That bounds
// the wait of every thread.
//
// The queue changes only under queueGuard, held for a few instructions;
// kQueued and kStarving are set and kAwake is set only under it. Waking
// happens after the guard is given back; the woken thread may have left
// already, so only the address of its word is used for the wake-up.
//
// A fork child has none of the parent's threads but the forking one, so a
// queue written before the fork holds nodes that nobody will ever consume.
// The guard word keeps the fork generation in which it was last released;
// the first thread of a new generation to take it drops the stale queue and
// the stale kQueued, kAwake and kStarving bits. Until then those bits do no
// harm: kAwake only spares wake-ups (nobody of the child is queued before a
// thread of the child took the guard), kQueued sends an unlock to the guard,
// and kStarving sends a newcomer there.
#include <vqcmn/sync.h>

#include "platform/os/kernel.h"
#include "sync/shared_access.h"
#include "sync/thread_state.h"

#include <chrono>

struct VQCmnSync::Waiter {
    enum : std::uint32_t { kParked = 0, kWoken = 1, kHandedOver = 2 };
    std::atomic<std::uint32_t> word{kParked};
    Waiter *next = nullptr;
    // Valid in the head only: the newest waiter, where newcomers join.
    Waiter *tail = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

// Probes of the word before parking, and the pauses after each: reading the
// word at every pause would keep its cache line bouncing between the
// probing cores and the owner, and probing long lets the lock hop from core
// to core with its data at every release. A few widely spaced probes
// measured best (8 probes 48 pauses apart gave a third to a half of the
// throughput of 4 probes 200 pauses apart, with no better fairness). The
// spans grow, the first short: a section of a few hundred nanoseconds, held
// by one other thread, is over by the second probe (two threads with 200 ns
// inside went 12 % faster; eight or sixteen threads that do nothing but
// take the lock lost 15 %, still several times the peer's throughput).
constexpr int kProbes = 4;
constexpr int kPausesBeforeProbe[kProbes] = {16, 64, 256, 464};
constexpr auto kStarvation = std::chrono::milliseconds(1);
// Spins on a held guard before yielding the processor to its holder.
constexpr int kGuardSpins = 64;

void pauseBeforeProbe(int probe) noexcept {
    for (int i = 0; i < kPausesBeforeProbe[probe]; ++i) {
        vqcmn::os::cpuPause();
    }
}

// The guard word: bit 0 held, the bits above the fork generation.
constexpr std::uint32_t kGuardHeld = 1;
constexpr std::uint32_t guardWord(std::uint32_t generation, bool held) {
    return (generation << 1) | (held ? kGuardHeld : 0u);
}
constexpr std::uint32_t guardGeneration(std::uint32_t word) {
    return word >> 1;
}

std::uint32_t currentGeneration() noexcept {
    return vqcmn::os::forkGeneration() & 0x7FFFFFFFu;
}

} // namespace

VQCmnSync::VQCmnSync()
    : lockCount(0), queueGuard(guardWord(currentGeneration(), false)), waiters(nullptr),
      ownerThread(0), recursion(0) {}

static_assert(sizeof(long) == 8, "recursion keeps two 32-bit counts");
// Applications embed the lock: its size is part of the ABI.
static_assert(sizeof(VQCmnSync) == 32);

VQCmnSync::~VQCmnSync() = default;

int VQCmnSync::lock() {
    const unsigned long self = vqcmn::os::currentThreadIdentity();
    // Only this thread ever stores its own identity, so a match means it
    // holds the lock; any other value (stale or not) means it does not.
    if (ownerThread.load(std::memory_order_relaxed) == self) {
        ++recursion;
        return 1;
    }
    std::uint32_t expected = 0;
    if (!lockCount.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
        lockAmongOthers();
    }
    ownerThread.store(self, std::memory_order_relaxed);
    recursion = 1;
    return 1;
}

int VQCmnSync::unlock() {
    if (ownerThread.load(std::memory_order_relaxed) != vqcmn::os::currentThreadIdentity()) {
        return 0;
    }
    // No exclusive hold left, only shared takes: unlockShared gives them
    // back.
    if (static_cast<std::uint32_t>(recursion) == 0) {
        return 0;
    }
    giveBackHold(1);
    return 1;
}

void VQCmnSync::giveBackHold(long hold) {
    if ((recursion -= hold) != 0) {
        return;
    }
    ownerThread.store(0, std::memory_order_relaxed);
    releaseWord();
}

void VQCmnSync::acquireWord() {
    std::uint32_t expected = 0;
    if (!lockCount.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
        lockContended();
    }
}

void VQCmnSync::releaseWord() {
    std::uint32_t expected = kHeld;
    if (!lockCount.compare_exchange_strong(expected, 0, std::memory_order_release,
                                           std::memory_order_relaxed)) {
        unlockContended();
    }
}

// The exclusive take of a lock that is held, queued for, or was taken
// shared. A thread that holds the lock shared says that it waits to take it
// exclusively, so that a writer that holds the word and waits for this
// thread's announcement gives way instead of waiting for ever.
void VQCmnSync::lockAmongOthers() {
    using vqcmn::sync::SharedAccess;
    vqcmn::sync::ThreadState *own = vqcmn::sync::peekThreadState();
    // Not told by kShared: a writer that waits for readers has cleared it.
    const bool upgrading = own && SharedAccess::holdsShared(*this, *own);
    if (upgrading) {
        own->upgrading.store(this, std::memory_order_release);
    }
    lockContended();
    if (lockCount.load(std::memory_order_relaxed) & kShared) {
        // Owned by identity while it waits for the readers, as every holder
        // of the word is (a fork child can tell whose hold it was).
        ownerThread.store(vqcmn::os::currentThreadIdentity(), std::memory_order_relaxed);
        SharedAccess::drainReaders(*this, own, upgrading);
    }
    if (upgrading) {
        own->upgrading.store(nullptr, std::memory_order_relaxed);
    }
}

// Takes the lock when it is neither held nor reserved. An awake waiter that
// gets it clears kAwake in the same step, so the next release wakes the next
// waiter.
bool VQCmnSync::tryBarge(bool awake) {
    std::uint32_t state = lockCount.load(std::memory_order_relaxed);
    while (!(state & (kHeld | kStarving))) {
        const std::uint32_t taken = (state | kHeld) & ~(awake ? kAwake : 0u);
        if (lockCount.compare_exchange_weak(state, taken, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

// Probes kProbes times, the first at once: the word may carry only the bits
// of parked or woken waiters while the lock is free.
bool VQCmnSync::probe(bool awake) {
    for (int probe = 0; probe < kProbes; ++probe) {
        if (tryBarge(awake)) {
            return true;
        }
        pauseBeforeProbe(probe);
    }
    return false;
}

// The clock is read only once the thread parks: the probing before it is
// short against kStarvation.
void VQCmnSync::lockContended() {
    if (probe(false)) {
        return;
    }
    Waiter self;
    const Clock::time_point since = Clock::now();
    bool awake = false;
    while (!park(self, awake, awake && Clock::now() - since > kStarvation)) {
        awake = true;
        if (probe(true)) {
            return;
        }
    }
}

// Queues the caller (a newcomer at the tail, a woken waiter back at the head)
// and sleeps until woken. True when the caller holds the lock on return:
// found free under the guard, or handed over.
bool VQCmnSync::park(Waiter &self, bool awake, bool starving) {
    const std::uint32_t generation = currentGeneration();
    takeGuard(generation);
    std::uint32_t state = lockCount.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint32_t clear = awake ? kAwake : 0u;
        if (!(state & (kHeld | kStarving))) {
            if (lockCount.compare_exchange_weak(state, (state | kHeld) & ~clear,
                                                std::memory_order_acquire,
                                                std::memory_order_relaxed)) {
                releaseGuard(generation);
                return true;
            }
            continue;
        }
        // Setting kQueued while the lock is held makes its release come to
        // the guard, which this thread holds until it is in the queue.
        std::uint32_t queued = (state | kQueued) & ~clear;
        if (starving) {
            queued |= kStarving;
        }
        if (lockCount.compare_exchange_weak(state, queued, std::memory_order_relaxed,
                                            std::memory_order_relaxed)) {
            break;
        }
    }
    self.word.store(Waiter::kParked, std::memory_order_relaxed);
    self.next = nullptr;
    if (!waiters) {
        self.tail = &self;
        waiters = &self;
    } else if (awake) {
        self.tail = waiters->tail;
        self.next = waiters;
        waiters = &self;
    } else {
        waiters->tail->next = &self;
        waiters->tail = &self;
    }
    releaseGuard(generation);
    std::uint32_t word;
    while ((word = self.word.load(std::memory_order_acquire)) == Waiter::kParked) {
        vqcmn::os::parkOnWord(self.word, Waiter::kParked);
    }
    return word == Waiter::kHandedOver;
}

void VQCmnSync::unlockContended() {
    std::uint32_t state = lockCount.load(std::memory_order_relaxed);
    if (state & kOwnerShared) {
        // A shared hold of this thread that outlives its exclusive one makes
        // the lock one that writers must scan for readers.
        const vqcmn::sync::ThreadState *own = vqcmn::sync::peekThreadState();
        const std::uint32_t mark = own && vqcmn::sync::SharedAccess::holdsShared(*this, *own)
                                       ? kShared | vqcmn::sync::readerGroupOf(own)
                                       : 0u;
        while (!lockCount.compare_exchange_weak(state, (state & ~kOwnerShared) | mark,
                                                std::memory_order_relaxed,
                                                std::memory_order_relaxed)) {
        }
        state = (state & ~kOwnerShared) | mark;
    }
    // Without a reservation, with nobody queued or a woken waiter already
    // competing, the lock is only freed.
    while (!(state & kStarving) && (!(state & kQueued) || (state & kAwake))) {
        if (lockCount.compare_exchange_weak(state, state & ~kHeld, std::memory_order_release,
                                            std::memory_order_relaxed)) {
            return;
        }
    }
    const std::uint32_t generation = currentGeneration();
    takeGuard(generation);
    // While the lock is held, the word changes only under the guard (a woken
    // waiter clears kAwake only as it takes the free lock or parks), so each
    // compare-exchange below succeeds at once unless it fails spuriously.
    state = lockCount.load(std::memory_order_relaxed);
    Waiter *head = waiters;
    if (head && (state & kStarving)) {
        waiters = head->next;
        if (waiters) {
            waiters->tail = head->tail;
        }
        const std::uint32_t rest = waiters ? kQueued : 0u;
        while (!lockCount.compare_exchange_weak(state, (state & ~(kStarving | kQueued)) | rest,
                                                std::memory_order_relaxed,
                                                std::memory_order_relaxed)) {
        }
        releaseGuard(generation);
        // kHeld stays set: the waiter holds the lock once it sees the word.
        head->word.store(Waiter::kHandedOver, std::memory_order_release);
        vqcmn::os::wakeOnWord(head->word);
        return;
    }
    if (head && !(state & kAwake)) {
        waiters = head->next;
        if (waiters) {
            waiters->tail = head->tail;
        }
        const std::uint32_t rest = waiters ? kQueued : 0u;
        while (!lockCount.compare_exchange_weak(
            state, ((state & ~(kHeld | kQueued | kStarving)) | kAwake | rest),
            std::memory_order_release, std::memory_order_relaxed)) {
        }
        releaseGuard(generation);
        head->word.store(Waiter::kWoken, std::memory_order_release);
        vqcmn::os::wakeOnWord(head->word);
        return;
    }
    // The queue was dropped (a fork child) or a waiter is already awake. A
    // reservation without a waiter would keep the free lock from everybody.
    const std::uint32_t rest = waiters ? kQueued : 0u;
    while (!lockCount.compare_exchange_weak(state, (state & ~(kHeld | kQueued | kStarving)) | rest,
                                            std::memory_order_release, std::memory_order_relaxed)) {
    }
    releaseGuard(generation);
}

// A guard held in an earlier generation was held by a thread that the fork
// child does not have, and a queue written then has no owners left: both
// are taken over and dropped.
void VQCmnSync::takeGuard(std::uint32_t generation) {
    const std::uint32_t held = guardWord(generation, true);
    for (int spin = 0;; ++spin) {
        std::uint32_t word = queueGuard.load(std::memory_order_relaxed);
        if (!(word & kGuardHeld) || guardGeneration(word) != generation) {
            if (queueGuard.compare_exchange_weak(word, held, std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
                if (guardGeneration(word) != generation) {
                    waiters = nullptr;
                    std::uint32_t state = lockCount.load(std::memory_order_relaxed);
                    // A holder's own shared take is kept as a plain mark.
                    while (!lockCount.compare_exchange_weak(
                        state,
                        (state & (kHeld | kShared | kReaderGroups)) |
                            (state & kOwnerShared ? kShared | kReaderGroups : 0u),
                        std::memory_order_relaxed, std::memory_order_relaxed)) {
                    }
                }
                return;
            }
            continue;
        }
        if (spin < kGuardSpins) {
            vqcmn::os::cpuPause();
        } else {
            vqcmn::os::yieldProcessor();
        }
    }
}

void VQCmnSync::releaseGuard(std::uint32_t generation) {
    queueGuard.store(guardWord(generation, false), std::memory_order_release);
}
