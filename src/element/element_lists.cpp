// SPDX-License-Identifier: Apache-2.0
// The child-list interface and the seven child-list classes.
#include <vqcmn/elementlist.h>

#include "element/child_list.h"

using vqcmn::element::createChildList;
using vqcmn::element::destroyChildList;

// ---- VQCmnElementIList: no lists ------------------------------------------------------

VQCmnElementIList::~VQCmnElementIList() = default;

// Null says that this class has no leaves at all. addChild, removeChild and the clearing walks put
// the result through isCreated before they build a handle on it, and a new caller must be ready
// for null too.
VQCmnList<VQCmnElement> *VQCmnElementIList::getLeafList() {
    return nullptr;
}

// findBranch asks isSearchableByName about this result before it locks anything, so a descent that
// arrives at such an element ends there with null.
VQCmnList<VQCmnElement> *VQCmnElementIList::getBranchList() {
    return nullptr;
}

// With no additional list created, isUniqueChildName takes a name for an additional element as
// free without a lookup.
VQCmnList<VQCmnElement> *VQCmnElementIList::getAdditionalList() {
    return nullptr;
}

// 0 because there is no list the configuration could apply to. The four classes that hold an
// additional list override this.
int VQCmnElementIList::createAdditionalList(VQCmnListConfig *) {
    return 0;
}

// An object without an owner gives an empty text instead of null, so the result can go straight
// into a trace format. A VQCmnElement as owner hands out its stored identifier, which clearTraceId
// drops, so the pointer should be used under the trace's lock.
const char *VQCmnElementIList::getIntTraceId() {
    VQCmnObject *owner = getObjectCmnElementIList();
    return owner ? owner->getObjTraceId() : "";
}

// The hook through which a combined class names the object that traces on the list's behalf. Left
// as it is, getIntTraceId has no identifier to give.
VQCmnObject *VQCmnElementIList::getObjectCmnElementIList() {
    return nullptr;
}

// ---- The child-list classes -------------------------------------------------------------
// Copies share the source's lists through handles (the header's assignment);
// destructors destroy what they own, the additional list first, then the
// leaves, then the branches.

VQCmnElementListLeaf::VQCmnElementListLeaf(unsigned short leafType) {
    // Whether the list came into being is not tested here; the element's methods ask isCreated at
    // each use.
    createChildList(leafList, leafType);
}
// Only the handle is copied. No parent link is touched, so the children stay linked to the element
// they were added to.
VQCmnElementListLeaf::VQCmnElementListLeaf(const VQCmnElementListLeaf &other)
    : VQCmnElementIList(other), leafList(other.leafList) {}
VQCmnElementListLeaf &VQCmnElementListLeaf::operator=(const VQCmnElementListLeaf &other) {
    if (this != &other) {
        leafList = other.leafList;
    }
    return *this;
}
VQCmnElementListLeaf::~VQCmnElementListLeaf() {
    // The body runs before the member's own destructor, so leafList is still a whole object here.
    destroyChildList(leafList);
}
// The address of a member is never null, even when the list was not created. That is why callers
// test with isCreated and not for null alone. The pointer is good only as long as this object
// lives.
VQCmnList<VQCmnElement> *VQCmnElementListLeaf::getLeafList() {
    return &leafList;
}

VQCmnElementListBranch::VQCmnElementListBranch(unsigned short branchType) {
    createChildList(branchList, branchType);
}
VQCmnElementListBranch::VQCmnElementListBranch(const VQCmnElementListBranch &other)
    : VQCmnElementIList(other), branchList(other.branchList) {}
VQCmnElementListBranch &VQCmnElementListBranch::operator=(const VQCmnElementListBranch &other) {
    if (this != &other) {
        branchList = other.branchList;
    }
    return *this;
}
VQCmnElementListBranch::~VQCmnElementListBranch() {
    // Once this destructor is done, the base's getBranchList answers virtual calls, and it gives
    // null.
    destroyChildList(branchList);
}
VQCmnList<VQCmnElement> *VQCmnElementListBranch::getBranchList() {
    return &branchList;
}

VQCmnElementListAdditional::VQCmnElementListAdditional(unsigned short additionalType) {
    createChildList(additionalList, additionalType);
}
VQCmnElementListAdditional::VQCmnElementListAdditional(const VQCmnElementListAdditional &other)
    : VQCmnElementIList(other), additionalList(other.additionalList) {}
VQCmnElementListAdditional &
VQCmnElementListAdditional::operator=(const VQCmnElementListAdditional &other) {
    if (this != &other) {
        additionalList = other.additionalList;
    }
    return *this;
}
VQCmnElementListAdditional::~VQCmnElementListAdditional() {
    destroyChildList(additionalList);
}
VQCmnList<VQCmnElement> *VQCmnElementListAdditional::getAdditionalList() {
    return &additionalList;
}
// Acts on the same member the constructor passed to createChildList; the list's own create decides
// the result, which is handed on unchanged.
int VQCmnElementListAdditional::createAdditionalList(VQCmnListConfig *config) {
    return additionalList.create(config);
}

VQCmnElementListLeafBranch::VQCmnElementListLeafBranch(unsigned short leafType,
                                                       unsigned short branchType) {
    // Both types are unsigned short, so swapped arguments would compile and give each list the
    // other's type.
    createChildList(leafList, leafType);
    createChildList(branchList, branchType);
}
VQCmnElementListLeafBranch::VQCmnElementListLeafBranch(const VQCmnElementListLeafBranch &other)
    : VQCmnElementIList(other), leafList(other.leafList), branchList(other.branchList) {}
VQCmnElementListLeafBranch &
VQCmnElementListLeafBranch::operator=(const VQCmnElementListLeafBranch &other) {
    // The handles change in two steps: between them the object has the leaves of other and still
    // its own former branches.
    if (this != &other) {
        leafList = other.leafList;
        branchList = other.branchList;
    }
    return *this;
}
VQCmnElementListLeafBranch::~VQCmnElementListLeafBranch() {
    // The explicit calls fix the order, leaves before branches. Left to the member destructors, it
    // would follow the reverse of the declaration order in the header.
    destroyChildList(leafList);
    destroyChildList(branchList);
}
VQCmnList<VQCmnElement> *VQCmnElementListLeafBranch::getLeafList() {
    return &leafList;
}
VQCmnList<VQCmnElement> *VQCmnElementListLeafBranch::getBranchList() {
    return &branchList;
}

VQCmnElementListLeafAdditional::VQCmnElementListLeafAdditional(unsigned short leafType,
                                                               unsigned short additionalType) {
    createChildList(leafList, leafType);
    createChildList(additionalList, additionalType);
}
VQCmnElementListLeafAdditional::VQCmnElementListLeafAdditional(
    const VQCmnElementListLeafAdditional &other)
    : VQCmnElementIList(other), leafList(other.leafList), additionalList(other.additionalList) {}
VQCmnElementListLeafAdditional &
VQCmnElementListLeafAdditional::operator=(const VQCmnElementListLeafAdditional &other) {
    if (this != &other) {
        leafList = other.leafList;
        additionalList = other.additionalList;
    }
    return *this;
}
VQCmnElementListLeafAdditional::~VQCmnElementListLeafAdditional() {
    // The additional list was created last and goes first, so here the order is the reverse of
    // creation.
    destroyChildList(additionalList);
    destroyChildList(leafList);
}
VQCmnList<VQCmnElement> *VQCmnElementListLeafAdditional::getLeafList() {
    return &leafList;
}
VQCmnList<VQCmnElement> *VQCmnElementListLeafAdditional::getAdditionalList() {
    return &additionalList;
}
// The leaf list is not affected; it keeps the type it was given at construction.
int VQCmnElementListLeafAdditional::createAdditionalList(VQCmnListConfig *config) {
    return additionalList.create(config);
}

VQCmnElementListBranchAdditional::VQCmnElementListBranchAdditional(unsigned short branchType,
                                                                   unsigned short additionalType) {
    createChildList(branchList, branchType);
    createChildList(additionalList, additionalType);
}
VQCmnElementListBranchAdditional::VQCmnElementListBranchAdditional(
    const VQCmnElementListBranchAdditional &other)
    : VQCmnElementIList(other), branchList(other.branchList), additionalList(other.additionalList) {
}
VQCmnElementListBranchAdditional &
VQCmnElementListBranchAdditional::operator=(const VQCmnElementListBranchAdditional &other) {
    if (this != &other) {
        branchList = other.branchList;
        additionalList = other.additionalList;
    }
    return *this;
}
VQCmnElementListBranchAdditional::~VQCmnElementListBranchAdditional() {
    // As in the other classes with an additional list, that list goes before the children of the
    // main kinds.
    destroyChildList(additionalList);
    destroyChildList(branchList);
}
VQCmnList<VQCmnElement> *VQCmnElementListBranchAdditional::getBranchList() {
    return &branchList;
}
VQCmnList<VQCmnElement> *VQCmnElementListBranchAdditional::getAdditionalList() {
    return &additionalList;
}
int VQCmnElementListBranchAdditional::createAdditionalList(VQCmnListConfig *config) {
    return additionalList.create(config);
}

VQCmnElementListLeafBranchAdditional::VQCmnElementListLeafBranchAdditional(
    unsigned short leafType, unsigned short branchType, unsigned short additionalType) {
    // The parameter order is leaf, branch, additional, the same as the order of creation. Three
    // values of one type follow each other, so a call site has to be checked by eye.
    createChildList(leafList, leafType);
    createChildList(branchList, branchType);
    createChildList(additionalList, additionalType);
}
VQCmnElementListLeafBranchAdditional::VQCmnElementListLeafBranchAdditional(
    const VQCmnElementListLeafBranchAdditional &other)
    : VQCmnElementIList(other), leafList(other.leafList), branchList(other.branchList),
      additionalList(other.additionalList) {}
VQCmnElementListLeafBranchAdditional &
VQCmnElementListLeafBranchAdditional::operator=(const VQCmnElementListLeafBranchAdditional &other) {
    if (this != &other) {
        leafList = other.leafList;
        branchList = other.branchList;
        additionalList = other.additionalList;
    }
    return *this;
}
VQCmnElementListLeafBranchAdditional::~VQCmnElementListLeafBranchAdditional() {
    // This is not the plain reverse of creation: the lists are created as leaf, branch, additional
    // and destroyed as additional, leaf, branch.
    destroyChildList(additionalList);
    destroyChildList(leafList);
    destroyChildList(branchList);
}
VQCmnList<VQCmnElement> *VQCmnElementListLeafBranchAdditional::getLeafList() {
    return &leafList;
}
VQCmnList<VQCmnElement> *VQCmnElementListLeafBranchAdditional::getBranchList() {
    return &branchList;
}
// removeAllAdditionalElements relies on the three getters giving separate lists: when recursive it
// walks this one, the leaves and the branches in turn, then empties only this one.
VQCmnList<VQCmnElement> *VQCmnElementListLeafBranchAdditional::getAdditionalList() {
    return &additionalList;
}
int VQCmnElementListLeafBranchAdditional::createAdditionalList(VQCmnListConfig *config) {
    return additionalList.create(config);
}
