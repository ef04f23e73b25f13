// SPDX-License-Identifier: Apache-2.0
// The fork hooks of the locks and the event pool, called by the library's
// atfork handlers (src/lifecycle), and the rule they share: in a fork
// child, a lock that another thread held is free, and what the forking
// thread held is the child's thread's.
#ifndef VQCMN_SYNC_FORK_HOOKS_H
#define VQCMN_SYNC_FORK_HOOKS_H

#include <vqcmn/sync.h>

#include "platform/os/kernel.h"

namespace vqcmn::sync {

// In a fork child, on its only thread: frees lock when a thread other than
// the calling one held it at the fork (its holder does not exist here);
// the forking thread's holds stay the caller's. Waiters parked in the parent
// are dropped by the lock itself at its next contended use.
void freeIfAnotherThreadHeld(VQCmnSync &lock) noexcept;

// The 128 locks of the object-lock pool: nothing in prepare (a thread may
// hold several, in an order of its own), each freed in the child by the
// rule above.
extern const os::ForkHooks objectLockPoolForkHooks;
// The event pool: a thread of the parent may have been changing its list,
// so the child starts a pool of its own and keeps the parent's copy
// untouched (and reachable, so that it is not taken for a leak).
extern const os::ForkHooks eventPoolForkHooks;

} // namespace vqcmn::sync

#endif // VQCMN_SYNC_FORK_HOOKS_H
