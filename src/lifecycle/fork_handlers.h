// SPDX-License-Identifier: Apache-2.0
// The library's one set of atfork handlers, installed by start-up.
#ifndef VQCMN_LIFECYCLE_FORK_HANDLERS_H
#define VQCMN_LIFECYCLE_FORK_HANDLERS_H

namespace vqcmn::lifecycle {

// Once, when the library loads, before initVQCmn.
void installForkHandlers() noexcept;

} // namespace vqcmn::lifecycle

#endif // VQCMN_LIFECYCLE_FORK_HANDLERS_H
