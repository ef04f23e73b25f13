// SPDX-License-Identifier: Apache-2.0
// Trees far deeper than a thread's stack could recurse: clearing them at
// every level, overrides of the clearing operations deep inside them, an
// exception one level down stopping only that level, and the full name at
// the bottom of a deep chain.
#include "element/element_fixture.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

using namespace elementtest;

namespace {

// Runs body on a new thread with an 8 MiB stack, the usual default.
void onEightMiBStack(const std::function<void()> &body) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 8u << 20), 0);
    pthread_t thread;
    auto run = [](void *argument) -> void * {
        (*static_cast<const std::function<void()> *>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()> *>(&body)),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

VQCmnElement *parentOf(VQCmnElement *child) {
    VQCmnElement *parent = child->getParentBranch();
    if (parent) {
        parent->release();
    }
    return parent;
}

// A branch whose clearing operations count their calls and, after the
// library's clearing returned, record whether everything below was done.
class WatchingBranch : public TextBranch {
public:
    using TextBranch::TextBranch;
    VQCmnElement *deepestLeaf = nullptr;
    VQCmnElement *deepestAdditional = nullptr;
    TextBranch *deepestBranch = nullptr;
    int calls = 0;
    bool belowWasDone = true;

    void removeAllLeaves(int recursive) override {
        ++calls;
        VQCmnElement::removeAllLeaves(recursive);
        belowWasDone = belowWasDone && parentOf(deepestLeaf) == nullptr;
    }
    void removeAllBranches(int recursive) override {
        ++calls;
        VQCmnElement::removeAllBranches(recursive);
        belowWasDone = belowWasDone && parentOf(deepestBranch) == nullptr;
    }
    void removeAllAdditionalElements(int recursive) override {
        ++calls;
        VQCmnElement::removeAllAdditionalElements(recursive);
        belowWasDone = belowWasDone && parentOf(deepestAdditional) == nullptr;
    }
};

// A chain of branches `depth` levels deep, built from the bottom up (so that
// no add walks a long line of ancestors). Every `spacing`-th level and the
// last have a leaf and an additional element; every `watchEvery`-th level
// (when not 0) is a WatchingBranch.
class DeepChain {
public:
    DeepChain(int depth, int spacing, int watchEvery = 0) {
        branches.resize(static_cast<std::size_t>(depth));
        for (int level = depth - 1; level >= 0; --level) {
            const std::string name = "n" + std::to_string(level);
            const bool watching = watchEvery > 0 && level > 0 && level % watchEvery == 0;
            TextBranch *branch =
                watching ? new WatchingBranch(name.c_str(), Branch, 0x4000, 0x4000)
                         : new TextBranch(name.c_str(), level == 0 ? Root | Branch : Branch, 0x4000,
                                          0x4000);
            branches[static_cast<std::size_t>(level)] = branch;
            if (level + 1 < depth) {
                EXPECT_EQ(branch->addBranch(branches[static_cast<std::size_t>(level) + 1]), 1);
            }
            if (level % spacing == 0 || level == depth - 1) {
                auto *leaf = new TextLeaf("leaf");
                auto *extra = new TextLeaf("extra", AdditionalElement);
                EXPECT_EQ(branch->addLeaf(leaf), 1);
                EXPECT_EQ(branch->addAdditionalElement(extra), 1);
                leaves.push_back(leaf);
                additionals.push_back(extra);
            }
            if (watching) {
                watchers.push_back(static_cast<WatchingBranch *>(branch));
            }
        }
        for (WatchingBranch *watcher : watchers) {
            watcher->deepestLeaf = leaves.front();
            watcher->deepestAdditional = additionals.front();
            watcher->deepestBranch = branches.back();
        }
    }
    DeepChain(const DeepChain &) = delete;
    DeepChain &operator=(const DeepChain &) = delete;
    ~DeepChain() {
        for (VQCmnElement *element : leaves) {
            element->release();
        }
        for (VQCmnElement *element : additionals) {
            element->release();
        }
        for (VQCmnElement *element : branches) {
            element->release();
        }
    }

    TextBranch *root() const { return branches.front(); }
    std::vector<TextBranch *> branches;
    std::vector<VQCmnElement *> leaves;
    std::vector<VQCmnElement *> additionals;
    std::vector<WatchingBranch *> watchers;
};

// Leaves, additional elements and branches of a chain of 200,000 levels go,
// each in one call on the root, on a thread with an 8 MiB stack; every
// element is left with the creator's reference only.
TEST(ElementDeepTree, ClearingTwoHundredThousandLevels) {
    const int live = liveElements();
    {
        DeepChain chain(200000, 1000);
        onEightMiBStack([&] {
            chain.root()->removeAllLeaves(1);
            for (VQCmnElement *leaf : chain.leaves) {
                ASSERT_EQ(parentOf(leaf), nullptr);
                ASSERT_EQ(leaf->getRefCount(), 1);
            }
            EXPECT_EQ(parentOf(chain.additionals.front()), chain.branches.back());
            chain.root()->removeAllAdditionalElements(1);
            for (VQCmnElement *extra : chain.additionals) {
                ASSERT_EQ(parentOf(extra), nullptr);
                ASSERT_EQ(extra->getRefCount(), 1);
            }
            chain.root()->removeAllBranches(1);
        });
        for (TextBranch *branch : chain.branches) {
            ASSERT_EQ(parentOf(branch), nullptr);
            ASSERT_EQ(branch->getBranchList()->getCount(), 0ul);
            ASSERT_EQ(branch->getRefCount(), 1);
        }
    }
    EXPECT_EQ(liveElements(), live);
}

// A class that overrides the clearing, at three levels deep in the chain, is
// called once per operation, and when the library's clearing it calls
// returns, everything below it is done, as in a recursion.
TEST(ElementDeepTree, OverridesDeepInsideAreCalledAndSeeTheirLevelsDone) {
    DeepChain chain(200000, 50000, 50000);
    ASSERT_EQ(chain.watchers.size(), 3u);
    onEightMiBStack([&] {
        chain.root()->removeAllLeafs(1);
        chain.root()->removeAllAdditionalElements(1);
        chain.root()->removeAllBranches(1);
    });
    for (WatchingBranch *watcher : chain.watchers) {
        EXPECT_EQ(watcher->calls, 3);
        EXPECT_TRUE(watcher->belowWasDone);
    }
    for (VQCmnElement *leaf : chain.leaves) {
        EXPECT_EQ(parentOf(leaf), nullptr);
    }
}

// A branch whose clearing throws.
class ThrowingBranch : public TextBranch {
public:
    using TextBranch::TextBranch;
    void removeAllLeaves(int) override { throw 1; }
};

// root > {A > {F (throws)}, B > {leaf}}: the exception from F stops A's
// level, which reports it with its own identifier; root goes on with B.
TEST(ElementDeepTree, AnExceptionStopsOnlyTheLevelThatCalled) {
    VQCmnTrace *trace = getVQCmnTrace();
    ASSERT_NE(trace, nullptr);
    auto *collector = new LineCollector();
    trace->setTraceHandler(collector);
    auto *root = new TextBranch("root", Branch, 0x4000, 0x4000);
    auto *a = new TextBranch("A", Branch, 0x4000, 0x4000);
    auto *b = new TextBranch("B", Branch, 0x4000, 0x4000);
    auto *f = new ThrowingBranch("F", Branch, 0x4000, 0x4000);
    auto *leafA = new TextLeaf("la");
    auto *leafB = new TextLeaf("lb");
    ASSERT_EQ(root->addBranch(a), 1);
    ASSERT_EQ(root->addBranch(b), 1);
    ASSERT_EQ(a->addBranch(f), 1);
    ASSERT_EQ(a->addLeaf(leafA), 1);
    ASSERT_EQ(b->addLeaf(leafB), 1);

    root->removeAllLeaves(1);
    trace->setTraceHandler(nullptr);
    EXPECT_EQ(parentOf(leafA), nullptr); // done before F was asked
    EXPECT_EQ(parentOf(leafB), nullptr);
    ASSERT_EQ(collector->texts.size(), 1u);
    EXPECT_EQ(collector->texts[0], "EXCEPTION in removeAllLeaves");
    EXPECT_EQ(collector->ids[0], std::string(a->getObjTraceId()));
    collector->release();

    root->removeAllBranches(1);
    EXPECT_EQ(parentOf(f), nullptr);
    EXPECT_EQ(parentOf(a), nullptr);
    releaseAll(leafA, leafB, f, a, b, root);
}

// The full name at the bottom of a deep chain joins every name below the
// root, in order.
TEST(ElementDeepTree, FullNameAtDepth) {
    DeepChain chain(50000, 50000);
    std::string expected;
    for (std::size_t level = 1; level < chain.branches.size(); ++level) {
        expected += (level > 1 ? "\x7F" : "") + ("n" + std::to_string(level));
    }
    EXPECT_EQ(str(chain.branches.back()->getFullName()), expected);
    EXPECT_EQ(str(chain.branches[1]->getFullName()), "n1");
    chain.root()->removeAllLeaves(1);
    chain.root()->removeAllAdditionalElements(1);
    chain.root()->removeAllBranches(1);
}

} // namespace
