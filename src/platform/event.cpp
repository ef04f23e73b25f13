// Auto-reset events in user space: one word that is 1 while signalled, and a
// count of sleeping waiters so that setting an event nobody sleeps on costs
// no system call.
//
// A waiter announces itself in `sleepers` before it sleeps on the word
// expecting 0; a setter stores 1 before it reads `sleepers`. Both are
// sequentially consistent, so either the setter sees the sleeper and wakes
// it, or the kernel sees the 1 and does not put the waiter to sleep.
#include "platform/deadline.h"
#include "platform/kernel.h"

#include <atomic>
#include <new>

#include "Unix/Futex.inc"

namespace vqcmn::os {
namespace {

struct Event {
    std::atomic<std::uint32_t> signalled{0};
    std::atomic<std::uint32_t> sleepers{0};
};

std::atomic<long> liveEvents{0};

// Spinning pays off for the lock hand-over, where the owner usually sets the
// event within a few hundred cycles; beyond that the waiter sleeps.
constexpr int kSpinRounds = 100;

inline void cpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Taking the signal is the acquire that pairs with the setter's release.
bool takeSignal(Event &event) noexcept {
    std::uint32_t expected = 1;
    return event.signalled.compare_exchange_strong(expected, 0, std::memory_order_seq_cst,
                                                   std::memory_order_relaxed);
}

bool spinForSignal(Event &event) noexcept {
    for (int round = 0; round < kSpinRounds; ++round) {
        if (event.signalled.load(std::memory_order_relaxed) != 0 && takeSignal(event)) {
            return true;
        }
        cpuRelax();
    }
    return false;
}

bool deadlinePassed(const timespec &deadline) noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec ||
           (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

} // namespace

void *eventCreate() noexcept {
    void *memory = heapAlloc(sizeof(Event));
    if (memory == nullptr) {
        return nullptr;
    }
    liveEvents.fetch_add(1, std::memory_order_relaxed);
    return new (memory) Event;
}

bool eventSet(void *handle) noexcept {
    if (handle == nullptr) {
        return false;
    }
    auto &event = *static_cast<Event *>(handle);
    if (event.signalled.exchange(1, std::memory_order_seq_cst) == 0 &&
        event.sleepers.load(std::memory_order_seq_cst) != 0) {
        futexWakeOne(event.signalled);
    }
    return true;
}

bool eventReset(void *handle) noexcept {
    if (handle == nullptr) {
        return false;
    }
    static_cast<Event *>(handle)->signalled.store(0, std::memory_order_relaxed);
    return true;
}

WaitResult eventWait(void *handle, std::uint32_t timeoutMs) noexcept {
    if (handle == nullptr) {
        return WaitResult::Failed;
    }
    auto &event = *static_cast<Event *>(handle);
    if (takeSignal(event)) {
        return WaitResult::Signaled;
    }
    if (timeoutMs == 0) {
        return WaitResult::TimedOut;
    }
    if (spinForSignal(event)) {
        return WaitResult::Signaled;
    }
    const bool forever = timeoutMs == kInfinite;
    const timespec deadline = forever ? timespec{} : monotonicDeadline(timeoutMs);
    for (;;) {
        event.sleepers.fetch_add(1, std::memory_order_seq_cst);
        const bool woken = futexWaitUntil(event.signalled, 0, forever ? nullptr : &deadline);
        event.sleepers.fetch_sub(1, std::memory_order_relaxed);
        if (takeSignal(event)) {
            return WaitResult::Signaled;
        }
        if (!woken || (!forever && deadlinePassed(deadline))) {
            return WaitResult::TimedOut;
        }
    }
}

void eventClose(void *handle) noexcept {
    if (handle == nullptr) {
        return;
    }
    auto *event = static_cast<Event *>(handle);
    event->~Event();
    heapFree(event);
    liveEvents.fetch_sub(1, std::memory_order_relaxed);
}

long liveEventCount() noexcept {
    return liveEvents.load(std::memory_order_relaxed);
}

} // namespace vqcmn::os
