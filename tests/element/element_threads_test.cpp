// SPDX-License-Identifier: Apache-2.0
// Browsing from eight threads while others add, rename and remove, with the
// reference-count trace lines on so that trace identifiers are read while
// names change. Run under ThreadSanitizer this must report nothing; in every
// build it must end without deadlock and with every element destroyed.
#include "element/element_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace elementtest;

namespace {

constexpr int kBranches = 4;
constexpr int kLeaves = 60;
constexpr int kBrowsers = 8;
constexpr int kRounds = 1500;

std::string leafName(int index) {
    return "L" + std::to_string(index);
}
std::string branchName(int index) {
    return "B" + std::to_string(index);
}

// Counts the lines and reads their texts as a file writer would.
class CountingHandler : public VQCmnTraceHandler {
public:
    void onTrace(const char *line, unsigned short, unsigned long, const char *objectId,
                 const char *) override {
        std::size_t length = 0;
        for (const char *p = line; *p; ++p) {
            ++length;
        }
        for (const char *p = objectId; p && *p; ++p) {
            ++length;
        }
        bytes.fetch_add(length, std::memory_order_relaxed);
    }
    std::atomic<std::size_t> bytes{0};
};

class ElementThreads : public ::testing::Test {
protected:
    void SetUp() override {
        for (int b = 0; b < kBranches; ++b) {
            auto *branch = new TextBranch(branchName(b).c_str());
            ASSERT_EQ(root->addBranch(branch), 1);
            for (int l = 0; l < kLeaves; ++l) {
                auto *leaf = new TextLeaf(leafName(l).c_str());
                ASSERT_EQ(branch->addLeaf(leaf), 1);
                leaf->release();
            }
            auto *extra = new TextLeaf("extra", AdditionalElement);
            ASSERT_EQ(branch->addAdditionalElement(extra), 1);
            extra->release();
            branch->release();
        }
        trace = getVQCmnTrace();
        ASSERT_NE(trace, nullptr);
        handler = new CountingHandler();
        trace->setTraceHandler(handler);
        trace->setLevels(0xFFFFFFFF, 0xFFFFFFFF, GroupREF, GroupREF);
    }
    void TearDown() override {
        trace->setLevels(0xFFFFFFFF, 0xFFFFFFFF, 0, 0);
        trace->setTraceHandler(nullptr);
        EXPECT_GT(handler->bytes.load(), 0u);
        handler->release();
        root->removeAllAdditionalElements(1);
        root->removeAllLeaves(1);
        root->removeAllBranches(1);
        root->release();
        EXPECT_EQ(liveElements(), 0);
    }

    TextBranch *root = new TextBranch("root", Root | Branch);
    VQCmnTrace *trace = nullptr;
    CountingHandler *handler = nullptr;
};

} // namespace

TEST_F(ElementThreads, BrowseWhileOthersAddRenameAndRemove) {
    std::atomic<bool> stop{false};
    std::atomic<long> found{0};
    std::vector<std::thread> threads;

    for (int t = 0; t < kBrowsers; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                int b = (t + round) % kBranches;
                int l = (t * 7 + round) % kLeaves;
                std::string path = del(branchName(b), leafName(l));
                if (VQCmnElement *leaf = root->findLeaf(path.c_str(), 1)) {
                    VQCmnString full = leaf->getFullName();
                    const char *text = full;
                    // Below the root, so the full name begins with the branch's.
                    EXPECT_TRUE(text == nullptr || std::string(text).rfind("B", 0) == 0);
                    leaf->release();
                    found.fetch_add(1, std::memory_order_relaxed);
                }
                if (VQCmnElement *branch = root->findBranch(branchName(b).c_str(), 0)) {
                    if (VQCmnElement *extra = branch->findAdditionalElement("extra")) {
                        extra->release();
                    }
                    branch->release();
                }
            }
        });
    }

    // Adders and removers: each works on leaves of a name of its own.
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            int round = 0;
            while (!stop.load()) {
                VQCmnElement *branch = root->findBranch(branchName(round % kBranches).c_str(), 0);
                ASSERT_NE(branch, nullptr);
                std::string name = "new" + std::to_string(t) + "_" + std::to_string(round);
                auto *leaf = new TextLeaf(name.c_str());
                EXPECT_EQ(branch->addLeaf(leaf), 1);
                EXPECT_EQ(dropRef(branch->findLeaf(name.c_str(), 0)), leaf);
                EXPECT_EQ(branch->removeLeaf(leaf), 1);
                leaf->release();
                branch->release();
                ++round;
            }
        });
    }

    // A renamer that moves leaves of every branch to other names and back.
    threads.emplace_back([&] {
        int round = 0;
        while (!stop.load()) {
            VQCmnElement *branch = root->findBranch(branchName(round % kBranches).c_str(), 0);
            ASSERT_NE(branch, nullptr);
            std::string original = leafName(round % kLeaves);
            std::string other = "renamed" + std::to_string(round % kLeaves);
            if (VQCmnElement *leaf = branch->findLeaf(original.c_str(), 0)) {
                EXPECT_EQ(leaf->setName(other.c_str()), S_OK);
                EXPECT_EQ(leaf->setName(original.c_str()), S_OK);
                leaf->release();
            }
            branch->release();
            ++round;
        }
    });

    for (int t = 0; t < kBrowsers; ++t) {
        threads[t].join();
    }
    stop.store(true);
    for (std::size_t t = kBrowsers; t < threads.size(); ++t) {
        threads[t].join();
    }
    EXPECT_GT(found.load(), 0);
}

// One leaf renamed over and over while other threads write trace lines about
// it: every line reads the identifier that each rename throws away.
TEST_F(ElementThreads, TraceLinesWhileRenaming) {
    VQCmnElement *leaf = root->findLeaf(del(branchName(0), leafName(0)).c_str(), 1);
    ASSERT_NE(leaf, nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&] {
            while (!stop.load()) {
                leaf->addRef();
                leaf->release();
            }
        });
    }
    for (int round = 0; round < 2000; ++round) {
        std::string other = round % 2 ? leafName(0) : "other" + std::to_string(round);
        ASSERT_EQ(leaf->setName(other.c_str()), S_OK);
    }
    stop.store(true);
    for (std::thread &writer : writers) {
        writer.join();
    }
    leaf->release();
}
