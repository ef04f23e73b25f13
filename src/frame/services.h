// SPDX-License-Identifier: Apache-2.0
// The three process-wide services and how start-up makes and unmakes them.
//
// The pointers are plain globals: initVQCmn and exitVQCmn set them on the
// loader's thread (or on the application's, with no other thread using the
// library), the rest of the library reads them without a lock.
#ifndef VQCMN_FRAME_SERVICES_H
#define VQCMN_FRAME_SERVICES_H

#include <vqcmn/frame.h>

#include "platform/os/kernel.h"

class VQCmnObjectLock;

namespace vqcmn::frame {

extern VQCmnEventPool *eventPool;
extern VQCmnObjectLock *objectLockPool;
extern VQCmnTrace *trace;

// Installs the library's atfork handlers (once, when the library loads).
void registerForkHandlers() noexcept;
// The lock of a layer above the frame that is held while the frame's locks
// are taken (the element tree's structure lock, under which links add
// references and so write trace lines): fork's prepare takes it first and
// the parent and child give it back last. One such lock; set while the
// library loads.
void setUpperForkHooks(const os::ForkHooks *hooks) noexcept;

} // namespace vqcmn::frame

#endif // VQCMN_FRAME_SERVICES_H
