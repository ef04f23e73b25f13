// SPDX-License-Identifier: Apache-2.0
// The trace's fork hooks.
#include "trace/fork_hooks.h"

#include <vqcmn/trace.h>

#include "frame/services.h"
#include "sync/fork_hooks.h"

namespace vqcmn::trace {
namespace {

// The trace whose logs prepare took; fork() runs its handlers on one thread.
VQCmnTrace *lockedTrace = nullptr;

void takeLogs() noexcept {
    lockedTrace = frame::trace;
    if (lockedTrace != nullptr) {
        lockedTrace->objectLog.lock();
        lockedTrace->comObjectLog.lock();
    }
}

void giveLogsBack() noexcept {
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
