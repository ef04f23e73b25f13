// SPDX-License-Identifier: Apache-2.0
// Wide conversions and multi-byte text in the thread's code page.
#include "platform/os/kernel.h"
#include "platform/text/mb_text.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <vqcmn/platform.h>

namespace {

using vqcmn::text::mbCharLength;
using vqcmn::text::mbFindAnyOf;
using vqcmn::text::mbFindText;

// Sets the calling thread's code page for one scope.
class ThreadCodePage {
public:
    // The set call returns the page that was active before, which is kept for the destructor.
    explicit ThreadCodePage(unsigned page) : previous_(VQCmnSetThreadCodePage(page)) {}
    ~ThreadCodePage() { VQCmnSetThreadCodePage(previous_); }
    // A copy would restore the old page a second time, possibly over one set in the meantime.
    ThreadCodePage(const ThreadCodePage &) = delete;
    ThreadCodePage &operator=(const ThreadCodePage &) = delete;

private:
    unsigned previous_;
};

// Converts in two calls, the first with no buffer to learn the size. The explicit length lets
// embedded NULs through and adds no terminator. A failed conversion gives an empty string, and so
// does empty text, because a length of 0 is refused.
std::u16string toWide(UINT page, const std::string &text, DWORD flags = 0) {
    const int needed =
        MultiByteToWideChar(page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(needed), u'\0');
    if (needed > 0) {
        // The buffer has exactly the size asked for, so both calls have to agree on the count.
        EXPECT_EQ(needed, MultiByteToWideChar(page, flags, text.data(),
                                              static_cast<int>(text.size()), wide.data(), needed));
    }
    return wide;
}

// The reverse of toWide, with the same two calls. No default character is passed, because an
// explicit CP_UTF8 refuses one.
std::string toBytes(UINT page, const std::u16string &wide, DWORD flags = 0) {
    const int needed = WideCharToMultiByte(page, flags, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(needed), '\0');
    if (needed > 0) {
        EXPECT_EQ(needed,
                  WideCharToMultiByte(page, flags, wide.data(), static_cast<int>(wide.size()),
                                      text.data(), needed, nullptr, nullptr));
    }
    return text;
}

TEST(WideConversion, Utf8ToUtf16ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        const char *name;
        std::string input;
        std::u16string expected;
    };
    // The longest start of a possible sequence gives one U+FFFD, so E2 82 before "x" gives one. In
    // E0 80 AF the 80 cannot follow E0, so each byte gives its own. Some literals are split
    // because a hex escape would take a following letter such as "A" as another digit.
    const std::vector<Case> cases = {
        {"ascii, 2, 3 and 4 bytes", "A\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E",
         u"A\u00E9\u20AC\U0001D11E"},
        {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"lone lead at end", "x\xC3", u"x\uFFFD"},
        {"truncated 3-byte", "\xE2\x82x", u"\uFFFDx"},
        {"truncated 4-byte",
         "\xF0\x9F\x98"
         "A",
         u"\uFFFDA"},
        {"overlong 2-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong 3-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lone continuation",
         "\x80"
         "a",
         u"\uFFFDa"},
        {"invalid bytes", "\xFE\xFF", u"\uFFFD\uFFFD"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toWide(CP_UTF8, c.input), c.expected) << c.name;
        // The expected text itself tells whether the input was valid. This works as long as no row
        // contains a genuine U+FFFD.
        const bool valid = c.expected.find(u'\uFFFD') == std::u16string::npos;
        SetLastError(0);
        // The strict flag rejects the whole input instead of replacing parts. The first row gives
        // 5 units, as its last character needs a surrogate pair; invalid rows give 0.
        const int strict = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.input.data(),
                                               static_cast<int>(c.input.size()), nullptr, 0);
        EXPECT_EQ(strict, valid ? static_cast<int>(c.expected.size()) : 0) << c.name;
        if (!valid) {
            EXPECT_EQ(GetLastError(), DWORD{ERROR_NO_UNICODE_TRANSLATION}) << c.name;
        }
    }
}

TEST(WideConversion, SizesAndBufferRules) {
    char16_t buffer[8];
    // -1 converts and counts the NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xC3\xA9", -1, nullptr, 0), 4);
    // Three characters and the NUL fill the 4 units exactly, so an exact fit must be accepted.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xC3\xA9", -1, buffer, 4), 4);
    // Compared with an explicit length so that the written NUL is part of the check.
    EXPECT_EQ(std::u16string(buffer, 4), std::u16string(u"ab\u00E9\0", 4));
    // An explicit length does not add a NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 2, buffer, 8), 2);
    // One unit too few fails.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xC3\xA9", -1, buffer, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
    // A surrogate pair is never split at the end of the buffer.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9D\x84\x9E", 4, buffer, 1), 0);

    char bytes[8];
    // 1 byte for "a", 3 for the euro sign and 1 for the NUL.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a\u20AC", -1, nullptr, 0, nullptr, nullptr), 5);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a\u20AC", -1, bytes, 5, nullptr, nullptr), 5);
    EXPECT_STREQ(bytes, "a\xE2\x82\xAC");
    SetLastError(0);
    // Four bytes would hold the text but not its NUL, which counts as a failure too.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a\u20AC", -1, bytes, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
}

TEST(WideConversion, BadArgumentsFailWithTheirCodes) {
    // Static, so that the lambdas need no capture and can convert to plain function pointers.
    static char16_t wide[4];
    static char bytes[4];
    struct Case {
        const char *name;
        int (*call)();
        DWORD error;
    };
    // Each row breaks a single rule, so the code can be traced to it. Of the negative lengths only
    // -1 has a meaning, which is why -2 is refused.
    const std::vector<Case> cases = {
        {"null source", [] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"zero length", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"length -2", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", -2, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"null buffer with size",
         [] { return MultiByteToWideChar(CP_UTF8, 0, "a", -1, nullptr, 4); },
         ERROR_INVALID_PARAMETER},
        {"negative size", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", -1, wide, -1); },
         ERROR_INVALID_PARAMETER},
        {"unsupported page", [] { return MultiByteToWideChar(437, 0, "a", -1, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"flags for UTF-8",
         [] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", -1, wide, 4); },
         ERROR_INVALID_FLAGS},
        {"wide null source",
         [] { return WideCharToMultiByte(CP_UTF8, 0, nullptr, -1, bytes, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide zero length",
         [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 0, bytes, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide unsupported page",
         [] { return WideCharToMultiByte(850, 0, u"a", -1, bytes, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"default char with UTF-8",
         [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", -1, bytes, 4, "_", nullptr); },
         ERROR_INVALID_PARAMETER},
        {"flags for UTF-8 to bytes",
         [] {
             // The explicit UTF-8 page takes no such flag; of the flags tried in these tests it
             // accepts only the strict one.
             return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", -1, bytes, 4, nullptr,
                                        nullptr);
         },
         ERROR_INVALID_FLAGS},
        {"strict flag with 1252",
         [] {
             // The opposite case: the strict flag belongs to UTF-8 and is refused for a
             // single-byte page.
             return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", -1, bytes, 4, nullptr,
                                        nullptr);
         },
         ERROR_INVALID_FLAGS},
    };
    for (const Case &c : cases) {
        // Cleared for each row, so a code left by the row before cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

TEST(WideConversion, LoneSurrogatesBecomeReplacementInUtf8) {
    struct Case {
        const char *name;
        std::u16string input;
        std::string expected;
    };
    // Each unpaired unit turns into EF BF BD, the UTF-8 form of U+FFFD. A high surrogate before a
    // letter does not swallow it: D83D and "c" give the replacement and then "c".
    const std::vector<Case> cases = {
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"lone high at end", std::u16string{u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD"},
        {"lone low", std::u16string{char16_t(0xDE00), u'b'},
         "\xEF\xBF\xBD"
         "b"},
        {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"high then letter", std::u16string{char16_t(0xD83D), u'c'},
         "\xEF\xBF\xBD"
         "c"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toBytes(CP_UTF8, c.input), c.expected) << c.name;
        // No input holds U+FFFD itself, so its bytes in the expected text mark the rows that the
        // strict call must reject.
        const bool valid = c.expected.find("\xEF\xBF\xBD") == std::string::npos;
        SetLastError(0);
        const int strict =
            WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, c.input.data(),
                                static_cast<int>(c.input.size()), nullptr, 0, nullptr, nullptr);
        EXPECT_EQ(strict, valid ? static_cast<int>(c.expected.size()) : 0) << c.name;
        if (!valid) {
            EXPECT_EQ(GetLastError(), DWORD{ERROR_NO_UNICODE_TRANSLATION}) << c.name;
        }
    }
}

TEST(WideConversion, EveryCodePointRoundTripsThroughUtf8) {
    std::u16string all;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        // Surrogate values are not characters, and strict conversion would reject the whole text
        // because of them.
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        if (c < 0x10000) {
            all.push_back(static_cast<char16_t>(c));
        } else {
            // Splits the offset from 0x10000 into two halves of 10 bits. For U+1F600 the offset is
            // F600, so the units are D800 + 3D = D83D and DC00 + 200 = DE00.
            all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    // Strict in both directions, so one wrongly rejected character empties the result. U+FFFD is
    // among the input and must pass, since it is valid text when it was there from the start.
    const std::string bytes = toBytes(CP_UTF8, all, WC_ERR_INVALID_CHARS);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(toWide(CP_UTF8, bytes, MB_ERR_INVALID_CHARS), all);
}

TEST(WideConversion, Cp1252MapsEveryByteAndRoundTrips) {
    std::string every;
    for (int b = 0; b < 256; ++b) {
        every.push_back(static_cast<char>(b));
    }
    // The strict flag is accepted and finds nothing to reject, so this page treats all 256 bytes
    // as defined.
    const std::u16string wide = toWide(1252, every, MB_ERR_INVALID_CHARS);
    ASSERT_EQ(wide.size(), 256u);
    // Covers the places where the page differs from Latin-1, such as 0x80 for the euro sign. 0x81,
    // 0x8D, 0x8F, 0x90 and 0x9D have no printable character and map to the control with the same
    // number, which keeps the round trip complete.
    const std::vector<std::pair<int, char16_t>> spots = {
        {0x41, u'A'},   {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160},
        {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x99, 0x2122}, {0x9D, 0x009D},
        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const auto &[byte, unit] : spots) {
        EXPECT_EQ(wide[static_cast<std::size_t>(byte)], unit) << std::hex << byte;
    }
    // Starts as TRUE, so the final check proves that the call stores FALSE and does not merely
    // leave the variable alone.
    BOOL usedDefault = TRUE;
    char back[256];
    ASSERT_EQ(WideCharToMultiByte(1252, 0, wide.data(), 256, back, 256, nullptr, &usedDefault),
              256);
    // Built with a length because the first byte is NUL.
    EXPECT_EQ(std::string(back, 256), every);
    EXPECT_EQ(usedDefault, FALSE);
}

TEST(WideConversion, Cp1252UsesDefaultCharForMissingCharacters) {
    // U+0080 is a C1 control without a byte in 1252 (0x80 is the euro sign);
    // a surrogate pair is one character and gives one default byte.
    const std::u16string input = u"a\u0080\u2032\U0001F600\u00E9";
    BOOL usedDefault = FALSE;
    char out[16];
    int written = WideCharToMultiByte(1252, 0, input.data(), static_cast<int>(input.size()), out,
                                      16, nullptr, &usedDefault);
    // Six units become five bytes, because the pair counts once. U+2032 also gives the default and
    // not a similar-looking apostrophe.
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(written)), "a???\xE9");
    EXPECT_EQ(usedDefault, TRUE);
    // The caller's own default character takes the place of "?", and the flag pointer may be null.
    written = WideCharToMultiByte(1252, 0, input.data(), static_cast<int>(input.size()), out, 16,
                                  "#", nullptr);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(written)), "a###\xE9");
}

TEST(WideConversion, AnsiPagesFollowTheThreadsCodePage) {
    EXPECT_EQ(VQCmnGetThreadCodePage(), 65001u);
    // 0 reports a refused page, and the current one stays in force. CP_ACP is refused as well: it
    // stands for the thread's page and so cannot be its value.
    EXPECT_EQ(VQCmnSetThreadCodePage(437), 0u);
    EXPECT_EQ(VQCmnSetThreadCodePage(CP_ACP), 0u);
    EXPECT_EQ(VQCmnGetThreadCodePage(), 65001u);
    EXPECT_EQ(toWide(CP_ACP, "\xE2\x82\xAC"), u"\u20AC");
    {
        ThreadCodePage latin(1252);
        EXPECT_EQ(VQCmnGetThreadCodePage(), 1252u);
        EXPECT_EQ(toWide(CP_ACP, "\x80"), u"\u20AC");
        // The same three bytes that were one euro sign in UTF-8 are three characters here, which
        // shows that CP_THREAD_ACP follows the switch.
        EXPECT_EQ(toWide(CP_THREAD_ACP, "\xE2\x82\xAC"), u"\u00E2\u201A\u00AC");
        EXPECT_EQ(toBytes(CP_THREAD_ACP, u"\u20AC"), "\x80");
        // A page named outright is used as it is, whatever the thread has set.
        EXPECT_EQ(toWide(CP_UTF8, "\xE2\x82\xAC"), u"\u20AC");
        // Another thread keeps its own page.
        unsigned otherPage = 0;
        std::u16string otherText;
        // A new thread starts with UTF-8 and does not inherit the page of the thread that created
        // it. The join makes both results safe to read.
        std::thread([&] {
            otherPage = VQCmnGetThreadCodePage();
            otherText = toWide(CP_ACP, "\xE2\x82\xAC");
        }).join();
        EXPECT_EQ(otherPage, 65001u);
        EXPECT_EQ(otherText, u"\u20AC");
    }
    // The guard has gone out of scope and put the old page back.
    EXPECT_EQ(VQCmnGetThreadCodePage(), 65001u);
}

TEST(WideConversion, AnsiCallsInUtf8KeepTheirEightBitHabits) {
    // Code written for an 8-bit ANSI page passes MB_PRECOMPOSED and asks
    // whether the default character was used; with CP_ACP in UTF-8 both work.
    char16_t wide[4];
    // One unit and the NUL. The same flag with an explicit CP_UTF8 fails with ERROR_INVALID_FLAGS.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "\xC3\xA9", -1, wide, 4), 2);
    EXPECT_EQ(wide[0], u'\u00E9');
    char bytes[8];
    BOOL usedDefault = TRUE;
    // Two bytes and the NUL. The flag starts as TRUE, so the call has to clear it.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00E9", -1, bytes, 8, nullptr, &usedDefault), 3);
    EXPECT_EQ(usedDefault, FALSE);
    const char16_t loneSurrogate[] = {0xD800, 0};
    EXPECT_EQ(
        WideCharToMultiByte(CP_THREAD_ACP, 0, loneSurrogate, -1, bytes, 8, nullptr, &usedDefault),
        4);
    // In UTF-8 the replacement character counts as the default character, so the caller still
    // learns that something was lost.
    EXPECT_EQ(usedDefault, TRUE);
    EXPECT_STREQ(bytes, "\xEF\xBF\xBD");
}

// Shared by both search tests: pattern is a text to find in one and a set of single characters in
// the other.
struct SearchCase {
    const char *name;
    unsigned page;
    const char *text;
    const char *pattern;
    long expected; // offset of the match, -1 for none
};

// Turns a result pointer into a number that can stand in a table, with -1 for null.
long offsetOf(const char *found, const char *text) {
    return found ? static_cast<long>(found - text) : -1;
}

TEST(MultiByteText, FindTextNeverStartsInsideACharacter) {
    // A match counts only where a character begins. In C3 A9 A9 the byte at 1 belongs to the first
    // character, while the stray one at 2 or later stands for itself. E2 82 before "x" is not well
    // formed, so E2 counts alone and 82 starts a new character at 1. Only the start matters: A9 C3
    // is found at 2 although its C3 is the lead byte of the next character.
    const std::vector<SearchCase> cases = {
        {"continuation byte of e-acute", 65001, "x\xC3\xA9", "\xA9", -1},
        {"same bytes in 1252", 1252, "x\xC3\xA9", "\xA9", 2},
        {"stray continuation after a character", 65001, "a\xC3\xA9\xA9", "\xA9", 3},
        {"tail bytes of the euro sign", 65001, "\xE2\x82\xAC\xE2\x82\xAC", "\x82\xAC", -1},
        {"whole character", 65001,
         "ab\xE2\x82\xAC"
         "c",
         "\xE2\x82\xAC", 2},
        {"ascii after multi-byte", 65001,
         "\xF0\x9D\x84\x9E"
         "ab",
         "ab", 4},
        {"byte after a broken sequence", 65001, "\xE2\x82x", "\x82x", 1},
        {"second occurrence is the boundary", 65001, "\xC3\xA9\xA9\xC3\xA9", "\xA9\xC3", 2},
        {"empty pattern", 65001, "abc", "", 0},
        {"not present", 65001, "abc", "abd", -1},
        {"pattern longer than text", 65001, "ab", "abc", -1},
    };
    for (const SearchCase &c : cases) {
        // Lives for one row, so the page of a 1252 row does not carry over to the next.
        ThreadCodePage page(c.page);
        EXPECT_EQ(offsetOf(mbFindText(c.text, c.pattern), c.text), c.expected) << c.name;
    }
    EXPECT_EQ(mbFindText(nullptr, "a"), nullptr);
}

TEST(MultiByteText, FindAnyOfComparesWholeCharacters) {
    // Text and set are both split into characters before comparing, so C3 in the set does not
    // match the character C3 A9. The earliest place in the text wins, not the order of the set: in
    // "hello, world" the comma at 5 comes before the space at 6, though the space is listed first.
    const std::vector<SearchCase> cases = {
        {"continuation byte in set", 65001, "x\xC3\xA9", "\xA9", -1},
        {"same bytes in 1252", 1252, "x\xC3\xA9", "\xA9", 2},
        {"multi-byte member", 65001,
         "ab\xC3\xA9"
         "c",
         "z\xC3\xA9", 2},
        {"lead byte alone is another character", 65001, "\xC3\xA9", "\xC3", -1},
        {"first of several", 65001, "hello, world", " ,", 5},
        {"euro among members", 65001, "1\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", 1},
        {"stray byte matches itself", 65001, "\xC3\xA9\xA9", "\xA9", 2},
        {"empty set", 65001, "abc", "", -1},
    };
    for (const SearchCase &c : cases) {
        ThreadCodePage page(c.page);
        EXPECT_EQ(offsetOf(mbFindAnyOf(c.text, c.pattern), c.text), c.expected) << c.name;
    }
}

TEST(MultiByteText, CharLengthCountsWellFormedSequencesOnly) {
    // A broken, overlong, surrogate or too large sequence counts as one byte, so a scan that steps
    // by this length always moves on. Only the end of the text gives 0.
    const std::vector<std::pair<const char *, std::size_t>> utf8 = {
        {"", 0},
        {"a", 1},
        {"\xC3\xA9", 2},
        {"\xE2\x82\xAC", 3},
        {"\xF0\x9D\x84\x9E", 4},
        {"\xC3", 1},
        {"\xE2\x82x", 1},
        {"\xC0\x80", 1},
        {"\xED\xA0\x80", 1},
        {"\xF4\x90\x80\x80", 1},
        {"\xA9", 1},
    };
    for (const auto &[text, length] : utf8) {
        EXPECT_EQ(mbCharLength(text), length) << text;
    }
    // From here to the end of the test each byte is a character, so the same two bytes have length
    // 1.
    ThreadCodePage latin(1252);
    EXPECT_EQ(mbCharLength("\xC3\xA9"), 1u);
    EXPECT_EQ(mbCharLength(""), 0u);
}

TEST(MultiByteText, CompareIsBytewiseAndUnsigned) {
    EXPECT_LT(vqcmn::text::mbCompare("a", "b"), 0);
    // C3 is 195 as an unsigned byte and so sorts after "z" (122); as a signed char it would be
    // negative and sort before it.
    EXPECT_GT(vqcmn::text::mbCompare("\xC3\xA9", "z"), 0);
    EXPECT_LT(vqcmn::text::mbCompare("A", "a"), 0);
    // A text that is the start of another sorts first.
    EXPECT_LT(vqcmn::text::mbCompare("ab", "abc"), 0);
    EXPECT_EQ(vqcmn::text::mbCompare("\xC3\xA9", "\xC3\xA9"), 0);
    // Null compares as an empty text.
    EXPECT_EQ(vqcmn::text::mbCompare(nullptr, ""), 0);
}

TEST(MultiByteText, CaseFollowsTheCLocaleForEveryByte) {
    // A program starts in the "C" locale, so the C library is the reference.
    for (int b = 0; b < 256; ++b) {
        // In the "C" locale only the ASCII letters change: 65 becomes 97, while a byte such as
        // 0xE9 stays as it is. The int from 0 to 255 is in the range that the C functions accept;
        // a negative char would not be.
        EXPECT_EQ(vqcmn::text::byteToLower(b), std::tolower(b)) << b;
        EXPECT_EQ(vqcmn::text::byteToUpper(b), std::toupper(b)) << b;
    }
}

} // namespace
