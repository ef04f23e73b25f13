// SPDX-License-Identifier: Apache-2.0
// VQCmnObjectLock: 128 shared locks, picked by object address.
#include <vqcmn/sync.h>

#include "frame/services.h"

VQCmnObjectLock::VQCmnObjectLock() = default;

VQCmnObjectLock::~VQCmnObjectLock() = default;

// Only the low 32 bits of the address count, so objects 16 bytes apart get
// neighbouring locks and objects 2048 bytes apart share one. Without the
// pool (before initVQCmn or after exitVQCmn) there is no lock to give.
VQCmnSync *VQCmnObjectLock::getObjectLock(VQCmnObject *object) {
    VQCmnObjectLock *pool = vqcmn::frame::objectLockPool;
    if (!pool) {
        return nullptr;
    }
    const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object));
    return &pool->locks[(address >> 4) & 0x7F];
}

// The pool's locks are chosen by address, which the analysis cannot name.
int VQCmnObjectLock::lock(VQCmnObject *object) VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    VQCmnSync *sync = getObjectLock(object);
    return sync ? sync->lock() : 0;
}

int VQCmnObjectLock::unlock(VQCmnObject *object) VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    VQCmnSync *sync = getObjectLock(object);
    return sync ? sync->unlock() : 0;
}
