// SPDX-License-Identifier: Apache-2.0
// VQCmnElement: finding and visiting children by name and by path.
//
// A find by path is one loop over the names of the path, however deep: each
// step holds the branch list it reads in shared mode and keeps holding it
// while it looks further down, so the branches on the way stay in the tree
// (a parent's list holds a reference on each child) and need no reference of
// their own; the holds are given back, bottom up, when the find ends. Where
// a branch's class overrides findLeaf or findBranch, the rest of the path is
// handed to that override, which the loop calls with its holds kept.
#include <vqcmn/element.h>

#include "element/child_list.h"
#include "element/element_path.h"
#include "element/key_in_place.h"
#include "element/memory_shortage.h"
#include "platform/os/kernel.h"

#include <cstring>

using vqcmn::element::ChildList;
using vqcmn::element::childNamed;
using vqcmn::element::findChildByName;
using vqcmn::element::isSearchableByName;
using vqcmn::element::KeyInPlace;

namespace {

// A private, writable copy of a path for the split to cut. Paths of the
// usual length stay on the stack; longer ones go to the heap, and a copy
// that fails is counted as a memory shortage, so that the find's null is
// not taken for "not there".
class PathCopy {
public:
    explicit PathCopy(const char *path) : text(local) {
        std::size_t length = std::strlen(path) + 1;
        if (length > sizeof(local)) {
            text = static_cast<char *>(vqcmn::os::heapAlloc(length));
            if (!text) {
                vqcmn::element::noteMemoryShortage();
                return;
            }
        }
        std::memcpy(text, path, length);
    }
    ~PathCopy() {
        if (text != local) {
            vqcmn::os::heapFree(text);
        }
    }
    PathCopy(const PathCopy &) = delete;
    PathCopy &operator=(const PathCopy &) = delete;

    char *get() { return text; }

private:
    char *text;
    char local[128];
};

// The delimiter set of a descent, handed from a find to the override it
// calls for the rest of the path: a child has the delimiters of its parent
// (the nearest root above both decides), so the walk up to the root that
// finds them, which takes a pool lock and a reference at every level, is
// made once per lookup. Only a call into an override touches it.
struct Descent {
    VQCmnElement *next = nullptr;
    const char *delimiters = nullptr;
};
thread_local Descent descent;

// The delimiter set for a find on element: the one handed down to it, or
// the one its tree decides. Only a child is handed one, so a find from an
// element without parent does not look.
const char *delimitersFor(VQCmnElement *element) {
    if (KeyInPlace::hasParent(element) && descent.next) {
        Descent handed = descent;
        descent = {};
        if (handed.next == element) {
            return handed.delimiters;
        }
    }
    const char *delimiters = nullptr;
    element->getTreeDelimiter(&delimiters, nullptr);
    return delimiters;
}

// Hands the set to child for the one find that follows, and takes it back
// when that returns (an overriding find may not have used it).
class HandDown {
public:
    HandDown(VQCmnElement *child, const char *delimiters) { descent = {child, delimiters}; }
    ~HandDown() { descent = {}; }
    HandDown(const HandDown &) = delete;
    HandDown &operator=(const HandDown &) = delete;
};

// The shared holds of one find, given back in the reverse order. The first
// few fit in place; a deeper path keeps the rest on the heap, and a hold
// that finds no room there is not taken (the find then fails as out of
// memory).
class Holds {
public:
    // The one thread-local access of a lookup: the thread's state serves
    // every hold and every comparison of names.
    Holds() : state(vqcmn::sync::currentThreadState()) {}
    ~Holds() {
        while (count > 0) {
            vqcmn::sync::SharedAccess::unlock(*at(--count), state);
        }
        vqcmn::os::heapFree(more);
    }

    vqcmn::sync::ThreadState *const state;
    Holds(const Holds &) = delete;
    Holds &operator=(const Holds &) = delete;

    bool hold(ChildList *list) {
        VQCmnSync *sync = list->getSyncObject();
        if (!sync) {
            return true;
        }
        if (count >= kInPlace + moreRoom && !grow()) {
            vqcmn::element::noteMemoryShortage();
            return false;
        }
        vqcmn::sync::SharedAccess::lock(*sync, state);
        (count < kInPlace ? inPlace[count] : more[count - kInPlace]) = sync;
        ++count;
        return true;
    }

private:
    static constexpr std::size_t kInPlace = 8;

    VQCmnSync *at(std::size_t index) const {
        return index < kInPlace ? inPlace[index] : more[index - kInPlace];
    }
    bool grow() {
        const std::size_t room = moreRoom ? 2 * moreRoom : 64;
        auto *grown = static_cast<VQCmnSync **>(vqcmn::os::heapAlloc(room * sizeof(VQCmnSync *)));
        if (!grown) {
            return false;
        }
        if (more) {
            std::memcpy(grown, more, moreRoom * sizeof(VQCmnSync *));
            vqcmn::os::heapFree(more);
        }
        more = grown;
        moreRoom = room;
        return true;
    }

    // Only the first `count` are written and read: a zeroed array would cost
    // every lookup a block store.
    VQCmnSync *inPlace[kInPlace];
    VQCmnSync **more = nullptr;
    std::size_t moreRoom = 0;
    std::size_t count = 0;
};

enum class Target { Leaf, Branch };

// The length of the first name of a split path: up to the delimiter, whose
// bytes the split made zeros, or the whole rest.
std::size_t nameLength(const char *head, const char *tail) {
    if (!tail) {
        return std::strlen(head);
    }
    const char *end = tail;
    while (end > head && end[-1] == 0) {
        --end;
    }
    return static_cast<std::size_t>(end - head);
}

// What the find does with the element it found: hands it out with a
// reference, or lends it to the visit while the holds last.
struct Finish {
    VQCmnElement::VisitFunction visit = nullptr;
    void *context = nullptr;

    // The find's result for an element found in a list held.
    VQCmnElement *held(VQCmnElement *found) const {
        if (visit) {
            visit(context, found);
        } else {
            found->addRef();
        }
        return found;
    }
    // The find's result for an element that an override handed out with a
    // reference.
    VQCmnElement *referenced(VQCmnElement *found) const {
        if (visit && found) {
            // Given back also when the visit throws.
            struct Release {
                VQCmnElement *element;
                ~Release() { element->release(); }
            } release{found};
            visit(context, found);
        }
        return found;
    }
};

VQCmnElement *findByPath(VQCmnElement *start, const char *path, int withPath, Target target,
                         const Finish &finish) {
    if (!path) {
        return nullptr;
    }
    const char *delimiters = delimitersFor(start);
    PathCopy copy(path);
    if (!copy.get()) {
        return nullptr;
    }
    Holds holds;
    VQCmnElement *at = start;
    char *rest = copy.get();
    for (;;) {
        char *head = nullptr;
        char *tail = nullptr;
        vqcmn::element::splitPath(rest, delimiters, head, tail, 1);
        if (tail && !withPath) {
            return nullptr;
        }
        ChildList *list =
            tail || target == Target::Branch ? at->getBranchList() : at->getLeafList();
        if (!isSearchableByName(list) || !holds.hold(list)) {
            return nullptr;
        }
        VQCmnElement *child = childNamed(list, head, nameLength(head, tail), holds.state);
        if (!child) {
            return nullptr;
        }
        if (!tail) {
            return finish.held(child);
        }
        const bool ownStep = target == Target::Leaf ? KeyInPlace::keepsFindLeaf(child)
                                                    : KeyInPlace::keepsFindBranch(child);
        if (!ownStep) {
            HandDown hand(child, delimiters);
            return finish.referenced(target == Target::Leaf ? child->findLeaf(tail, 1)
                                                            : child->findBranch(tail, 1));
        }
        at = child;
        rest = tail;
        withPath = 1;
    }
}

} // namespace

VQCmnElement *VQCmnElement::findLeaf(const char *path, int withPath) {
    return findByPath(this, path, withPath, Target::Leaf, Finish{});
}

VQCmnElement *VQCmnElement::findBranch(const char *path, int withPath) {
    return findByPath(this, path, withPath, Target::Branch, Finish{});
}

VQCmnElement *VQCmnElement::findAdditionalElement(const char *name) {
    return findChildByName(getAdditionalList(), name);
}

// A class that overrides the find of this very element decides as findLeaf
// would; the visit then runs on the element it hands out.
int VQCmnElement::visitLeafWith(const char *path, VisitFunction visit, void *context) {
    if (!visit) {
        return 0;
    }
    const Finish finish{visit, context};
    if (!KeyInPlace::keepsFindLeaf(this)) {
        return finish.referenced(findLeaf(path, 1)) ? 1 : 0;
    }
    return findByPath(this, path, 1, Target::Leaf, finish) ? 1 : 0;
}

int VQCmnElement::visitBranchWith(const char *path, VisitFunction visit, void *context) {
    if (!visit) {
        return 0;
    }
    const Finish finish{visit, context};
    if (!KeyInPlace::keepsFindBranch(this)) {
        return finish.referenced(findBranch(path, 1)) ? 1 : 0;
    }
    return findByPath(this, path, 1, Target::Branch, finish) ? 1 : 0;
}
