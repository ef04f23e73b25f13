// SPDX-License-Identifier: Apache-2.0
// The shared mode of VQCmnSync, for the code of the library that already has
// the calling thread's state at hand (one thread-local access per lookup
// instead of one per lock).
#ifndef VQCMN_SYNC_SHARED_ACCESS_H
#define VQCMN_SYNC_SHARED_ACCESS_H

#include <vqcmn/sync.h>

#include "sync/thread_state.h"

namespace vqcmn::sync {

struct SharedAccess {
    // VQCmnSync::lockShared and unlockShared for a thread whose state is
    // `state` (null: a thread without one, which takes the lock
    // exclusively). Always 1; unlock gives 0 when the thread holds no shared
    // take of the lock.
    static int lock(VQCmnSync &sync, ThreadState *state) noexcept;
    static int unlock(VQCmnSync &sync, ThreadState *state) noexcept;

    // Whether the calling thread holds sync's word (an exclusive hold, or a
    // shared one taken exclusively): nobody else changes what it guards.
    static bool holdsWord(const VQCmnSync &sync) noexcept;
    // Whether state announces sync in one of its places.
    static bool holdsShared(const VQCmnSync &sync, const ThreadState &state) noexcept;
    // Called by the exclusive taker that holds the word of a lock taken
    // shared before: waits until no thread but `own` announces it. A taker
    // that does not read the lock itself (upgrading false) gives way to a
    // reader that waits to take it exclusively: it gives the word back and
    // takes it anew.
    static void drainReaders(VQCmnSync &sync, ThreadState *own, bool upgrading) noexcept;
};

} // namespace vqcmn::sync

#endif // VQCMN_SYNC_SHARED_ACCESS_H
