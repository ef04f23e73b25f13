// SPDX-License-Identifier: Apache-2.0
// VQCmnElement: clearing the children of a kind, at one level or at all.
//
// Each list is walked under its own lock (the handle's, given back when the
// handle ends, also when an exception leaves the walk), and the calls on the
// children are virtual, so that each child's class clears itself its own
// way. Whatever is thrown on the way is caught and traced; the children done
// before it stay done.
#include <vqcmn/element.h>

#include "element/child_list.h"

using vqcmn::element::ChildList;
using vqcmn::element::isCreated;

namespace {

// Calls action on every child of list under the list's lock.
template <typename Action> void forEachChild(ChildList *list, Action action) {
    if (!isCreated(list)) {
        return;
    }
    ChildList handle(list);
    for (tagVQCmnListPosition *position = handle.getStartPosition(); position;) {
        action(handle.getNext(position));
    }
}

// Unlinks every child of list, then empties it, all under one hold of its
// lock.
template <typename Before> void unlinkAndEmpty(ChildList *list, Before before) {
    if (!isCreated(list)) {
        return;
    }
    ChildList handle(list);
    for (tagVQCmnListPosition *position = handle.getStartPosition(); position;) {
        VQCmnElement *child = handle.getNext(position);
        before(child);
        child->setParentBranch(nullptr);
    }
    handle.removeAll();
}

void nothing(VQCmnElement *) {}

} // namespace

void VQCmnElement::removeAllLeafs(int recursive) {
    removeAllLeaves(recursive);
}

void VQCmnElement::removeAllLeaves(int recursive) {
    try {
        unlinkAndEmpty(getLeafList(), nothing);
        if (recursive) {
            forEachChild(getBranchList(), [](VQCmnElement *branch) { branch->removeAllLeafs(1); });
        }
    } catch (...) {
        traceClearingException("EXCEPTION in removeAllLeaves");
    }
}

void VQCmnElement::removeAllBranches(int recursive) {
    try {
        unlinkAndEmpty(getBranchList(), [recursive](VQCmnElement *branch) {
            if (recursive) {
                branch->removeAllBranches(1);
            }
        });
    } catch (...) {
        traceClearingException("EXCEPTION in removeAllBranches");
    }
}

void VQCmnElement::removeAllAdditionalElements(int recursive) {
    try {
        if (recursive) {
            auto clearBelow = [](VQCmnElement *child) { child->removeAllAdditionalElements(1); };
            forEachChild(getAdditionalList(), clearBelow);
            forEachChild(getLeafList(), clearBelow);
            forEachChild(getBranchList(), clearBelow);
        }
        unlinkAndEmpty(getAdditionalList(), nothing);
    } catch (...) {
        traceClearingException("EXCEPTION in removeAllAdditionalElements");
    }
}

// The additional elements go first, since the recursive clearing reaches
// those of the leaves only while the leaves are still filed; the leaves
// before the branches, which the branch clearing leaves in their branches.
void VQCmnElement::removeAllChildren(int recursive) {
    removeAllAdditionalElements(recursive);
    removeAllLeaves(recursive);
    removeAllBranches(recursive);
}
