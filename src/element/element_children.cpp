// SPDX-License-Identifier: Apache-2.0
// VQCmnElement: the uniqueness of children's names, adding and removing one
// child.
#include <vqcmn/element.h>

#include "element/child_list.h"
#include "element/element_text.h"
#include "element/key_in_place.h"
#include "element/memory_shortage.h"
#include "element/name_readers.h"
#include "element/refusal_trace.h"
#include "element/tree_locks.h"

using vqcmn::element::ChildList;
using vqcmn::element::isAtOrAbove;
using vqcmn::element::isCreated;
using vqcmn::element::KeyInPlace;
using vqcmn::element::NameSetLock;
using vqcmn::element::ShortageWatch;
using vqcmn::element::traceRefusal;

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

// findLeaf(name, 0) or findBranch(name, 0), for a class that keeps them and
// a name without delimiters: whether list leaves name free for child. The
// add and the rename test under their exclusive hold of the list, which
// this thread then reads under; no shared hold, reference or path copy is
// taken.
bool freeInList(ChildList *list, const char *name, VQCmnElement *child) {
    if (!vqcmn::element::isSearchableByName(list)) {
        return true;
    }
    vqcmn::sync::ThreadState *state = vqcmn::sync::currentThreadState();
    const VQCmnSync *lock = list->getSyncObject();
    if (lock && vqcmn::sync::SharedAccess::holdsWord(*lock)) {
        const VQCmnElement *found = vqcmn::element::childNamed(list, name, state);
        return !found || found == child;
    }
    vqcmn::element::SharedHold hold(list, state);
    const VQCmnElement *found = vqcmn::element::childNamed(list, name, state);
    return !found || found == child;
}

// The name of a child that is being added, copied for the one step of the
// add (a rename of the child without parent may replace it meanwhile): on
// the stack when the child's class keeps the library's name and it is
// short, as most are, else asked of the child.
class ChildName {
public:
    explicit ChildName(VQCmnElement *child) {
        const VQCmnString *name = KeyInPlace::nameInPlace(child);
        if (name && vqcmn::element::copyNameInto(*name, local, sizeof local,
                                                 vqcmn::sync::currentThreadState())) {
            text = local;
            return;
        }
        asked = child->getName();
        text = vqcmn::element::textOf(asked);
    }
    ChildName(const ChildName &) = delete;
    ChildName &operator=(const ChildName &) = delete;

    const char *get() const { return text; }

private:
    char local[64];
    VQCmnString asked;
    const char *text = "";
};

} // namespace

// A lookup that ran out of memory found nothing for want of a copy, not for
// want of a sibling: the name counts as taken then. A leaf found that is the
// child itself does not decide: a branch may bear the name too.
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
    } else if (KeyInPlace::keepsValidateName(this) && KeyInPlace::keepsFindLeaf(this) &&
               KeyInPlace::keepsFindBranch(this)) {
        // validateName found no delimiter in the name: the finds would look
        // for the one name in these lists.
        unique = freeInList(getLeafList(), name, child) && freeInList(getBranchList(), name, child);
    } else {
        unique = freeFor(findLeaf(name, 0), child) && freeFor(findBranch(name, 0), child);
    }
    return unique && !watch.happened() ? 1 : 0;
}

// The test of the name, the entry and the link are one step under the
// parent's lists of the child's set of names (see vqcmn/element.h). The
// entry is made before the link; when the link cannot be set the entry goes
// again, so the child is either filed and linked or neither. A rename of the
// child without parent that stored a name meanwhile sends the add round
// again with the new name.
int VQCmnElement::addChild(VQCmnElement *child, unsigned long kind, VQCmnList<VQCmnElement> *list,
                           const char *operation) {
    if (!child || !child->is(kind)) {
        traceRefusal(this, operation, child ? "wrong kind" : "no child", child, "");
        return 0;
    }
    if (!isCreated(list)) {
        traceRefusal(this, operation, "no list of that kind", child, "");
        return 0;
    }
    if (isAtOrAbove(child, this)) {
        traceRefusal(this, operation, "would make a ring", child, "");
        return 0;
    }
    for (;;) {
        std::uint32_t seen = child->settledNameChanges();
        const ChildName childName(child);
        const char *name = childName.get();
        const char *cause = nullptr;
        LinkResult linked = Linked;
        {
            NameSetLock names(this, child);
            ShortageWatch watch;
            ChildList handle(list);
            tagVQCmnListPosition *entry = nullptr;
            if (!isUniqueChildName(name, child)) {
                cause = watch.happened() ? "out of memory" : "name taken";
            } else if (VQCmnElement *above = child->getParentBranch()) {
                above->release();
                cause = "already filed below a parent";
            } else if (handle.findObject(child)) {
                // A child filed twice would keep a reference after its removal.
                cause = "already filed";
            } else {
                try {
                    entry = handle.AddTail(child);
                } catch (const VQCmnException &) {
                    entry = nullptr;
                }
                if (entry && watch.happened()) {
                    // The key copy failed: the entry is in a chain no lookup visits.
                    handle.removeAt(entry);
                    entry = nullptr;
                }
                if (!entry) {
                    cause = "out of memory";
                }
            }
            if (entry) {
                linked = child->linkTo(this, seen);
                if (linked != Linked) {
                    handle.removeAt(entry);
                }
                if (linked == AlreadyLinked) {
                    cause = "already filed below a parent";
                } else if (linked == WouldRing) {
                    cause = "would make a ring";
                }
            }
        }
        if (linked == NameChanged) {
            continue;
        }
        if (cause) {
            traceRefusal(this, operation, cause, child, name);
            return 0;
        }
        child->onSetParentBranch();
        return 1;
    }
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
        removed = vqcmn::element::removeChildEntry(handle, child, this);
        if (removed) {
            child->setParentBranch(nullptr);
        }
        child->release();
    }
    return removed;
}

int VQCmnElement::addLeaf(VQCmnElement *leaf) {
    return addChild(leaf, Leaf, getLeafList(), "addLeaf");
}

int VQCmnElement::addBranch(VQCmnElement *branch) {
    return addChild(branch, Branch, getBranchList(), "addBranch");
}

int VQCmnElement::addAdditionalElement(VQCmnElement *element) {
    return addChild(element, AdditionalElement, getAdditionalList(), "addAdditionalElement");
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
