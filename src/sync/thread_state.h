// SPDX-License-Identifier: Apache-2.0
// The library's one per-thread state: what a thread announces to the others
// while it reads (the locks it holds shared, the name block it is copying,
// the ancestors it climbs through) and the few things it keeps for itself
// between calls.
//
// A thread takes a state from a process-wide registry the first time it
// needs one and gives it back when its thread-locals end; states are never
// freed, so a pointer to one stays valid for ever, and writers scan the
// registry to learn what the readers announce. Reaching the own state costs
// one thread-local access (the library may be loaded late, so its
// thread-locals are of the dynamic model).
//
// A thread has no state of its own once its thread-locals ended (code that
// runs in a pthread key destructor, or an atexit handler after exit()
// ended the main thread's thread-locals), nor while no state can be had (no
// memory for one more). Callers then take the path that needs none: a state
// borrowed for one call (borrowThreadState), or the exclusive lock. A
// thread never takes a state again after its thread-locals ended, so no
// state is ever owned by two threads.
#ifndef VQCMN_SYNC_THREAD_STATE_H
#define VQCMN_SYNC_THREAD_STATE_H

#include <atomic>
#include <cstdint>

class VQCmnSync;

namespace vqcmn::sync {

// Locks one thread can hold shared at once; more take the lock exclusively.
constexpr int kSharedPlaces = 4;

struct alignas(64) ThreadState {
    // ---- First line: written by its thread on every read, scanned by
    // writers. Nothing else here is written by a thread on a path that
    // only reads.

    // The name block the thread is copying or comparing (a hazard pointer),
    // null when none.
    std::atomic<const char *> readingName{nullptr};
    // The locks the thread holds shared, null where a place is free.
    std::atomic<const VQCmnSync *> sharedLocks[kSharedPlaces] = {};
    // How many times the thread holds each of them. Its own thread only.
    std::uint32_t sharedCounts[kSharedPlaces] = {};

    // ---- Second line: written by its own thread (a climb to the root
    // writes it twice per ancestor), read by other threads seldom (a writer
    // waiting for this thread, a scan of the registry's heap part, a last
    // release while a climb is under way).
    // First the lock the thread waits to take exclusively while it holds it
    // shared; a writer that waits for this thread gives way to it.
    alignas(64) std::atomic<const VQCmnSync *> upgrading{nullptr};
    // True while a thread owns the state (or borrows it for a call).
    std::atomic<bool> taken{false};
    // The next state of the registry's heap part.
    ThreadState *next = nullptr;
    // The last name block the thread released, kept to copy a name into
    // without allocating (element/name_text.cpp). Its own thread only; freed
    // when the state is given back.
    char *spareNameBlock = nullptr;
    // The objects the thread reads on a climb without holding a reference on
    // them (sync/climb.h), null where a place is free: the last release of
    // an object waits while another thread names it here.
    std::atomic<const void *> climbing[2] = {};
    // Whether the thread is on a climb. Its own thread only.
    bool climbOpen = false;
};

static_assert(sizeof(ThreadState) == 128);

// The calling thread's own state, null until it takes one (and again once
// its thread-locals ended, then with `ended` set). Trivially destructible and
// initialised by a constant, so that reaching it is one thread-local access
// without a guard or a wrapper call.
struct ThreadHolder {
    ThreadState *state;
    bool ended;
};
extern constinit thread_local ThreadHolder threadHolder;
// Takes a state for the calling thread; null when its thread-locals ended
// or no state can be had.
ThreadState *adoptThreadState() noexcept;

// The calling thread's state: taken on the first call; null when the
// thread's thread-locals ended or no state can be had.
inline ThreadState *currentThreadState() noexcept {
    ThreadState *state = threadHolder.state;
    return state ? state : adoptThreadState();
}
// The calling thread's state if it has one, without taking one.
inline ThreadState *peekThreadState() noexcept {
    return threadHolder.state;
}
// A free state for the length of one call, for a thread without a state of
// its own; given back with returnBorrowedState. Never null: when no state is
// free and none can be made, the caller waits for the reserve state, which
// only borrowers use, each for one call.
ThreadState *borrowThreadState() noexcept;
void returnBorrowedState(ThreadState *state) noexcept;

// Calls visit(state) for every state of the registry, taken or not (a state
// not taken announces nothing). Safe at any time: states are only added.
template <class Visit> void forEachThreadState(Visit &&visit);

// Starts loading the line that every state announces in: a scan of the
// announcements that follows then waits for about one transfer from the
// readers' cores, not for one after the other.
void prefetchThreadStates() noexcept;

// In a fork child, whose only thread is the forking one: gives back every
// state but the calling thread's, with its announcements cleared and its
// spare block freed, so that no writer or rename waits for a thread that
// the child does not have. Called by the library's child handler before
// any other code of the child runs.
void resetThreadSlotsInForkChild() noexcept;

// ---- Registry, for forEachThreadState ----
namespace registry {
constexpr int kFixedStates = 256;
extern ThreadState reserve;
extern ThreadState fixedStates[kFixedStates];
extern std::atomic<int> fixedInUse;
extern std::atomic<ThreadState *> extraStates;
} // namespace registry

template <class Visit> void forEachThreadState(Visit &&visit) {
    visit(registry::reserve);
    const int used = registry::fixedInUse.load(std::memory_order_seq_cst);
    for (int i = 0; i < used && i < registry::kFixedStates; ++i) {
        visit(registry::fixedStates[i]);
    }
    for (ThreadState *state = registry::extraStates.load(std::memory_order_seq_cst); state;
         state = state->next) {
        visit(*state);
    }
}

// The bit of the lock word's reader groups (VQCmnSync::kReaderGroups) that a
// reader with this state sets: fixed state i is in group i % 16; the reserve
// and the registry's heap part share the last group with the fixed states
// of that group.
constexpr std::uint32_t kLastReaderGroup = 1u << 31;
inline std::uint32_t readerGroupOf(const ThreadState *state) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(state);
    const auto first = reinterpret_cast<std::uintptr_t>(&registry::fixedStates[0]);
    const std::uintptr_t index = (address - first) / sizeof(ThreadState);
    if (address < first || index >= static_cast<std::uintptr_t>(registry::kFixedStates)) {
        return kLastReaderGroup;
    }
    return 1u << (16 + (index & 15));
}

// Calls visit(state) for every state of the registry in the reader groups
// of groups.
template <class Visit> void forEachThreadStateIn(std::uint32_t groups, Visit &&visit) {
    if (groups & kLastReaderGroup) {
        visit(registry::reserve);
    }
    const int used = registry::fixedInUse.load(std::memory_order_seq_cst);
    for (int i = 0; i < used && i < registry::kFixedStates; ++i) {
        if (groups & (1u << (16 + (i & 15)))) {
            visit(registry::fixedStates[i]);
        }
    }
    if (groups & kLastReaderGroup) {
        for (ThreadState *state = registry::extraStates.load(std::memory_order_seq_cst); state;
             state = state->next) {
            visit(*state);
        }
    }
}

inline void prefetchThreadStates() noexcept {
    forEachThreadState([](ThreadState &state) { __builtin_prefetch(&state); });
}

} // namespace vqcmn::sync

#endif // VQCMN_SYNC_THREAD_STATE_H
