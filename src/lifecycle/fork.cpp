// SPDX-License-Identifier: Apache-2.0
// The library's atfork handlers: a fork child can go on using the library,
// whatever its other threads were doing at the moment of the fork.
//
// The child has one thread, the copy of the forking one. So the rule is
// by owner: what the forking thread held is held by the child's thread and
// given back by it as usual (lock owners are thread identities, which fork
// keeps); what another thread held is free in the child, since its holder
// does not exist there. Each folder applies the rule to its own locks in
// its child hook.
//
// Prepare takes only the locks that are held for a few instructions (or
// around a call that comes back, such as ICU), under which nothing waits
// for another lock and no code of the application runs: the tables, the
// object logs, the locale cache's fill, the list of mutexes, the events'
// guards. Their data is then whole in the child, and taking them cannot
// wait in a circle, whatever the forking thread holds. Every other lock
// (the pool's, the trace's, the tree's structure lock, the debugger sink's
// readers) may be held by a thread that waits for something the forking
// thread holds, in an order the caller chose, or by the forking thread
// itself inside a trace handler; prepare leaves them alone, and the child
// frees them. What such a lock guards may be half changed in the child
// (docs/reliability.md says what a child may rely on).
//
// The hooks run in the order of the list in prepare and in the reverse
// order in the parent and in the child, so the events come last in prepare
// (taking a lock above may wait on an event) and first in the child.
#include "lifecycle/fork_handlers.h"

#include "element/tree_locks.h"
#include "platform/oleauto/fork_hooks.h"
#include "platform/os/kernel.h"
#include "sync/fork_hooks.h"
#include "sync/thread_state.h"
#include "trace/fork_hooks.h"

#include <iterator>

namespace vqcmn::lifecycle {
namespace {

const os::ForkHooks *const kHooks[] = {
    &element::structureForkHooks, &trace::forkHooks,         &sync::objectLockPoolForkHooks,
    &sync::eventPoolForkHooks,    &ole::localeForkHooks,     &ole::registryForkHooks,
    &ole::clipboardForkHooks,     &os::debugOutputForkHooks, &os::mutexForkHooks,
    &os::eventForkHooks,
};

void runForward(void (*os::ForkHooks::*step)() noexcept) noexcept {
    for (const os::ForkHooks *hooks : kHooks) {
        if (hooks->*step != nullptr) {
            (hooks->*step)();
        }
    }
}

void runBackward(void (*os::ForkHooks::*step)() noexcept) noexcept {
    for (auto hooks = std::rbegin(kHooks); hooks != std::rend(kHooks); ++hooks) {
        if ((*hooks)->*step != nullptr) {
            ((*hooks)->*step)();
        }
    }
}

void prepare() {
    runForward(&os::ForkHooks::prepare);
}

void parent() {
    runBackward(&os::ForkHooks::parent);
}

void child() {
    // The per-thread slots of the threads the child does not have (name
    // readers, shared holds of locks) are cleared here, before any hook
    // below takes a lock.
    sync::resetThreadSlotsInForkChild();
    runBackward(&os::ForkHooks::child);
}

} // namespace

void installForkHandlers() noexcept {
    // First, so that every child handler below already sees the fork
    // counted (a lock tells the parent's stale waiter queue by it).
    os::registerThreadForkHandler();
    os::registerForkHandlers(&prepare, &parent, &child);
}

} // namespace vqcmn::lifecycle
