// SPDX-License-Identifier: Apache-2.0
// VQCmnString compared with strings, C texts, views and std::string, and made
// from views and std::string.
#include <vqcmn/string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char *text(const VQCmnString &s) {
    return static_cast<const char *>(s);
}

int sign(std::strong_ordering order) {
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Every pair is compared in every form the operators take, on both sides;
// all forms must agree with each other and with areEqual.
TEST(StringCompare, EveryFormOrdersByTextAndAgreesWithAreEqual) {
    struct Case {
        const char *left;  // null: a string without a block
        const char *right; // null: a null pointer, an empty view
        int expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0},
        {nullptr, "", 0},
        {"", nullptr, 0},
        {"", "", 0},
        {nullptr, "x", -1},
        {"x", nullptr, 1},
        {"Tag001", "Tag001", 0},
        {"Tag001", "Tag002", -1},
        {"abc", "ab", 1},
        {"ab", "abc", -1},
        {"abc", "ABC", 1},               // case-sensitive
        {"\xC3\xA9t\xC3\xA9", "zzz", 1}, // bytes above 0x7F order after ASCII
        {"a\x7F", "a\x80", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.left ? c.left : "(null)") + " vs " +
                     (c.right ? c.right : "(null)"));
        const VQCmnString left(c.left);
        const VQCmnString rightString(c.right);
        const std::string_view rightView = c.right ? std::string_view(c.right) : std::string_view();
        const std::string rightStd(rightView);
        const bool equal = c.expected == 0;

        EXPECT_EQ(left.compare(c.right) < 0 ? -1 : left.compare(c.right) > 0 ? 1 : 0, c.expected);
        EXPECT_EQ(left.compare(rightView) < 0   ? -1
                  : left.compare(rightView) > 0 ? 1
                                                : 0,
                  c.expected);
        EXPECT_EQ(VQCmnString::areEqual(c.left, c.right) == 1, equal);

        EXPECT_EQ(left == rightString, equal);
        EXPECT_EQ(left == c.right, equal);
        EXPECT_EQ(left == rightView, equal);
        EXPECT_EQ(left == rightStd, equal);
        EXPECT_EQ(left != c.right, !equal);
        EXPECT_EQ(c.right == left, equal);
        EXPECT_EQ(rightView == left, equal);
        EXPECT_EQ(rightStd == left, equal);

        EXPECT_EQ(sign(left <=> rightString), c.expected);
        EXPECT_EQ(sign(left <=> c.right), c.expected);
        EXPECT_EQ(sign(left <=> rightView), c.expected);
        EXPECT_EQ(sign(left <=> rightStd), c.expected);
        EXPECT_EQ(sign(c.right <=> left), -c.expected);
        EXPECT_EQ(sign(rightView <=> left), -c.expected);
        EXPECT_EQ(left < c.right, c.expected < 0);
        EXPECT_EQ(rightStd >= left, c.expected <= 0);
    }
}

// A comparison with a literal used to compare addresses: two equal texts in
// different blocks were different, and a string equal to itself only by its
// address.
TEST(StringCompare, EqualTextsInDifferentBlocksAreEqual) {
    VQCmnString tag;
    tag.format("Tag%03d", 1);
    char buffer[] = "Tag001";
    EXPECT_TRUE(tag == "Tag001");
    EXPECT_TRUE(tag == buffer);
    EXPECT_TRUE(buffer == tag);
    EXPECT_FALSE(tag != "Tag001");
    EXPECT_TRUE(tag != "Tag002");
    EXPECT_TRUE(tag == VQCmnString("Tag001"));
    // A null pointer is the empty text, as in areEqual.
    EXPECT_TRUE(VQCmnString() == nullptr);
    EXPECT_TRUE(VQCmnString("") == NULL);
    EXPECT_FALSE(tag == nullptr);
}

// A view is not NUL-terminated and may hold a NUL: it compares by its size,
// and a NUL inside makes it longer than the string, never equal.
TEST(StringCompare, ViewsCompareByTheirOwnSize) {
    const char storage[] = "Tag001Tag002";
    const std::string_view first(storage, 6);
    EXPECT_TRUE(VQCmnString("Tag001") == first);
    EXPECT_TRUE(VQCmnString("Tag00") < first);
    const std::string_view withNul("ab\0c", 4);
    EXPECT_FALSE(VQCmnString("ab") == withNul);
    EXPECT_TRUE(VQCmnString("ab") < withNul);
}

TEST(StringCompare, StandardAlgorithmsSortAndFindByText) {
    std::vector<VQCmnString> names = {"pump2", "valve1", "mixer", "pump10", ""};
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"", "mixer", "pump10", "pump2", "valve1"};
    ASSERT_EQ(names.size(), expected.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].view(), expected[i]);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "pump2"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "pump"), names.end());
}

TEST(StringFromView, CopiesTheViewAndKeepsNullForAViewWithoutData) {
    EXPECT_EQ(text(VQCmnString(std::string_view())), nullptr);
    const VQCmnString blank{std::string_view("")};
    ASSERT_NE(text(blank), nullptr);
    EXPECT_STREQ(text(blank), "");

    // A piece of a longer text: exactly its bytes, not up to the text's NUL.
    const std::string_view whole("plant.line01.motor");
    EXPECT_STREQ(text(VQCmnString(whole.substr(6, 6))), "line01");
    // Up to a NUL inside, which the string cannot hold.
    const VQCmnString cut(std::string_view("ab\0cd", 5));
    EXPECT_STREQ(text(cut), "ab");
    EXPECT_EQ(cut.getLength(), 2u);

    const std::string standard("from std::string");
    VQCmnString copied = standard;
    EXPECT_STREQ(text(copied), "from std::string");
    EXPECT_NE(text(copied), standard.c_str());
    EXPECT_STREQ(text(VQCmnString(std::string())), "");
}

TEST(StringFromView, AssignmentCopiesBeforeReleasingAndMayShowItsOwnText) {
    VQCmnString s("plant.line01");
    s = s.view().substr(6);
    EXPECT_STREQ(text(s), "line01");
    s = std::string("std");
    EXPECT_STREQ(text(s), "std");
    s = std::string_view();
    EXPECT_EQ(text(s), nullptr);
    s = std::string_view("tail", 2);
    EXPECT_STREQ(text(s), "ta");
}

TEST(StringView, ShowsTheTextAndIsEmptyWithoutABlock) {
    const VQCmnString none;
    EXPECT_TRUE(none.view().empty());
    EXPECT_EQ(none.view().data(), nullptr);
    const VQCmnString s("motor");
    EXPECT_EQ(s.view(), "motor");
    EXPECT_EQ(s.view().data(), text(s));
    EXPECT_EQ(s.view().size(), s.getLength());
}

} // namespace
