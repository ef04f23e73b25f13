// SPDX-License-Identifier: Apache-2.0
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
// carries a reference for the caller; the visits lend an element to the
// caller's function without one. Elements are not copyable.
//
// Names: leaves and branches of one parent share one set of names, the
// additional elements have their own. Paths join names with the delimiters
// that the nearest root above decides (getTreeDelimiter; without a root the
// character 0x7F). The renaming and naming operations return result codes
// (S_OK, E_INVALIDARG, E_FAIL, OPC_E_DUPLICATENAME, E_OUTOFMEMORY when a copy
// of a name runs out of memory); the others return 1/0 or null. A find or a
// uniqueness test that runs out of memory answers "not found" and "not
// unique", so nothing is added twice under memory pressure. Each refused
// add or rename writes one trace line at level Debug in GroupENT with the
// cause (wrong kind, no list, name taken, already filed, would make a ring,
// not a name, ...) and the names involved.
//
// Threads: browsing, adding, renaming and removing may run on many threads at
// once, and each add, rename, removal and clearing is one step: no two
// children of a parent share a name, no ring of parents forms, and a child
// links to a parent exactly while the parent lists it under its present name.
// Lock order, which every operation follows (a lock may be left out, never
// taken against the order):
//   1. child lists, from the top of the tree down: a parent's lists before
//      its children's; of one element the leaf list before the branch list.
//      An add and a rename hold the parent's lists of the child's set of
//      names (leaves and branches, or the additional elements) from the
//      uniqueness test to the last change, so that the test, the entry, the
//      new name and the parent link are one step.
//   2. the process-wide structure lock, for a link to a parent when the
//      child has child lists of its own: the ring test and the link are one
//      step. Nothing but pool locks is taken under it.
//   3. an element's lock from the object-lock pool, which guards its parent
//      link; only one at a time, and nothing but the trace's lock under it.
//   4. the trace's lock; the stored trace identifier is built and cleared
//      under it, so a trace line never reads a freed identifier.
// Lookups (find*, visit*, getParentBranch, getFullName, getTreeDelimiter)
// change nothing and take the list locks in shared mode (vqcmn/sync.h): many
// lookups read a list at once, and a change waits until they are out.
// findLeaf, findBranch and the visits hold each branch list of the path, from
// the top down, while they look further down (lock coupling): a branch on the
// way cannot leave its parent meanwhile, so it needs no reference of its own,
// and only the element found gets one. They take no pool lock and never the
// structure lock; the walks up take one pool lock per step, but
// getTreeDelimiter's, which takes neither locks nor references (an
// ancestor's last release waits until the climb has passed it). An override of
// findLeaf or findBranch is called with the branch lists above its element
// held: one that waits for another thread that must change one of those lists
// (add to it, remove from it, rename a child in it) waits for ever. Names are
// read without a lock (vqcmn/elementname.h). Do not rename an element, nor add
// to or remove from its parent, while holding the lock of one of its own
// child lists: that would take a lock against the order.
// Users that add through their own setParentBranch calls bypass the lists:
// the invariants hold for the add, remove, clearing and rename operations.
#ifndef VQCMN_ELEMENT_H
#define VQCMN_ELEMENT_H

#include <vqcmn/elementlist.h>
#include <vqcmn/elementname.h>
#include <vqcmn/export.h>
#include <vqcmn/object.h>
#include <vqcmn/ref.h>
#include <vqcmn/string.h>
#include <vqcmn/wintypes.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

#ifndef VQCMN_NO_WIN_STANDIN
#ifndef OPC_E_DUPLICATENAME
// A sibling already bears the name.
inline constexpr HRESULT OPC_E_DUPLICATENAME = static_cast<HRESULT>(0xC004000CL);
#endif
#endif

namespace vqcmn::element {
struct KeyInPlace;
} // namespace vqcmn::element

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
    // nearest root above decides; the texts belong to it. A descendant asks
    // the root's override while the root's last release, on any thread,
    // waits for the answer: an override must not wait for another thread.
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

    // The find without a reference: runs visit(element) on the leaf (or
    // branch) that findLeaf(path, 1) (findBranch(path, 1)) finds, while the
    // branch lists of the path are held in shared mode, and returns 1; 0 and
    // no call when nothing is found. visit is called at most once, on this
    // thread. It may read the element (its name, its value, its state) but
    // must not change the tree (add, remove, rename, clear: the lists held
    // would deadlock), must not keep the pointer past its return and must not
    // release it: without a reference, the element may be gone once the hold
    // ends. An override of findLeaf or findBranch on the way still decides;
    // its result is visited under its reference. Exceptions of visit pass
    // through, with the holds given back.
    template <class Visit> int visitLeaf(const char *path, Visit &&visit) {
        return visitLeafWith(path, &VQCmnElement::callVisit<Visit>, &visit);
    }
    template <class Visit> int visitBranch(const char *path, Visit &&visit) {
        return visitBranchWith(path, &VQCmnElement::callVisit<Visit>, &visit);
    }
    // The non-template core of visitLeaf and visitBranch: visit(context,
    // element).
    using VisitFunction = void (*)(void *context, VQCmnElement *element);
    int visitLeafWith(const char *path, VisitFunction visit, void *context);
    int visitBranchWith(const char *path, VisitFunction visit, void *context);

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
    // A name of either kind: the text, or the number when text is null.
    struct NameValue {
        const char *text;
        unsigned long number;
    };
    enum LinkResult { Linked, AlreadyLinked, NameChanged, WouldRing };

    int addChild(VQCmnElement *child, unsigned long kind, VQCmnList<VQCmnElement> *list,
                 const char *operation);
    int removeChild(VQCmnElement *child, unsigned long kind, VQCmnList<VQCmnElement> *list);
    // Links this element to newParent when it has no parent, its name has not
    // changed since nameChanges read seen, and no ring would close.
    LinkResult linkTo(VQCmnElement *newParent, std::uint32_t seen);
    // nameChanges once no rename without parent is storing (an even value).
    std::uint32_t settledNameChanges() const;
    // The rename: the uniqueness test (of testName), the store and the
    // refiling in the parent's maps as one step.
    long changeName(const char *testName, const NameValue &to, const NameValue &from);
    int storeName(const NameValue &name);
    long refileChild(VQCmnList<VQCmnElement> *list, VQCmnElement *child, const NameValue &old);
    void clearTraceId();
    void traceClearingException(const char *text);

    template <class Visit> static void callVisit(void *context, VQCmnElement *element) {
        (*static_cast<std::remove_reference_t<Visit> *>(context))(element);
    }
    friend struct vqcmn::element::KeyInPlace;

    // Odd while a rename of this element without parent stores its name, so
    // that an add that read the name before cannot link under it; changed
    // under the pool lock together with the test that there is no parent.
    std::atomic<std::uint32_t> nameChanges;
    // Keep keyVtable 64 bytes or more behind the start of the object: the
    // reference count near the start is written by every other thread's
    // addRef, and a lookup that compares this element's name reads only
    // lines behind that one (element/key_in_place.h).
    [[maybe_unused]] std::uint32_t spareWord;
    [[maybe_unused]] void *spareField;
    // How a lookup compares the name in place; set by the first lookup that
    // meets the element, null until then.
    std::atomic<const void *> keyVtable;

    // ---- Typed finds and clearing all children ---------------------------
public:
    // The element that findLeaf, findBranch or findAdditionalElement finds,
    // as a T (dynamic_cast) in a holder with the caller's reference; empty
    // when nothing is found or the element is not a T, and then the
    // reference of the find is released. root->findLeaf<Tag>("Area1.T1").
    // A class that overrides the virtual find of the same name hides these
    // (`using VQCmnElement::findLeaf;` in it brings them back).
    template <class T> VQCmnRef<T> findLeaf(const char *path, int withPath = 1) {
        return VQCmnRef<VQCmnElement>(findLeaf(path, withPath), VQCmnAdopt).as<T>();
    }
    template <class T> VQCmnRef<T> findBranch(const char *path, int withPath = 1) {
        return VQCmnRef<VQCmnElement>(findBranch(path, withPath), VQCmnAdopt).as<T>();
    }
    template <class T> VQCmnRef<T> findAdditionalElement(const char *name) {
        return VQCmnRef<VQCmnElement>(findAdditionalElement(name), VQCmnAdopt).as<T>();
    }
    // Clears all three child lists: removeAllAdditionalElements, then
    // removeAllLeaves, then removeAllBranches, each with recursive. With
    // recursive nonzero every element below is unlinked from its parent and
    // the tree is taken apart; the caller's own references stay. Each of the
    // three is one step; children added by other threads meanwhile may stay.
    void removeAllChildren(int recursive);
};

#endif // VQCMN_ELEMENT_H
