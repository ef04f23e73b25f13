// SPDX-License-Identifier: Apache-2.0
// Moving texts between strings without copying: swap, detachData, adoptData
// and the move operations.
#include <vqcmn/frame.h>
#include <vqcmn/string.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(std::is_nothrow_move_constructible_v<VQCmnString> &&
              std::is_nothrow_move_assignable_v<VQCmnString>);

TEST(StringSwap, ExchangesTheBlocksThemselves) {
    VQCmnString first("alpha");
    VQCmnString second("beta");
    const char *firstBlock = first;
    const char *secondBlock = second;
    first.swap(second);
    EXPECT_EQ(static_cast<const char *>(first), secondBlock);
    EXPECT_EQ(static_cast<const char *>(second), firstBlock);
    EXPECT_STREQ(first, "beta");
    EXPECT_STREQ(second, "alpha");

    // With an empty string, and with itself.
    VQCmnString none;
    first.swap(none);
    EXPECT_TRUE(first.isEmpty());
    EXPECT_STREQ(none, "beta");
    none.swap(none);
    EXPECT_STREQ(none, "beta");
}

TEST(StringSwap, DetachHandsOverTheBlockAndAdoptTakesOne) {
    VQCmnString text("gamma");
    const char *block = text;
    char *taken = text.detachData();
    EXPECT_EQ(taken, block);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(static_cast<const char *>(text), nullptr);
    EXPECT_EQ(text.detachData(), nullptr);

    // Adopting releases what the string held before.
    VQCmnString other("delta");
    other.adoptData(taken);
    EXPECT_EQ(static_cast<const char *>(other), taken);
    EXPECT_STREQ(other, "gamma");
    EXPECT_EQ(other.getLength(), 5ul);

    auto *fresh = static_cast<char *>(allocateMemory(4));
    ASSERT_NE(fresh, nullptr);
    std::memcpy(fresh, "eps", 4);
    other.adoptData(fresh);
    EXPECT_STREQ(other, "eps");
    other.adoptData(nullptr);
    EXPECT_TRUE(other.isEmpty());

    char *handedOut = VQCmnString("zeta").detachData();
    EXPECT_STREQ(handedOut, "zeta");
    freeMemory(handedOut);
}

// A move hands the block itself on, with the memory switch failing every
// allocation meanwhile: nothing is copied, and the source is null.
TEST(StringMove, HandsTheBlockOnAndLeavesTheSourceNull) {
    VQCmnString source("alpha");
    const char *block = source;
    VQCmnString none;
    VQCmnString target("old text");
    VQCmnString emptied("beta");
    {
        VQCmnTestAllocationFailures shortage(0, 1000);
        VQCmnString moved(std::move(source));
        EXPECT_EQ(static_cast<const char *>(moved), block);
        EXPECT_EQ(static_cast<const char *>(source), nullptr);

        target = std::move(moved);
        EXPECT_EQ(static_cast<const char *>(target), block);
        EXPECT_EQ(static_cast<const char *>(moved), nullptr);

        // An empty source empties the target.
        emptied = std::move(none);
        EXPECT_EQ(static_cast<const char *>(emptied), nullptr);
        EXPECT_EQ(shortage.injected(), 0);
    }
    // A moved-from string is usable.
    source = "gamma";
    EXPECT_STREQ(source, "gamma");
}

TEST(StringMove, MovingOntoItselfKeepsTheText) {
    VQCmnString text("delta");
    const char *block = text;
    VQCmnString &same = text;
    text = std::move(same);
    EXPECT_EQ(static_cast<const char *>(text), block);
    EXPECT_STREQ(text, "delta");
}

// A growing vector moves its strings into the new storage (noexcept makes
// it choose the move): every block stays where it was.
TEST(StringMove, VectorGrowthKeepsTheBlocks) {
    std::vector<VQCmnString> texts;
    std::vector<const char *> blocks;
    for (int i = 0; i < 100; ++i) {
        texts.emplace_back(std::to_string(i));
        blocks.push_back(texts.back());
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(static_cast<const char *>(texts[i]), blocks[i]);
        EXPECT_STREQ(texts[i], std::to_string(i).c_str());
    }
}
