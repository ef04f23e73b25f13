// SPDX-License-Identifier: Apache-2.0
// Lookups of the element tree: names compared in place where the class
// keeps the library's key test and asked where it does not, overrides of the
// finds called per level, the visits without a reference, and paths far
// deeper than the stack could recurse.
#include "element/element_fixture.h"

#include "element/filed_key.h"
#include "element/key_in_place.h"
#include "element/memory_shortage.h"
#include "list/engine.h"
#include "platform/os/kernel.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace elementtest;
using vqcmn::element::KeyInPlace;

namespace {

// Answers to its stored name in capitals: only getName knows that.
class ShoutingLeaf : public TextLeaf {
public:
    explicit ShoutingLeaf(const char *text) : TextLeaf(text) {}
    using VQCmnElementNameString::getName;
    void getName(VQCmnString &text) override {
        VQCmnElementNameString::getName(text);
        text.makeUpper(0);
    }
};

// Answers to every name beginning with its own.
class PrefixLeaf : public TextLeaf {
public:
    explicit PrefixLeaf(const char *text) : TextLeaf(text) {}
    using VQCmnElement::hasKey;
    int hasKey(const char *key) override {
        VQCmnString own = getName();
        return key && std::strncmp(key, own, std::strlen(own)) == 0 ? 1 : 0;
    }
};

// Gives no text key at all.
class KeylessLeaf : public TextLeaf {
public:
    explicit KeylessLeaf(const char *text) : TextLeaf(text) {}
    int hasKeyType(unsigned long keyType) override { return keyType == 1 ? 1 : 0; }
};

// A branch whose own finds count their calls and find "alias" as "real".
class RoutingBranch : public TextBranch {
public:
    explicit RoutingBranch(const char *text) : TextBranch(text, Branch, 0x4000, 0x4000) {}
    VQCmnElement *findLeaf(const char *path, int withPath) override {
        ++leafFinds;
        return VQCmnElement::findLeaf(std::strcmp(path, "alias") == 0 ? "real" : path, withPath);
    }
    VQCmnElement *findBranch(const char *path, int withPath) override {
        ++branchFinds;
        return VQCmnElement::findBranch(path, withPath);
    }
    std::atomic<int> leafFinds{0};
    std::atomic<int> branchFinds{0};
};

// Root, area "A" (maps), in it the leaves of the case and a routing branch
// "R" (lists) with the leaf "real".
struct Tree {
    Tree() {
        root->addBranch(area);
        area->addBranch(routing);
        auto *real = new TextLeaf("real");
        routing->addLeaf(real);
        real->release();
    }
    ~Tree() {
        root->removeAllLeaves(1);
        root->removeAllBranches(1);
        releaseAll(routing, area, root);
    }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    VQCmnElement *add(VQCmnElement *leaf) {
        EXPECT_EQ(area->addLeaf(leaf), 1);
        leaf->release();
        return leaf;
    }
    DottedRoot *root = new DottedRoot();
    TextBranch *area = new TextBranch("A");
    RoutingBranch *routing = new RoutingBranch("R");
};

TEST(ElementLookupTest, NamesAreComparedInPlaceOnlyWhereTheClassKeepsTheKeyTest) {
    Tree tree;
    // What hasKey answers, and whether a find by path meets the leaf (in a
    // map filed by name text, only a leaf that gives a text key is met).
    struct Case {
        VQCmnElement *leaf;
        bool inPlace;
        const char *answers;
        const char *refuses;
        bool foundByPath;
    } cases[] = {
        {tree.add(new TextLeaf("plain")), true, "plain", "PLAIN", true},
        {tree.add(new ShoutingLeaf("loud")), false, "LOUD", "loud", true},
        {tree.add(new PrefixLeaf("pre")), false, "prefix", "pr", false},
        {tree.add(new KeylessLeaf("none")), false, "none", "nonE", false},
        {tree.add(new NumberLeaf(42)), false, "42", "43", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answers);
        EXPECT_EQ(KeyInPlace::nameInPlace(c.leaf) != nullptr, c.inPlace);
        EXPECT_EQ(c.leaf->hasKey(c.answers), 1);
        EXPECT_EQ(c.leaf->hasKey(c.refuses), 0);
        const std::string path = std::string("A.") + c.answers;
        EXPECT_EQ(dropRef(tree.root->findLeaf(path.c_str(), 1)), c.foundByPath ? c.leaf : nullptr);
    }
    EXPECT_EQ(dropRef(tree.root->findLeaf("A.pre", 1)), cases[2].leaf);
    // A rename is seen by the comparison in place at once.
    EXPECT_EQ(cases[0].leaf->setName("renamed"), S_OK);
    EXPECT_EQ(cases[0].leaf->hasKey("renamed"), 1);
    EXPECT_EQ(cases[0].leaf->hasKey("plain"), 0);
    EXPECT_EQ(dropRef(tree.root->findLeaf("A.renamed", 1)), cases[0].leaf);
}

// Files itself by another key than its name, and keeps the name's key test.
class RekeyedLeaf : public TextLeaf {
public:
    RekeyedLeaf(const char *text, const char *key) : TextLeaf(text), filedAs(key) {}
    using VQCmnElement::getKey;
    int getKey(VQCmnString &key) override {
        key = filedAs;
        return 1;
    }

protected:
    const char *filedAs;
};

// Filed by another key than its name: getKey and hasKey both say "alias".
class AliasLeaf : public RekeyedLeaf {
public:
    explicit AliasLeaf(const char *text) : RekeyedLeaf(text, "alias") {}
    using VQCmnElement::hasKey;
    int hasKey(const char *key) override { return VQCmnString::areEqual(key, filedAs); }
};

// A text-keyed object that is no element.
class KeyedObject : public VQCmnObject {
public:
    KeyedObject() : VQCmnObject(0) {}
    int getKey(VQCmnString &key) override {
        key = "object";
        return 1;
    }
};

// Maps hash a child's name where it lies only where that gives the hash of
// the key its getKey copies out; a child whose class files itself by another
// key, or that was lent its old key for a refiling, is asked.
TEST(ElementLookupTest, AMapHashesANameInPlaceOnlyWhereItIsTheKeyTheChildGives) {
    struct Case {
        VQCmnObject *object;
        bool inPlace;
    } cases[] = {
        {new TextLeaf("plain"), true},
        {new TextLeaf(""), true},
        {new TextLeaf("a longer name, hashed four bytes at a time, then one"), true},
        {new ShoutingLeaf("loud"), false},
        {new AliasLeaf("named"), false},
        {new RekeyedLeaf("named", "rekeyed"), false},
        {new NumberLeaf(42), false},
        {new KeyedObject(), false},
    };
    for (const Case &c : cases) {
        VQCmnString key;
        ASSERT_EQ(c.object->getKey(key), 1);
        SCOPED_TRACE(static_cast<const char *>(key));
        std::uint32_t hash = 0;
        ASSERT_EQ(KeyInPlace::hashTextKey(c.object, hash), c.inPlace);
        if (c.inPlace) {
            EXPECT_EQ(hash, VQCmnListEngine::hashText(key));
            auto *element = static_cast<VQCmnElement *>(c.object);
            VQCmnString old("old");
            vqcmn::element::LentKey lent(element, &old, 0);
            EXPECT_FALSE(KeyInPlace::hashTextKey(c.object, hash));
        }
    }
    // Filed by the key each one gives: found by it after the map grew past
    // its first chains (every entry hashed again).
    Tree tree;
    auto *alias = static_cast<VQCmnElement *>(cases[4].object);
    alias->addRef();
    tree.add(alias);
    std::vector<VQCmnElement *> many;
    for (int i = 0; i < 3000; ++i) {
        many.push_back(tree.add(new TextLeaf(("tag" + std::to_string(i)).c_str())));
    }
    EXPECT_EQ(dropRef(tree.root->findLeaf("A.alias", 1)), alias);
    for (int i = 0; i < 3000; i += 7) {
        const std::string path = "A.tag" + std::to_string(i);
        EXPECT_EQ(dropRef(tree.root->findLeaf(path.c_str(), 1)), many[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(many[5]->setName("moved"), S_OK);
    EXPECT_EQ(dropRef(tree.root->findLeaf("A.moved", 1)), many[5]);
    EXPECT_EQ(tree.area->removeLeaf(many[5]), 1);
    for (const Case &c : cases) {
        c.object->release();
    }
}

// The library's own pieces read nothing in the first 64 bytes of a child
// they compare, where other threads' addRef writes the count.
TEST(ElementLookupTest, TheComparisonReadsBehindTheLineOfTheReferenceCount) {
    auto *leaf = new TextLeaf("x");
    ASSERT_NE(KeyInPlace::nameInPlace(leaf), nullptr);
    const char *start = reinterpret_cast<const char *>(leaf);
    EXPECT_GE(KeyInPlace::hintOffset(leaf), 64u);
    EXPECT_GE(reinterpret_cast<const char *>(KeyInPlace::nameInPlace(leaf)) - start, 64);
    leaf->release();
}

TEST(ElementLookupTest, AnOverriddenFindIsCalledForTheRestOfThePath) {
    Tree tree;
    tree.routing->leafFinds = 0;
    tree.routing->branchFinds = 0;
    EXPECT_NE(dropRef(tree.root->findLeaf("A.R.alias", 1)), nullptr);
    EXPECT_EQ(tree.routing->leafFinds.load(), 1);
    EXPECT_EQ(dropRef(tree.root->findBranch("A.R", 1)), tree.routing);
    EXPECT_EQ(tree.routing->branchFinds.load(), 0);
    EXPECT_EQ(tree.root->findBranch("A.R.nothing", 1), nullptr);
    EXPECT_EQ(tree.routing->branchFinds.load(), 1);
    // The visit goes through the override too, and lends what it found.
    int seen = 0;
    EXPECT_EQ(tree.root->visitLeaf(
                  "A.R.alias",
                  [&](VQCmnElement *leaf) { seen += str(leaf->getName()) == "real" ? 1 : 0; }),
              1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(tree.routing->leafFinds.load(), 2);
}

TEST(ElementLookupTest, AVisitLendsTheElementFoundWithoutAReference) {
    Tree tree;
    VQCmnElement *leaf = tree.add(new TextLeaf("tag"));
    const long count = leaf->getRefCount();
    int calls = 0;
    VQCmnElement *visited = nullptr;
    EXPECT_EQ(tree.root->visitLeaf("A.tag",
                                   [&](VQCmnElement *found) {
                                       ++calls;
                                       visited = found;
                                       EXPECT_EQ(found->getRefCount(), count);
                                   }),
              1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(visited, leaf);
    EXPECT_EQ(leaf->getRefCount(), count);
    EXPECT_EQ(tree.root->visitBranch("A", [&](VQCmnElement *found) { visited = found; }), 1);
    EXPECT_EQ(visited, tree.area);
    for (const char *missing : {"A.nothing", "B.tag", "A.tag.deeper", ""}) {
        EXPECT_EQ(tree.root->visitLeaf(missing, [&](VQCmnElement *) { ++calls; }), 0) << missing;
    }
    EXPECT_EQ(tree.root->visitLeaf(nullptr, [&](VQCmnElement *) { ++calls; }), 0);
    EXPECT_EQ(tree.root->visitLeafWith("A.tag", nullptr, nullptr), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(leaf->getRefCount(), count);
}

// A visit that throws gives its holds back: a writer on another thread can
// change the lists it read.
TEST(ElementLookupTest, AVisitThatThrowsLeavesNoListHeld) {
    Tree tree;
    tree.add(new TextLeaf("tag"));
    EXPECT_THROW(
        tree.root->visitLeaf("A.tag", [](VQCmnElement *) { throw std::runtime_error("x"); }),
        std::runtime_error);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        auto *other = new TextLeaf("other");
        tree.area->addLeaf(other);
        other->release();
        auto *branch = new TextBranch("B");
        tree.root->addBranch(branch);
        branch->release();
        done = true;
    });
    for (int i = 0; i < 1000 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!done) {
        ADD_FAILURE() << "the writer still waits for a hold of the visit";
        std::_Exit(1);
    }
    writer.join();
}

// ---- Deep paths ----------------------------------------------------------------

constexpr int kDeepLevels = 100000;

// A chain of kDeepLevels branches "b" below the root, with the leaf "end"
// at the bottom, built from the bottom up (each add then tests a ring over
// a parent that has no parent yet) and taken apart from the bottom up, so
// that neither recurses.
struct DeepChain {
    explicit DeepChain(int levels = kDeepLevels) {
        VQCmnElement *below = end = new TextLeaf("end");
        bool leaf = true;
        for (int level = 0; level < levels; ++level) {
            auto *branch = new TextBranch("b", Branch, 0x4000, 0x4000, 0);
            EXPECT_EQ(leaf ? branch->addLeaf(below) : branch->addBranch(below), 1);
            below->release();
            chain.push_back(branch);
            below = branch;
            leaf = false;
        }
        EXPECT_EQ(root->addBranch(below), 1);
        below->release();
    }
    ~DeepChain() {
        chain.front()->removeAllLeaves(0);
        for (std::size_t i = 1; i < chain.size(); ++i) {
            chain[i]->removeBranch(chain[i - 1]);
        }
        root->removeBranch(chain.back());
        root->release();
    }
    DeepChain(const DeepChain &) = delete;
    DeepChain &operator=(const DeepChain &) = delete;

    DottedRoot *root = new DottedRoot();
    VQCmnElement *end = nullptr;
    std::vector<VQCmnElement *> chain; // from the bottom up
};

// Runs body on a thread with a stack of 8 MiB, as a server's threads have.
void onEightMegabyteStack(void (*body)()) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8u << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void *argument) -> void * {
                      reinterpret_cast<void (*)()>(argument)();
                      return nullptr;
                  },
                  reinterpret_cast<void *>(body)),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(ElementLookupTest, APathOfAHundredThousandLevelsIsFoundWithoutRecursion) {
    onEightMegabyteStack([] {
        DeepChain tree;
        std::string branches;
        for (int level = 0; level < kDeepLevels; ++level) {
            branches += level ? ".b" : "b";
        }
        const std::string leafPath = branches + ".end";
        EXPECT_EQ(dropRef(tree.root->findLeaf(leafPath.c_str(), 1)), tree.end);
        EXPECT_EQ(dropRef(tree.root->findBranch(branches.c_str(), 1)), tree.chain.front());
        EXPECT_EQ(tree.root->findLeaf((branches + ".other").c_str(), 1), nullptr);
        EXPECT_EQ(tree.root->findBranch((branches + ".b").c_str(), 1), nullptr);
        VQCmnElement *visited = nullptr;
        EXPECT_EQ(
            tree.root->visitLeaf(leafPath.c_str(), [&](VQCmnElement *leaf) { visited = leaf; }), 1);
        EXPECT_EQ(visited, tree.end);
        // Every hold was given back: the deepest list takes a change.
        auto *added = new TextLeaf("added");
        EXPECT_EQ(tree.chain.front()->addLeaf(added), 1);
        added->release();
    });
}

// A path deeper than the holds kept in place needs room for more; without
// it the find answers "not found" and counts the shortage, so that a
// uniqueness test does not take it for a free name.
TEST(ElementLookupTest, ADeepFindWithoutMemoryForItsHoldsFindsNothingAndSaysSo) {
    DeepChain tree(40);
    std::string path = "b";
    for (int level = 1; level < 40; ++level) {
        path += ".b";
    }
    path += ".end";
    const unsigned long before = vqcmn::element::memoryShortages();
    vqcmn::os::setAllocationFailures(0, 1L << 30);
    VQCmnElement *found = tree.root->findLeaf(path.c_str(), 1);
    vqcmn::os::setAllocationFailures(0, 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_GT(vqcmn::element::memoryShortages(), before);
    EXPECT_EQ(dropRef(tree.root->findLeaf(path.c_str(), 1)), tree.end);
}

} // namespace
