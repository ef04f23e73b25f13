// SPDX-License-Identifier: Apache-2.0
// The locks that make a change of the element tree one step.
#include "element/tree_locks.h"

#include "frame/services.h"

namespace vqcmn::element {

namespace {

// A handle that holds its list's lock from now to its end.
void holdList(ChildList &handle, ChildList *list) {
    if (isCreated(list)) {
        handle = list;
        handle.autoLock();
    }
}

os::AnnotatedMutex structure;

// A fork child finds the structure lock free: prepare takes it before the
// frame's locks (a link holds it while it adds references, which may trace),
// and the forking thread's hold is given back on both sides.
// (A hold across two handlers, which the analysis cannot follow.)
void holdStructure() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    structure.lock();
}
void giveBackStructure() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    structure.unlock();
}
const os::ForkHooks structureForkHooks{&holdStructure, &giveBackStructure, &giveBackStructure};

const struct StructureForkHooksInstaller {
    StructureForkHooksInstaller() noexcept { frame::setUpperForkHooks(&structureForkHooks); }
} installer;

} // namespace

NameSetLock::NameSetLock(VQCmnElement *parent, VQCmnElement *child) {
    if (child->is(Leaf) || child->is(Branch)) {
        holdList(first, parent->getLeafList());
        holdList(second, parent->getBranchList());
    } else if (child->is(AdditionalElement)) {
        holdList(first, parent->getAdditionalList());
    }
}

os::AnnotatedMutex &structureLock() {
    return structure;
}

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
