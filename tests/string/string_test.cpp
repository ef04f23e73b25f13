// SPDX-License-Identifier: Apache-2.0
// Tests of VQCmnString: empty forms, copies, joins, buffer, replacement, case,
// formatting, UTF-16 copies and every out-of-memory path.
#include <vqcmn/platform.h>
#include <vqcmn/string.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Opens the building blocks that derived classes see.
class OpenString : public VQCmnString {
public:
    using VQCmnString::addData;
    using VQCmnString::setData;
    using VQCmnString::VQCmnString;
    // Gives the block's address itself, so a test can check which block the string holds and not
    // just its text.
    const char *raw() const { return data; }
};

// Makes the conversion explicit for the gtest macros: EXPECT_EQ on the result compares addresses,
// EXPECT_STREQ compares characters. The pointer belongs to the string and must not be used once
// the string has replaced or released its block.
const char *text(const VQCmnString &s) {
    return static_cast<const char *>(s);
}

TEST(StringEmpty, NullAndEmptyBlockAreBothEmptyAndEqual) {
    VQCmnString none;
    VQCmnString blank("");
    EXPECT_EQ(text(none), nullptr);
    ASSERT_NE(text(blank), nullptr);
    EXPECT_STREQ(text(blank), "");
    // Callers can tell the two forms apart only by the pointer: length, both emptiness calls and
    // areEqual give the same answers for null and for a block holding just a NUL.
    for (const VQCmnString *s : {&none, &blank}) {
        EXPECT_EQ(s->getLength(), 0u);
        EXPECT_EQ(s->isEmpty(), 1);
        EXPECT_EQ(s->IsEmpty(), 1);
    }
    EXPECT_EQ(VQCmnString::areEqual(none, blank), 1);
}

TEST(StringConstruct, EachConstructorCopiesOrStaysNull) {
    const char source[] = "abc";
    VQCmnString fromText(source);
    EXPECT_STREQ(text(fromText), "abc");
    // A different address shows that the text was copied, so the string does not depend on the
    // array it was made from.
    EXPECT_NE(text(fromText), source);

    EXPECT_EQ(text(VQCmnString(static_cast<const char *>(nullptr))), nullptr);
    EXPECT_STREQ(text(VQCmnString('x')), "x");
    // A NUL character still gets a block, unlike a null pointer, which leaves the string null.
    VQCmnString nul('\0');
    ASSERT_NE(text(nul), nullptr);
    EXPECT_STREQ(text(nul), "");

    VQCmnString copy(fromText);
    EXPECT_STREQ(text(copy), "abc");
    EXPECT_NE(text(copy), text(fromText));
    VQCmnString none;
    EXPECT_EQ(text(VQCmnString(none)), nullptr);
    // The pointer form copies the text of the string pointed to. A null pointer and a string
    // without a block both give null.
    EXPECT_STREQ(text(VQCmnString(&fromText)), "abc");
    EXPECT_EQ(text(VQCmnString(static_cast<const VQCmnString *>(nullptr))), nullptr);
    EXPECT_EQ(text(VQCmnString(&none)), nullptr);
}

TEST(StringCompare, AreEqualCases) {
    struct Case {
        const char *first;
        const char *second;
        // Compared exactly, so areEqual has to return 1 for equal texts and not just some nonzero
        // value.
        int equal;
    };
    const Case cases[] = {
        {nullptr, "x", 0},
        {"x", nullptr, 0},
        {nullptr, nullptr, 1},
        {nullptr, "", 1},
        {"", nullptr, 1},
        {"abc", "ABC", 0},
        {"abc", "abc", 1},
        {"abc", "abcd", 0},
        {"", "", 1},
        {"\xC3\xA9", "\xC3\xA9", 1},
        {"\xC3\xA9", "\xC3\xA8", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VQCmnString::areEqual(c.first, c.second), c.equal)
            << (c.first ? c.first : "(null)") << " vs " << (c.second ? c.second : "(null)");
    }
}

TEST(StringAssign, CopiesAndSurvivesItsOwnText) {
    VQCmnString s("hello");
    const VQCmnString &itself = s;
    // Source and target are one object here, so the text must not be released before it has been
    // copied.
    s = itself;
    EXPECT_STREQ(text(s), "hello");
    // "hello" + 2 is "llo", read from the block that this assignment replaces; releasing that
    // block first would leave the source dangling.
    s = text(s) + 2; // a pointer into the string's own block
    EXPECT_STREQ(text(s), "llo");
    s = 'q';
    EXPECT_STREQ(text(s), "q");
    s = static_cast<const char *>(nullptr);
    EXPECT_EQ(text(s), nullptr);
    VQCmnString other("other");
    s = other;
    EXPECT_STREQ(text(s), "other");
    EXPECT_NE(text(s), text(other));
    VQCmnString none;
    s = none;
    EXPECT_EQ(text(s), nullptr);
    s = "x";
    // Unlike the query of that name in the standard containers, this call drops the text and
    // leaves the string null, not blank.
    s.empty();
    EXPECT_EQ(text(s), nullptr);
    s = "y";
    s.Empty();
    EXPECT_EQ(text(s), nullptr);
}

TEST(StringJoin, PlusBuildsAFreshStringAndLeavesTheObject) {
    VQCmnString ab("ab");
    VQCmnString none;
    EXPECT_STREQ(text(ab + "cd"), "abcd");
    EXPECT_STREQ(text(ab + VQCmnString("x")), "abx");
    EXPECT_STREQ(text(ab + 'z'), "abz");
    EXPECT_STREQ(text(ab + static_cast<const char *>(nullptr)), "ab");
    EXPECT_STREQ(text(ab + none), "ab");
    // After five joins the left operand still reads "ab": plus works on a result of its own.
    EXPECT_STREQ(text(ab), "ab");

    // Even two empty parts give a block of their own.
    VQCmnString joined = none + none;
    // Contrast with the copy of a null string, which stays null.
    ASSERT_NE(text(joined), nullptr);
    EXPECT_STREQ(text(joined), "");
}

TEST(StringJoin, PlusEqualsAppendsOrIgnoresNull) {
    VQCmnString s;
    s += static_cast<const char *>(nullptr);
    EXPECT_EQ(text(s), nullptr);
    VQCmnString none;
    s += none;
    EXPECT_EQ(text(s), nullptr);
    s += ""; // a non-null argument always leaves a block
    ASSERT_NE(text(s), nullptr);
    EXPECT_STREQ(text(s), "");

    s = "ab";
    // The appended text is the string's own block, so it has to be read in full before that block
    // goes: "ab" becomes "abab".
    s += s;
    EXPECT_STREQ(text(s), "abab");
    // In "abab" offset 3 is the last "b", so one character is added and the result is "ababb".
    s += text(s) + 3; // appending a tail of its own text
    EXPECT_STREQ(text(s), "ababb");
    s += 'c';
    EXPECT_STREQ(text(s), "ababbc");
}

TEST(StringJoin, AppendingCharZeroKeepsTheText) {
    VQCmnString s("ab");
    // The added character acts as a terminator, so the length stays 2 and does not become 3.
    s += '\0';
    EXPECT_EQ(s.getLength(), 2u);
    EXPECT_STREQ(text(s), "ab");
    VQCmnString t = VQCmnString("ab") + '\0';
    EXPECT_EQ(t.GetLength(), 2u);
}

TEST(StringBuilding, AddDataJoinsWithoutChangingAndSetDataTakesOver) {
    OpenString s("ab");
    // The count limits what is taken: 2 of "cdef" gives "cd", joined to "ab" as "abcd". The string
    // keeps its own block, and the new one belongs to the caller until setData takes it.
    char *joined = s.addData("cdef", 2);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "abcd");
    EXPECT_STREQ(s.raw(), "ab");
    s.setData(joined);
    EXPECT_EQ(s.raw(), joined);

    OpenString none;
    // A null source is accepted with a count of 0, and the result is a blank block, not null.
    char *nothing = none.addData(nullptr, 0);
    ASSERT_NE(nothing, nullptr);
    EXPECT_STREQ(nothing, "");
    none.setData(nothing);
    EXPECT_EQ(none.addData(nullptr, 3), nullptr); // source missing for its count
    none.setData(nullptr);
    EXPECT_EQ(none.raw(), nullptr);
}

TEST(StringBuffer, GrowsOnlyWhenTheTextIsShort) {
    VQCmnString none;
    // Even a request for 0 characters on a null string gives a block, already terminated.
    char *fresh = none.getBuffer(0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh, "");

    VQCmnString s("abcdef");
    const char *before = text(s);
    // The request is measured against the present text: 3 and 5 both fit within the 6 characters
    // of "abcdef", so the block stays in place.
    EXPECT_EQ(s.getBuffer(3), before);
    EXPECT_EQ(s.GetBuffer(5), before);

    // 40 exceeds 6, so the string has to provide more room, and the old text must be carried
    // along. The earlier pointer is not used after this call.
    char *room = s.getBuffer(40);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room, "abcdef");
    // The length asked for leaves out the NUL: 40 characters fill indexes 0 to 39, and index 40
    // must be writable too. Whoever fills the buffer terminates it, because getLength goes by the
    // NUL.
    std::memset(room, 'z', 40);
    room[40] = '\0';
    EXPECT_EQ(s.getLength(), 40u);

    // A length whose NUL cannot be counted is refused, not served.
    EXPECT_EQ(s.getBuffer(static_cast<unsigned long>(-1)), nullptr);
    EXPECT_EQ(s.getLength(), 40u);
}

TEST(StringReplace, Cases) {
    struct Case {
        const char *start;
        const char *oldText;
        const char *newText;
        // The number of replacements made, which is what replace returns.
        int count;
        const char *result;
    };
    // Matches are taken from the left without overlap: "aaa" holds "aa" once at index 0, and the
    // leftover "a" gives "ba". Inserted text is not searched again, or replacing "a" by "aa" would
    // never end. An empty search text matches nothing.
    const Case cases[] = {
        {"aaaa", "aa", "b", 2, "bb"},
        {"aaa", "aa", "b", 1, "ba"},
        {"axbxc", "x", "", 2, "abc"},
        {"abc", "", "zz", 0, "abc"},
        {"aa", "a", "aa", 2, "aaaa"},
        {"abc", "q", "z", 0, "abc"},
        {"", "a", "b", 0, ""},
        {"one two one", "one", "three", 2, "three two three"},
        {"abc", "abc", "", 1, ""},
        // Never inside a multi-byte character: not at its second byte, and not
        // on its first byte alone either.
        {"\xC3\xA9t\xC3\xA9", "\xA9", "X", 0, "\xC3\xA9t\xC3\xA9"},
        {"\xC3\xA9t\xC3\xA9", "\xC3", "X", 0, "\xC3\xA9t\xC3\xA9"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", "e", 2, "ete"},
    };
    for (const Case &c : cases) {
        VQCmnString s(c.start);
        EXPECT_EQ(s.replace(c.oldText, c.newText), c.count) << c.start << " / " << c.oldText;
        EXPECT_STREQ(text(s), c.result) << c.start << " / " << c.oldText;
    }
}

TEST(StringReplace, NullArgumentsAndEmptyStringChangeNothing) {
    VQCmnString s("abc");
    const char *before = text(s);
    EXPECT_EQ(s.replace(nullptr, "x"), 0);
    EXPECT_EQ(s.replace("a", nullptr), 0);
    EXPECT_EQ(s.Replace("q", "x"), 0);
    // The same address as before: calls that replace nothing leave even the block alone.
    EXPECT_EQ(text(s), before);
    VQCmnString none;
    EXPECT_EQ(none.replace("a", "b"), 0);
    EXPECT_EQ(text(none), nullptr);
}

TEST(StringReplace, NewTextMayPointIntoTheString) {
    VQCmnString s("a-b");
    // The new text is the whole "a-b", read from the string being changed: "a", then "a-b", then
    // "b" gives "aa-bb". Its old block must therefore stay intact until the result is complete.
    EXPECT_EQ(s.replace("-", text(s)), 1);
    EXPECT_STREQ(text(s), "aa-bb");
}

TEST(StringCase, ChangesSingleByteCharactersFromStart) {
    VQCmnString s("abcd");
    // The argument is the index of the first character to change: from 2 on, "abcd" becomes
    // "abCD".
    s.makeUpper(2);
    EXPECT_STREQ(text(s), "abCD");
    // A start past the end, 9 in a text of 4, changes nothing.
    s.makeUpper(9);
    EXPECT_STREQ(text(s), "abCD");
    s.MakeUpper();
    EXPECT_STREQ(text(s), "ABCD");
    s.makeLower(1);
    EXPECT_STREQ(text(s), "Abcd");
    s.MakeLower();
    EXPECT_STREQ(text(s), "abcd");
    VQCmnString none;
    none.makeUpper(0);
    EXPECT_EQ(text(none), nullptr);
}

TEST(StringCase, NeverTouchesBytesOfMultiByteCharacters) {
    // U+00C4 (C3 84) and U+00E4 (C3 A4): their bytes must stay as they are,
    // whatever the C library does with single bytes of that value.
    VQCmnString s("\xC3\x84x\xC3\xA4Y");
    s.makeLower(0);
    EXPECT_STREQ(text(s), "\xC3\x84x\xC3\xA4y");
    s.makeUpper(0);
    EXPECT_STREQ(text(s), "\xC3\x84X\xC3\xA4Y");
    // A start inside a character leaves that character alone too.
    VQCmnString t("\xC3\xA4"
                  "ab");
    // Index 1 is the second byte of the two-byte character, so the change takes effect only from
    // the "a" at index 2.
    t.makeUpper(1);
    EXPECT_STREQ(text(t), "\xC3\xA4"
                          "AB");
}

TEST(StringFormat, ReplacesWhateverWasThere) {
    // The three starting states are null, a blank block and a real text; the result must not
    // depend on which it was.
    for (const char *before : {static_cast<const char *>(nullptr), "", "some old text"}) {
        VQCmnString s(before);
        s.format("%d", 7);
        EXPECT_STREQ(text(s), "7");
    }
    VQCmnString s("x");
    s.Format("%s=%04d", "n", 42);
    EXPECT_STREQ(text(s), "n=0042");
    // An empty result still leaves a block, whereas a null format leaves the string null.
    s.format("%s", "");
    ASSERT_NE(text(s), nullptr);
    EXPECT_STREQ(text(s), "");
}

TEST(StringFormat, LongResultsAreNotCut) {
    const std::string longText(5000, 'k');
    VQCmnString s("short");
    s.format("<%s>", longText.c_str());
    EXPECT_EQ(std::string(text(s)), "<" + longText + ">");

    // Also when the old text was long: the result is never limited to it.
    VQCmnString big(std::string(1200, 'o').c_str());
    big.format("%s%s", longText.c_str(), longText.c_str());
    // Two texts of 5000 make 10000, well past the 1200 characters held before.
    EXPECT_EQ(big.getLength(), 10000u);
}

TEST(StringFormat, ArgumentsMayPointIntoTheString) {
    VQCmnString s("hello");
    // Both arguments lie in the text being replaced, the second being "lo". Writing the result
    // straight over them would destroy the input while it is still being read.
    s.format("%s-%s", text(s), text(s) + 3);
    EXPECT_STREQ(text(s), "hello-lo");

    // Long enough for the heap scratch path, and a block large enough to keep.
    const std::string seed(600, 'a');
    VQCmnString t(seed.c_str());
    // Room for 2000 while the result needs only 600 + 1 + 10 = 611 characters, so the block can be
    // kept even though the arguments point into it.
    char *buffer = t.getBuffer(2000);
    ASSERT_NE(buffer, nullptr);
    t.format("%s|%s", text(t), text(t) + 590);
    EXPECT_EQ(text(t), buffer);
    EXPECT_EQ(std::string(text(t)), seed + "|" + std::string(10, 'a'));

    // Long enough for the heap scratch, with a block too small to keep.
    VQCmnString u(seed.c_str());
    // The result of 1200 characters outgrows the block made for 600, and that old block must live
    // until both arguments have been read.
    u.format("%s%s", text(u), text(u));
    EXPECT_EQ(std::string(text(u)), seed + seed);
}

TEST(StringFormat, KeepsTheBlockWhileTheResultFits) {
    VQCmnString s;
    char *buffer = s.getBuffer(100);
    ASSERT_NE(buffer, nullptr);
    s.format("%d", 12345);
    // The block is judged by its capacity, not by its text, which was empty: five digits fit into
    // the room for 100.
    EXPECT_EQ(text(s), buffer);
    EXPECT_STREQ(buffer, "12345");

    const std::string wide(300, 'w');
    // 300 characters exceed the 100 asked for above. Only the text is checked here, since the
    // address may change.
    s.format("%s", wide.c_str());
    EXPECT_EQ(std::string(text(s)), wide);
}

TEST(StringFormat, NullFormatLeavesItEmpty) {
    VQCmnString s("x");
    const char *noFormat = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The old "x" must go as well: a null format clears the string instead of leaving it as it
    // was.
    s.format(noFormat);
#pragma GCC diagnostic pop
    EXPECT_EQ(text(s), nullptr);
}

TEST(StringWide, ClonesIntoTaskMemory) {
    VQCmnString none;
    // A string without a block still yields an allocated text holding only the terminator, so a
    // caller can read and free the result in the same way. The caller owns it and frees it with
    // CoTaskMemFree.
    char16_t *empty = none.cloneToWCHAR();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], u'\0');
    CoTaskMemFree(empty);

    VQCmnString s("a\xC3\xA9\xF0\x9F\x98\x80z"); // a, U+00E9, U+1F600, z
    char16_t *wide = VQCmnString::cloneToWCHAR(s);
    ASSERT_NE(wide, nullptr);
    // U+1F600 lies outside the basic plane and takes a surrogate pair, so these four characters
    // become five UTF-16 units.
    EXPECT_EQ(std::u16string(wide), std::u16string(u"a\u00E9\U0001F600z"));
    CoTaskMemFree(wide);
}

TEST(StringWide, FollowsTheThreadCodePage) {
    // The call returns the page in force before, which is kept so that it can be put back; 0 would
    // mean that the switch failed.
    const unsigned previous = VQCmnSetThreadCodePage(1252);
    ASSERT_NE(previous, 0u);
    VQCmnString s("\xE9\x80"); // e acute and the euro sign in 1252
    char16_t *wide = s.cloneToWCHAR();
    // Restored before the checks: a failing ASSERT leaves the test at once, and the thread would
    // keep page 1252 for the tests after it.
    VQCmnSetThreadCodePage(previous);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), std::u16string(u"\u00E9\u20AC"));
    CoTaskMemFree(wide);
}

// Each operation whose copy or join fails ends empty (null).
TEST(StringOutOfMemory, CopiesJoinsAndFormatEndEmpty) {
    const std::string longText(1000, 'L');
    struct Case {
        const char *name;
        // The returned pointer is good only for a null check, because rows that build a temporary
        // have destroyed it by the time they return.
        std::function<const char *(VQCmnString &)> run;
        // Passed to the failure switch as its first argument; with 0 in each row, the first
        // allocation is the one that fails.
        long passes;
    };
    // Built before any failure switch exists, as is longText, so the injected failure hits the
    // operation and not its input.
    VQCmnString source("source");
    const Case cases[] = {
        {"construct text", [](VQCmnString &) { return text(VQCmnString("t")); }, 0},
        {"construct char", [](VQCmnString &) { return text(VQCmnString('c')); }, 0},
        {"construct copy", [&](VQCmnString &) { return text(VQCmnString(source)); }, 0},
        {"construct pointer", [&](VQCmnString &) { return text(VQCmnString(&source)); }, 0},
        {"assign string", [&](VQCmnString &s) { return text(s = source); }, 0},
        {"assign text", [](VQCmnString &s) { return text(s = "new"); }, 0},
        {"assign char", [](VQCmnString &s) { return text(s = 'n'); }, 0},
        {"construct view",
         [](VQCmnString &) { return text(VQCmnString(std::string_view("view"))); }, 0},
        {"construct std::string", [&](VQCmnString &) { return text(VQCmnString(longText)); }, 0},
        {"assign view", [](VQCmnString &s) { return text(s = std::string_view("v")); }, 0},
        {"assign std::string", [&](VQCmnString &s) { return text(s = longText); }, 0},
        {"plus text", [](VQCmnString &s) { return text(s + "x"); }, 0},
        {"plus string", [&](VQCmnString &s) { return text(s + source); }, 0},
        {"plus char", [](VQCmnString &s) { return text(s + 'x'); }, 0},
        {"plus equals text", [](VQCmnString &s) { return text(s += "x"); }, 0},
        {"plus equals string", [&](VQCmnString &s) { return text(s += source); }, 0},
        {"plus equals char", [](VQCmnString &s) { return text(s += 'x'); }, 0},
        {"format short",
         [](VQCmnString &s) {
             // The result is much longer than "old", so it cannot reuse that block and has to
             // allocate.
             s.format("%d%s", 12345, "a longer text than the old one");
             return text(s);
         },
         0},
        {"format long scratch",
         [&](VQCmnString &s) {
             s.format("%s", longText.c_str());
             return text(s);
         },
         0},
    };
    for (const Case &c : cases) {
        // A non-empty start matters: a null result then shows that the old text was dropped, not
        // that nothing was there.
        VQCmnString s("old");
        const char *result = nullptr;
        long injected = 0;
        {
            // Exactly one failure is armed, and only within this block. The count is read before
            // the switch goes out of scope.
            VQCmnTestAllocationFailures failing(c.passes, 1);
            result = c.run(s);
            injected = failing.injected();
        }
        // Guards the check below: a count of 0 would mean that the operation never asked for
        // memory and the row proves nothing.
        EXPECT_EQ(injected, 1) << c.name;
        EXPECT_EQ(result, nullptr) << c.name;
    }
}

TEST(StringOutOfMemory, AssignmentReleasesTheOldText) {
    VQCmnString s("old");
    {
        VQCmnTestAllocationFailures failing(0, 1);
        s = "new";
    }
    // A failed assignment does not fall back to "old"; the string ends null.
    EXPECT_EQ(text(s), nullptr);
    EXPECT_EQ(s.isEmpty(), 1);
    // With the switch gone, the string takes a new text as usual.
    s = "works again";
    EXPECT_STREQ(text(s), "works again");
}

TEST(StringOutOfMemory, GetBufferAndReplaceKeepTheOldText) {
    VQCmnString s("abcabc");
    const char *before = text(s);
    {
        VQCmnTestAllocationFailures failing(0, 1);
        // Unlike assignment, a failed growth is reported by null alone, and the string keeps its
        // block and text.
        EXPECT_EQ(s.getBuffer(100), nullptr);
        EXPECT_EQ(failing.injected(), 1);
    }
    EXPECT_EQ(text(s), before);
    {
        VQCmnTestAllocationFailures failing(0, 1);
        // "b" occurs twice in "abcabc", yet the result is 0: a replacement that runs out of memory
        // reports the same count as one without a match.
        EXPECT_EQ(s.replace("b", "xyz"), 0);
        EXPECT_EQ(failing.injected(), 1);
    }
    EXPECT_EQ(text(s), before);
    EXPECT_STREQ(text(s), "abcabc");
}

TEST(StringOutOfMemory, FormatIntoAFittingBlockNeedsNoMemory) {
    VQCmnString s;
    char *buffer = s.getBuffer(64);
    ASSERT_NE(buffer, nullptr);
    {
        // Up to 100 allocations would fail here, so a count of 0 shows that formatting "fits 1"
        // into the room for 64 asked for none.
        VQCmnTestAllocationFailures failing(0, 100);
        s.format("%s %d", "fits", 1);
        EXPECT_EQ(failing.injected(), 0);
    }
    EXPECT_EQ(text(s), buffer);
    EXPECT_STREQ(buffer, "fits 1");
}

TEST(StringOutOfMemory, CloneToWideReturnsNull) {
    VQCmnString s("text");
    // Declared after the string, so the string's own allocation is already done and the failure
    // falls on the wide copy.
    VQCmnTestAllocationFailures failing(0, 1);
    EXPECT_EQ(s.cloneToWCHAR(), nullptr);
    EXPECT_EQ(failing.injected(), 1);
}

} // namespace
