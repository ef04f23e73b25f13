// SPDX-License-Identifier: Apache-2.0
// A leaf asks for its tree's delimiters, which climbs to the root without
// taking references, while another thread takes the leaf's branch out of the
// root and drops the root's last reference. A round is bad when the root's
// getTreeDelimiter ran on a root that was being destroyed or gone (no serial
// order calls it on a dead root), or when the answer was neither the root's
// nor that of a tree without root. After each round every element must be
// gone: the last release still deletes.
#include "element/element_fixture.h"
#include "stress_rounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

using namespace elementtest;
using vqcmn::stress::countBadRounds;
using vqcmn::stress::rounds;

namespace {

// Well inside the object, away from the heap's bookkeeping of a freed block.
constexpr std::uint64_t kAlive = 0xA11CE5EEDC0FFEE5u;
constexpr std::uint64_t kDead = 0xDEADDEADDEADDEADu;

// A root that looks at its own liveness before and after a short wait inside
// getTreeDelimiter: the wait keeps the climber on the root while the other
// thread's release comes.
class WatchedRoot : public DottedRoot {
public:
    explicit WatchedRoot(std::atomic<bool> &sawDead) : sawDead_(sawDead) {}
    ~WatchedRoot() override { alive_.store(kDead, std::memory_order_relaxed); }

    char getTreeDelimiter(const char **delimiters, const char **badCharacters) override {
        bool dead = alive_.load(std::memory_order_relaxed) != kAlive;
        for (int i = 0; i < 200; ++i) {
            VQCMN_STRESS_PAUSE();
        }
        dead = dead || alive_.load(std::memory_order_relaxed) != kAlive;
        if (dead) {
            sawDead_.store(true, std::memory_order_relaxed);
        }
        return DottedRoot::getTreeDelimiter(delimiters, badCharacters);
    }

private:
    std::atomic<bool> &sawDead_;
    std::atomic<std::uint64_t> alive_{kAlive};
};

struct Round {
    WatchedRoot *root = nullptr;
    TextBranch *branch = nullptr;
    TextLeaf *leaf = nullptr;
    char answer = 0;
};

TEST(ElementClimbStress, RootDroppedWhileALeafClimbsToIt) {
    std::atomic<bool> sawDead{false};
    Round round;
    int unreleased = 0;
    const int bad = countBadRounds(
        rounds(4000),
        [&](int) {
            sawDead.store(false, std::memory_order_relaxed);
            round.root = new WatchedRoot(sawDead);
            round.branch = new TextBranch("B");
            round.leaf = new TextLeaf("x");
            round.answer = 0;
            ASSERT_EQ(round.root->addBranch(round.branch), 1);
            ASSERT_EQ(round.branch->addLeaf(round.leaf), 1);
            // The branch's link and the cutting thread's reference keep the
            // root.
        },
        {[&](int) { round.answer = round.leaf->getTreeDelimiter(nullptr, nullptr); },
         [&](int) {
             round.root->removeBranch(round.branch);
             round.root->release();
         }},
        [&](int) {
            const bool unsound = sawDead.load(std::memory_order_relaxed) ||
                                 (round.answer != '.' && round.answer != '\x7F');
            round.branch->removeLeaf(round.leaf);
            releaseAll(round.leaf, round.branch);
            unreleased += liveElements().load() != 0 ? 1 : 0;
            return unsound;
        });
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(unreleased, 0);
}

} // namespace
