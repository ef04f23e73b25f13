// SPDX-License-Identifier: Apache-2.0
// Numbers and booleans to and from text as VariantChangeTypeEx reads and
// writes them: blanks and signs, "&H"/"&O" forms in the target's width,
// currency symbols, the digits and exponent form of real numbers, and the
// words for true and false.
#include "platform/oleauto/oleauto_text_support.h"

#include <vqcmn/oleauto.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using oletext::fromText;
using oletext::r4;
using oletext::r8;
using oletext::text;

// Checks how VariantChangeTypeEx reads numbers, dates and booleans from text and how it writes
// real numbers and booleans as text. Most reading tests are tables of TextCase rows that
// expectTextCases runs through fromText under one locale and one set of flags. The writing tests
// compare the result of text with literal strings. For real numbers there is also a generated
// test: digitsOf reduces the written text to digits and an exponent, and expectedDigits derives
// the same pair from the exact binary value, so layout and rounding are checked apart.
struct TextCase {
    std::u16string text;
    VARTYPE target;
    std::string expected;
};

// A mismatch does not stop the loop, so one run reports each failing row. The message repeats the
// input and the target, and prints the locale in hex to match the constants used in the calls.
void expectTextCases(const std::vector<TextCase> &cases, LCID lcid = 0x0409, USHORT flags = 0) {
    for (const TextCase &c : cases) {
        EXPECT_EQ(fromText(c.text, c.target, lcid, flags), c.expected)
            << oletext::utf8(c.text.data(), c.text.size()) << " to vt " << c.target << " under "
            << std::hex << lcid;
    }
}

// Blanks are skipped at both ends and between a sign and its digits, so "- 5" is -5. A blank
// between digits ends the number, which makes "1 2" a mismatch and not 12, and a sign with nothing
// but blanks after it is no number.
TEST(OleTextNumbers, BlanksIncludeFormFeedAndVerticalTabAndMayFollowASign) {
    expectTextCases({
        {u"\f12\v", VT_I4, "I4:12"},
        {u"\v\f 7.5 \f", VT_R8, "R8:7.5"},
        {u"+ 0 ", VT_I4, "I4:0"},
        {u" + 0", VT_I4, "I4:0"},
        {u"- 5", VT_I4, "I4:-5"},
        {u"-\t\f2.5", VT_R8, "R8:-2.5"},
        {u"+  12", VT_UI1, "UI1:12"},
        // A blank does not make a sign of its own or a second number.
        {u"- - 1", VT_I4, "!MISMATCH"},
        {u"+ ", VT_I4, "!MISMATCH"},
        {u"1 2", VT_I4, "!MISMATCH"},
        {u"\f", VT_I4, "!MISMATCH"},
    });
}

// The digits form a bit pattern that is then read as the target type. &H82 fills eight bits with
// the top one set, so I1 gives 130 - 256 = -126, while I2 has room to spare and gives 130. &O400
// is 256 and needs a ninth bit, hence the overflow for I1. For CY the 32-bit pattern &HFFFFFFFF is
// -1, stored as -10000.
TEST(OleTextNumbers, HexAndOctalAreReadInTheWidthOfTheTarget) {
    expectTextCases({
        // Two's complement of the target's width.
        {u"&H82", VT_I1, "I1:-126"},
        {u"&H82", VT_UI1, "UI1:130"},
        {u"&H82", VT_I2, "I2:130"},
        {u"&H8002", VT_I2, "I2:-32766"},
        {u"&HF800", VT_I2, "I2:-2048"},
        {u"&H8002", VT_UI2, "UI2:32770"},
        {u"&H8002", VT_I4, "I4:32770"},
        {u"&HFFFFFFFF", VT_I4, "I4:-1"},
        {u"&HFFFFFFFF", VT_INT, "INT:-1"},
        {u"&HFFFFFFFF", VT_UINT, "UINT:4294967295"},
        {u"&HFFFFFFFF", VT_I8, "I8:4294967295"},
        {u"&H100000000", VT_I8, "I8:4294967296"},
        {u"&H7FFFFFFFFFFFFFFF", VT_I8, "I8:9223372036854775807"},
        {u"&H8000000000000002", VT_I8, "I8:-9223372036854775806"},
        {u"&H8000000000000002", VT_UI8, "UI8:9223372036854775810"},
        {u"&hffffffffffffffff", VT_I8, "I8:-1"},
        {u"&O377", VT_I1, "I1:-1"},
        {u"&O377", VT_UI1, "UI1:255"},
        {u"&O177777", VT_I2, "I2:-1"},
        {u"&O1777777777777777777777", VT_I8, "I8:-1"},
        // Leading zeros add no bits.
        {u"&H0082", VT_I1, "I1:-126"},
        {u"&H00000000000000000001", VT_I1, "I1:1"},
        // More bits than the width holds.
        {u"&H100", VT_I1, "!OVERFLOW"},
        {u"&H100", VT_UI1, "!OVERFLOW"},
        {u"&H10000", VT_I2, "!OVERFLOW"},
        {u"&H100000000", VT_I4, "!OVERFLOW"},
        {u"&H100000000", VT_UINT, "!OVERFLOW"},
        {u"&H10000000000000000", VT_I8, "!OVERFLOW"},
        {u"&H10000000000000000", VT_UI8, "!OVERFLOW"},
        {u"&O400", VT_I1, "!OVERFLOW"},
        {u"&O2000000000000000000000", VT_UI8, "!OVERFLOW"},
        // Targets that are not integers read a 32-bit signed pattern.
        {u"&H80000000", VT_R8, "R8:-2147483648"},
        {u"&HFFFF", VT_R8, "R8:65535"},
        {u"&HFFFFFFFF", VT_CY, "CY:-10000"},
        {u"&H100000000", VT_R8, "!OVERFLOW"},
        {u"&H0", VT_BOOL, "BOOL:0"},
        {u"&H8002", VT_BOOL, "BOOL:-1"},
    });
}

// Under 0x0409 the month comes first, so 1/2/2000 is 2 January, day 36527. The time is the
// fraction of a day: 12:00 adds 0.5 and 06:00 adds 0.25. U+3000 counts as a blank at the ends as
// well as between the parts.
TEST(OleTextNumbers, IdeographicSpaceSeparatesDateAndTime) {
    expectTextCases({
        {u"2000-01-02\u300012:00:00", VT_DATE, "DATE:36527.5"},
        {u"1/2/2000\u300006:00", VT_DATE, "DATE:36527.25"},
        {u"\u30001/2/2000\u3000", VT_DATE, "DATE:36527"},
        {u"1/2/2000\u3000x", VT_DATE, "!MISMATCH"},
    });
}

// A minus before or after the symbol, parentheses and a trailing minus each give -5. The symbol
// needs digits with it, may stand only once in front, and does not combine with the &H form. The
// CY row stores 1200.68 * 10000 = 12006800.
TEST(OleTextNumbers, CurrencySymbolWhereTheLocaleWritesIt) {
    expectTextCases({
        {u"$12.5", VT_R8, "R8:12.5"},
        {u"$1,200.68", VT_CY, "CY:12006800"},
        {u"-$5", VT_I4, "I4:-5"},
        {u"$-5", VT_I4, "I4:-5"},
        {u"($5)", VT_I4, "I4:-5"},
        {u" $ 5 ", VT_I4, "I4:5"},
        {u"$5-", VT_I4, "I4:-5"},
        {u"5$", VT_I4, "I4:5"},
        {u"\u20AC5", VT_I4, "!MISMATCH"},
        {u"$", VT_I4, "!MISMATCH"},
        {u"$$5", VT_I4, "!MISMATCH"},
        {u"$&H10", VT_I4, "!MISMATCH"},
    });
    // This locale swaps the separators: the point groups thousands and the comma starts the
    // decimals, so "-1.234,5" is -1234.5. Its symbol is accepted on both sides of the number, but
    // the dollar sign is foreign here.
    expectTextCases(
        {
            {u"12,5 \u20AC", VT_R8, "R8:12.5"},
            {u"12,5\u20AC", VT_R8, "R8:12.5"},
            {u"-1.234,5 \u20AC", VT_R8, "R8:-1234.5"},
            {u"(5 \u20AC)", VT_I4, "I4:-5"},
            {u"5 \u20AC-", VT_I4, "I4:-5"},
            {u"\u20AC12", VT_I4, "I4:12"},
            {u"$12", VT_I4, "!MISMATCH"},
            {u"12 \u20AC \u20AC", VT_I4, "I4:12"},
        },
        0x0407);
    expectTextCases({{u"\u00A33.5", VT_R8, "R8:3.5"}, {u"$3.5", VT_R8, "!MISMATCH"}}, 0x0809);
    // Here a blank groups thousands, so "1 000,5" is one number, unlike "1 2" under 0x0409.
    expectTextCases({{u"1 000,5 \u20AC", VT_R8, "R8:1000.5"}}, 0x040C);
}

// In these rows the plain form is used while the rounded value stays below 1E+15 and needs at most
// 15 decimal places. 5.6789E-11 needs exactly 15 and stays plain; 5.6789E-12 would need 16 and
// gets an exponent. So does 1/300, although it is not small, because its 15 significant digits
// would reach the 17th place.
TEST(OleTextNumbers, DoubleTextHasFifteenDigitsPlainWhereTheyFit) {
    struct RealCase {
        double value;
        std::string expected;
    };
    const std::vector<RealCase> cases = {
        {5.6789E-5, "0.000056789"},
        {-5.6789E-5, "-0.000056789"},
        {5.6789E-11, "0.000000000056789"},
        {5.6789E-12, "5.6789E-12"},
        {1E-5, "0.00001"},
        {1E-15, "0.000000000000001"},
        {1.5E-15, "1.5E-15"},
        {1E-16, "1E-16"},
        {1.0 / 3, "0.333333333333333"},
        {1.0 / 300, "3.33333333333333E-03"},
        {0.1234567890123456, "0.123456789012346"},
        {0.01234567890123456, "1.23456789012346E-02"},
        {1E+14, "100000000000000"},
        {999999999999999.0, "999999999999999"},
        {1E+15, "1E+15"},
        {1.234E+16, "1.234E+16"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {999999999999999.9, "1E+15"},           // rounding carries into the next power of ten
        {999999999999998.5, "999999999999999"}, // an exact tie rounds away from zero
        {-999999999999998.5, "-999999999999999"},
        {1234.5, "1234.5"},
        {100.0, "100"},
        {1E+300, "1E+300"},
        {1E-300, "1E-300"},
        {4.9406564584124654E-324, "4.94065645841247E-324"},
    };
    for (const RealCase &c : cases) {
        EXPECT_EQ(text(r8(c.value)), c.expected) << oletext::shortest(c.value);
    }
    // The decimal separator follows the locale in the plain form and in the exponent form alike.
    EXPECT_EQ(text(r8(5.6789E-5), 0x0407), "0,000056789");
    EXPECT_EQ(text(r8(1.234E+16), 0x0407), "1,234E+16");
}

// The same layout with a limit of seven: 1E-7 fits in seven decimal places, 1.5E-7 would need
// eight. 654322.25 is exact in a float, so its eighth digit is a true tie, and it rounds to
// 654322.3; the negative value moves away from zero in the same way.
TEST(OleTextNumbers, FloatTextHasSevenDigitsAndTiesRoundUp) {
    struct FloatCase {
        float value;
        std::string expected;
    };
    const std::vector<FloatCase> cases = {
        {0.000005f, "0.000005"},  {1E-7f, "0.0000001"},          {1.5E-7f, "1.5E-07"},
        {1E+8f, "1E+08"},         {1.2E+15f, "1.2E+15"},         {3.14159265f, "3.141593"},
        {654322.25f, "654322.3"}, {-654322.25f, "-654322.3"},    {1234568.5f, "1234569"},
        {9999999.0f, "9999999"},  {16777216.0f, "1.677722E+07"}, {0.1f, "0.1"},
    };
    for (const FloatCase &c : cases) {
        EXPECT_EQ(text(r4(c.value)), c.expected) << oletext::shortest(c.value);
    }
}

// The significant digits (no trailing zeros) and the decimal exponent of the
// first, of a number text in either form.
struct Digits {
    std::string digits;
    // The power of ten of the first significant digit: 2 for "123", -3 for "0.005".
    int exponent;
    bool operator==(const Digits &) const = default;
};

// Drops the sign and expects a point as the decimal separator, which the default locale of text
// provides. For "3.33E-03" the point follows one digit, giving 1 - 0 - 1 = 0, and the written
// exponent then makes it -3.
Digits digitsOf(const std::string &number) {
    Digits out{"", 0};
    int pointPlace = -1; // digits read before the point
    int read = 0;
    std::size_t at = number[0] == '-' ? 1 : 0;
    int leadingZeros = 0;
    for (; at < number.size() && number[at] != 'E'; ++at) {
        if (number[at] == '.') {
            pointPlace = read;
            continue;
        }
        ++read;
        // Only zeros ahead of the first significant digit are skipped; the zeros inside 1002 are
        // kept as digits.
        if (out.digits.empty() && number[at] == '0') {
            ++leadingZeros;
            continue;
        }
        out.digits += number[at];
    }
    // Text without a point has it after the last digit, so "100" gives 3 - 0 - 1 = 2.
    if (pointPlace < 0) {
        pointPlace = read;
    }
    out.exponent = pointPlace - leadingZeros - 1;
    if (at < number.size()) {
        out.exponent += std::stoi(number.substr(at + 1));
    }
    // Trailing zeros carry no information once the exponent is known: "100" and "1E+02" both
    // become the digit 1 with exponent 2.
    while (out.digits.size() > 1 && out.digits.back() == '0') {
        out.digits.pop_back();
    }
    return out;
}

// Every significant digit of magnitude (a double's expansion ends within
// 800 digits) and the decimal exponent of the first.
Digits exactDigits(double magnitude) {
    char exact[1100];
    // With 800 places after the point nothing is rounded off, so the digits are the exact binary
    // value. The buffer holds them plus the leading digit, the point and the exponent.
    const auto written =
        std::to_chars(exact, exact + sizeof(exact), magnitude, std::chars_format::scientific, 800);
    const std::string all(exact, written.ptr);
    const std::size_t e = all.find('e');
    // Joins the digit before the point with those after it. In "1.25e+00" the e is at index 4, so
    // two characters are taken from index 2, giving "125".
    std::string digits = all.substr(0, 1) + all.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    return {digits, std::stoi(all.substr(e + 1))};
}

// magnitude rounded to precision digits, ties away from zero.
Digits expectedDigits(double magnitude, int precision) {
    Digits exact = exactDigits(magnitude);
    const auto kept = static_cast<std::size_t>(precision);
    if (exact.digits.size() <= kept) {
        return exact;
    }
    // The digits are exact, so the first dropped one decides alone: a 5 means at least half,
    // whatever follows it, and rounds up.
    const bool up = exact.digits[kept] >= '5';
    exact.digits.resize(kept);
    if (up) {
        std::size_t i = kept;
        // The carry runs left through nines. If it passes the first digit, as for
        // 999999999999999.9 at 15 digits, the zeros become 1 followed by zeros and the exponent
        // rises from 14 to 15, which matches "1E+15" once the zeros are stripped.
        for (; i > 0 && exact.digits[i - 1] == '9'; --i) {
            exact.digits[i - 1] = '0';
        }
        if (i == 0) {
            exact.digits[0] = '1';
            ++exact.exponent;
        } else {
            ++exact.digits[i - 1];
        }
    }
    while (exact.digits.size() > 1 && exact.digits.back() == '0') {
        exact.digits.pop_back();
    }
    return exact;
}

// A value lies exactly halfway when its full expansion is one digit longer than the precision and
// ends in 5. 654322.25 has eight digits, so it is a tie at precision 7. This relies on exactDigits
// having removed trailing zeros.
bool isTie(double magnitude, int precision) {
    const std::string digits = exactDigits(magnitude).digits;
    return digits.size() == static_cast<std::size_t>(precision) + 1 && digits.back() == '5';
}

// Against the exact decimal value: random bit patterns, and dyadic
// fractions m / 2^s of every size, among them exact ties.
TEST(OleTextNumbers, RealTextRoundsTheExactValue) {
    // The fixed seed repeats the same sequence of states in each run. The seed must not be zero,
    // because shifts and exclusive-ors would then yield zero for ever.
    std::uint64_t state = 2463534242;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int doubleTies = 0;
    int floatTies = 0;
    for (int i = 0; i < 20000; ++i) {
        double value;
        // Raw bit patterns reach the whole exponent range. Infinities, NaNs and zero are skipped
        // because they have no significant digits to compare.
        if (i % 4 == 0) {
            const std::uint64_t bits = next();
            std::memcpy(&value, &bits, sizeof(value));
            if (!std::isfinite(value) || value == 0) {
                continue;
            }
        } else {
            // The remainder is taken before the | 1, so m is odd, not zero and below 2^53, and
            // converts to double exactly. Dividing an odd m by 2^s with s above 0 gives exactly s
            // decimals ending in 5 (3 / 4 = 0.75), which is how ties arise.
            const std::uint64_t m = next() % (std::uint64_t{1} << (1 + next() % 53)) | 1;
            value = std::ldexp(static_cast<double>(m), -static_cast<int>(next() % 30));
            value = next() % 2 == 0 ? value : -value;
        }
        EXPECT_EQ(digitsOf(text(r8(value))), expectedDigits(std::fabs(value), 15))
            << oletext::shortest(value);
        doubleTies += isTie(std::fabs(value), 15);
        // The float is checked against its own exact value, not that of the double it came from.
        // Narrowing can give infinity or zero, which have no digits to compare.
        const float single = static_cast<float>(value);
        if (std::isfinite(single) && single != 0) {
            EXPECT_EQ(digitsOf(text(r4(single))), expectedDigits(std::fabs(single), 7))
                << oletext::shortest(single);
            floatTies += isTie(std::fabs(single), 7);
        }
    }
    // The values did reach ties.
    EXPECT_GT(doubleTies, 100);
    EXPECT_GT(floatTies, 100);
}

TEST(OleTextBool, LocalBoolUsesTheLocaleWords) {
    struct WordCase {
        LCID lcid;
        std::string trueWord;
        std::string falseWord;
    };
    for (const WordCase &c : std::vector<WordCase>{{0x040C, "Vrai", "Faux"},
                                                   {0x0407, "Wahr", "Falsch"},
                                                   {0x0409, "True", "False"},
                                                   {0x0809, "True", "False"},
                                                   {LOCALE_INVARIANT, "True", "False"}}) {
        EXPECT_EQ(text(oletext::boolean(VARIANT_TRUE), c.lcid, VARIANT_LOCALBOOL), c.trueWord);
        EXPECT_EQ(text(oletext::boolean(VARIANT_FALSE), c.lcid, VARIANT_LOCALBOOL), c.falseWord);
        // Read back in any letter case; the English words are always known.
        for (const std::string &word : {c.trueWord, std::string("tRUE")}) {
            // Upper-casing covers the ASCII letters only, which is enough for the words in this
            // table, and lets each char widen directly to a UTF-16 unit.
            std::u16string upper;
            for (const char ch : word) {
                upper += static_cast<char16_t>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
            }
            EXPECT_EQ(fromText(upper, VT_BOOL, c.lcid, VARIANT_LOCALBOOL), "BOOL:-1") << word;
        }
        const std::u16string falseWord(c.falseWord.begin(), c.falseWord.end());
        EXPECT_EQ(fromText(u" " + falseWord + u" ", VT_BOOL, c.lcid, VARIANT_LOCALBOOL), "BOOL:0");
    }
    // The English words stay with VARIANT_ALPHABOOL.
    EXPECT_EQ(text(oletext::boolean(VARIANT_TRUE), 0x040C, VARIANT_ALPHABOOL), "True");
    // Without the flag, and in another language, a locale's word is no boolean.
    expectTextCases({{u"Vrai", VT_BOOL, "!MISMATCH"}, {u"Faux", VT_BOOL, "!MISMATCH"}}, 0x040C);
    // The flag adds the words of the requested locale and no others: under 0x0407 "Wahr" is true
    // while "Vrai" stays a mismatch.
    expectTextCases({{u"Vrai", VT_BOOL, "!MISMATCH"}, {u"Wahr", VT_BOOL, "BOOL:-1"}}, 0x0407,
                    VARIANT_LOCALBOOL);
}

// The symbol stands before the number once and after it any number of
// times, in every locale whichever side it writes it on.
TEST(OleTextNumbers, CurrencySymbolRepeatedAndAfterTheNumber) {
    expectTextCases({
        {u"$11$$", VT_I4, "I4:11"},
        {u"11 $", VT_I4, "I4:11"},
        {u"11$ $", VT_R8, "R8:11"},
        {u"$11.5 $", VT_CY, "CY:115000"},
        {u"($11$)", VT_I4, "I4:-11"},
        {u"11$-", VT_I4, "I4:-11"},
        {u"11$x", VT_I4, "!MISMATCH"},
        {u"11\u20AC", VT_I4, "!MISMATCH"},
    });
    // The French locale writes the symbol after the number, yet one in front is read too, even
    // with more of them behind.
    expectTextCases(
        {
            {u"\u20AC12", VT_I4, "I4:12"},
            {u"\u20AC12\u20AC\u20AC", VT_I4, "I4:12"},
            {u"12 \u20AC\u20AC", VT_R8, "R8:12"},
            {u"\u20AC12,5", VT_R8, "R8:12.5"},
            {u"$12", VT_I4, "!MISMATCH"},
        },
        0x040C);
}

// These forms match letter for letter in upper case and without inner blanks, though blanks around
// the whole are skipped. They are words for VT_BOOL only; as VT_I4 the same text is a mismatch.
TEST(OleTextBool, HashWordsAreBooleans) {
    expectTextCases({
        {u"#TRUE#", VT_BOOL, "BOOL:-1"},
        {u"#FALSE#", VT_BOOL, "BOOL:0"},
        {u" #TRUE# ", VT_BOOL, "BOOL:-1"},
        {u"#true#", VT_BOOL, "!MISMATCH"},
        {u"#False#", VT_BOOL, "!MISMATCH"},
        {u"#True#", VT_BOOL, "!MISMATCH"},
        {u"#TRUE", VT_BOOL, "!MISMATCH"},
        {u"TRUE#", VT_BOOL, "!MISMATCH"},
        {u"# TRUE #", VT_BOOL, "!MISMATCH"},
        {u"#TRUE#", VT_I4, "!MISMATCH"},
    });
}

} // namespace
