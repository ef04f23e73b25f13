// VQCmnElement: the uniqueness of children's names, adding and removing one
// child.
#include <vqcmn/element.h>

#include "element/child_list.h"
#include "element/element_text.h"
#include "element/memory_shortage.h"

using vqcmn::element::ChildList;
using vqcmn::element::isCreated;
using vqcmn::element::ShortageWatch;

namespace {

// Whether a lookup's result leaves name free for child; releases the result.
bool freeFor(VQCmnElement *found, VQCmnElement *child) {
    if (!found) {
        return true;
    }
    bool itself = found == child;
    found->release();
    return itself;
}

} // namespace

// A lookup that ran out of memory found nothing for want of a copy, not for
// want of a sibling: the name counts as taken then.
int VQCmnElement::isUniqueChildName(const char *name, VQCmnElement *child) {
    if (!name || validateName(name, 0) < 0) {
        return 0;
    }
    if (child && child->isUniqueName()) {
        return 1;
    }
    if (trustUniqueChilds() == 1) {
        return 1;
    }
    ShortageWatch watch;
    bool unique;
    if (child && !child->is(Leaf) && !child->is(Branch)) {
        if (!child->is(AdditionalElement)) {
            return 0;
        }
        ChildList *additional = getAdditionalList();
        if (!isCreated(additional)) {
            return 1;
        }
        unique = freeFor(vqcmn::element::findChildByName(additional, name), child);
    } else {
        VQCmnElement *leaf = findLeaf(name, 0);
        if (leaf) {
            unique = freeFor(leaf, child);
        } else {
            unique = freeFor(findBranch(name, 0), child);
        }
    }
    return unique && !watch.happened() ? 1 : 0;
}

namespace {

// Whether candidate is element itself or one of its ancestors. Filing such a
// candidate below element would close a ring of parent links, and every walk
// up the tree (delimiters, full names, validation) would never end.
bool isAtOrAbove(VQCmnElement *candidate, VQCmnElement *element) {
    if (candidate == element) {
        return true;
    }
    // Only an element with children can be an ancestor: a plain leaf, the
    // usual child, needs no walk.
    if (!isCreated(candidate->getLeafList()) && !isCreated(candidate->getBranchList()) &&
        !isCreated(candidate->getAdditionalList())) {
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

} // namespace

// The entry is made first and the parent link second; when the link cannot
// be set (the name clashes after all, or memory ran out on the way) the entry
// goes again, so the child is either filed and linked or neither.
int VQCmnElement::addChild(VQCmnElement *child, unsigned long kind, VQCmnList<VQCmnElement> *list) {
    if (!child || !child->is(kind) || !isCreated(list) || isAtOrAbove(child, this)) {
        return 0;
    }
    VQCmnString childName = child->getName();
    if (!isUniqueChildName(vqcmn::element::textOf(childName), child)) {
        return 0;
    }
    {
        ChildList handle(list);
        // A child filed twice would keep a reference after its removal.
        if (handle.findObject(child)) {
            return 0;
        }
        ShortageWatch watch;
        tagVQCmnListPosition *entry = nullptr;
        try {
            entry = handle.AddTail(child);
        } catch (const VQCmnException &) {
            return 0;
        }
        if (!entry) {
            return 0;
        }
        if (watch.happened()) {
            // The key copy failed: the entry is in a chain no lookup visits.
            handle.removeAt(entry);
            return 0;
        }
    }
    if (child->setParentBranch(this)) {
        return 1;
    }
    ChildList handle(list);
    vqcmn::element::removeChildEntry(handle, child);
    return 0;
}

int VQCmnElement::removeChild(VQCmnElement *child, unsigned long kind,
                              VQCmnList<VQCmnElement> *list) {
    if (!child || !child->is(kind) || !isCreated(list)) {
        return 0;
    }
    child->addRef();
    int removed;
    {
        ChildList handle(list);
        removed = vqcmn::element::removeChildEntry(handle, child);
        if (removed) {
            child->setParentBranch(nullptr);
        }
        child->release();
    }
    return removed;
}

int VQCmnElement::addLeaf(VQCmnElement *leaf) {
    return addChild(leaf, Leaf, getLeafList());
}

int VQCmnElement::addBranch(VQCmnElement *branch) {
    return addChild(branch, Branch, getBranchList());
}

int VQCmnElement::addAdditionalElement(VQCmnElement *element) {
    return addChild(element, AdditionalElement, getAdditionalList());
}

int VQCmnElement::removeLeaf(VQCmnElement *leaf) {
    return removeChild(leaf, Leaf, getLeafList());
}

int VQCmnElement::removeBranch(VQCmnElement *branch) {
    return removeChild(branch, Branch, getBranchList());
}

int VQCmnElement::removeAdditionalElement(VQCmnElement *element) {
    return removeChild(element, AdditionalElement, getAdditionalList());
}
