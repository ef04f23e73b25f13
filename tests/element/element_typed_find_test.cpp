// SPDX-License-Identifier: Apache-2.0
// Typed finds (findLeaf<T>, findBranch<T>, findAdditionalElement<T>), the
// cast of a reference holder (VQCmnRef::as) and clearing all child lists in
// one call (removeAllChildren).
#include "element/element_fixture.h"

#include <vqcmn/ref.h>

#include <gtest/gtest.h>

#include <utility>

using namespace elementtest;

namespace {

// A tag: a leaf with a value and additional elements of its own (its
// properties), as a server files them.
class Tag : public LiveCount,
            public VQCmnElement,
            public VQCmnElementNameString,
            public VQCmnElementListAdditional {
public:
    explicit Tag(const char *text) : VQCmnElement(Leaf) { setElementName(text); }
    double value = 0;
};

// Root -> "Area" -> "Tag1" with property "Unit"; the root also holds a plain
// leaf "Plain" and an additional element "Note". Every element is released
// by the test at its end, after the tree is taken apart.
class TypedTree : public ::testing::Test {
protected:
    void SetUp() override {
        tag->value = 21.5;
        ASSERT_EQ(root->addBranch(area), 1);
        ASSERT_EQ(area->addLeaf(tag), 1);
        ASSERT_EQ(tag->addAdditionalElement(unit), 1);
        ASSERT_EQ(root->addLeaf(plain), 1);
        ASSERT_EQ(root->addAdditionalElement(note), 1);
    }
    void TearDown() override {
        root->removeAllChildren(1);
        releaseAll(unit, tag, plain, note, area, root);
        EXPECT_EQ(liveElements(), 0);
    }

    DottedRoot *root = new DottedRoot;
    TextBranch *area = new TextBranch("Area");
    Tag *tag = new Tag("Tag1");
    TextLeaf *unit = new TextLeaf("Unit", AdditionalElement);
    TextLeaf *plain = new TextLeaf("Plain");
    TextLeaf *note = new TextLeaf("Note", AdditionalElement);
};

TEST_F(TypedTree, FindsGiveTheElementAsItsClassOrNothing) {
    const int tagCount = tag->getRefCount();
    {
        VQCmnRef<Tag> found = root->findLeaf<Tag>("Area.Tag1");
        ASSERT_TRUE(found);
        EXPECT_EQ(found.get(), tag);
        EXPECT_EQ(found->value, 21.5);
        EXPECT_EQ(tag->getRefCount(), tagCount + 1);
    }
    EXPECT_EQ(tag->getRefCount(), tagCount);

    // Found, but not of the class asked for: nothing, and the find's
    // reference is given back.
    const int plainCount = plain->getRefCount();
    EXPECT_FALSE(root->findLeaf<Tag>("Plain"));
    EXPECT_EQ(plain->getRefCount(), plainCount);
    const int areaCount = area->getRefCount();
    EXPECT_FALSE(root->findBranch<DottedRoot>("Area"));
    EXPECT_EQ(area->getRefCount(), areaCount);

    // Not found; a single name only with withPath 0.
    EXPECT_FALSE(root->findLeaf<Tag>("Area.Tag2"));
    EXPECT_FALSE(root->findLeaf<Tag>("Area.Tag1", 0));
    EXPECT_FALSE(root->findLeaf<Tag>(nullptr));

    EXPECT_EQ(root->findBranch<TextBranch>("Area").get(), area);
    EXPECT_EQ(tag->findAdditionalElement<TextLeaf>("Unit").get(), unit);
    EXPECT_EQ(root->findAdditionalElement<VQCmnElement>("Note").get(), note);
    EXPECT_FALSE(root->findAdditionalElement<Tag>("Note"));
    EXPECT_EQ(note->getRefCount(), 2); // the test's and the root's list's
}

TEST_F(TypedTree, CastOfAHolderAddsHandsOnOrReleasesTheReference) {
    const int count = tag->getRefCount();
    VQCmnRef<VQCmnElement> found(root->findLeaf("Area.Tag1", 1), VQCmnAdopt);
    ASSERT_EQ(tag->getRefCount(), count + 1);

    // From an lvalue: a reference of its own, the source keeps its.
    VQCmnRef<Tag> copy = found.as<Tag>();
    EXPECT_EQ(copy.get(), tag);
    EXPECT_EQ(found.get(), tag);
    EXPECT_EQ(tag->getRefCount(), count + 2);
    EXPECT_FALSE(found.as<TextBranch>());
    EXPECT_EQ(tag->getRefCount(), count + 2);

    // From an rvalue: handed on.
    VQCmnRef<VQCmnObject> object = std::move(copy).as<VQCmnObject>();
    EXPECT_FALSE(copy);
    EXPECT_EQ(object.get(), static_cast<VQCmnObject *>(tag));
    EXPECT_EQ(tag->getRefCount(), count + 2);

    // A failed cast of an rvalue releases what it held.
    EXPECT_FALSE(std::move(object).as<TextBranch>());
    EXPECT_FALSE(object);
    EXPECT_EQ(tag->getRefCount(), count + 1);

    EXPECT_FALSE(VQCmnRef<VQCmnElement>().as<Tag>());
}

// Taking the tree apart with one call unlinks every element at every level,
// the properties of a leaf included, so that the test's own releases free
// everything (the fixture's end checks that nothing is left alive).
TEST_F(TypedTree, RemoveAllChildrenTakesTheWholeTreeApart) {
    root->removeAllChildren(1);
    for (VQCmnElement *element :
         std::initializer_list<VQCmnElement *>{area, tag, unit, plain, note}) {
        EXPECT_EQ(dropRef(element->getParentBranch()), nullptr);
        EXPECT_EQ(element->getRefCount(), 1);
    }
    EXPECT_EQ(root->getRefCount(), 1);
    EXPECT_EQ(root->getLeafList()->getCount(), 0ul);
    EXPECT_EQ(root->getBranchList()->getCount(), 0ul);
    EXPECT_EQ(root->getAdditionalList()->getCount(), 0ul);
    EXPECT_EQ(tag->getAdditionalList()->getCount(), 0ul);
}

TEST_F(TypedTree, RemoveAllChildrenAtOneLevelKeepsTheChildrensOwn) {
    root->removeAllChildren(0);
    EXPECT_EQ(dropRef(area->getParentBranch()), nullptr);
    EXPECT_EQ(dropRef(plain->getParentBranch()), nullptr);
    EXPECT_EQ(dropRef(note->getParentBranch()), nullptr);
    EXPECT_EQ(dropRef(tag->getParentBranch()), area);
    EXPECT_EQ(dropRef(unit->getParentBranch()), tag);
    area->removeAllChildren(1);
}

} // namespace
