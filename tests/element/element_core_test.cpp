// SPDX-License-Identifier: Apache-2.0
// The element itself: kinds, delimiters, paths, validation, full names, the
// parent link, renaming and the trace identifier.
#include "element/element_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <type_traits>

using namespace elementtest;

namespace {

// A name holding the default delimiter.
const char kDelimited[] = {'a', '\x7F', 'b', 0};

// TearDown runs after the test body, when its locals are already destroyed, so a DottedTree has
// been taken apart by then. A case that leaves a single reference unreleased fails here, even if
// its own checks passed.
class ElementCore : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(liveElements(), 0); }
};

// root > branch > leaf under a root with delimiters of its own.
struct DottedTree {
    // The member initializers below have already created the three elements when this body runs,
    // so it just links them, top down.
    DottedTree() {
        root->addBranch(branch);
        branch->addLeaf(leaf);
    }
    // Unlinking comes before the releases because a child's link holds a reference on its parent.
    // Leaves go first, while B still hangs below root; after that the creator's references are
    // what remains to give back.
    ~DottedTree() {
        root->removeAllLeaves(1);
        root->removeAllBranches(1);
        leaf->release();
        branch->release();
        root->release();
    }
    DottedRoot *root = new DottedRoot();
    TextBranch *branch = new TextBranch("B");
    TextLeaf *leaf = new TextLeaf("L");
};

} // namespace

// An element copied would share the references of its original.
static_assert(!std::is_copy_constructible_v<VQCmnElement>);
static_assert(!std::is_copy_assignable_v<VQCmnElement>);

TEST_F(ElementCore, EveryElementCarriesTheElementBit) {
    auto *leaf = new TextLeaf("a", 0x1000);
    EXPECT_EQ(leaf->getObjectType(), static_cast<unsigned long>(Leaf));
    EXPECT_EQ(leaf->is(Leaf), 1);
    // A leaf must not answer to Branch as well, so whatever both kinds have in common is not
    // enough for is() to say 1.
    EXPECT_EQ(leaf->is(Branch), 0);
    leaf->release();
}

TEST_F(ElementCore, DefaultDelimiterWithoutRoot) {
    auto *branch = new TextBranch("B");
    auto *sibling = new TextLeaf("taken");
    ASSERT_EQ(branch->addLeaf(sibling), 1);
    // This leaf stays without a parent until the uniqueness checks further down, so the delimiter
    // query and the table of names both run on an element that has nothing above it.
    auto *leaf = new TextLeaf("x");

    const char *delimiters = nullptr;
    const char *bad = nullptr;
    EXPECT_EQ(leaf->getTreeDelimiter(&delimiters, &bad), '\x7F');
    EXPECT_STREQ(delimiters, "\x7F");
    EXPECT_STREQ(bad, "");

    struct Case {
        const char *name;
        int checkUnique;
        long result;
    };
    // With no root above, '.' and '/' are ordinary characters and "a.b/c" passes, while the
    // default delimiter inside kDelimited is refused. Empty and null names fail whether or not
    // uniqueness is asked for.
    const Case cases[] = {
        {"a.b/c", 1, S_OK},    {kDelimited, 0, E_INVALIDARG}, {"", 0, E_INVALIDARG},
        {"", 1, E_INVALIDARG}, {nullptr, 0, E_INVALIDARG},    {nullptr, 1, E_INVALIDARG},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(leaf->validateName(c.name, c.checkUnique), c.result)
            << (c.name ? c.name : "null");
    }

    // Uniqueness counts only when asked for, and only with a parent.
    ASSERT_EQ(branch->addLeaf(leaf), 1);
    EXPECT_EQ(leaf->validateName("taken", 0), S_OK);
    EXPECT_EQ(leaf->validateName("taken", 1), OPC_E_DUPLICATENAME);
    // The parent does have a child named "x", but it is the leaf itself, and an element is no
    // duplicate of itself.
    EXPECT_EQ(leaf->validateName("x", 1), S_OK);

    // The children are unlinked before the releases, as their parent links would otherwise keep
    // references on branch.
    branch->removeAllLeaves(0);
    leaf->release();
    sibling->release();
    branch->release();
}

TEST_F(ElementCore, TheNearestRootDecidesTheDelimiters) {
    DottedTree tree;
    const char *delimiters = nullptr;
    const char *bad = nullptr;
    EXPECT_EQ(tree.leaf->getTreeDelimiter(&delimiters, &bad), '.');
    EXPECT_STREQ(delimiters, "./");
    EXPECT_STREQ(bad, "*?");
    // Both out parameters may be null when the caller wants just the delimiter character.
    EXPECT_EQ(tree.leaf->getTreeDelimiter(nullptr, nullptr), '.');

    EXPECT_EQ(tree.leaf->validateName("a/b", 0), E_INVALIDARG);
    EXPECT_EQ(tree.leaf->validateName("a*", 0), E_INVALIDARG);
    // The root's own set replaces the default one instead of adding to it: under this root \x7F is
    // an ordinary character in a name.
    EXPECT_EQ(tree.leaf->validateName("a\x7F", 0), S_OK);

    // The root's own answer does not come from a walk above it.
    auto *loose = new TextLeaf("loose");
    EXPECT_EQ(loose->getTreeDelimiter(nullptr, nullptr), '\x7F');
    loose->release();
}

TEST_F(ElementCore, FullNames) {
    DottedTree tree;
    EXPECT_EQ(str(tree.root->getFullName()), "");
    EXPECT_EQ(str(tree.branch->getFullName()), "B");
    EXPECT_EQ(str(tree.leaf->getFullName()), "B.L");

    // Without a root, the topmost element's name is part of the path.
    auto *top = new TextBranch("top");
    auto *below = new TextLeaf("below");
    ASSERT_EQ(top->addLeaf(below), 1);
    EXPECT_EQ(str(top->getFullName()), "top");
    EXPECT_EQ(str(below->getFullName()), del("top", "below"));
    top->removeAllLeaves(0);
    below->release();
    top->release();

    // A root's name stays out of the path even when it has one: "r" gives an empty full name,
    // whereas the plain branch "top" above gives "top".
    auto *lonelyRoot = new DottedRoot("r");
    EXPECT_EQ(str(lonelyRoot->getFullName()), "");
    lonelyRoot->release();
}

TEST_F(ElementCore, ReducePath) {
    DottedTree tree;
    struct Case {
        const char *path;
        int fromStart;
        const char *head;
        const char *tail;
    };
    // Both '.' and '/' split. From the end, "a.b/c" is cut at its last delimiter into "a.b" and
    // "c"; from the start, at its first into "a" and "b/c". Without a delimiter the whole text
    // goes to the tail or the head, and the other side is null. A delimiter at the edge gives an
    // empty string, not null.
    const Case cases[] = {
        {"single", 0, nullptr, "single"},
        {"single", 1, "single", nullptr},
        {"a.b/c", 0, "a.b", "c"},
        {"a.b/c", 1, "a", "b/c"},
        {".x", 1, "", "x"},
        {"x.", 0, "x", ""},
    };
    for (const Case &c : cases) {
        // reducePath takes a writable char *, so it gets a copy of the literal, which has to stay
        // alive while head and tail are compared.
        std::string buffer = c.path;
        // Both pointers start out as a non-null dummy, so a side that should come back null fails
        // the check if the call leaves it untouched.
        char *head = reinterpret_cast<char *>(1);
        char *tail = reinterpret_cast<char *>(1);
        tree.leaf->reducePath(buffer.data(), head, tail, c.fromStart);
        SCOPED_TRACE(std::string(c.path) + (c.fromStart ? " from start" : " from end"));
        if (c.head) {
            ASSERT_NE(head, nullptr);
            EXPECT_STREQ(head, c.head);
        } else {
            EXPECT_EQ(head, nullptr);
        }
        if (c.tail) {
            ASSERT_NE(tail, nullptr);
            EXPECT_STREQ(tail, c.tail);
        } else {
            EXPECT_EQ(tail, nullptr);
        }
    }
}

TEST_F(ElementCore, ParentLink) {
    auto *branch = new TextBranch("B");
    auto *other = new TextBranch("O");
    auto *leaf = new TextBranch("L", Leaf);
    auto *clash = new TextLeaf("L");
    // This leaf bears the same name "L" under other, which is what makes the later move to other
    // fail.
    ASSERT_EQ(other->addLeaf(clash), 1);

    ASSERT_EQ(branch->addLeaf(leaf), 1);
    EXPECT_EQ(leaf->parentChanges, 1);
    VQCmnElement *parentOf = leaf->getParentBranch();
    EXPECT_EQ(parentOf, branch);
    EXPECT_EQ(branch->getRefCount(), 3); // creator, leaf's link, getParentBranch
    parentOf->release();

    // The same parent again: nothing happens.
    EXPECT_EQ(leaf->setParentBranch(branch), 1);
    EXPECT_EQ(leaf->parentChanges, 1);

    // A parent whose child bears the name: no parent at all afterwards.
    EXPECT_EQ(leaf->setParentBranch(other), 0);
    // The failed move still counts as a change, since the leaf lost the parent it had. The counts
    // below agree: branch is back to its creator's reference, and other has its creator's and the
    // link of clash.
    EXPECT_EQ(leaf->parentChanges, 2);
    EXPECT_EQ(leaf->getParentBranch(), nullptr);
    EXPECT_EQ(branch->getRefCount(), 1);
    EXPECT_EQ(other->getRefCount(), 2);

    // setParentBranch changed the child's side alone. The leaf is still filed in branch's list
    // although it no longer names branch as its parent, so the removal finds it and returns 1.
    EXPECT_EQ(branch->removeLeaf(leaf), 1);
    other->removeAllLeaves(0);
    clash->release();
    leaf->release();
    other->release();
    branch->release();
}

TEST_F(ElementCore, KeysAreNames) {
    auto *text = new TextLeaf("Alpha");
    auto *number = new NumberLeaf(42);
    VQCmnString key;
    EXPECT_EQ(text->getKey(key), 1);
    EXPECT_EQ(str(key), "Alpha");
    EXPECT_EQ(text->hasKey("Alpha"), 1);
    EXPECT_EQ(text->hasKey("alpha"), 0);
    unsigned long numberKey = 0;
    EXPECT_EQ(number->getKey(numberKey), 1);
    EXPECT_EQ(numberKey, 42ul);
    EXPECT_EQ(number->hasKey(42ul), 1);
    // A number-named element also answers to its number written as decimal text.
    EXPECT_EQ(number->hasKey("42"), 1);
    EXPECT_EQ(number->hasKey(43ul), 0);
    text->release();
    number->release();
}

TEST_F(ElementCore, RenameByTextResults) {
    auto *branch = new TextBranch("B");
    auto *leaf = new TextLeaf("one");
    auto *sibling = new TextBranch("two");
    ASSERT_EQ(branch->addLeaf(leaf), 1);
    ASSERT_EQ(branch->addBranch(sibling), 1);
    // Counting starts from zero here, so that the checks below see just the stores made by the
    // renames.
    leaf->nameStores = 0;

    EXPECT_EQ(leaf->setName(static_cast<const char *>(nullptr)), E_INVALIDARG);
    // Renaming to the current name succeeds without storing anything, and is not taken for a
    // duplicate.
    EXPECT_EQ(leaf->setName("one"), S_OK);
    EXPECT_EQ(leaf->nameStores, 0);
    EXPECT_EQ(leaf->setName(""), E_INVALIDARG);
    EXPECT_EQ(leaf->setName(kDelimited), E_INVALIDARG);
    // Leaves and branches share one set of names.
    EXPECT_EQ(leaf->setName("two"), OPC_E_DUPLICATENAME);
    // A string-named element has no number of its own to change.
    EXPECT_EQ(leaf->setName(77ul), E_FAIL);
    EXPECT_EQ(leaf->nameStores, 0);

    EXPECT_EQ(leaf->setName("three"), S_OK);
    EXPECT_EQ(leaf->nameStores, 1);
    // findLeaf hands out a reference; dropRef gives it back and still yields the pointer for the
    // comparison.
    EXPECT_EQ(dropRef(branch->findLeaf("three", 0)), leaf);

    branch->removeAllLeaves(0);
    branch->removeAllBranches(0);
    sibling->release();
    leaf->release();
    branch->release();
}

TEST_F(ElementCore, RenameByNumberResults) {
    auto *branch = new TextBranch("B");
    auto *number = new NumberLeaf(5);
    auto *zero = new NumberLeaf(0);
    auto *hexNamed = new TextLeaf("0000000A");
    auto *address = new AddressLeaf();
    ASSERT_EQ(branch->addLeaf(number), 1);
    ASSERT_EQ(branch->addLeaf(zero), 1);
    ASSERT_EQ(branch->addLeaf(hexNamed), 1);
    number->nameStores = 0;

    EXPECT_EQ(number->setName(0ul), E_INVALIDARG);
    // Cut to 32 bits this value would be 5, the current name, and would come back as S_OK. The
    // refusal shows that the upper bits are looked at.
    EXPECT_EQ(number->setName(0x100000005ul), E_INVALIDARG);
    EXPECT_EQ(number->setName(5ul), S_OK);
    EXPECT_EQ(number->nameStores, 0);
    // The uniqueness test reads the number as eight hexadecimal digits.
    EXPECT_EQ(number->setName(10ul), OPC_E_DUPLICATENAME);
    // For the uniqueness test 11 reads as 0000000B, which no sibling bears. The lookup below uses
    // decimal text instead, so "11" finds the element.
    EXPECT_EQ(number->setName(11ul), S_OK);
    EXPECT_EQ(dropRef(branch->findLeaf("11", 0)), number);
    EXPECT_EQ(number->setName("text"), E_FAIL);
    EXPECT_EQ(address->setName("text"), E_FAIL);

    // Still named 0 with a parent: the parent refuses the old name 0, and 0
    // is stored again.
    EXPECT_EQ(zero->setName(12ul), E_INVALIDARG);
    EXPECT_EQ(zero->getNameInt(), 0ul);

    branch->removeAllLeaves(0);
    number->release();
    zero->release();
    hexNamed->release();
    address->release();
    branch->release();
}

// For each kind of child map: afterwards the new name finds the child, the
// old one does not, and the child's count is what it was.
TEST_F(ElementCore, RenamesInMapsFileTheChildAgain) {
    struct Case {
        unsigned short leafType;
        bool byNumber;
    };
    const Case cases[] = {{0x2040, false}, {0x2040, true}, {0x2000, true}, {0x4000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.leafType);
        auto *branch = new TextBranch("B", Branch, c.leafType);
        // Enough siblings that the names land in different chains.
        VQCmnElement *children[40];
        for (unsigned long i = 0; i < 40; ++i) {
            // The cast gives both arms of the conditional the common type VQCmnElement *, as the
            // two leaf classes are unrelated pointer types to the compiler. Names run from 1 to
            // 40, as numbers or as decimal text.
            children[i] = c.byNumber ? static_cast<VQCmnElement *>(new NumberLeaf(i + 1))
                                     : new TextLeaf(std::to_string(i + 1).c_str());
            ASSERT_EQ(branch->addLeaf(children[i]), 1);
        }
        // Index 6 holds the child named 7, hence the lookups of 7 below, which must come back
        // empty after the rename to 1000.
        VQCmnElement *child = children[6];
        long before = child->getRefCount();
        long result = c.byNumber ? child->setName(1000ul) : child->setName("1000");
        ASSERT_EQ(result, S_OK);
        EXPECT_EQ(child->getRefCount(), before);
        // Refiling takes the child out under its old key and puts it back under the new one; a
        // count other than 40 would mean it was lost or filed twice.
        EXPECT_EQ(branch->getLeafList()->getCount(), 40ul);
        if (c.leafType == 0x2000) {
            // Filed by number: the text finds nothing, the number does.
            EXPECT_EQ(branch->findLeaf("1000", 0), nullptr);
            // findLeaf takes text, so a map filed by number is asked through the leaf list with an
            // unsigned long key.
            EXPECT_EQ(dropRef(branch->getLeafList()->findKey(1000ul)), child);
            EXPECT_EQ(branch->getLeafList()->findKey(7ul), nullptr);
        } else {
            EXPECT_EQ(dropRef(branch->findLeaf("1000", 0)), child);
            EXPECT_EQ(branch->findLeaf("7", 0), nullptr);
        }
        // Removal still finds it by identity.
        EXPECT_EQ(branch->removeLeaf(child), 1);
        branch->removeAllLeaves(0);
        for (VQCmnElement *each : children) {
            each->release();
        }
        branch->release();
    }
}

TEST_F(ElementCore, TraceIdentifierShowsTheCurrentName) {
    auto *leaf = new TextLeaf("before");
    // The identifier shows the address of the VQCmnObject part, which need not equal the TextLeaf
    // pointer, so the expected text is built from this converted pointer.
    VQCmnObject *object = leaf;
    leaf->setObjTraceId(nullptr);
    EXPECT_EQ(std::string(leaf->getObjTraceId()), "[LEF|" + addressText(object) + "| before]");
    ASSERT_EQ(leaf->setName("after"), S_OK);
    // No second setObjTraceId comes between the rename and this check, so the identifier has to
    // follow the name by itself.
    EXPECT_EQ(std::string(leaf->getObjTraceId()), "[LEF|" + addressText(object) + "| after]");
    leaf->release();
}
