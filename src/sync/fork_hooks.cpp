// SPDX-License-Identifier: Apache-2.0
// The fork hooks of the locks and the event pool.
#include "sync/fork_hooks.h"

#include <vqcmn/eventpool.h>

#include "frame/on_heap.h"
#include "frame/services.h"

namespace vqcmn::sync {
namespace {

// The lock's state, reached through members that derived classes see.
struct LockState : VQCmnSync {
    static constexpr auto count = &LockState::lockCount;
    static constexpr auto owner = &LockState::ownerThread;
    static constexpr auto holds = &LockState::recursion;
};

struct PoolLocks : VQCmnObjectLock {
    static constexpr auto all = &PoolLocks::locks;
};

void freePoolLocksInChild() noexcept {
    if (VQCmnObjectLock *pool = frame::objectLockPool) {
        for (VQCmnSync &lock : pool->*PoolLocks::all) {
            freeIfAnotherThreadHeld(lock);
        }
    }
}

// Only written: volatile keeps the store, and so the parent's pool in reach.
VQCmnEventPool *volatile parentPoolInChild = nullptr;

void replaceEventPoolInChild() noexcept {
    if (VQCmnEventPool *inherited = frame::eventPool) {
        parentPoolInChild = inherited;
        // Without a pool the locks make their events themselves, so a pool
        // that cannot be made costs only the recycling.
        frame::eventPool = nullptr;
        try {
            frame::eventPool = frame::createOnHeap<VQCmnEventPool>();
        } catch (...) {
        }
    }
}

} // namespace

void freeIfAnotherThreadHeld(VQCmnSync &lock) noexcept {
    // The owner word holds the forking thread's identity only while that
    // thread holds the lock: a holder stores its identity once it has the
    // lock and clears it before giving it back. Any other value (another
    // thread's, or 0 from one that was just taking the lock) is not ours.
    if ((lock.*LockState::owner).load(std::memory_order_relaxed) == os::currentThreadIdentity()) {
        return;
    }
    (lock.*LockState::owner).store(0, std::memory_order_relaxed);
    lock.*LockState::holds = 0;
    // The bits of parked and woken waiters go too: the queue they describe
    // is one the lock drops at its next use in this fork generation. Bits
    // that say how the lock is used, not who holds it, stay; the holder's
    // own shared take becomes the plain mark, as its release would make it.
    constexpr std::uint32_t holdAndWaiters = VQCmnSync::kHeld | VQCmnSync::kQueued |
                                             VQCmnSync::kAwake | VQCmnSync::kStarving |
                                             VQCmnSync::kOwnerShared;
    std::atomic<std::uint32_t> &count = lock.*LockState::count;
    std::uint32_t word = count.load(std::memory_order_relaxed);
    if (word & VQCmnSync::kOwnerShared) {
        word |= VQCmnSync::kShared | VQCmnSync::kReaderGroups;
    }
    count.store(word & ~holdAndWaiters, std::memory_order_relaxed);
}

const os::ForkHooks objectLockPoolForkHooks{nullptr, nullptr, &freePoolLocksInChild};
const os::ForkHooks eventPoolForkHooks{nullptr, nullptr, &replaceEventPoolInChild};

} // namespace vqcmn::sync
