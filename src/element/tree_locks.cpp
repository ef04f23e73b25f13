// SPDX-License-Identifier: Apache-2.0
// The locks that make a change of the element tree one step.
#include "element/tree_locks.h"

#include <new>

namespace vqcmn::element {

namespace {

// A handle that holds its list's lock from now to its end.
void holdList(ChildList &handle, ChildList *list) {
    if (isCreated(list)) {
        handle = list;
        handle.autoLock();
    }
}

StructureLock structure;

void freeStructureLockInChild() noexcept {
    structure.freeIfAnotherThreadHeld();
}

} // namespace

NameSetLock::NameSetLock(VQCmnElement *parent, VQCmnElement *child) {
    if (child->is(Leaf) || child->is(Branch)) {
        holdList(first, parent->getLeafList());
        holdList(second, parent->getBranchList());
    } else if (child->is(AdditionalElement)) {
        holdList(first, parent->getAdditionalList());
    }
}

void StructureLock::freeIfAnotherThreadHeld() noexcept {
    if (owner.load(std::memory_order_relaxed) != os::currentThreadIdentity()) {
        // Its holder does not exist here; a mutex is made anew rather than
        // given back by a thread that does not own it.
        new (&mutex) std::mutex;
        owner.store(0, std::memory_order_relaxed);
    }
}

StructureLock &structureLock() {
    return structure;
}

const os::ForkHooks structureForkHooks{nullptr, nullptr, &freeStructureLockInChild};

bool canHaveChildren(VQCmnElement *element) {
    return isCreated(element->getLeafList()) || isCreated(element->getBranchList()) ||
           isCreated(element->getAdditionalList());
}

bool isAtOrAbove(VQCmnElement *candidate, VQCmnElement *element) {
    if (candidate == element) {
        return true;
    }
    if (!canHaveChildren(candidate)) {
        return false;
    }
    element->addRef();
    VQCmnElement *current = element;
    while (current) {
        if (current == candidate) {
            current->release();
            return true;
        }
        VQCmnElement *above = current->getParentBranch();
        current->release();
        current = above;
    }
    return false;
}

} // namespace vqcmn::element
