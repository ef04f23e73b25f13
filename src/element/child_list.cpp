// SPDX-License-Identifier: Apache-2.0
// Creating, destroying and searching child lists.
#include "element/child_list.h"

#include "element/key_in_place.h"
#include "list/engine.h"

#include <cstring>

namespace vqcmn::element {

// Builds, tears down and searches lists of child elements on top of the list engine. Name lookup
// hashes the text to one chain and compares keys there, while the position walk compares pointers
// and so finds a child whatever its key. childNamed takes neither hold nor reference;
// findChildByName adds both around it.
tagVQCmnListPosition *findChildPosition(ChildList &handle, VQCmnElement *child,
                                        tagVQCmnListPosition *skip) {
    for (tagVQCmnListPosition *position = handle.getStartPosition(); position;) {
        tagVQCmnListPosition *here = position;
        if (handle.getNext(position) == child && here != skip) {
            return here;
        }
    }
    return nullptr;
}

void createChildList(ChildList &list, unsigned short argument) {
    if (argument == 0) {
        return;
    }
    // Other bits of argument are dropped, and Grows survives only together with Map: List | Grows
    // gives a plain List.
    unsigned short chosen = argument & (List | Map | ObjectTextKey);
    if (argument & Map) {
        chosen |= argument & Grows;
    }
    VQCmnListConfig config(
        static_cast<unsigned short>(chosen | Lock | Blocks | KeyNone | DataObject), 10, 17);
    list.create(&config);
}

void destroyChildList(ChildList &list) noexcept {
    // A second handle only lets go, so the owner's list stays intact.
    if (list.isOwner()) {
        list.destroy();
    } else {
        list.detach();
    }
}

VQCmnElement *childNamed(ChildList *list, const char *name, sync::ThreadState *state) {
    return childNamed(list, name, name ? std::strlen(name) : 0, state);
}

VQCmnElement *childNamed(ChildList *list, const char *name, std::size_t length,
                         sync::ThreadState *state) {
    using Engine = VQCmnListEngine;
    // A null name is looked up as the empty text, with length 0.
    const char *text = name ? name : "";
    Engine::Chain *chain = Engine::chainFor(*list, Engine::hashText(text, length));
    for (VQCmnListEntry *entry = chain->head; entry; entry = entry->next) {
        auto *child = static_cast<VQCmnElement *>(reinterpret_cast<VQCmnObject *>(entry->data));
        if (KeyInPlace::hasTextKey(child, text, state)) {
            return child;
        }
    }
    return nullptr;
}

VQCmnElement *findChildByName(ChildList *list, const char *name) {
    if (!isSearchableByName(list) || !name) {
        return nullptr;
    }
    sync::ThreadState *state = sync::currentThreadState();
    SharedHold hold(list, state);
    VQCmnElement *child = childNamed(list, name, state);
    if (child) {
        // The reference is taken while the hold still stands, so the child cannot be removed and
        // freed in between.
        child->addRef();
    }
    return child;
}

int removeChildEntry(ChildList &handle, VQCmnElement *child, VQCmnElement *parent) {
    if (handle.removeObject(child)) {
        return 1;
    }
    if (!handle.isMap()) {
        return 0;
    }
    VQCmnElement *above = child->getParentBranch();
    if (!above) {
        return 0;
    }
    // The reference from getParentBranch is given back at once; above is afterwards only compared,
    // not dereferenced.
    above->release();
    if (above != parent) {
        return 0;
    }
    tagVQCmnListPosition *position = findChildPosition(handle, child);
    return position ? handle.removeAt(position) : 0;
}

} // namespace vqcmn::element
