// SPDX-License-Identifier: Apache-2.0
// The trace's fork hooks.
#include "trace/fork_hooks.h"

#include <vqcmn/thread_annotations.h>
#include <vqcmn/trace.h>

#include "frame/services.h"
#include "sync/fork_hooks.h"

namespace vqcmn::trace {
namespace {

// The trace whose logs prepare took; fork() runs its handlers on one thread.
VQCmnTrace *lockedTrace = nullptr;

// Held from prepare to parent or child: a hold across two handlers, which
// the analysis cannot follow.
void takeLogs() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    lockedTrace = frame::trace;
    if (lockedTrace != nullptr) {
        lockedTrace->objectLog.lock();
        lockedTrace->comObjectLog.lock();
    }
}

void giveLogsBack() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    if (lockedTrace != nullptr) {
        lockedTrace->comObjectLog.unlock();
        lockedTrace->objectLog.unlock();
        lockedTrace = nullptr;
    }
}

void giveLogsBackInChild() noexcept {
    if (lockedTrace != nullptr) {
        sync::freeIfAnotherThreadHeld(lockedTrace->lock);
    }
    giveLogsBack();
}

} // namespace

const os::ForkHooks forkHooks{&takeLogs, &giveLogsBack, &giveLogsBackInChild};

} // namespace vqcmn::trace
