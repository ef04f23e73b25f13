// SPDX-License-Identifier: Apache-2.0
// VQCmnElement: clearing the children of a kind, at one level or at all.
//
// Each list is walked under its own lock (the handle's, given back when the
// handle ends, also when an exception leaves the walk), and each child's
// class clears itself its own way: a child whose class overrides the
// clearing operation is called through the virtual table, one call per such
// level. The levels that clear the library's way are walked by a loop with a
// stack of its own on the heap, not by recursion, so that a tree of any
// depth is cleared on a thread's ordinary stack; the locks held, their order
// and the order of the work are those of the recursion the operations
// describe. Whatever is thrown on the way is caught and traced by the level
// that was working when it was thrown, as the recursion would: that level
// stops, the one above it goes on, and the children done before stay done.
#include <vqcmn/element.h>

#include "element/child_list.h"
#include "element/virtual_entries.h"
#include "platform/os/kernel.h"

#include <new>
#include <optional>

// The library's own clearing operations, named by their symbols so that
// their addresses can be compared with the entries of a class's virtual
// table (element/virtual_entries.h).
extern "C" {
void vqcmnElementRemoveAllLeafs() __asm__("_ZN12VQCmnElement14removeAllLeafsEi");
void vqcmnElementRemoveAllLeaves() __asm__("_ZN12VQCmnElement15removeAllLeavesEi");
void vqcmnElementRemoveAllBranches() __asm__("_ZN12VQCmnElement17removeAllBranchesEi");
void vqcmnElementRemoveAllAdditionalElements() __asm__(
    "_ZN12VQCmnElement27removeAllAdditionalElementsEi");
}

using vqcmn::element::ChildList;
using vqcmn::element::isCreated;

namespace {

// ---- Which children clear the library's way ---------------------------------

// Children whose class keeps the library's clearing operations are cleared
// by the loops below rather than called level by level.
bool keepsClearing(const VQCmnElement *element, void (VQCmnElement::*operation)(int),
                   void (*definition)()) {
    return vqcmn::element::keeps(static_cast<const VQCmnObject *>(element), operation, definition);
}
bool clearsLeavesOurWay(const VQCmnElement *element) {
    return keepsClearing(element, &VQCmnElement::removeAllLeafs, vqcmnElementRemoveAllLeafs) &&
           keepsClearing(element, &VQCmnElement::removeAllLeaves, vqcmnElementRemoveAllLeaves);
}
bool clearsBranchesOurWay(const VQCmnElement *element) {
    return keepsClearing(element, &VQCmnElement::removeAllBranches, vqcmnElementRemoveAllBranches);
}
bool clearsAdditionalOurWay(const VQCmnElement *element) {
    return keepsClearing(element, &VQCmnElement::removeAllAdditionalElements,
                         vqcmnElementRemoveAllAdditionalElements);
}

// ---- One level's work -----------------------------------------------------------

// Unlinks every child of list, then empties it, all under one hold of its
// lock.
void unlinkAndEmpty(ChildList *list) {
    if (!isCreated(list)) {
        return;
    }
    ChildList handle(list);
    for (tagVQCmnListPosition *position = handle.getStartPosition(); position;) {
        handle.getNext(position)->setParentBranch(nullptr);
    }
    handle.removeAll();
}

// ---- The walk ---------------------------------------------------------------------

// A level of the walk: an element, the child list of it that is being walked
// (its handle holds the list's lock) and the position in that list.
struct Level {
    Level(VQCmnElement *of, Level *above) : element(of), below(above) {}
    VQCmnElement *element;
    Level *below;
    std::optional<ChildList> list;
    tagVQCmnListPosition *position = nullptr;
    // Whether the level's own work on its element has begun.
    bool started = false;
    // The child whose own level runs above this one.
    VQCmnElement *descended = nullptr;
    // Which of an element's lists is walked (the additional elements' walk
    // takes three in turn).
    int phase = 0;

    // Gives the list walked so far back and starts walking children; false
    // when that list holds no children.
    bool walk(ChildList *children) {
        list.reset();
        position = nullptr;
        if (!isCreated(children)) {
            return false;
        }
        list.emplace(children);
        position = list->getStartPosition();
        return true;
    }
};

// The levels of a walk: the first one in place, those above it in blocks of
// the heap, kept for reuse until the walk ends.
class LevelStack {
public:
    explicit LevelStack(VQCmnElement *element) : top_(&first_.emplace(element, nullptr)) {}
    LevelStack(const LevelStack &) = delete;
    LevelStack &operator=(const LevelStack &) = delete;
    ~LevelStack() {
        while (top_ != nullptr) {
            pop();
        }
        while (spare_ != nullptr) {
            Spare *next = spare_->next;
            vqcmn::os::heapFree(spare_);
            spare_ = next;
        }
    }

    Level *top() const { return top_; }
    // A new level on top; false when memory ran out.
    bool push(VQCmnElement *element) {
        void *block = spare_;
        if (block != nullptr) {
            spare_ = spare_->next;
        } else if ((block = vqcmn::os::heapAlloc(sizeof(Level))) == nullptr) {
            return false;
        }
        top_ = new (block) Level(element, top_);
        return true;
    }
    // Ends the top level, giving its list's lock back.
    void pop() {
        Level *level = top_;
        top_ = level->below;
        if (level == &*first_) {
            first_.reset();
            return;
        }
        level->~Level();
        spare_ = new (static_cast<void *>(level)) Spare{spare_};
    }

private:
    struct Spare {
        Spare *next;
    };
    static_assert(sizeof(Spare) <= sizeof(Level));
    std::optional<Level> first_;
    Level *top_;
    Spare *spare_ = nullptr;
};

// Runs step on the top level until no level is left; step returns false when
// its level is done. What a step throws belongs to the level on top when it
// is thrown: that level ends, reported with its element, and the level below
// goes on.
template <class Step, class Report> void walkLevels(LevelStack &levels, Step step, Report report) {
    while (Level *level = levels.top()) {
        try {
            if (!step(*level)) {
                levels.pop();
            }
        } catch (...) {
            Level *failed = levels.top();
            report(failed->element);
            levels.pop();
        }
    }
}

} // namespace

void VQCmnElement::removeAllLeafs(int recursive) {
    removeAllLeaves(recursive);
}

void VQCmnElement::removeAllLeaves(int recursive) {
    // Each level: its leaves go, then, when recursive, its branches are
    // cleared in turn under its branch list's lock.
    LevelStack levels(this);
    walkLevels(
        levels,
        [&levels, recursive](Level &level) {
            if (!level.started) {
                level.started = true;
                unlinkAndEmpty(level.element->getLeafList());
                return recursive && level.walk(level.element->getBranchList());
            }
            if (level.position == nullptr) {
                return false;
            }
            VQCmnElement *branch = level.list->getNext(level.position);
            if (!clearsLeavesOurWay(branch) || !levels.push(branch)) {
                branch->removeAllLeafs(1);
            }
            return true;
        },
        [](VQCmnElement *element) {
            element->traceClearingException("EXCEPTION in removeAllLeaves");
        });
}

void VQCmnElement::removeAllBranches(int recursive) {
    // Each level: every branch in turn first has its own branches cleared
    // (when recursive), then loses its parent link; at the end the level's
    // list is emptied. A branch's level runs on top of its parent's, whose
    // list stays locked meanwhile.
    LevelStack levels(this);
    walkLevels(
        levels,
        [&levels, recursive](Level &level) {
            if (!level.started) {
                level.started = true;
                return level.walk(level.element->getBranchList());
            }
            if (VQCmnElement *done = level.descended) {
                level.descended = nullptr;
                done->setParentBranch(nullptr);
            }
            if (level.position == nullptr) {
                level.list->removeAll();
                return false;
            }
            VQCmnElement *branch = level.list->getNext(level.position);
            if (recursive) {
                level.descended = branch;
                if (!clearsBranchesOurWay(branch) || !levels.push(branch)) {
                    branch->removeAllBranches(1);
                }
            } else {
                branch->setParentBranch(nullptr);
            }
            return true;
        },
        [](VQCmnElement *element) {
            element->traceClearingException("EXCEPTION in removeAllBranches");
        });
}

void VQCmnElement::removeAllAdditionalElements(int recursive) {
    // Each level, when recursive: the children of its additional list, then
    // of its leaf list, then of its branch list clear their own additional
    // elements, each list walked under its own lock, given back before the
    // next; then the level's own additional elements go.
    LevelStack levels(this);
    walkLevels(
        levels,
        [&levels, recursive](Level &level) {
            if (!recursive) {
                unlinkAndEmpty(level.element->getAdditionalList());
                return false;
            }
            while (level.position == nullptr) {
                if (level.phase == 3) {
                    level.list.reset();
                    unlinkAndEmpty(level.element->getAdditionalList());
                    return false;
                }
                ChildList *next = level.phase == 0   ? level.element->getAdditionalList()
                                  : level.phase == 1 ? level.element->getLeafList()
                                                     : level.element->getBranchList();
                ++level.phase;
                level.walk(next);
            }
            VQCmnElement *child = level.list->getNext(level.position);
            if (!clearsAdditionalOurWay(child) || !levels.push(child)) {
                child->removeAllAdditionalElements(1);
            }
            return true;
        },
        [](VQCmnElement *element) {
            element->traceClearingException("EXCEPTION in removeAllAdditionalElements");
        });
}

// The additional elements go first, since the recursive clearing reaches
// those of the leaves only while the leaves are still filed; the leaves
// before the branches, which the branch clearing leaves in their branches.
void VQCmnElement::removeAllChildren(int recursive) {
    removeAllAdditionalElements(recursive);
    removeAllLeaves(recursive);
    removeAllBranches(recursive);
}
