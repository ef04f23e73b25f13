// SPDX-License-Identifier: Apache-2.0
// VQCmnElement: finding children by name and by path.
#include <vqcmn/element.h>

#include "element/child_list.h"
#include "element/memory_shortage.h"
#include "element/split_path.h"
#include "platform/os/kernel.h"

#include <cstring>

using vqcmn::element::ChildList;
using vqcmn::element::findChildByName;
using vqcmn::element::isSearchableByName;

namespace {

// A private, writable copy of a path for reducePath to cut. Paths of the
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

// The delimiter set of a descent, handed from a find to the child it asks
// for the rest of the path: a child has the delimiters of its parent (the
// nearest root above both decides), so the walk up to the root that finds
// them, which takes a pool lock and a reference at every level, is made once
// per lookup instead of once per level.
struct Descent {
    VQCmnElement *next = nullptr;
    const char *delimiters = nullptr;
};
thread_local Descent descent;

// The delimiter set for element's split: the one handed down to it, or the
// one its tree decides.
const char *delimitersFor(VQCmnElement *element) {
    const char *delimiters = nullptr;
    if (descent.next == element) {
        delimiters = descent.delimiters;
    } else {
        element->getTreeDelimiter(&delimiters, nullptr);
    }
    descent = {};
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

// The path split at its first delimiter, in a private copy, as reducePath
// with fromStart splits it: head is the first name, tail the rest (null
// without a delimiter). Empty when the copy failed.
class SplitPath {
public:
    SplitPath(VQCmnElement *element, const char *path)
        : delimiters(delimitersFor(element)), copy(path) {
        if (copy.get()) {
            vqcmn::element::splitPath(copy.get(), delimiters, head, tail, 1);
        }
    }
    bool failed() { return !copy.get(); }

    const char *delimiters;
    char *head = nullptr;
    char *tail = nullptr;

private:
    PathCopy copy;
};

} // namespace

VQCmnElement *VQCmnElement::findLeaf(const char *path, int withPath) {
    if (!path) {
        return nullptr;
    }
    SplitPath split(this, path);
    if (split.failed()) {
        return nullptr;
    }
    if (!split.tail) {
        return findChildByName(getLeafList(), split.head);
    }
    if (!withPath) {
        return nullptr;
    }
    // The branch list's lock is given back before the descent.
    VQCmnElement *branch = findChildByName(getBranchList(), split.head);
    if (!branch) {
        return nullptr;
    }
    VQCmnElement *found;
    {
        HandDown hand(branch, split.delimiters);
        found = branch->findLeaf(split.tail, 1);
    }
    branch->release();
    return found;
}

VQCmnElement *VQCmnElement::findBranch(const char *path, int withPath) {
    if (!path) {
        return nullptr;
    }
    SplitPath split(this, path);
    if (split.failed() || (split.tail && !withPath)) {
        return nullptr;
    }
    ChildList *branches = getBranchList();
    if (!isSearchableByName(branches)) {
        return nullptr;
    }
    // The descent runs with this element's branch list still locked.
    ChildList handle(branches);
    VQCmnElement *branch = handle.findKey(split.head);
    if (!branch) {
        return nullptr;
    }
    VQCmnElement *found;
    if (split.tail) {
        HandDown hand(branch, split.delimiters);
        found = branch->findBranch(split.tail, 1);
    } else {
        found = branch;
        found->addRef();
    }
    branch->release();
    return found;
}

VQCmnElement *VQCmnElement::findAdditionalElement(const char *name) {
    return findChildByName(getAdditionalList(), name);
}
