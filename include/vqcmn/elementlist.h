// SPDX-License-Identifier: Apache-2.0
// The child lists of the element tree: VQCmnElementIList and the seven
// child-list classes.
//
// An element keeps its leaves, branches and additional elements in up to three
// lists of reference-counted elements. VQCmnElement reaches them only through
// VQCmnElementIList, which it inherits virtually; an element class derives
// from the one child-list class that owns the lists it needs (each inherits
// VQCmnElementIList virtually too), and an element class without one has no
// children: every accessor gives null.
//
// Each list type argument of a constructor decides its list: 0 leaves it not
// created (no children of that kind), 0x4000 makes a list searched from its
// start, 0x2040 a map of 17 chains filed by name text, 0x2000 a map filed by
// number; with the bit 0x1000 (Grows, e.g. 0x3040) a map grows its chains
// with its children, so that a lookup stays short in a branch of any width.
// Of the argument only List, Map, ObjectTextKey and, for a map, Grows count;
// every list gets a lock of its own, blocks of 10 entries and one reference
// on each child (type (argument & 0x7040) | 0x0314). A list holds a reference on each child and
// releases it when the entry goes; the destructor destroys the lists it owns,
// the additional list first, then the leaves, then the branches, and leaves
// the children's parent links alone. A copy of a child-list object is a set
// of handles that share the source's lists without owning them. Creating a
// list may throw VQCmnException(1, "Out of memory").
#ifndef VQCMN_ELEMENTLIST_H
#define VQCMN_ELEMENTLIST_H

#include <vqcmn/export.h>
#include <vqcmn/list.h>
#include <vqcmn/object.h>
#include <vqcmn/typedlist.h>

class VQCmnElement;

class VQCMN_API VQCmnElementIList {
public:
    VQCmnElementIList() = default;
    VQCmnElementIList(const VQCmnElementIList &) = default;
    VQCmnElementIList &operator=(const VQCmnElementIList &) = default;

    // The list field, created or not; null when the class has no such list.
    virtual VQCmnList<VQCmnElement> *getLeafList();
    virtual VQCmnList<VQCmnElement> *getBranchList();
    virtual VQCmnList<VQCmnElement> *getAdditionalList();
    // Nonzero when the additional list was created now with config; 0 when it
    // exists already or the class has none. The element operations use it only
    // when config makes a list of objects keyed by themselves (type bits
    // 0x0014, as the constructors' lists); any other list holds no children.
    virtual int createAdditionalList(VQCmnListConfig *config);

protected:
    virtual ~VQCmnElementIList();
    // The identifier for trace lines of the list code: the owner's
    // getObjTraceId, "" without owner.
    virtual const char *getIntTraceId();
    // The object that carries this interface; null here and in VQCmnElement.
    virtual VQCmnObject *getObjectCmnElementIList();
};

class VQCMN_API VQCmnElementListLeaf : public virtual VQCmnElementIList {
public:
    explicit VQCmnElementListLeaf(unsigned short leafType = 0x4000);
    VQCmnElementListLeaf(const VQCmnElementListLeaf &other);
    VQCmnElementListLeaf &operator=(const VQCmnElementListLeaf &other);

    VQCmnList<VQCmnElement> *getLeafList() override;

protected:
    ~VQCmnElementListLeaf() override;

    VQCmnList<VQCmnElement> leafList;
};

class VQCMN_API VQCmnElementListBranch : public virtual VQCmnElementIList {
public:
    explicit VQCmnElementListBranch(unsigned short branchType = 0x4000);
    VQCmnElementListBranch(const VQCmnElementListBranch &other);
    VQCmnElementListBranch &operator=(const VQCmnElementListBranch &other);

    VQCmnList<VQCmnElement> *getBranchList() override;

protected:
    ~VQCmnElementListBranch() override;

    VQCmnList<VQCmnElement> branchList;
};

class VQCMN_API VQCmnElementListAdditional : public virtual VQCmnElementIList {
public:
    explicit VQCmnElementListAdditional(unsigned short additionalType = 0x4000);
    VQCmnElementListAdditional(const VQCmnElementListAdditional &other);
    VQCmnElementListAdditional &operator=(const VQCmnElementListAdditional &other);

    VQCmnList<VQCmnElement> *getAdditionalList() override;
    int createAdditionalList(VQCmnListConfig *config) override;

protected:
    ~VQCmnElementListAdditional() override;

    VQCmnList<VQCmnElement> additionalList;
};

class VQCMN_API VQCmnElementListLeafBranch : public virtual VQCmnElementIList {
public:
    explicit VQCmnElementListLeafBranch(unsigned short leafType = 0x4000,
                                        unsigned short branchType = 0x4000);
    VQCmnElementListLeafBranch(const VQCmnElementListLeafBranch &other);
    VQCmnElementListLeafBranch &operator=(const VQCmnElementListLeafBranch &other);

    VQCmnList<VQCmnElement> *getLeafList() override;
    VQCmnList<VQCmnElement> *getBranchList() override;

protected:
    ~VQCmnElementListLeafBranch() override;

    VQCmnList<VQCmnElement> leafList;
    VQCmnList<VQCmnElement> branchList;
};

class VQCMN_API VQCmnElementListLeafAdditional : public virtual VQCmnElementIList {
public:
    explicit VQCmnElementListLeafAdditional(unsigned short leafType = 0x4000,
                                            unsigned short additionalType = 0x4000);
    VQCmnElementListLeafAdditional(const VQCmnElementListLeafAdditional &other);
    VQCmnElementListLeafAdditional &operator=(const VQCmnElementListLeafAdditional &other);

    VQCmnList<VQCmnElement> *getLeafList() override;
    VQCmnList<VQCmnElement> *getAdditionalList() override;
    int createAdditionalList(VQCmnListConfig *config) override;

protected:
    ~VQCmnElementListLeafAdditional() override;

    VQCmnList<VQCmnElement> leafList;
    VQCmnList<VQCmnElement> additionalList;
};

class VQCMN_API VQCmnElementListBranchAdditional : public virtual VQCmnElementIList {
public:
    explicit VQCmnElementListBranchAdditional(unsigned short branchType = 0x4000,
                                              unsigned short additionalType = 0x4000);
    VQCmnElementListBranchAdditional(const VQCmnElementListBranchAdditional &other);
    VQCmnElementListBranchAdditional &operator=(const VQCmnElementListBranchAdditional &other);

    VQCmnList<VQCmnElement> *getBranchList() override;
    VQCmnList<VQCmnElement> *getAdditionalList() override;
    int createAdditionalList(VQCmnListConfig *config) override;

protected:
    ~VQCmnElementListBranchAdditional() override;

    VQCmnList<VQCmnElement> branchList;
    VQCmnList<VQCmnElement> additionalList;
};

class VQCMN_API VQCmnElementListLeafBranchAdditional : public virtual VQCmnElementIList {
public:
    explicit VQCmnElementListLeafBranchAdditional(unsigned short leafType = 0x4000,
                                                  unsigned short branchType = 0x4000,
                                                  unsigned short additionalType = 0x4000);
    VQCmnElementListLeafBranchAdditional(const VQCmnElementListLeafBranchAdditional &other);
    VQCmnElementListLeafBranchAdditional &
    operator=(const VQCmnElementListLeafBranchAdditional &other);

    VQCmnList<VQCmnElement> *getLeafList() override;
    VQCmnList<VQCmnElement> *getBranchList() override;
    VQCmnList<VQCmnElement> *getAdditionalList() override;
    int createAdditionalList(VQCmnListConfig *config) override;

protected:
    ~VQCmnElementListLeafBranchAdditional() override;

    VQCmnList<VQCmnElement> leafList;
    VQCmnList<VQCmnElement> branchList;
    VQCmnList<VQCmnElement> additionalList;
};

#endif // VQCMN_ELEMENTLIST_H
