// VQCmnElement: the node of the element tree, an OPC server's address space.
//
// An element is a reference-counted VQCmnObject with a name (vqcmn/
// elementname.h), a link to its parent and, through a child-list class
// (vqcmn/elementlist.h), lists of leaves, branches and additional elements.
// A concrete element class derives from VQCmnElement, from at most one naming
// class and from at most one child-list class; every virtual operation is a
// point where such a class may change the behaviour. Its kind (Leaf, Branch,
// AdditionalElement, Root, possibly several) is in its object type, which
// always carries the Element bit.
//
// Ownership: a parent's list holds one reference on each child, and a child
// holds one reference on its parent while linked to it, so a tree is taken
// apart with the remove and clearing operations, never by releasing its root
// alone. Every element handed out by getParentBranch and the find operations
// carries a reference for the caller. Elements are not copyable.
//
// Names: leaves and branches of one parent share one set of names, the
// additional elements have their own. Paths join names with the delimiters
// that the nearest root above decides (getTreeDelimiter; without a root the
// character 0x7F). The renaming and naming operations return result codes
// (S_OK, E_INVALIDARG, E_FAIL, OPC_E_DUPLICATENAME, E_OUTOFMEMORY when a copy
// of a name runs out of memory); the others return 1/0 or null. A find or a
// uniqueness test that runs out of memory answers "not found" and "not
// unique", so nothing is added twice under memory pressure.
//
// Threads: browsing, adding, renaming and removing may run on many threads at
// once. Locks are taken from the top of the tree down: a parent's child list
// before its children's lists, a child list before a child's lock from the
// object-lock pool, which guards the parent link. Names carry a lock of their
// own that is taken last and never held while anything is called out. The
// stored trace identifier is built and cleared under the trace's lock, so a
// trace line never reads a freed identifier.
#ifndef VQCMN_ELEMENT_H
#define VQCMN_ELEMENT_H

#include <vqcmn/elementlist.h>
#include <vqcmn/elementname.h>
#include <vqcmn/export.h>
#include <vqcmn/object.h>
#include <vqcmn/string.h>
#include <vqcmn/wintypes.h>

#ifndef VQCMN_NO_WIN_STANDIN
#ifndef OPC_E_DUPLICATENAME
// A sibling already bears the name.
#define OPC_E_DUPLICATENAME ((HRESULT)0xC004000CL)
#endif
#endif

class VQCMN_API VQCmnElement : public VQCmnObject,
                               public virtual VQCmnElementIName,
                               public virtual VQCmnElementIList {
public:
    // elementType gets the Element bit 0x80000000; no parent.
    explicit VQCmnElement(unsigned long elementType);
    VQCmnElement(const VQCmnElement &) = delete;
    VQCmnElement &operator=(const VQCmnElement &) = delete;

    // Keys are the names, so lists keyed by their objects file elements by
    // name.
    int getKey(unsigned long &key) override;
    int getKey(VQCmnString &key) override;
    int hasKey(unsigned long key) override;
    int hasKey(const char *key) override;
    // "[TYPE|address| name]", built when none is stored.
    const char *getObjTraceId() override;

    // The virtual operations added, in the order of the virtual table.

    // A new 32-bit number (0 and wider numbers: E_INVALIDARG).
    virtual long setName(unsigned long newName);
    virtual long setName(const char *newName);
    // E_INVALIDARG for null, empty, or holding a delimiter or bad character;
    // with checkUnique also OPC_E_DUPLICATENAME when a sibling bears it.
    virtual long validateName(const char *name, int checkUnique);
    // The names from just below the root down to this element, joined by the
    // primary delimiter; empty for a root.
    virtual VQCmnString getFullName();
    // 1 when linked (or unlinked with null); 0 when the name clashes with a
    // child of newParent, and then the element has no parent at all.
    virtual int setParentBranch(VQCmnElement *newParent);

    // 1 when the child was filed in the list of its kind and linked to this
    // element; 0 for a child of the wrong kind, a list not created, a name in
    // use, a child in that list already, or this element itself or one of its
    // ancestors (a ring of parents). The caller keeps its reference.
    virtual int addLeaf(VQCmnElement *leaf);
    virtual int addBranch(VQCmnElement *branch);
    virtual int addAdditionalElement(VQCmnElement *element);
    // 1 when the child was in the list and is removed and unlinked.
    virtual int removeLeaf(VQCmnElement *leaf);
    virtual int removeBranch(VQCmnElement *branch);
    virtual int removeAdditionalElement(VQCmnElement *element);
    // The same as removeAllLeaves.
    virtual void removeAllLeafs(int recursive);
    // Unlinks and removes every leaf; recursive: also in every branch below.
    virtual void removeAllLeaves(int recursive);
    // Unlinks and removes every branch; recursive: first at every level
    // below. The leaves stay in their branches.
    virtual void removeAllBranches(int recursive);
    // Unlinks and removes every additional element; recursive: first in every
    // child below.
    virtual void removeAllAdditionalElements(int recursive);
    // The leaf at path (names split at the tree's delimiters; withPath 0
    // accepts a single name only), with a reference for the caller, or null.
    virtual VQCmnElement *findLeaf(const char *path, int withPath);
    virtual VQCmnElement *findBranch(const char *path, int withPath);
    // The additional element of that whole name, or null.
    virtual VQCmnElement *findAdditionalElement(const char *name);
    // The primary delimiter; through the pointers that are not null the set
    // of delimiters and the set of characters names must not hold. The
    // nearest root above decides; the texts belong to it.
    virtual char getTreeDelimiter(const char **delimiters, const char **badCharacters);

protected:
    // 1 to have children's names trusted without a search; 0 here.
    virtual int trustUniqueChilds();
    // Called after the parent link changed.
    virtual void onSetParentBranch();

public:
    // The parent with a reference for the caller, or null.
    VQCmnElement *getParentBranch();
    // Splits path in place at its first (fromStart nonzero) or last
    // delimiter: the delimiter becomes the terminating zero and tail points
    // behind it. fromStart: head = path, tail = the rest or null. Otherwise:
    // without a delimiter head = null and tail = path, else head = the
    // parent's path and tail = the last name.
    void reducePath(char *path, char *&head, char *&tail, int fromStart);
    // Nonzero when name is free for child (may be null) among this element's
    // leaves and branches, or among its additional elements for an
    // additional child.
    int isUniqueChildName(const char *name, VQCmnElement *child);

protected:
    ~VQCmnElement() override;

    VQCmnObject *getObjectCmnElementIName() override;

    // Called on the parent by setName after the child stored its new name:
    // a map of the child's kind files the child again under the new name,
    // with its reference count unchanged.
    long changeChildName(VQCmnElement *child, unsigned long oldName);
    long changeChildName(VQCmnElement *child, const char *oldName);

    // Read and written under this element's lock of the object-lock pool.
    VQCmnElement *parent;

private:
    int addChild(VQCmnElement *child, unsigned long kind, VQCmnList<VQCmnElement> *list);
    int removeChild(VQCmnElement *child, unsigned long kind, VQCmnList<VQCmnElement> *list);
    long refileChild(VQCmnList<VQCmnElement> *list, VQCmnElement *child);
    void clearTraceId();
    void traceClearingException(const char *text);
};

#endif // VQCMN_ELEMENT_H
