// SPDX-License-Identifier: Apache-2.0
// Auto-reset events in user space that hand each signal to the thread that
// has waited longest.
//
// A waiter that finds no stored signal queues a node on its own stack and
// waits on that node's word: it spins on it a little, then sleeps on it with
// a futex. A set takes the oldest node off the queue and grants it; only
// when nobody is queued does the event keep the signal for the next waiter.
// So a thread that starts to wait after a set (say, a lock's releasing
// thread coming straight back) cannot take the signal meant for a thread
// that was already waiting.
//
// The queue and the stored signal change only under a small guard word held
// for a few instructions; the grant is written under it too, so a timed-out
// waiter that takes the guard to leave the queue sees whether it was granted
// in the same moment, and then returns Signaled rather than losing the
// signal. Waking happens after the guard is released. The woken thread may
// already have seen the grant and left, so the futex wake can reach a word
// that is no longer the node; every futex wait here (and in the C library)
// treats a wake-up as a hint and looks at its word again, so such a stray
// wake-up is harmless.
//
// In-order hand-over has one weakness: when the thread at the head of the
// queue has fallen asleep, every thread behind it waits a whole wake-up, and
// they fall asleep in turn (a convoy). A set that finds its thread asleep
// therefore also wakes the sleepers behind it, which spin again (they are
// not granted).
//
// Fork: every live event is listed, so that the forking thread can hold all
// their guards across the fork (no queue is then half changed) and the child
// can empty the queues, whose waiters are threads the child does not have.
// A signal set for such a waiter in the child is kept for the next waiter
// instead of going to a node nobody looks at.
#include "platform/os/heap_new.h"
#include "platform/os/kernel.h"

#include <atomic>
#include <vqcmn/thread_annotations.h>

#include "platform/os/Unix/event.inc"

namespace vqcmn::os {
namespace {

// Spinning pays off for the lock hand-over, where the owner usually sets the
// event within a few hundred cycles; beyond that the waiter sleeps. The guard
// is held for a few instructions only. A queued waiter spins longer: the
// signals go in order, so a sleeping thread at the head of the queue holds up
// every thread behind it for a whole wake-up (tens of microseconds on a busy
// machine), and those behind then fall asleep too.
constexpr int kSpinRounds = 100;
constexpr int kGrantSpinRounds = 1000;
// Sleepers a set wakes to spin again when it finds a convoy (see eventSet).
constexpr int kMostWokenAtOnce = 16;

// A mutex of one word: 0 free, 1 held, 2 held and someone sleeps on it.
class VQCMN_CAPABILITY("mutex") Guard {
public:
    void lock() noexcept VQCMN_ACQUIRE() {
        std::uint32_t state = 0;
        if (word_.compare_exchange_strong(state, 1, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
            return;
        }
        for (int round = 0; round < kSpinRounds; ++round) {
            cpuPause();
            state = 0;
            if (word_.load(std::memory_order_relaxed) == 0 &&
                word_.compare_exchange_strong(state, 1, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
                return;
            }
        }
        while (word_.exchange(2, std::memory_order_acquire) != 0) {
            futexWaitUntil(word_, 2, nullptr);
        }
    }

    void unlock() noexcept VQCMN_RELEASE() {
        if (word_.exchange(0, std::memory_order_release) == 2) {
            futexWakeOne(word_);
        }
    }

    // In a fork child, where no other thread can hold or wait for it.
    void resetInChild() noexcept { word_.store(0, std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> word_{0};
};

enum : std::uint32_t { kQueued = 0, kSleeping = 1, kGranted = 2 };

struct Waiter {
    std::atomic<std::uint32_t> state{kQueued};
    Waiter *next = nullptr;
};

Guard liveGuard;

struct Event {
    Guard guard;
    // Changed under the guard only; read without it by the polling fast
    // path, and taken without it by a compare-exchange (one winner).
    std::atomic<std::uint32_t> signalled{0};
    Waiter *oldest VQCMN_GUARDED_BY(guard) = nullptr; // the queue
    Waiter *newest VQCMN_GUARDED_BY(guard) = nullptr;
    // The list of live events.
    Event *previousLive VQCMN_GUARDED_BY(liveGuard) = nullptr;
    Event *nextLive VQCMN_GUARDED_BY(liveGuard) = nullptr;
};

std::atomic<long> liveEvents{0};
Event *firstLive VQCMN_GUARDED_BY(liveGuard) = nullptr;

void enlist(Event &event) noexcept {
    liveGuard.lock();
    event.nextLive = firstLive;
    if (firstLive != nullptr) {
        firstLive->previousLive = &event;
    }
    firstLive = &event;
    liveGuard.unlock();
}

void delist(Event &event) noexcept {
    liveGuard.lock();
    (event.previousLive != nullptr ? event.previousLive->nextLive : firstLive) = event.nextLive;
    if (event.nextLive != nullptr) {
        event.nextLive->previousLive = event.previousLive;
    }
    liveGuard.unlock();
}

// Taking the stored signal is the acquire that pairs with the setter's
// release.
bool takeStoredSignal(Event &event) noexcept {
    std::uint32_t expected = 1;
    return event.signalled.load(std::memory_order_relaxed) != 0 &&
           event.signalled.compare_exchange_strong(expected, 0, std::memory_order_acquire,
                                                   std::memory_order_relaxed);
}

// Under the guard: the stored signal, or else a place at the end of the queue.
bool takeSignalOrQueue(Event &event, Waiter &self) noexcept {
    event.guard.lock();
    const bool taken = event.signalled.exchange(0, std::memory_order_relaxed) != 0;
    if (!taken) {
        if (event.newest != nullptr) {
            event.newest->next = &self;
        } else {
            event.oldest = &self;
        }
        event.newest = &self;
    }
    event.guard.unlock();
    return taken;
}

// Under the guard, so that it cannot cross a set granting the same node.
bool withdrawUnlessGranted(Event &event, Waiter &self) noexcept {
    event.guard.lock();
    const bool granted = self.state.load(std::memory_order_acquire) == kGranted;
    if (!granted) {
        Waiter *before = nullptr;
        Waiter *node = event.oldest;
        while (node != &self) {
            before = node;
            node = node->next;
        }
        (before != nullptr ? before->next : event.oldest) = self.next;
        if (event.newest == &self) {
            event.newest = before;
        }
    }
    event.guard.unlock();
    return granted;
}

bool spinForGrant(const Waiter &self) noexcept {
    for (int round = 0; round < kGrantSpinRounds; ++round) {
        if (self.state.load(std::memory_order_acquire) == kGranted) {
            return true;
        }
        cpuPause();
    }
    return false;
}

// Spins on the node, then sleeps on it until granted or the deadline (null:
// none) passes. A setter may put a sleeping node back to queued and wake it
// so that it spins again (see eventSet).
bool awaitGrant(Waiter &self, const timespec *deadline) noexcept {
    for (;;) {
        if (spinForGrant(self)) {
            return true;
        }
        std::uint32_t state = kQueued;
        if (!self.state.compare_exchange_strong(state, kSleeping, std::memory_order_acquire,
                                                std::memory_order_acquire) &&
            state == kGranted) {
            return true;
        }
        const bool beforeDeadline = futexWaitUntil(self.state, kSleeping, deadline);
        if (self.state.load(std::memory_order_acquire) == kGranted) {
            return true;
        }
        if (!beforeDeadline) {
            return false;
        }
    }
}

} // namespace

void *eventCreate() noexcept {
    auto *event = heapNew<Event>();
    if (event == nullptr) {
        return nullptr;
    }
    liveEvents.fetch_add(1, std::memory_order_relaxed);
    enlist(*event);
    return event;
}

bool eventSet(void *handle) noexcept {
    if (handle == nullptr) {
        return false;
    }
    auto &event = *static_cast<Event *>(handle);
    std::atomic<std::uint32_t> *toWake[kMostWokenAtOnce];
    int woken = 0;
    event.guard.lock();
    if (Waiter *released = event.oldest) {
        event.oldest = released->next;
        if (event.oldest == nullptr) {
            event.newest = nullptr;
        }
        if (released->state.exchange(kGranted, std::memory_order_release) == kSleeping) {
            toWake[woken++] = &released->state;
            // The head of the queue had fallen asleep, so those behind it have
            // most likely stopped spinning too, and each of them would cost
            // a whole wake-up in its turn (a convoy). Wake them now so that
            // they spin again while the head wakes; they are not granted.
            for (Waiter *node = event.oldest; node != nullptr && woken < kMostWokenAtOnce;
                 node = node->next) {
                std::uint32_t sleeping = kSleeping;
                if (node->state.compare_exchange_strong(sleeping, kQueued,
                                                        std::memory_order_relaxed)) {
                    toWake[woken++] = &node->state;
                }
            }
        }
    } else {
        event.signalled.store(1, std::memory_order_release);
    }
    event.guard.unlock();
    for (int index = 0; index < woken; ++index) {
        futexWakeOne(*toWake[index]); // only the address is used: the node may be gone
    }
    return true;
}

bool eventReset(void *handle) noexcept {
    if (handle == nullptr) {
        return false;
    }
    // Grants already given to queued threads stand; only the stored signal
    // goes.
    static_cast<Event *>(handle)->signalled.store(0, std::memory_order_relaxed);
    return true;
}

WaitResult eventWait(void *handle, std::uint32_t timeoutMs) noexcept {
    if (handle == nullptr) {
        return WaitResult::Failed;
    }
    auto &event = *static_cast<Event *>(handle);
    if (takeStoredSignal(event)) {
        return WaitResult::Signaled;
    }
    if (timeoutMs == 0) {
        return WaitResult::TimedOut;
    }
    Waiter self;
    if (takeSignalOrQueue(event, self)) {
        return WaitResult::Signaled;
    }
    const bool forever = timeoutMs == kInfinite;
    const timespec deadline = forever ? timespec{} : monotonicDeadline(timeoutMs);
    if (awaitGrant(self, forever ? nullptr : &deadline) || withdrawUnlessGranted(event, self)) {
        return WaitResult::Signaled;
    }
    return WaitResult::TimedOut;
}

void eventClose(void *handle) noexcept {
    if (handle == nullptr) {
        return;
    }
    auto *event = static_cast<Event *>(handle);
    delist(*event);
    heapDelete(event);
    liveEvents.fetch_sub(1, std::memory_order_relaxed);
}

long liveEventCount() noexcept {
    return liveEvents.load(std::memory_order_relaxed);
}

// Guards are held for a few instructions only, so taking all of them waits
// for no thread for long. The list's guard comes first and stays, so that no
// event is made or closed meanwhile. (Held from prepare into parent or child,
// and over every event: the analysis follows neither.)
void eventsForkPrepare() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    liveGuard.lock();
    for (Event *event = firstLive; event != nullptr; event = event->nextLive) {
        event->guard.lock();
    }
}

void eventsForkParent() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    for (Event *event = firstLive; event != nullptr; event = event->nextLive) {
        event->guard.unlock();
    }
    liveGuard.unlock();
}

void eventsForkChild() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    for (Event *event = firstLive; event != nullptr; event = event->nextLive) {
        event->oldest = nullptr;
        event->newest = nullptr;
        event->guard.resetInChild();
    }
    liveGuard.resetInChild();
}

const ForkHooks eventForkHooks{&eventsForkPrepare, &eventsForkParent, &eventsForkChild};

} // namespace vqcmn::os
