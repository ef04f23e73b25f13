// SPDX-License-Identifier: Apache-2.0
// Lookups by path raced against a rename and a removal on the same path, in
// many short rounds. Readers probe "A.B.x" and "A.B.x2" in turn while one
// thread renames x to x2 and another takes B out of A. A round is bad when
// its readers saw what no serial order of the rename, the removal and their
// probes shows: a leaf found under a name it does not bear or below a
// parent it does not link to, a branch on the path that had left its parent
// while the lookup still held it, or a sequence of found and missed that no
// moment of the two changes explains. After each round the tree is taken
// apart and every element must be gone: the last release still deletes.
#include "element/element_fixture.h"
#include "stress_rounds.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using namespace elementtest;
using vqcmn::stress::countBadRounds;
using vqcmn::stress::rounds;

namespace {

constexpr int kProbes = 6;
const char *const kProbeNames[2] = {"A.B.x2", "A.B.x"};

struct Probe {
    bool found = false;
    bool unsound = false;
};

struct Round {
    DottedRoot *root = nullptr;
    TextBranch *area = nullptr;
    TextBranch *branch = nullptr;
    TextLeaf *leaf = nullptr;
    std::array<std::array<Probe, kProbes>, 2> probes;
};

// Whether "A.B.<name>" is there after `renamed` and `removed`.
bool expected(int probe, bool renamed, bool removed) {
    const bool wantsNew = probe % 2 == 0;
    return !removed && renamed == wantsNew;
}

// Whether some moment of the rename and of the removal among the reader's
// probes (before probe r, before probe d; kProbes for after all) gives what
// it saw.
bool explained(const std::array<Probe, kProbes> &seen) {
    for (int r = 0; r <= kProbes; ++r) {
        for (int d = 0; d <= kProbes; ++d) {
            bool fits = true;
            for (int p = 0; p < kProbes && fits; ++p) {
                fits = seen[static_cast<std::size_t>(p)].found == expected(p, p >= r, p >= d);
            }
            if (fits) {
                return true;
            }
        }
    }
    return false;
}

// One reader: the probes in turn, by visit (reader 0) or by findLeaf with a
// reference (reader 1). Under a visit the path is held, so the leaf's name
// and both links must be as the path says.
void read(Round &round, int reader) {
    for (int p = 0; p < kProbes; ++p) {
        Probe &probe = round.probes[static_cast<std::size_t>(reader)][static_cast<std::size_t>(p)];
        const char *path = kProbeNames[p % 2];
        const char *name = p % 2 == 0 ? "x2" : "x";
        if (reader == 0) {
            probe.found = round.root->visitLeaf(path, [&](VQCmnElement *found) {
                probe.unsound = found != round.leaf || str(found->getName()) != name ||
                                dropRef(found->getParentBranch()) != round.branch ||
                                dropRef(round.branch->getParentBranch()) != round.area;
            });
        } else {
            VQCmnElement *found = round.root->findLeaf(path, 1);
            probe.found = found != nullptr;
            probe.unsound = found && found != round.leaf;
            dropRef(found);
        }
    }
}

TEST(ElementLookupStress, ReadersSeeOnlyWhatASerialOrderOfRenameAndRemovalShows) {
    Round round;
    const int bad = countBadRounds(
        rounds(20000),
        [&](int) {
            round = Round();
            round.root = new DottedRoot();
            round.area = new TextBranch("A");
            round.branch = new TextBranch("B", Branch, 0x4000, 0x2040);
            round.leaf = new TextLeaf("x");
            round.root->addBranch(round.area);
            round.area->addBranch(round.branch);
            round.branch->addLeaf(round.leaf);
        },
        {
            [&](int) { read(round, 0); },
            [&](int) { read(round, 1); },
            [&](int) { round.leaf->setName("x2"); },
            [&](int) { round.area->removeBranch(round.branch); },
        },
        [&](int) {
            bool badRound = false;
            for (const auto &seen : round.probes) {
                for (const Probe &probe : seen) {
                    badRound = badRound || probe.unsound;
                }
                badRound = badRound || !explained(seen);
            }
            round.root->removeAllLeaves(1);
            round.root->removeAllBranches(1);
            round.branch->removeAllLeaves(0);
            releaseAll(round.leaf, round.branch, round.area, round.root);
            return badRound || liveElements() != 0;
        });
    EXPECT_EQ(bad, 0);
}

} // namespace
