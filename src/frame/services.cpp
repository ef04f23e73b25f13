// SPDX-License-Identifier: Apache-2.0
// The service pointers and their accessors.
#include "frame/services.h"

namespace vqcmn::frame {

VQCmnEventPool *eventPool = nullptr;
VQCmnObjectLock *objectLockPool = nullptr;
VQCmnTrace *trace = nullptr;

} // namespace vqcmn::frame

VQCmnEventPool *getEventPool() {
    return vqcmn::frame::eventPool;
}

VQCmnTrace *getVQCmnTrace() {
    return vqcmn::frame::trace;
}

VQCmnTrace *getOPCTrace() {
    return vqcmn::frame::trace;
}
