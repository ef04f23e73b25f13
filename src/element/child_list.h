// SPDX-License-Identifier: Apache-2.0
// Helpers of the element code for working on child lists.
#ifndef VQCMN_ELEMENT_CHILD_LIST_H
#define VQCMN_ELEMENT_CHILD_LIST_H

#include <vqcmn/element.h>

#include "sync/shared_access.h"

#include <cstddef>

namespace vqcmn::element {

using ChildList = VQCmnList<VQCmnElement>;

// Creates list with the child-list type for a constructor argument; 0 leaves
// it not created.
void createChildList(ChildList &list, unsigned short argument);
// Destroys list when this header created it; a handle only lets go, so that a
// copied child-list object never destroys the lists of its source.
void destroyChildList(ChildList &list) noexcept;

// Whether list can hold children: created, with reference-counted objects
// that give their own keys. An additional list that createAdditionalList made
// with another configuration (texts, values, stored keys) holds no elements,
// and the element code leaves it alone rather than file pointers in it.
inline bool isCreated(const ChildList *list) {
    return list && list->isInit() &&
           (list->getType() & (KeyMask | DataMask)) == (KeyNone | DataObject);
}

// Whether names can find children in list: created, and a plain list or a map
// filed by name text (a map filed by numbers files a child where no text
// finds it).
inline bool isSearchableByName(const ChildList *list) {
    return isCreated(list) && (!list->isMap() || (list->getType() & ObjectTextKey) != 0);
}

// The child of that name text, with a reference for the caller, or null; null
// too for a list not created and for a map filed by numbers, where a text
// cannot find the chain of a child. Reads the list in shared mode.
VQCmnElement *findChildByName(ChildList *list, const char *name);

// The child of that name text in a list that isSearchableByName and that
// the caller holds (shared or exclusive), without a reference: it lives as
// long as the hold. Asks only the children of the name's chain, and those
// whose class keeps the library's key test not at all (element/
// key_in_place.h).
// state is the calling thread's (sync::currentThreadState(), fetched once
// per lookup; null for a thread without one).
VQCmnElement *childNamed(ChildList *list, const char *name, sync::ThreadState *state);
// The same for a name of that length (the bytes before its zero).
VQCmnElement *childNamed(ChildList *list, const char *name, std::size_t length,
                         sync::ThreadState *state);

// A list's lock held in shared mode for a scope by the thread of state;
// nothing for a list without a lock.
class SharedHold {
public:
    SharedHold(ChildList *list, sync::ThreadState *state)
        : lock(list->getSyncObject()), holder(state) {
        if (lock) {
            sync::SharedAccess::lock(*lock, holder);
        }
    }
    ~SharedHold() {
        if (lock) {
            sync::SharedAccess::unlock(*lock, holder);
        }
    }
    SharedHold(const SharedHold &) = delete;
    SharedHold &operator=(const SharedHold &) = delete;

private:
    VQCmnSync *lock;
    sync::ThreadState *holder;
};

// The position of the first entry of child other than skip, found by
// identity in a walk of the whole list under the handle's lock, or null.
// Only for the rare entries that no key finds.
tagVQCmnListPosition *findChildPosition(ChildList &handle, VQCmnElement *child,
                                        tagVQCmnListPosition *skip = nullptr);

// Removes child's entry through a handle that holds the list's lock: in a
// map by the child's key, the chain of its present name (under which every
// rename files it again while holding the list's lock). Only a child that
// links to parent and is not found by its key is searched by a walk. 1 when
// removed.
int removeChildEntry(ChildList &handle, VQCmnElement *child, VQCmnElement *parent);

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_CHILD_LIST_H
