// SPDX-License-Identifier: Apache-2.0
// The fork hooks of the stand-in's process-wide tables and caches, called by
// the library's atfork handlers (src/lifecycle). Each lock here is held only
// around its own data (and ICU's answer), so prepare takes it and the child
// finds the data whole.
#ifndef VQCMN_PLATFORM_OLEAUTO_FORK_HOOKS_H
#define VQCMN_PLATFORM_OLEAUTO_FORK_HOOKS_H

#include "platform/os/kernel.h"

namespace vqcmn::ole {

// The locale cache's fill lock: a thread may be asking ICU for an LCID's
// conventions under it, and ICU's own locks are free once it returns.
extern const os::ForkHooks localeForkHooks;
// The tables of registered interface names and clipboard formats.
extern const os::ForkHooks registryForkHooks;
extern const os::ForkHooks clipboardForkHooks;

} // namespace vqcmn::ole

#endif // VQCMN_PLATFORM_OLEAUTO_FORK_HOOKS_H
