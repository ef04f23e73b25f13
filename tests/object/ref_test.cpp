// SPDX-License-Identifier: Apache-2.0
// VQCmnRef: adopting and retaining, copies, moves, assignment, detach, reset,
// conversions and comparisons, on plain objects and on what lookups hand out.
#include <vqcmn/element.h>
#include <vqcmn/object.h>
#include <vqcmn/ref.h>
#include <vqcmn/typedlist.h>

#include <gtest/gtest.h>

#include <set>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace {

// Counts the deletions of its kind; may hold a reference on another node.
class Node : public VQCmnObject {
public:
    Node() : VQCmnObject(TypeOTH) {}

    VQCmnRef<Node> next;
    static int deleted;

protected:
    ~Node() override { ++deleted; }
};
int Node::deleted = 0;

class SpecialNode : public Node {};

class RefTest : public ::testing::Test {
protected:
    void SetUp() override { Node::deleted = 0; }
};

static_assert(!std::is_constructible_v<VQCmnRef<Node>, Node *>,
              "a bare pointer must say whether it is adopted or retained");
static_assert(!std::is_convertible_v<VQCmnRef<Node>, Node *>);
static_assert(std::is_nothrow_move_constructible_v<VQCmnRef<Node>>);

TEST_F(RefTest, AdoptTakesOverTheReferenceAndRetainAddsOne) {
    Node *node = new Node;
    {
        VQCmnRef<Node> adopted(node, VQCmnAdopt);
        EXPECT_EQ(node->getRefCount(), 1);
        {
            VQCmnRef<Node> retained(node, VQCmnRetain);
            EXPECT_EQ(node->getRefCount(), 2);
            EXPECT_EQ(retained.get(), node);
        }
        EXPECT_EQ(node->getRefCount(), 1);
        EXPECT_EQ(Node::deleted, 0);
    }
    EXPECT_EQ(Node::deleted, 1);

    VQCmnRef<Node> none(nullptr, VQCmnAdopt);
    VQCmnRef<Node> alsoNone(nullptr, VQCmnRetain);
    EXPECT_FALSE(none);
    EXPECT_FALSE(alsoNone);
}

TEST_F(RefTest, CopiesAddMovesHandOnAndAssignmentReleasesTheOldObject) {
    VQCmnRef<Node> first(new Node, VQCmnAdopt);
    Node *node = first.get();

    VQCmnRef<Node> copy = first;
    EXPECT_EQ(node->getRefCount(), 2);
    VQCmnRef<Node> moved = std::move(copy);
    EXPECT_EQ(node->getRefCount(), 2);
    EXPECT_FALSE(copy); // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_EQ(moved.get(), node);

    // Self-assignment and self-move of the only reference keep the object.
    VQCmnRef<Node> other(new Node, VQCmnAdopt);
    VQCmnRef<Node> &alias = other;
    other = alias;
    other = std::move(alias);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->getRefCount(), 1);
    EXPECT_EQ(Node::deleted, 0);

    moved = other; // gives up node
    EXPECT_EQ(node->getRefCount(), 1);
    first = std::move(other); // gives up node's last reference
    EXPECT_EQ(Node::deleted, 1);
    EXPECT_EQ(first.get(), moved.get());
    EXPECT_EQ(first->getRefCount(), 2);
    first = nullptr;
    moved.reset();
    EXPECT_EQ(Node::deleted, 2);
}

// Walking a chain by assigning the holder its own object's successor: the
// old object holds the only other reference on the new one, so the new
// reference must be taken before the old one goes.
TEST_F(RefTest, AssigningFromInsideTheHeldObjectKeepsTheNewOneAlive) {
    VQCmnRef<Node> head(new Node, VQCmnAdopt);
    head->next.reset(new Node, VQCmnAdopt);
    head->next->next.reset(new Node, VQCmnAdopt);
    Node *third = head->next->next.get();

    head = head->next; // the old head is deleted, its successor survives
    EXPECT_EQ(Node::deleted, 1);
    head = std::move(head->next); // the same through a move
    EXPECT_EQ(Node::deleted, 2);
    EXPECT_EQ(head.get(), third);
    EXPECT_EQ(third->getRefCount(), 1);
    head.reset();
    EXPECT_EQ(Node::deleted, 3);
}

TEST_F(RefTest, DetachAndResetHandTheReferenceOverExactlyOnce) {
    VQCmnRef<Node> holder(new Node, VQCmnAdopt);
    Node *node = holder.detach();
    EXPECT_FALSE(holder);
    EXPECT_EQ(node->getRefCount(), 1);

    holder.reset(node, VQCmnRetain);
    EXPECT_EQ(node->getRefCount(), 2);
    holder.reset(node, VQCmnAdopt); // takes over the caller's, gives back its own
    EXPECT_EQ(node->getRefCount(), 1);
    EXPECT_EQ(Node::deleted, 0);
    holder.reset();
    EXPECT_EQ(Node::deleted, 1);
    EXPECT_EQ(holder.detach(), nullptr);
}

TEST_F(RefTest, ConvertsToABaseAndComparesByAddress) {
    VQCmnRef<SpecialNode> special(new SpecialNode, VQCmnAdopt);
    VQCmnRef<Node> base = special;
    VQCmnRef<VQCmnObject> object = std::move(base);
    EXPECT_EQ(special->getRefCount(), 2);
    EXPECT_FALSE(base); // NOLINT(bugprone-use-after-move)

    EXPECT_TRUE(object == special);
    EXPECT_TRUE(special == object);
    EXPECT_TRUE(special == special.get());
    EXPECT_TRUE(special.get() == special);
    EXPECT_TRUE(special != nullptr);
    EXPECT_TRUE(VQCmnRef<Node>() == nullptr);

    VQCmnRef<Node> another(new Node, VQCmnAdopt);
    const bool lower = another.get() < static_cast<Node *>(special.get());
    EXPECT_EQ(another < VQCmnRef<Node>(special), lower);
    EXPECT_EQ(another != special, true);

    std::set<VQCmnRef<Node>> ordered = {special, another, special};
    std::unordered_set<VQCmnRef<Node>> hashed = {special, another, special};
    EXPECT_EQ(ordered.size(), 2u);
    EXPECT_EQ(hashed.size(), 2u);
    EXPECT_EQ(hashed.count(VQCmnRef<Node>(special.get(), VQCmnRetain)), 1u);
    EXPECT_EQ(special->getRefCount(), 4); // special, object and one in each set
}

class Tag : public VQCmnElement, public VQCmnElementNameString {
public:
    explicit Tag(const char *tagName) : VQCmnElement(Leaf) { setElementName(tagName); }
};

class Area : public VQCmnElement, public VQCmnElementNameString, public VQCmnElementListLeaf {
public:
    Area() : VQCmnElement(Branch | Root), VQCmnElementListLeaf(0x2040) { setElementName("A"); }
};

// What a lookup hands out is adopted; what a walk shows is retained.
TEST_F(RefTest, HoldsWhatLookupsAndWalksHandOut) {
    VQCmnList<Node> map;
    map.create(Map | KeyText | DataObject);
    {
        VQCmnRef<Node> node(new Node, VQCmnAdopt);
        map.add(node.get(), "pump");
    }
    {
        VQCmnRef found(map.findKey("pump"), VQCmnAdopt);
        static_assert(std::is_same_v<decltype(found), VQCmnRef<Node>>);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->getRefCount(), 2);
        for (Node *shown : map) {
            VQCmnRef<Node> kept(shown, VQCmnRetain);
            EXPECT_EQ(kept->getRefCount(), 3);
        }
        EXPECT_EQ(found->getRefCount(), 2);
    }
    map.removeKey("pump");
    EXPECT_EQ(Node::deleted, 1);

    VQCmnRef<Area> area(new Area, VQCmnAdopt);
    {
        VQCmnRef<Tag> tag(new Tag("T1"), VQCmnAdopt);
        ASSERT_EQ(area->addLeaf(tag.get()), 1);
    }
    VQCmnRef leaf(area->findLeaf("T1", 0), VQCmnAdopt);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->getRefCount(), 2); // the area's list and this holder
    VQCmnRef parent(leaf->getParentBranch(), VQCmnAdopt);
    EXPECT_TRUE(parent == area);
    leaf.reset();
    parent.reset();
    area->removeAllLeaves(1);
}

} // namespace
