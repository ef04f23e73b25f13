// SPDX-License-Identifier: Apache-2.0
// Moving texts between strings without copying: swap, detachData, adoptData.
#include <vqcmn/frame.h>
#include <vqcmn/string.h>

#include <gtest/gtest.h>

#include <cstring>

// Compares block addresses as well as texts to show that swap, detachData and adoptData move
// ownership instead of copying. Detaching leaves the source null and makes the caller responsible
// for the block, which then goes to another string through adoptData or to freeMemory. Blocks from
// allocateMemory can be adopted too, so strings and callers share one allocator.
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

    // Four bytes hold three letters and the NUL. Adopting takes no length, so the terminator must
    // already be there.
    auto *fresh = static_cast<char *>(allocateMemory(4));
    ASSERT_NE(fresh, nullptr);
    std::memcpy(fresh, "eps", 4);
    other.adoptData(fresh);
    EXPECT_STREQ(other, "eps");
    other.adoptData(nullptr);
    EXPECT_TRUE(other.isEmpty());

    // The temporary dies with this statement, but the detached block outlives it.
    char *handedOut = VQCmnString("zeta").detachData();
    EXPECT_STREQ(handedOut, "zeta");
    freeMemory(handedOut);
}
