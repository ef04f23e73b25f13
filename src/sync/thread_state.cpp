// SPDX-License-Identifier: Apache-2.0
// The registry of thread states and the calling thread's own.
#include "sync/thread_state.h"

#include "platform/os/kernel.h"
#include "sync/climb.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace vqcmn::sync {

namespace registry {
// Enough for the threads of most servers without any allocation; more come
// from the heap and stay for reuse.
// Constant-initialised: usable by any code that runs before main.
constinit ThreadState reserve;
constinit ThreadState fixedStates[kFixedStates];
constinit std::atomic<int> fixedInUse{0};
constinit std::atomic<ThreadState *> extraStates{nullptr};
} // namespace registry

namespace {

using namespace registry;

bool claim(ThreadState &state) {
    bool expected = false;
    return !state.taken.load(std::memory_order_relaxed) &&
           state.taken.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

ThreadState *takeFreeState() {
    const int used = fixedInUse.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        if (claim(fixedStates[i])) {
            return &fixedStates[i];
        }
    }
    for (ThreadState *state = extraStates.load(std::memory_order_acquire); state;
         state = state->next) {
        if (claim(*state)) {
            return state;
        }
    }
    return nullptr;
}

// A state not used before; null when out of memory, or when another thread
// took the one counted in (the caller looks again). Counted in before it is
// used, so that a scan that misses it ran before its thread announced
// anything it then confirms (see the readers of names and of locks).
ThreadState *newState() {
    int index = fixedInUse.load(std::memory_order_seq_cst);
    while (index < kFixedStates) {
        if (fixedInUse.compare_exchange_weak(index, index + 1, std::memory_order_seq_cst)) {
            return claim(fixedStates[index]) ? &fixedStates[index] : nullptr;
        }
    }
    // Never freed: writers may scan a state at any time.
    void *block = os::heapAlloc(sizeof(ThreadState) + alignof(ThreadState));
    if (!block) {
        return nullptr;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned =
        (address + alignof(ThreadState) - 1) & ~std::uintptr_t{alignof(ThreadState) - 1};
    ThreadState *state = new (reinterpret_cast<void *>(aligned)) ThreadState();
    state->taken.store(true, std::memory_order_relaxed);
    ThreadState *head = extraStates.load(std::memory_order_relaxed);
    do {
        state->next = head;
    } while (!extraStates.compare_exchange_weak(head, state, std::memory_order_seq_cst));
    return state;
}

ThreadState *takeState() {
    for (;;) {
        if (ThreadState *state = takeFreeState()) {
            return state;
        }
        if (ThreadState *state = newState()) {
            return state;
        }
        if (fixedInUse.load(std::memory_order_relaxed) >= kFixedStates) {
            return nullptr; // out of memory
        }
    }
}

// Clears what the state announces and gives it back. A thread that ended
// while it held locks shared gives them up here, as it could not have
// given them back later.
void giveBack(ThreadState &state) {
    state.readingName.store(nullptr, std::memory_order_seq_cst);
    for (int place = 0; place < kSharedPlaces; ++place) {
        state.sharedCounts[place] = 0;
        state.sharedLocks[place].store(nullptr, std::memory_order_release);
    }
    state.upgrading.store(nullptr, std::memory_order_relaxed);
    for (auto &place : state.climbing) {
        place.store(nullptr, std::memory_order_release);
    }
    state.climbOpen = false;
    os::heapFree(std::exchange(state.spareNameBlock, nullptr));
    state.taken.store(false, std::memory_order_release);
}

// The end of a thread that took a state: its state goes back. Called from a
// pthread key's destructor, after the thread's C++ thread-locals ended, so
// that a thread whose first use of the library comes in a thread-local's or
// another key's destructor gives its state back as well. (The library stays
// loaded, so this code is there at every thread's end.)
void endThread(void *) noexcept {
    if (ThreadState *state = std::exchange(threadHolder.state, nullptr)) {
        giveBack(*state);
    }
    threadHolder.ended = true;
}

const os::ThreadEndKey &endKey() noexcept {
    static const os::ThreadEndKey key = [] {
        os::ThreadEndKey made;
        os::makeThreadEndKey(made, &endThread);
        return made;
    }();
    return key;
}

// Only where the system had no key left: the give-back at the end of the
// thread's C++ thread-locals (registered by the first use, which comes too
// late in a destructor of the thread's end).
struct Ender {
    bool armed = false;
    ~Ender() { endThread(nullptr); }
};
thread_local Ender ender;

} // namespace

constinit thread_local ThreadHolder threadHolder{nullptr, false};

ThreadState *adoptThreadState() noexcept {
    if (threadHolder.ended) {
        return nullptr;
    }
    ThreadState *state = takeState();
    if (state) {
        threadHolder.state = state;
        if (!os::setThreadEndValue(endKey(), state)) {
            ender.armed = true;
        }
    }
    return state;
}

ThreadState *borrowThreadState() noexcept {
    if (ThreadState *state = takeState()) {
        return state;
    }
    while (!claim(reserve)) {
        os::yieldProcessor();
    }
    return &reserve;
}

void returnBorrowedState(ThreadState *state) noexcept {
    if (state) {
        giveBack(*state);
    }
}

void resetThreadSlotsInForkChild() noexcept {
    ThreadState *own = threadHolder.state;
    forEachThreadState([own](ThreadState &state) {
        if (&state != own && state.taken.load(std::memory_order_relaxed)) {
            giveBack(state);
        }
    });
    // The climbs of the threads that the child does not have are over.
    climbsUnderway.value.store(own && own->climbOpen ? 1 : 0, std::memory_order_relaxed);
}

} // namespace vqcmn::sync
