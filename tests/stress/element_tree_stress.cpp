// SPDX-License-Identifier: Apache-2.0
// The element tree under concurrent change: adds, renames, moves and clears
// raced against each other in many short rounds. After each round the tree
// must be in a state that some serial order of the same calls gives: no two
// children of one parent share a name, no ring of parents, every child that
// links to a parent is listed by it under its present name and every listed
// child links back, and every add or rename that returned success shows.
#include "element/element_fixture.h"
#include "stress_rounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace elementtest;
using vqcmn::stress::countBadRounds;
using vqcmn::stress::rounds;

namespace {

using ChildList = VQCmnList<VQCmnElement>;

VQCmnElement *parentOf(VQCmnElement *element) {
    return dropRef(element->getParentBranch());
}

std::string nameOf(VQCmnElement *element) {
    return str(element->getName());
}

// Whether the children of list link back to parent, are found under their
// present names by find, and bear names not in `names` yet (which collects
// them).
bool listIsSound(VQCmnElement *parent, ChildList *list, std::set<std::string> &names,
                 std::vector<VQCmnElement *> &listed,
                 VQCmnElement *(*find)(VQCmnElement *, const char *)) {
    if (!list || !list->isInit()) {
        return true;
    }
    std::vector<VQCmnElement *> children;
    {
        ChildList handle(list);
        for (tagVQCmnListPosition *position = handle.getStartPosition(); position;) {
            children.push_back(handle.getNext(position));
        }
    }
    bool sound = true;
    for (VQCmnElement *child : children) {
        std::string name = nameOf(child);
        sound = sound && names.insert(name).second;
        sound = sound && parentOf(child) == parent;
        sound = sound && dropRef(find(parent, name.c_str())) == child;
        listed.push_back(child);
    }
    return sound;
}

VQCmnElement *findLeafNamed(VQCmnElement *parent, const char *name) {
    return parent->findLeaf(name, 0);
}
VQCmnElement *findBranchNamed(VQCmnElement *parent, const char *name) {
    return parent->findBranch(name, 0);
}
VQCmnElement *findAdditionalNamed(VQCmnElement *parent, const char *name) {
    return parent->findAdditionalElement(name);
}

// The invariants of one parent, for the elements a round could have put
// below it.
bool parentIsSound(VQCmnElement *parent, const std::vector<VQCmnElement *> &candidates) {
    std::set<std::string> shared;
    std::set<std::string> additional;
    std::vector<VQCmnElement *> listed;
    bool sound =
        listIsSound(parent, parent->getLeafList(), shared, listed, findLeafNamed) &&
        listIsSound(parent, parent->getBranchList(), shared, listed, findBranchNamed) &&
        listIsSound(parent, parent->getAdditionalList(), additional, listed, findAdditionalNamed);
    for (VQCmnElement *candidate : candidates) {
        bool links = parentOf(candidate) == parent;
        bool isListed = false;
        for (VQCmnElement *child : listed) {
            isListed = isListed || child == candidate;
        }
        sound = sound && links == isListed;
    }
    return sound;
}

// Whether the walk up from element comes back to an element it met.
bool inRing(VQCmnElement *element) {
    VQCmnElement *current = element;
    for (int steps = 0; steps < 64 && current; ++steps) {
        current = parentOf(current);
        if (current == element) {
            return true;
        }
    }
    return current != nullptr;
}

// Takes every child out of the parents without any walk up the tree (a ring
// would make one endless) and releases the round's elements.
void takeApart(const std::vector<TextBranch *> &parents, const std::vector<VQCmnElement *> &rest) {
    for (TextBranch *parent : parents) {
        parent->removeAllAdditionalElements(0);
        parent->removeAllLeaves(0);
        parent->removeAllBranches(0);
    }
    for (VQCmnElement *element : rest) {
        if (VQCmnElement *above = element->getParentBranch()) {
            element->setParentBranch(nullptr);
            above->release();
        }
    }
    for (TextBranch *parent : parents) {
        parent->release();
    }
    for (VQCmnElement *element : rest) {
        element->release();
    }
}

class ElementTreeStress : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(liveElements(), 0); }
};

} // namespace

// Two branches added below each other at once: one add may succeed, never
// both, and no walk up the tree may find a ring.
TEST_F(ElementTreeStress, CrossedAddsMakeNoRing) {
    TextBranch *a = nullptr;
    TextBranch *b = nullptr;
    int addedA = 0;
    int addedB = 0;
    int bad = countBadRounds(
        rounds(20000),
        [&](int) {
            a = new TextBranch("A");
            b = new TextBranch("B");
        },
        {[&](int) { addedA = a->addBranch(b); }, [&](int) { addedB = b->addBranch(a); }},
        [&](int) {
            bool wrong = (addedA && addedB) || inRing(a) || inRing(b) || !parentIsSound(a, {b}) ||
                         !parentIsSound(b, {a}) || (addedA && parentOf(b) != a) ||
                         (addedB && parentOf(a) != b);
            takeApart({a, b}, {});
            return wrong;
        });
    EXPECT_EQ(bad, 0);
}

// Two children renamed to one name at once, and a rename racing an add of
// that name: one may win, never both. Leaves and branches share one set of
// names, so the table races across the two lists too.
TEST_F(ElementTreeStress, OneNameWinsAmongRenamesAndAdds) {
    struct Case {
        const char *what;
        bool secondIsAdd;
        bool secondIsBranch;
        unsigned short mapType;
    } cases[] = {
        {"two renames, maps", false, false, 0x2040},
        {"two renames, lists", false, false, 0x4000},
        {"leaf and branch renames", false, true, 0x2040},
        {"rename and add, maps", true, false, 0x2040},
        {"rename and add, lists", true, false, 0x4000},
        {"rename and branch add", true, true, 0x2040},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TextBranch *parent = nullptr;
        VQCmnElement *first = nullptr;
        VQCmnElement *second = nullptr;
        long renamed = 0;
        int secondWon = 0;
        int bad = countBadRounds(
            rounds(6000),
            [&](int) {
                parent = new TextBranch("P", Branch, c.mapType, c.mapType);
                first = new TextLeaf("x");
                second = c.secondIsBranch ? static_cast<VQCmnElement *>(
                                                new TextBranch(c.secondIsAdd ? "z" : "y", Branch))
                                          : new TextLeaf(c.secondIsAdd ? "z" : "y");
                parent->addLeaf(first);
                if (!c.secondIsAdd) {
                    c.secondIsBranch ? parent->addBranch(second) : parent->addLeaf(second);
                }
            },
            {[&](int) { renamed = first->setName("z"); },
             [&](int) {
                 if (c.secondIsAdd) {
                     secondWon =
                         c.secondIsBranch ? parent->addBranch(second) : parent->addLeaf(second);
                 } else {
                     secondWon = second->setName("z") == S_OK;
                 }
             }},
            [&](int) {
                bool firstWon = renamed == S_OK;
                bool wrong =
                    firstWon == (secondWon != 0) || !parentIsSound(parent, {first, second}) ||
                    (firstWon && nameOf(first) != "z") || (secondWon && nameOf(second) != "z") ||
                    (firstWon && dropRef(parent->findLeaf("z", 0)) != first);
                takeApart({parent}, {first, second});
                return wrong;
            });
        EXPECT_EQ(bad, 0);
    }
}

// A parent whose branch lookups are slow on the threads that ask for it, as
// when such a thread is preempted right after a lookup: the gap between an
// add's uniqueness test and its entry widens.
thread_local bool slowLookups = false;

class SlowLookupBranch : public TextBranch {
public:
    using TextBranch::TextBranch;
    VQCmnElement *findBranch(const char *path, int withPath) override {
        VQCmnElement *found = TextBranch::findBranch(path, withPath);
        for (int i = 0; slowLookups && i < 2000; ++i) {
            VQCMN_STRESS_PAUSE();
        }
        return found;
    }
};

// A leaf and a branch of one name added to one parent at once: the parent
// takes exactly one of them.
TEST_F(ElementTreeStress, LeafAndBranchOfOneNameNeverBothGetIn) {
    TextBranch *parent = nullptr;
    VQCmnElement *leaf = nullptr;
    VQCmnElement *branch = nullptr;
    int leafAdded = 0;
    int branchAdded = 0;
    int bad = countBadRounds(
        rounds(10000),
        [&](int) {
            parent = new SlowLookupBranch("P");
            leaf = new TextLeaf("same");
            branch = new TextBranch("same");
        },
        {[&](int) {
             slowLookups = true;
             leafAdded = parent->addLeaf(leaf);
             slowLookups = false;
         },
         [&](int) { branchAdded = parent->addBranch(branch); }},
        [&](int) {
            bool wrong = leafAdded == branchAdded || !parentIsSound(parent, {leaf, branch});
            takeApart({parent}, {leaf, branch});
            return wrong;
        });
    EXPECT_EQ(bad, 0);
}

// An add racing the clearing of the leaves: the leaf ends listed and linked,
// or neither; never linked to a parent that does not list it.
TEST_F(ElementTreeStress, AddRacingClearingLeavesNoOrphan) {
    TextBranch *parent = nullptr;
    VQCmnElement *leaf = nullptr;
    std::vector<VQCmnElement *> others;
    int added = 0;
    int bad = countBadRounds(
        rounds(20000),
        [&](int) {
            parent = new TextBranch("P");
            leaf = new TextLeaf("new");
            others.clear();
            for (int i = 0; i < 3; ++i) {
                others.push_back(new TextLeaf(("old" + std::to_string(i)).c_str()));
                parent->addLeaf(others.back());
            }
        },
        {[&](int) { added = parent->addLeaf(leaf); }, [&](int) { parent->removeAllLeaves(0); }},
        [&](int) {
            std::vector<VQCmnElement *> all = others;
            all.push_back(leaf);
            bool wrong = added != 1 || !parentIsSound(parent, all);
            for (VQCmnElement *other : others) {
                wrong = wrong || parentOf(other) != nullptr;
            }
            takeApart({parent}, all);
            return wrong;
        });
    EXPECT_EQ(bad, 0);
}

// A rename racing an add, or a move, of the same leaf into maps filed by
// name: the leaf ends filed under the name it bears, so that it is found by
// it, the old name finds nothing, and no second leaf of its name gets in.
TEST_F(ElementTreeStress, RenameRacingAddOrMoveFilesUnderTheNewName) {
    // A second rename of the same leaf races too in the last case.
    struct Case {
        const char *what;
        bool move;
        bool twoRenames;
    } cases[] = {{"add", false, false}, {"move", true, false}, {"add, two renames", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TextBranch *from = nullptr;
        TextBranch *to = nullptr;
        VQCmnElement *leaf = nullptr;
        long renamed = 0;
        long renamedAgain = S_OK;
        int added = 0;
        std::vector<std::function<void(int)>> steps = {[&](int) {
                                                           if (c.move) {
                                                               from->removeLeaf(leaf);
                                                           }
                                                           added = to->addLeaf(leaf);
                                                       },
                                                       [&](int) { renamed = leaf->setName("b"); }};
        if (c.twoRenames) {
            steps.push_back([&](int) { renamedAgain = leaf->setName("c"); });
        }
        int bad = countBadRounds(
            rounds(20000),
            [&](int) {
                from = new TextBranch("F");
                to = new TextBranch("T");
                leaf = new TextLeaf("a");
                if (c.move) {
                    from->addLeaf(leaf);
                }
            },
            steps,
            [&](int) {
                std::string name = nameOf(leaf);
                auto *clash = new TextLeaf(name.c_str());
                bool wrong = added != 1 || renamed != S_OK || renamedAgain != S_OK ||
                             (name != "b" && (!c.twoRenames || name != "c")) ||
                             parentOf(leaf) != to || !parentIsSound(to, {leaf}) ||
                             !parentIsSound(from, {leaf}) ||
                             dropRef(to->findLeaf("a", 0)) != nullptr ||
                             dropRef(to->findLeaf(name == "b" ? "c" : "b", 0)) != nullptr ||
                             to->addLeaf(clash) != 0;
                takeApart({from, to}, {leaf, clash});
                return wrong;
            });
        EXPECT_EQ(bad, 0);
    }
}

// Names read on three threads while a fourth renames the element back and
// forth between two long names: every read gives one of them whole, never a
// mix, a freed block or an empty text.
TEST_F(ElementTreeStress, NamesReadWhileRenamedAreWhole) {
    const std::string first(200, 'a');
    const std::string second(300, 'b');
    auto *parent = new TextBranch("P");
    auto *leaf = new TextLeaf(first.c_str());
    ASSERT_EQ(parent->addLeaf(leaf), 1);
    std::atomic<int> torn{0};
    auto reader = [&](int) {
        for (int i = 0; i < 50; ++i) {
            std::string name = nameOf(leaf);
            if (name != first && name != second) {
                torn.fetch_add(1, std::memory_order_relaxed);
            }
        }
    };
    int bad = countBadRounds(
        rounds(4000), [&](int) { torn.store(0); },
        {reader, reader, reader,
         [&](int round) { EXPECT_EQ(leaf->setName((round % 2 ? first : second).c_str()), S_OK); }},
        [&](int round) {
            const std::string &now = round % 2 ? first : second;
            return torn.load() != 0 || nameOf(leaf) != now ||
                   dropRef(parent->findLeaf(now.c_str(), 0)) != leaf;
        });
    EXPECT_EQ(bad, 0);
    takeApart({parent}, {leaf});
}
