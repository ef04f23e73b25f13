// SPDX-License-Identifier: Apache-2.0
// The three process-wide services.
//
// The pointers are plain globals: start-up (src/lifecycle) sets them on the
// loader's thread, initVQCmn and exitVQCmn on the application's with no
// other thread using the library, and a fork child's handler on its only
// thread; the rest of the library reads them without a lock.
#ifndef VQCMN_FRAME_SERVICES_H
#define VQCMN_FRAME_SERVICES_H

#include <vqcmn/frame.h>

class VQCmnObjectLock;

namespace vqcmn::frame {

extern VQCmnEventPool *eventPool;
extern VQCmnObjectLock *objectLockPool;
extern VQCmnTrace *trace;

} // namespace vqcmn::frame

#endif // VQCMN_FRAME_SERVICES_H
