// SPDX-License-Identifier: Apache-2.0
// Child lists and the operations on children: adding, removing, uniqueness,
// finding by name and path, and clearing.
#include "element/element_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace elementtest;

namespace {

// Exercises child lists and the operations on children against real element trees, mostly built
// anew in each test. A list holds a reference on each child, and a child's parent link holds one
// on its parent, so the two keep each other alive. Tests therefore clear the lists first and then
// release the references they got from new. TearDown expects no live element, so a missed release
// or a link left behind fails the test. The ThreeLevels fixture builds on this one for clearing at
// depth, and the small classes between the tests override a single behaviour to make it visible.
class ElementChildren : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(liveElements(), 0); }
};

// The child-list classes on their own, with a public destructor.
struct LeafOnly : VQCmnElementListLeaf {
    using VQCmnElementListLeaf::VQCmnElementListLeaf;
    ~LeafOnly() override = default;
};
struct LeafAdditional : VQCmnElementListLeafAdditional {
    using VQCmnElementListLeafAdditional::VQCmnElementListLeafAdditional;
    ~LeafAdditional() override = default;
};
struct AllLists : VQCmnElementListLeafBranchAdditional {
    using VQCmnElementListLeafBranchAdditional::VQCmnElementListLeafBranchAdditional;
    // The destructor is declared here, so the copy constructor is asked for explicitly;
    // CopiesShareTheListsWithoutOwningThem depends on it.
    AllLists(const AllLists &) = default;
    ~AllLists() override = default;
};

// A branch with leaves only, lists decided by the caller.
class LeafHolder : public LiveCount,
                   public VQCmnElement,
                   public VQCmnElementNameString,
                   public VQCmnElementListLeaf {
public:
    // The leafType goes straight to the list base. With 0 the leaf list exists but is not created,
    // so addLeaf has nowhere to file a child.
    LeafHolder(const char *text, unsigned short leafType)
        : VQCmnElement(Branch), VQCmnElementListLeaf(leafType) {
        setElementName(text);
    }
};

// A null list, or one never created, counts as not holding the child, so callers need no check of
// their own.
bool inList(VQCmnList<VQCmnElement> *list, VQCmnElement *child) {
    return list && list->isInit() && list->findObject(child) != nullptr;
}

// getParentBranch hands out a reference, which dropRef gives back. The result leaves the counts as
// they were and is meant for comparison.
VQCmnElement *parentOf(VQCmnElement *child) {
    return dropRef(child->getParentBranch());
}

} // namespace

// Only part of the argument survives: the list kind, 0x0040, and 0x1000 where the kind is a map.
// The bits 0x0314 are added whatever the caller passes. So 0x4fff keeps 0x4040 and becomes 0x4354,
// while 0x5000 loses its 0x1000 and becomes 0x4314.
TEST_F(ElementChildren, ListTypesFromTheConstructorArguments) {
    struct Case {
        unsigned short argument;
        unsigned short type;
    };
    // Grows (0x1000) passes for maps only.
    const Case cases[] = {{0x4000, 0x4314}, {0x2040, 0x2354}, {0x2000, 0x2314}, {0x4fff, 0x4354},
                          {0x3040, 0x3354}, {0x3000, 0x3314}, {0x5000, 0x4314}};
    for (const Case &c : cases) {
        LeafOnly lists(c.argument);
        ASSERT_TRUE(lists.getLeafList()->isInit()) << c.argument;
        EXPECT_EQ(lists.getLeafList()->getType(), c.type) << c.argument;
    }
    // With 0 the leaf list is there but not created, so getLeafList is not null and isInit is
    // false. The lists this class does not have at all are null instead.
    LeafOnly none(0);
    ASSERT_NE(none.getLeafList(), nullptr);
    EXPECT_FALSE(none.getLeafList()->isInit());
    EXPECT_EQ(none.getBranchList(), nullptr);
    EXPECT_EQ(none.getAdditionalList(), nullptr);
    EXPECT_EQ(none.createAdditionalList(nullptr), 0);

    // The constructor has already created the additional list, so createAdditionalList refuses to
    // do it again and returns 0.
    LeafAdditional withAdditional(0x4000, 0x4000);
    EXPECT_EQ(withAdditional.getBranchList(), nullptr);
    VQCmnListConfig config(0x4314);
    EXPECT_EQ(withAdditional.createAdditionalList(&config), 0);

    // Built with 0, the additional list can be created once afterwards. The second call with the
    // same configuration is refused.
    LeafAdditional later(0x4000, 0);
    EXPECT_FALSE(later.getAdditionalList()->isInit());
    EXPECT_NE(later.createAdditionalList(&config), 0);
    EXPECT_TRUE(later.getAdditionalList()->isInit());
    EXPECT_EQ(later.createAdditionalList(&config), 0);
}

TEST_F(ElementChildren, CopiesShareTheListsWithoutOwningThem) {
    auto *leaf = new TextLeaf("shared");
    AllLists original;
    {
        // The inner scope destroys the copy while the original lives on. If the copy owned the
        // lists, its end would take the leaf's second reference and the original's list with it.
        AllLists copy(original);
        EXPECT_TRUE(copy.getLeafList()->isInit());
        EXPECT_EQ(copy.getLeafList()->add(leaf), 1);
        copy.getLeafList()->autoUnlock();
        // The count is 2, the creator and one list, because both objects file into the same list
        // rather than into one each.
        EXPECT_EQ(leaf->getRefCount(), 2);
    }
    // The copy is gone; the list and its reference on the leaf are not.
    ASSERT_TRUE(original.getLeafList()->isInit());
    EXPECT_EQ(original.getLeafList()->isOwner(), 1);
    AllLists second(original);
    EXPECT_EQ(second.getLeafList()->isOwner(), 0);
    // Ownership needs a created list: even an object that is no copy reports 0 when its list was
    // built with type 0.
    LeafOnly none(0);
    EXPECT_EQ(none.getLeafList()->isOwner(), 0);
    EXPECT_EQ(original.getLeafList()->getCount(), 1ul);
    EXPECT_EQ(leaf->getRefCount(), 2);
    // The entry was added through the copy, but clearing the original's list gives its reference
    // back, so the count falls from 2 to 1.
    original.getLeafList()->removeAll();
    EXPECT_EQ(leaf->getRefCount(), 1);
    leaf->release();
}

// Filing directly into a list takes a reference but sets no parent link; only the add methods of
// an element do both. A list that is destroyed must therefore give back its references and leave
// the link alone, since the link may belong to another parent.
TEST_F(ElementChildren, DestroyedListsReleaseChildrenOnceAndLeaveTheirLinks) {
    auto *owner = new TextBranch("owner");
    auto *leaf = new TextLeaf("L");
    ASSERT_EQ(owner->addLeaf(leaf), 1);
    auto *lists = new AllLists();
    lists->getLeafList()->add(leaf);
    lists->getBranchList()->add(leaf);
    // Four references: the creator, the owner's leaf list, and the two lists of the separate
    // object. Deleting that object takes away two of them.
    EXPECT_EQ(leaf->getRefCount(), 4);
    delete lists;
    EXPECT_EQ(leaf->getRefCount(), 2);
    // The link still leads to owner, which filed the leaf through addLeaf.
    EXPECT_EQ(parentOf(leaf), owner);
    owner->removeAllLeaves(0);
    leaf->release();
    owner->release();
}

// An additional list created with a configuration that does not hold
// reference-counted elements keyed by themselves takes no children, and the
// other operations leave it alone.
TEST_F(ElementChildren, AnAdditionalListOfAnotherKindHoldsNoChildren) {
    // Compared with 0x4314, the first two types differ in the last digit, the kind of data, and
    // the other two in the digit before it, the kind of key. Either difference is enough for the
    // list to be passed over.
    const unsigned short types[] = {0x4313, 0x4311, 0x4324, 0x2334};
    for (unsigned short type : types) {
        SCOPED_TRACE(type);
        // The last argument 0 leaves the additional list uncreated, so that createAdditionalList
        // below can make it with the unsuitable type.
        auto *parent = new TextBranch("P", Branch, 0x2040, 0x2040, 0);
        VQCmnListConfig config(type, 10, 17);
        ASSERT_NE(parent->createAdditionalList(&config), 0);
        auto *extra = new TextLeaf("x", AdditionalElement);
        // A list that cannot hold children has no names to clash with, so the name counts as free
        // although the add that follows is refused.
        EXPECT_EQ(parent->isUniqueChildName("x", extra), 1);
        EXPECT_EQ(parent->addAdditionalElement(extra), 0);
        EXPECT_EQ(parent->getAdditionalList()->getCount(), 0ul);
        // A refused add must leave neither a parent link nor an extra reference behind.
        EXPECT_EQ(parentOf(extra), nullptr);
        EXPECT_EQ(extra->getRefCount(), 1);
        EXPECT_EQ(parent->findAdditionalElement("x"), nullptr);
        EXPECT_EQ(parent->removeAdditionalElement(extra), 0);
        parent->removeAllAdditionalElements(1);
        releaseAll(extra, parent);
    }
}

// A ring of parent links would make every walk up the tree endless.
TEST_F(ElementChildren, NoElementIsAddedBelowItself) {
    auto *top = new TextBranch("top");
    auto *middle = new TextBranch("middle");
    auto *bottom = new TextBranch("bottom");
    ASSERT_EQ(top->addBranch(middle), 1);
    ASSERT_EQ(middle->addBranch(bottom), 1);
    // Its type has all three kinds, so addLeaf and addAdditionalElement cannot refuse it for its
    // kind. What remains to refuse it is that it would become its own parent.
    auto *both = new TextBranch("both", Leaf | Branch | AdditionalElement);

    // These are assertions rather than expectations because getFullName below walks up the
    // parents: with a ring in place it would not come back.
    ASSERT_EQ(bottom->addBranch(bottom), 0);
    ASSERT_EQ(bottom->addBranch(top), 0);
    ASSERT_EQ(bottom->addBranch(middle), 0);
    ASSERT_EQ(both->addLeaf(both), 0);
    ASSERT_EQ(both->addAdditionalElement(both), 0);
    EXPECT_EQ(top->getRefCount(), 2);    // creator, middle's link
    EXPECT_EQ(middle->getRefCount(), 3); // creator, top's list, bottom's link
    EXPECT_EQ(bottom->getRefCount(), 2); // creator, middle's list
    EXPECT_EQ(bottom->getBranchList()->getCount(), 0ul);
    EXPECT_EQ(parentOf(top), nullptr);
    EXPECT_EQ(str(bottom->getFullName()), del(del("top", "middle"), "bottom"));

    // Below a sibling, or below an element of another tree, is fine.
    auto *side = new TextBranch("side");
    EXPECT_EQ(bottom->addBranch(side), 1);

    // Clearing from top with 1 reaches middle, bottom and side at their different depths, which
    // undoes the links before the references are released.
    top->removeAllBranches(1);
    releaseAll(top, middle, bottom, both, side);
}

TEST_F(ElementChildren, AddChecksKindListAndName) {
    auto *branch = new TextBranch("B");
    auto *leaf = new TextLeaf("x");
    auto *childBranch = new TextBranch("y");
    auto *additional = new TextLeaf("x", AdditionalElement);
    // Plain Element has no leaf bit, so addLeaf must turn it away just as it turns away a branch.
    auto *other = new TextLeaf("z", Element);

    EXPECT_EQ(branch->addLeaf(nullptr), 0);
    EXPECT_EQ(branch->addLeaf(childBranch), 0);
    EXPECT_EQ(branch->addBranch(leaf), 0);
    EXPECT_EQ(branch->addAdditionalElement(leaf), 0);
    EXPECT_EQ(branch->addLeaf(other), 0);
    EXPECT_EQ(parentOf(leaf), nullptr);

    // The additional elements have a set of names of their own.
    EXPECT_EQ(branch->addLeaf(leaf), 1);
    EXPECT_EQ(branch->addAdditionalElement(additional), 1);
    // A child already in the list is not filed twice.
    EXPECT_EQ(branch->addLeaf(leaf), 0);
    EXPECT_EQ(branch->getLeafList()->getCount(), 1ul);

    // The kind of the orphan is right here, but the holder's leaf list was never created. The add
    // must fail without leaving a link to the holder.
    auto *noLeaves = new LeafHolder("none", 0);
    auto *orphan = new TextLeaf("o");
    EXPECT_EQ(noLeaves->addLeaf(orphan), 0);
    EXPECT_EQ(parentOf(orphan), nullptr);

    branch->removeAllLeaves(0);
    branch->removeAllAdditionalElements(0);
    releaseAll(branch, leaf, childBranch, additional, other, noLeaves, orphan);
}

TEST_F(ElementChildren, LeavesAndBranchesShareOneSetOfNames) {
    auto *parent = new TextBranch("P");
    auto *leaf = new TextLeaf("same");
    auto *branch = new TextBranch("same");
    auto *branch2 = new TextBranch("other");
    auto *leaf2 = new TextLeaf("other");
    ASSERT_EQ(parent->addLeaf(leaf), 1);
    EXPECT_EQ(parent->addBranch(branch), 0);
    ASSERT_EQ(parent->addBranch(branch2), 1);
    EXPECT_EQ(parent->addLeaf(leaf2), 0);

    // The second argument is the child that may bear the name already. With nullptr the leaf
    // "same" is a clash; with the leaf itself it is not, as a child does not clash with itself. An
    // empty or null name is not accepted for anyone.
    EXPECT_EQ(parent->isUniqueChildName("same", nullptr), 0);
    EXPECT_EQ(parent->isUniqueChildName("same", leaf), 1);
    EXPECT_EQ(parent->isUniqueChildName("free", nullptr), 1);
    EXPECT_EQ(parent->isUniqueChildName("", nullptr), 0);
    EXPECT_EQ(parent->isUniqueChildName(nullptr, nullptr), 0);

    // Names about and beyond the length the add copies without the heap.
    std::vector<VQCmnElement *> made;
    for (std::size_t length : {63u, 64u, 200u}) {
        const std::string text(length, 'n');
        auto *longLeaf = new TextLeaf(text.c_str());
        auto *longBranch = new TextBranch(text.c_str());
        EXPECT_EQ(parent->addLeaf(longLeaf), 1) << length;
        EXPECT_EQ(parent->addBranch(longBranch), 0) << length;
        // Both are kept for release after the parent is cleared, also the branch that was refused,
        // since the creator's reference exists either way.
        made.push_back(longLeaf);
        made.push_back(longBranch);
    }

    // A parent that trusts its children's names searches nothing.
    parent->trustNames = 1;
    // The leaf "same" is still filed, so this add succeeds only because the names are not
    // searched. The branch list now holds "other" and "same".
    EXPECT_EQ(parent->addBranch(branch), 1);
    EXPECT_EQ(parent->getBranchList()->getCount(), 2ul);

    parent->removeAllLeaves(0);
    parent->removeAllBranches(0);
    for (VQCmnElement *element : made) {
        element->release();
    }
    releaseAll(parent, leaf, branch, branch2, leaf2);
}

// A parent whose own find says that "reserved" is taken, though no child
// bears it: the uniqueness test asks the find of a class that has its own.
class ReservingBranch : public TextBranch {
public:
    explicit ReservingBranch(const char *text) : TextBranch(text) {}
    // Follows the rule of a find: the caller gets a reference of its own and releases it, hence
    // the addRef before returning this. The parent is never the child under test, so the answer
    // reads as a name taken by someone else.
    VQCmnElement *findLeaf(const char *path, int withPath) override {
        if (path && std::strcmp(path, "reserved") == 0) {
            addRef();
            return this;
        }
        return VQCmnElement::findLeaf(path, withPath);
    }
};

TEST_F(ElementChildren, UniquenessAsksTheParentsOwnFind) {
    auto *parent = new ReservingBranch("P");
    auto *leaf = new TextLeaf("reserved");
    EXPECT_EQ(parent->isUniqueChildName("reserved", nullptr), 0);
    EXPECT_EQ(parent->isUniqueChildName("free", nullptr), 1);
    EXPECT_EQ(parent->addLeaf(leaf), 0);
    // Without a parent there is nobody to ask, so renaming to "free" succeeds. Once the leaf is
    // filed, setName goes through the parent's find as well and "reserved" is refused.
    EXPECT_EQ(leaf->setName("free"), S_OK);
    ASSERT_EQ(parent->addLeaf(leaf), 1);
    EXPECT_EQ(leaf->setName("reserved"), OPC_E_DUPLICATENAME);
    parent->removeAllLeaves(0);
    releaseAll(parent, leaf);
}

// A leaf that finds itself does not end the test: a branch may bear the
// name as well (filed while the parent trusted its children).
TEST_F(ElementChildren, UniquenessLooksAtBranchesWhenTheLeafIsTheChild) {
    auto *parent = new TextBranch("P");
    auto *leaf = new TextLeaf("same");
    auto *branch = new TextBranch("same");
    // Trust is switched on only to file two children of the same name, which a checked add would
    // refuse, and off again so that the test really searches.
    parent->trustNames = 1;
    ASSERT_EQ(parent->addLeaf(leaf), 1);
    ASSERT_EQ(parent->addBranch(branch), 1);
    parent->trustNames = 0;
    EXPECT_EQ(parent->isUniqueChildName("same", leaf), 0);
    // The other way round: the search meets the leaf, which is not the child asked about, and the
    // name is taken.
    EXPECT_EQ(parent->isUniqueChildName("same", branch), 0);
    parent->removeAllLeaves(0);
    parent->removeAllBranches(0);
    releaseAll(parent, leaf, branch);
}

TEST_F(ElementChildren, DefaultNamedChildrenNeverClash) {
    auto *parent = new TextBranch("P", Branch, 0x4000);
    auto *first = new AddressLeaf();
    auto *second = new AddressLeaf();
    EXPECT_EQ(parent->addLeaf(first), 1);
    EXPECT_EQ(parent->addLeaf(second), 1);
    // Looking up the second leaf by its own name gives the second and not the first, so the two
    // default names differ.
    EXPECT_EQ(dropRef(parent->findLeaf(std::string(second->getName()).c_str(), 0)), second);
    parent->removeAllLeaves(0);
    first->release();
    second->release();
    parent->release();
}

TEST_F(ElementChildren, ReferenceCountsThroughAddFindAndRemove) {
    auto *parent = new TextBranch("P");
    auto *leaf = new TextLeaf("L");
    ASSERT_EQ(parent->addLeaf(leaf), 1);
    EXPECT_EQ(leaf->getRefCount(), 2);   // creator, list
    EXPECT_EQ(parent->getRefCount(), 2); // creator, leaf's link

    // A find returns a reference of its own, which takes the count from 2 to 3 until found is
    // released.
    VQCmnElement *found = parent->findLeaf("L", 0);
    ASSERT_EQ(found, leaf);
    EXPECT_EQ(leaf->getRefCount(), 3);
    found->release();

    // Not a member: nothing changes, the link stays.
    auto *elsewhere = new TextBranch("E");
    EXPECT_EQ(elsewhere->removeLeaf(leaf), 0);
    EXPECT_EQ(parentOf(leaf), parent);

    // Removing undoes both halves of the add: the list's reference on the leaf and the link's
    // reference on the parent. Each count goes back to its creator's 1, and a second removal finds
    // nothing.
    EXPECT_EQ(parent->removeLeaf(leaf), 1);
    EXPECT_EQ(leaf->getRefCount(), 1);
    EXPECT_EQ(parent->getRefCount(), 1);
    EXPECT_EQ(parentOf(leaf), nullptr);
    EXPECT_EQ(parent->removeLeaf(leaf), 0);

    leaf->release();
    elsewhere->release();
    parent->release();
}

// A root that counts how often its tree's delimiters are asked for.
class CountingRoot : public DottedRoot {
public:
    // Counts the request and passes it on, so the tree splits its paths exactly as a DottedRoot
    // does.
    char getTreeDelimiter(const char **delimiters, const char **badCharacters) override {
        ++asked;
        return DottedRoot::getTreeDelimiter(delimiters, badCharacters);
    }
    int asked = 0;
};

// A find asks the tree for its delimiters once, not once per level on the
// way down (every ask from below walks up to the root), and splits every
// level at them, '/' as well as '.'.
TEST_F(ElementChildren, FindAsksForTheDelimitersOncePerLookup) {
    auto *root = new CountingRoot();
    std::vector<TextBranch *> branches;
    // Each branch is filed below the one before, which gives the single chain root, a, b, c with
    // the leaf under c.
    VQCmnElement *above = root;
    for (const char *name : {"a", "b", "c"}) {
        branches.push_back(new TextBranch(name));
        ASSERT_EQ(above->addBranch(branches.back()), 1);
        above = branches.back();
    }
    auto *leaf = new TextLeaf("leaf");
    ASSERT_EQ(above->addLeaf(leaf), 1);
    // Reset before each lookup, so that requests made while the tree was built or by an earlier
    // find do not count.
    root->asked = 0;
    EXPECT_EQ(dropRef(root->findLeaf("a.b/c.leaf", 1)), leaf);
    EXPECT_EQ(root->asked, 1);
    root->asked = 0;
    EXPECT_EQ(dropRef(root->findBranch("a/b.c", 1)), branches.back());
    EXPECT_EQ(root->asked, 1);
    // Asked from below, the walk up still finds the root's delimiters.
    EXPECT_EQ(dropRef(branches[0]->findLeaf("b.c/leaf", 1)), leaf);
    EXPECT_EQ(dropRef(root->findLeaf("a.b.c.missing", 1)), nullptr);
    // Leaves go before branches: clearing the branches cuts the links between the levels, and a
    // walk from the root could then no longer reach the leaf under c.
    root->removeAllLeaves(1);
    root->removeAllBranches(1);
    root->release();
    for (TextBranch *branch : branches) {
        branch->release();
    }
    leaf->release();
}

TEST_F(ElementChildren, FindByNameAndPath) {
    auto *root = new TextBranch("R", Branch, 0x4000, 0x4000);
    auto *b1 = new TextBranch("B1");
    auto *b2 = new TextBranch("B2");
    auto *top = new TextLeaf("L");
    // Bears the same name as the leaf at the top, so a find that stopped at the wrong level would
    // return the wrong object and not merely null.
    auto *deep = new TextLeaf("L");
    auto *property = new TextLeaf("prop", AdditionalElement);
    ASSERT_EQ(root->addBranch(b1), 1);
    ASSERT_EQ(root->addLeaf(top), 1);
    ASSERT_EQ(b1->addBranch(b2), 1);
    ASSERT_EQ(b2->addLeaf(deep), 1);
    ASSERT_EQ(b2->addAdditionalElement(property), 1);

    struct Case {
        std::string path;
        int withPath;
        bool branch;
        VQCmnElement *expected;
    };
    // With withPath 0 the whole text is one name, so a path to the deep leaf finds nothing. With 1
    // it is followed level by level: B1 has no leaf "L" of its own, and the find does not go on to
    // the one in B2 or at the root.
    const Case cases[] = {
        {"L", 0, false, top},
        {"L", 1, false, top},
        {del(del("B1", "B2"), "L"), 1, false, deep},
        {del(del("B1", "B2"), "L"), 0, false, nullptr},
        {del("B1", "L"), 1, false, nullptr},
        {"missing", 0, false, nullptr},
        {"B1", 0, true, b1},
        {del("B1", "B2"), 1, true, b2},
        {del("B1", "B2"), 0, true, nullptr},
        {"L", 0, true, nullptr},
        {del("B1", "nothing"), 1, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The count is taken before each find because it must grow by exactly one, which is given
        // back before the next case.
        long before = c.expected ? c.expected->getRefCount() : 0;
        VQCmnElement *found = c.branch ? root->findBranch(c.path.c_str(), c.withPath)
                                       : root->findLeaf(c.path.c_str(), c.withPath);
        EXPECT_EQ(found, c.expected);
        if (found) {
            EXPECT_EQ(found->getRefCount(), before + 1);
            found->release();
        }
    }
    EXPECT_EQ(root->findLeaf(nullptr, 1), nullptr);
    EXPECT_EQ(root->findBranch(nullptr, 1), nullptr);
    EXPECT_EQ(dropRef(b2->findAdditionalElement("prop")), property);
    EXPECT_EQ(b2->findAdditionalElement(nullptr), nullptr);
    // An element without an additional list answers with null, and so does the branch below whose
    // list exists but was never created.
    EXPECT_EQ(deep->findAdditionalElement("prop"), nullptr);
    auto *notCreated = new TextBranch("N", Branch, 0x2040, 0x2040, 0);
    EXPECT_EQ(notCreated->findAdditionalElement("prop"), nullptr);
    notCreated->release();

    // Branches are cleared last, since the other two calls need them to get down to B2.
    root->removeAllAdditionalElements(1);
    root->removeAllLeaves(1);
    root->removeAllBranches(1);
    releaseAll(root, b1, b2, top, deep, property);
}

TEST_F(ElementChildren, TextFindsNothingInAMapFiledByNumber) {
    auto *holder = new LeafHolder("H", 0x2000);
    auto *leaf = new NumberLeaf(17);
    ASSERT_EQ(holder->addLeaf(leaf), 1);
    // The map files the leaf under the number 17. The text "17" is not turned into a number, so a
    // find by name misses what findKey with the number returns. Removing goes by the object and
    // still works.
    EXPECT_EQ(holder->findLeaf("17", 0), nullptr);
    EXPECT_EQ(dropRef(holder->getLeafList()->findKey(17ul)), leaf);
    EXPECT_EQ(holder->removeLeaf(leaf), 1);
    leaf->release();
    holder->release();
}

// root > {leaf r, additional ra, branch b > {leaf b, additional ba, branch c > {leaf c, additional
// ca}}}
class ThreeLevels : public ElementChildren {
protected:
    void SetUp() override {
        VQCmnElement *level = root;
        // Index i is the depth: leaves[i] and additionals[i] hang on the root for 0 and on
        // branches[i - 1] below it. The lowest level gets no branch, so branches[2] stays null and
        // is checked before use.
        for (int i = 0; i < 3; ++i) {
            leaves[i] = new TextLeaf("leaf");
            additionals[i] = new TextLeaf("extra", AdditionalElement);
            branches[i] = i < 2 ? new TextBranch("branch") : nullptr;
            ASSERT_EQ(level->addLeaf(leaves[i]), 1);
            ASSERT_EQ(level->addAdditionalElement(additionals[i]), 1);
            if (branches[i]) {
                ASSERT_EQ(level->addBranch(branches[i]), 1);
                level = branches[i];
            }
        }
    }
    // Safe to run on a tree that a test has cleared in part, as clearing an empty list does
    // nothing. The base TearDown counts the live elements and must come after the last release.
    void TearDown() override {
        root->removeAllAdditionalElements(1);
        root->removeAllLeaves(1);
        root->removeAllBranches(1);
        for (int i = 0; i < 3; ++i) {
            leaves[i]->release();
            additionals[i]->release();
            if (branches[i]) {
                branches[i]->release();
            }
        }
        root->release();
        ElementChildren::TearDown();
    }
    bool linked(VQCmnElement *child) { return parentOf(child) != nullptr; }

    TextBranch *root = new TextBranch("root");
    TextLeaf *leaves[3] = {};
    TextLeaf *additionals[3] = {};
    TextBranch *branches[3] = {};
};

TEST_F(ThreeLevels, ClearLeavesAtOneLevelOrAll) {
    root->removeAllLeaves(0);
    EXPECT_FALSE(linked(leaves[0]));
    EXPECT_EQ(leaves[0]->getRefCount(), 1);
    EXPECT_TRUE(linked(leaves[1]));
    // With 1 the call goes down all three levels; the top one is already empty. Branches and
    // additional elements keep their links.
    root->removeAllLeafs(1);
    for (TextLeaf *leaf : leaves) {
        EXPECT_FALSE(linked(leaf));
        EXPECT_EQ(leaf->getRefCount(), 1);
    }
    EXPECT_TRUE(linked(branches[1]));
    EXPECT_TRUE(linked(additionals[2]));
}

TEST_F(ThreeLevels, ClearBranchesAtEveryLevelKeepsTheirLeaves) {
    root->removeAllBranches(1);
    EXPECT_FALSE(linked(branches[0]));
    EXPECT_FALSE(linked(branches[1]));
    EXPECT_EQ(branches[0]->getBranchList()->getCount(), 0ul);
    EXPECT_TRUE(linked(leaves[1]));
    EXPECT_TRUE(linked(leaves[2]));
    EXPECT_TRUE(inList(branches[1]->getLeafList(), leaves[2]));
    // Creator, and the links of its leaf and its additional element.
    EXPECT_EQ(branches[1]->getRefCount(), 3);
    // The children hold their branches alive until they are cleared too.
    for (TextBranch *branch : {branches[0], branches[1]}) {
        // The root no longer leads to these branches, so the clearing in TearDown cannot reach
        // them and their own children must be taken off here.
        branch->removeAllLeaves(0);
        branch->removeAllAdditionalElements(0);
        EXPECT_EQ(branch->getRefCount(), 1);
    }
}

TEST_F(ThreeLevels, ClearAdditionalElementsAtOneLevelOrAll) {
    root->removeAllAdditionalElements(0);
    EXPECT_FALSE(linked(additionals[0]));
    EXPECT_TRUE(linked(additionals[1]));
    // The branches were never cut, so the second call still gets from the empty top level to the
    // elements below.
    root->removeAllAdditionalElements(1);
    for (TextLeaf *additional : additionals) {
        EXPECT_FALSE(linked(additional));
        EXPECT_EQ(additional->getRefCount(), 1);
    }
    EXPECT_TRUE(linked(leaves[2]));
}

namespace {

// A branch whose clearing fails when asked from above.
class FailingBranch : public TextBranch {
public:
    using TextBranch::TextBranch;
    void removeAllLeaves(int) override { throw std::runtime_error("broken"); }
    // Throws an int, so a handler that catches only std::exception would let it through.
    void removeAllBranches(int) override { throw 7; }
    void removeAllAdditionalElements(int) override { throw std::runtime_error("broken"); }
};

} // namespace

TEST_F(ElementChildren, ClearingCatchesAndTracesExceptions) {
    VQCmnTrace *trace = getVQCmnTrace();
    ASSERT_NE(trace, nullptr);
    auto *collector = new LineCollector();
    trace->setTraceHandler(collector);

    auto *parent = new TextBranch("P", Branch, 0x4000, 0x4000);
    auto *leaf = new TextLeaf("L");
    auto *failing = new FailingBranch("F");
    auto *extra = new TextLeaf("x", AdditionalElement);
    ASSERT_EQ(parent->addLeaf(leaf), 1);
    ASSERT_EQ(parent->addBranch(failing), 1);
    ASSERT_EQ(parent->addAdditionalElement(extra), 1);

    parent->removeAllLeaves(1);
    // The leaves handled before the exception stay handled.
    EXPECT_EQ(parentOf(leaf), nullptr);
    // Here the level below is cleared first, so the exception comes before the parent touches its
    // own list and failing stays linked. The same holds for the additional elements, while
    // removeAllLeaves had already cleared its own level.
    parent->removeAllBranches(1);
    EXPECT_EQ(parentOf(failing), parent);
    parent->removeAllAdditionalElements(1);
    EXPECT_EQ(parentOf(extra), parent);

    // The locks went back: another thread can use the lists.
    std::thread other([&] {
        auto *late = new TextLeaf("late");
        EXPECT_EQ(parent->addLeaf(late), 1);
        // The list keeps the leaf alive from here on; removeAllLeaves(0) at the end of the test
        // gives back the last reference.
        late->release();
    });
    other.join();

    // The handler comes off before the lines are compared, so nothing written later can add to the
    // three that are expected.
    trace->setTraceHandler(nullptr);
    std::string id = parent->getObjTraceId();
    const char *expected[] = {"EXCEPTION in removeAllLeaves", "EXCEPTION in removeAllBranches",
                              "EXCEPTION in removeAllAdditionalElements"};
    ASSERT_EQ(collector->texts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(collector->texts[i], expected[i]);
        // The lines carry the identifier of the parent, which caught the exception, and not that
        // of the branch that threw it.
        EXPECT_EQ(collector->ids[i], id);
        EXPECT_EQ(collector->lines[i].substr(0, 5), "E REF");
    }
    collector->release();

    // Take the tree apart without going through the failing overrides.
    parent->removeAllLeaves(0);
    parent->removeAllAdditionalElements(0);
    EXPECT_EQ(parent->removeBranch(failing), 1);
    leaf->release();
    failing->release();
    extra->release();
    parent->release();
}
