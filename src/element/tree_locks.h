// SPDX-License-Identifier: Apache-2.0
// The locks that make a change of the element tree one step.
//
// A parent's names live in its child lists: leaves and branches share one
// set, the additional elements have their own. Every operation that tests a
// name and then files, links or renames under it holds the lists of that set
// from the test to the last change, always in one order: the leaf list
// before the branch list. A link to a parent that could close a ring (the
// child has children of its own) is tested and set under the process-wide
// structure lock, taken after the list locks and before the child's lock of
// the object-lock pool; nothing is locked while it is held but pool locks
// and the trace's lock (the references a link adds write REF lines).
#ifndef VQCMN_ELEMENT_TREE_LOCKS_H
#define VQCMN_ELEMENT_TREE_LOCKS_H

#include "element/child_list.h"
#include "platform/os/kernel.h"

#include <vqcmn/thread_annotations.h>

#include <atomic>
#include <mutex>

namespace vqcmn::element {

// Holds the lists of parent that keep the set of names a child of kind
// belongs to (leaf and branch lists for leaves and branches, the additional
// list for additional elements; nothing for other kinds), for one scope.
class NameSetLock {
public:
    NameSetLock(VQCmnElement *parent, VQCmnElement *child);
    NameSetLock(const NameSetLock &) = delete;
    NameSetLock &operator=(const NameSetLock &) = delete;

private:
    ChildList first;
    ChildList second;
};

// The lock under which links that could close a ring are tested and set:
// a mutex that knows its owner, so that a fork child can tell the forking
// thread's hold (kept) from another thread's (freed).
class VQCMN_CAPABILITY("mutex") StructureLock {
public:
    void lock() noexcept VQCMN_ACQUIRE() {
        mutex.lock();
        owner.store(os::currentThreadIdentity(), std::memory_order_relaxed);
    }
    void unlock() noexcept VQCMN_RELEASE() {
        owner.store(0, std::memory_order_relaxed);
        mutex.unlock();
    }
    // In a fork child, on its only thread.
    void freeIfAnotherThreadHeld() noexcept;

private:
    std::mutex mutex;
    std::atomic<unsigned long> owner{0};
};

StructureLock &structureLock();

// Nothing in prepare: the forking thread may hold the lock (a trace handler
// that forks during a link), or a thread that holds it may wait for the
// trace's lock that the forking thread holds. The child frees it when
// another thread held it.
extern const os::ForkHooks structureForkHooks;

// Whether element can be above another: it has a child list that holds
// children. A ring needs one, so links of the others need no ring test.
bool canHaveChildren(VQCmnElement *element);

// Whether candidate is element itself or one of its ancestors.
bool isAtOrAbove(VQCmnElement *candidate, VQCmnElement *element);

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_TREE_LOCKS_H
