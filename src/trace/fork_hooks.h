// SPDX-License-Identifier: Apache-2.0
// The trace's fork hooks, called by the library's atfork handlers
// (src/lifecycle).
#ifndef VQCMN_TRACE_FORK_HOOKS_H
#define VQCMN_TRACE_FORK_HOOKS_H

#include "platform/os/kernel.h"

namespace vqcmn::trace {

// Prepare takes the two object logs (an object joins or leaves under them
// and nothing else is locked meanwhile), so that the child finds the lists
// whole. The trace's lock is not taken: the forking thread may hold it in a
// handler while another thread that holds a pool lock waits for it. The
// child frees it when another thread held it; that thread's line is lost.
extern const os::ForkHooks forkHooks;

} // namespace vqcmn::trace

#endif // VQCMN_TRACE_FORK_HOOKS_H
