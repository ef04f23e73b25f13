// The name lock: a reader/writer spin lock that yields while it waits.
#include "element/name_guard.h"

#include <thread>

namespace vqcmn::element {

namespace {

constexpr std::uint32_t kWriterHolds = 0x80000000u;
constexpr std::uint32_t kWriterWaits = 0x40000000u;

// Critical sections are a string copy at most, so a few spins usually do;
// after that the waiter gives its time slice away rather than burn it.
void pause(unsigned &spins) noexcept {
    if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}

} // namespace

void lockNameForReading(std::atomic<std::uint32_t> &guard) noexcept {
    unsigned spins = 0;
    for (;;) {
        std::uint32_t state = guard.load(std::memory_order_relaxed);
        if ((state & (kWriterHolds | kWriterWaits)) == 0 &&
            guard.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
            return;
        }
        pause(spins);
    }
}

void unlockNameForReading(std::atomic<std::uint32_t> &guard) noexcept {
    guard.fetch_sub(1, std::memory_order_release);
}

void lockNameForWriting(std::atomic<std::uint32_t> &guard) noexcept {
    unsigned spins = 0;
    for (;;) {
        std::uint32_t state = guard.load(std::memory_order_relaxed);
        if ((state & ~kWriterWaits) == 0) {
            // No reader, no writer: take it (and clear the waiting mark, which
            // another waiting writer sets again).
            if (guard.compare_exchange_weak(state, kWriterHolds, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
                return;
            }
        } else if ((state & kWriterWaits) == 0) {
            guard.fetch_or(kWriterWaits, std::memory_order_relaxed);
        }
        pause(spins);
    }
}

void unlockNameForWriting(std::atomic<std::uint32_t> &guard) noexcept {
    guard.fetch_and(~kWriterHolds, std::memory_order_release);
}

} // namespace vqcmn::element
