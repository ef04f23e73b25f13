// SPDX-License-Identifier: Apache-2.0
// Tests of vartype2string, variant2string and variantWithType2string:
// every type's text, arrays, cuts, locales and bad input.
#include <vqcmn/diagtext.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/platform.h>
#include <vqcmn/testing.h>
#include <vqcmn/variant.h>

#include "variant/variant_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_view_literals;
using varianttest::bstrVariant;
using varianttest::bstrVectorVariant;
using varianttest::makeDecimal;
using varianttest::vectorVariant;

// 13:45:30 on 16 March 2023.
const DATE kAfternoon = 45001.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0;

// Builds a variant by setting the type code and letting fill write the value. Nothing checks that
// fill writes the member that belongs to the type, so the two must be kept in step. As fill is a
// plain function pointer, the lambdas passed in cannot capture anything.
VQCmnVariant typed(VARTYPE type, void (*fill)(VARIANT &)) {
    VQCmnVariant v;
    v.vt = type;
    fill(v);
    return v;
}

// Also checks that the returned pointer is the string's own text and not some other buffer. The
// result is copied into a std::string because text is destroyed on return, and a null result
// becomes "<null>" so that it shows up as a failed comparison.
std::string plain(const VARIANT &v, unsigned long locale = 0x0409) {
    VQCmnString text;
    const char *result = variant2string(&text, &v, locale);
    EXPECT_EQ(result, static_cast<const char *>(text));
    return result ? result : "<null>";
}

// The counterpart of plain for the text with the type mark, with the same pointer check and the
// same handling of null.
std::string withType(const VARIANT &v, unsigned long locale = 0x0409) {
    VQCmnString text;
    const char *result = variantWithType2string(&text, &v, locale);
    EXPECT_EQ(result, static_cast<const char *>(text));
    return result ? result : "<null>";
}

struct TextCase {
    const char *name;
    VQCmnVariant value;
    unsigned long locale;
    const char *plain;
    const char *withType;
};

// The marked text is the type name with the plain text in parentheses, except for EMPTY, which
// stands alone. CY counts ten-thousandths, so 12345 reads 1.2345 and -15000 reads -1.5, or "-1,5"
// under 0x0407. An int argument makes a BOOL, and whatever is not zero reads TRUE, 1 as well as
// -1.
TEST(VariantText, ScalarsAsTheTypeTableWritesThem) {
    const TextCase cases[] = {
        {"empty", VQCmnVariant(), 0x0409, "", "EMPTY"},
        {"I2", VQCmnVariant(static_cast<short>(-3)), 0x0409, "-3", "I2(-3)"},
        {"I4", VQCmnVariant(-7L), 0x0409, "-7", "I4(-7)"},
        {"I4 minimum", VQCmnVariant(static_cast<long>(std::numeric_limits<std::int32_t>::min())),
         0x0409, "-2147483648", "I4(-2147483648)"},
        {"INT", typed(VT_INT, [](VARIANT &v) { v.intVal = -5; }), 0x0409, "-5", "INT(-5)"},
        {"R4", VQCmnVariant(1.5f), 0x0409, "1.5", "R4(1.5)"},
        {"R8", VQCmnVariant(1.5), 0x0409, "1.5", "R8(1.5)"},
        {"R8 under a comma locale", VQCmnVariant(1.5), 0x0407, "1,5", "R8(1,5)"},
        {"R8 under a French locale", VQCmnVariant(-0.25), 0x040C, "-0,25", "R8(-0,25)"},
        {"R8 third", VQCmnVariant(1.0 / 3.0), 0x0409, "0.333333333333333", "R8(0.333333333333333)"},
        {"CY", VQCmnVariant(12345LL), 0x0409, "1.2345", "CY(1.2345)"},
        {"CY under a comma locale", VQCmnVariant(-15000LL), 0x0407, "-1,5", "CY(-1,5)"},
        {"DECIMAL", VQCmnVariant(makeDecimal(15, 1, true)), 0x0409, "-1.5", "DECIMAL(-1.5)"},
        {"DATE shows the time of day only", typed(VT_DATE, [](VARIANT &v) { v.date = kAfternoon; }),
         0x0409, "13:45:30", "DATE(13:45:30)"},
        {"DATE zero", typed(VT_DATE, [](VARIANT &v) { v.date = 0.0; }), 0x0409, "00:00:00",
         "DATE(00:00:00)"},
        {"BSTR", VQCmnVariant("abc"), 0x0409, "abc", "BSTR(abc)"},
        {"empty BSTR", VQCmnVariant(""), 0x0409, "", "BSTR()"},
        {"null BSTR", varianttest::takeBstr(nullptr), 0x0409, "(null)", "BSTR((null))"},
        {"BSTR up to its first NUL", bstrVariant(u"ab\0cd"sv), 0x0409, "ab", "BSTR(ab)"},
        {"BSTR in UTF-8", VQCmnVariant("gr\xC3\xBC\xC3\x9F"), 0x0409, "gr\xC3\xBC\xC3\x9F",
         "BSTR(gr\xC3\xBC\xC3\x9F)"},
        {"BOOL 1", VQCmnVariant(1), 0x0409, "TRUE", "BOOL(TRUE)"},
        {"BOOL true", VQCmnVariant(-1), 0x0409, "TRUE", "BOOL(TRUE)"},
        {"BOOL high bit", VQCmnVariant(0x8000), 0x0409, "TRUE", "BOOL(TRUE)"},
        {"BOOL false", VQCmnVariant(0), 0x0409, "FALSE", "BOOL(FALSE)"},
        {"I1 keeps its sign", VQCmnVariant(static_cast<char>(-1)), 0x0409, "-1", "I1(-1)"},
        {"UI1", VQCmnVariant(static_cast<unsigned char>(255)), 0x0409, "255", "UI1(255)"},
        {"UI2", VQCmnVariant(static_cast<unsigned short>(65535)), 0x0409, "65535", "UI2(65535)"},
        {"UI4", VQCmnVariant(0xFFFFFFFFu), 0x0409, "4294967295", "UI4(4294967295)"},
        {"UINT", typed(VT_UINT, [](VARIANT &v) { v.uintVal = 0xFFFFFFFEu; }), 0x0409, "4294967294",
         "UINT(4294967294)"},
        // What a long or unsigned long beyond 32 bits becomes shows its number.
        {"I8 from a long", VQCmnVariant(-(1L << 40)), 0x0409, "-1099511627776",
         "I8(-1099511627776)"},
        {"I8 minimum",
         typed(VT_I8, [](VARIANT &v) { v.llVal = std::numeric_limits<LONGLONG>::min(); }), 0x0407,
         "-9223372036854775808", "I8(-9223372036854775808)"},
        {"UI8 from an unsigned long", VQCmnVariant(~0ul), 0x0409, "18446744073709551615",
         "UI8(18446744073709551615)"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain(c.value, c.locale), c.plain);
        EXPECT_EQ(withType(c.value, c.locale), c.withType);
    }
}

// Both functions give the same text here, with the full type code in eight hex digits. The flags
// stay visible: 0x2000 marks an array and 0x4000 a reference, so an array of I4 by reference is
// 0x2000 + 0x4000 + 3 = 0x6003. A single I8 has a text of its own, but an array of I8 falls in
// this group.
TEST(VariantText, TypesWithoutTextShowTheTypeCode) {
    VARIANT byReference;
    VariantInit(&byReference);
    // byReference only points at this variable, which therefore has to live as long as the variant
    // is used.
    LONG referenced = 5;
    byReference.vt = VT_BYREF | VT_I4;
    byReference.plVal = &referenced;

    SAFEARRAY *variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VQCmnVariant arrayOfVariants = varianttest::arrayVariant(VT_VARIANT, variants);

    SAFEARRAY *numbers = SafeArrayCreateVector(VT_I4, 0, 1);
    // pparray needs the address of a variable that holds the array pointer, so pointed must stay
    // in scope while arrayByReference is used.
    SAFEARRAY *pointed = numbers;
    VQCmnVariant owner = varianttest::arrayVariant(VT_I4, numbers);
    VARIANT arrayByReference;
    VariantInit(&arrayByReference);
    arrayByReference.vt = VT_ARRAY | VT_BYREF | VT_I4;
    arrayByReference.pparray = &pointed;

    VARIANT arrayOfEmpty;
    VariantInit(&arrayOfEmpty);
    arrayOfEmpty.vt = VT_ARRAY | VT_EMPTY;

    const struct {
        const char *name;
        VARIANT value;
        const char *text;
    } cases[] = {
        {"VT_NULL", typed(VT_NULL, [](VARIANT &) {}), "VARIANT vt; 0x00000001"},
        {"VT_ERROR", typed(VT_ERROR, [](VARIANT &v) { v.scode = 5; }), "VARIANT vt; 0x0000000A"},
        {"array of VT_I8", varianttest::vectorVariant<LONGLONG>(VT_I8, 0, {1}),
         "VARIANT vt; 0x00002014"},
        {"by reference", byReference, "VARIANT vt; 0x00004003"},
        {"array of VARIANT", arrayOfVariants, "VARIANT vt; 0x0000200C"},
        {"array by reference", arrayByReference, "VARIANT vt; 0x00006003"},
        {"array of VT_EMPTY", arrayOfEmpty, "VARIANT vt; 0x00002000"},
        {"unknown code", typed(0xFFFF, [](VARIANT &) {}), "VARIANT vt; 0x0000FFFF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain(c.value), c.text);
        EXPECT_EQ(withType(c.value), c.text);
    }
}

// The form is "[lower,upper] (elements)", with the type name put directly in front. An empty array
// has an upper bound one below its lower one, hence "[0,-1] ()". BOOL elements read 1 and 0 where
// a single BOOL reads TRUE or FALSE. The separator ", " stays the same under a comma locale, so
// 1.5 and 2 become "1,5, 2".
TEST(VariantText, OneDimensionalArrays) {
    const TextCase cases[] = {
        {"I4", vectorVariant<LONG>(VT_I4, 0, {1, 2, 3}), 0x0409, "[0,2] (1, 2, 3)",
         "I4[0,2] (1, 2, 3)"},
        {"empty", vectorVariant<LONG>(VT_I4, 0, {}), 0x0409, "[0,-1] ()", "I4[0,-1] ()"},
        {"negative lower bound", vectorVariant<SHORT>(VT_I2, -1, {-1, 0}), 0x0409, "[-1,0] (-1, 0)",
         "I2[-1,0] (-1, 0)"},
        {"BOOL shows 1 and 0", vectorVariant<VARIANT_BOOL>(VT_BOOL, 0, {VARIANT_TRUE, 0}), 0x0409,
         "[0,1] (1, 0)", "BOOL[0,1] (1, 0)"},
        {"CY element by element", vectorVariant<LONGLONG>(VT_CY, 0, {12345, 10000}), 0x0409,
         "[0,1] (1.2345, 1)", "CY[0,1] (1.2345, 1)"},
        {"R8 under a comma locale", vectorVariant<double>(VT_R8, 0, {1.5, 2.0}), 0x0407,
         "[0,1] (1,5, 2)", "R8[0,1] (1,5, 2)"},
        {"R4", vectorVariant<float>(VT_R4, 0, {0.5f}), 0x0409, "[0,0] (0.5)", "R4[0,0] (0.5)"},
        {"DECIMAL", vectorVariant<DECIMAL>(VT_DECIMAL, 0, {makeDecimal(12, 1, false)}), 0x0409,
         "[0,0] (1.2)", "DECIMAL[0,0] (1.2)"},
        {"DATE", vectorVariant<DATE>(VT_DATE, 0, {kAfternoon}), 0x0409, "[0,0] (13:45:30)",
         "DATE[0,0] (13:45:30)"},
        {"BSTR with a null element", bstrVectorVariant(0, {u"a", nullptr, u"b"}), 0x0409,
         "[0,2] (a, (null), b)", "BSTR[0,2] (a, (null), b)"},
        {"I1 keeps its sign", vectorVariant<signed char>(VT_I1, 0, {-1}), 0x0409, "[0,0] (-1)",
         "I1[0,0] (-1)"},
        {"UI1", vectorVariant<unsigned char>(VT_UI1, 0, {255}), 0x0409, "[0,0] (255)",
         "UI1[0,0] (255)"},
        {"UI2", vectorVariant<USHORT>(VT_UI2, 0, {65535}), 0x0409, "[0,0] (65535)",
         "UI2[0,0] (65535)"},
        {"UI4", vectorVariant<ULONG>(VT_UI4, 0, {4294967295u}), 0x0409, "[0,0] (4294967295)",
         "UI4[0,0] (4294967295)"},
        {"INT", vectorVariant<INT>(VT_INT, 0, {-2}), 0x0409, "[0,0] (-2)", "INT[0,0] (-2)"},
        {"UINT", vectorVariant<UINT>(VT_UINT, 0, {2}), 0x0409, "[0,0] (2)", "UINT[0,0] (2)"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain(c.value, c.locale), c.plain);
        EXPECT_EQ(withType(c.value, c.locale), c.withType);
    }
}

TEST(VariantText, MultiDimensionalArraysShowDimensionOneAndStorageOrder) {
    // Each bound is the number of elements, then the lowest index: 10 to 11 and 0 to 2, six
    // elements in all.
    SAFEARRAYBOUND bounds[2] = {{2, 10}, {3, 0}};
    SAFEARRAY *array = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(array, nullptr);
    LONG *data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void **>(&data)), S_OK);
    // Numbers the elements in the order they lie in memory, so that the expected 1 to 6 proves the
    // text follows storage and not some order of the indexes.
    for (LONG i = 0; i < 6; ++i) {
        data[i] = i + 1;
    }
    // Gives back the test's own lock, so that the count checked at the end shows only what the
    // conversions left behind.
    SafeArrayUnaccessData(array);
    VQCmnVariant matrix = varianttest::arrayVariant(VT_I4, array);
    // Dimension 1 is the first bound given: 2 elements from 10.
    const std::string head = "[10,11] (";
    EXPECT_EQ(plain(matrix), head + "1, 2, 3, 4, 5, 6)");
    EXPECT_EQ(withType(matrix), "I4" + head + "1, 2, 3, 4, 5, 6)");
    // A lock left by a conversion would keep the array from being destroyed later.
    EXPECT_EQ(array->cLocks, 0u);
}

// The limits count bytes of the converted text: 90 for a single value, without its type mark, and
// 80 for an array element. A character that does not fit whole is dropped. With "a" and two-byte
// characters, 1 + 44 * 2 = 89 bytes fit and the next would reach 91; for an element 1 + 39 * 2 =
// 79. Four-byte characters give 22 * 4 = 88 and exactly 20 * 4 = 80.
TEST(VariantText, CutsStopAtTheLimitAndBeforeAPartialCharacter) {
    const std::u16string ascii(120, u'a');
    // The single "a" makes the byte offsets odd. Without it 45 two-byte characters would fill the
    // 90 bytes exactly and no character would straddle the limit.
    std::u16string umlauts = u"a";
    umlauts.append(60, u'\u00E9'); // two bytes each in UTF-8
    std::u16string faces;
    for (int i = 0; i < 30; ++i) {
        faces += u"\U0001F600"; // four bytes, two UTF-16 units
    }
    const std::string e = "\xC3\xA9";
    auto repeat = [](const std::string &unit, int count) {
        std::string result;
        for (int i = 0; i < count; ++i) {
            result += unit;
        }
        return result;
    };
    const struct {
        const char *name;
        // A reference, so the three strings above must outlive the table.
        const std::u16string &text;
        std::string value;   // at most 90 bytes
        std::string element; // at most 80 bytes
    } cases[] = {
        {"ascii", ascii, std::string(90, 'a'), std::string(80, 'a')},
        {"two-byte characters", umlauts, "a" + repeat(e, 44), "a" + repeat(e, 39)},
        {"surrogate pairs", faces, repeat("\xF0\x9F\x98\x80", 22), repeat("\xF0\x9F\x98\x80", 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VQCmnVariant value = bstrVariant(c.text);
        EXPECT_EQ(plain(value), c.value);
        EXPECT_EQ(withType(value), "BSTR(" + c.value + ")");
        // The short second element shows that a cut ends only its own element and that the list
        // goes on after it.
        VQCmnVariant array = bstrVectorVariant(0, {c.text.c_str(), u"z"});
        EXPECT_EQ(plain(array), "[0,1] (" + c.element + ", z)");
    }
}

TEST(VariantText, OddByteLengthTextEndsAtItsLastWholeOrHalfCharacter) {
    // 13 bytes: six characters and a half one, which the zero after it
    // completes; the text stops at the zero character that follows.
    VQCmnVariant odd;
    odd.vt = VT_BSTR;
    // The byte length is odd on purpose. Halving it would give six characters and lose the "g", so
    // the expected text shows that the zero character ends the value, not the length.
    odd.bstrVal = SysAllocStringByteLen("a\0b\0c\0d\0e\0f\0g", 13);
    ASSERT_NE(odd.bstrVal, nullptr);
    EXPECT_EQ(plain(odd), std::string("abcdefg"));
    EXPECT_EQ(withType(odd), std::string("BSTR(abcdefg)"));
}

// In code page 1252 this character is the single byte 0xE9, so 90 of them fit, where UTF-8 would
// hold only 45.
TEST(VariantText, CutCountsBytesOfTheThreadCodePage) {
    std::u16string umlauts(100, u'\u00E9');
    VQCmnVariant value = bstrVariant(umlauts);
    // Returns the page that was set before, which is needed to restore it; 0 would mean that the
    // change failed.
    const unsigned previous = VQCmnSetThreadCodePage(1252);
    ASSERT_NE(previous, 0u);
    const std::string text = plain(value);
    // Restored before the result is checked, so that later tests on this thread do not run with
    // page 1252.
    VQCmnSetThreadCodePage(previous);
    EXPECT_EQ(text, std::string(90, '\xE9'));
}

// The same string takes a short text after a long one, then an array, then an empty value, so a
// leftover of an earlier result would show.
TEST(VariantText, ReplacesWhatTheStringHeld) {
    VQCmnString text(std::string(500, 'x').c_str());
    VQCmnVariant five(5L);
    EXPECT_STREQ(variant2string(&text, &five, 0x0409), "5");
    VQCmnVariant array = vectorVariant<LONG>(VT_I4, 0, {1});
    EXPECT_STREQ(variantWithType2string(&text, &array, 0x0409), "I4[0,0] (1)");
    VQCmnVariant empty;
    EXPECT_STREQ(variant2string(&text, &empty, 0x0409), "");
}

// The byte limits apply to one text at a time and not to the list: this result has 9 + 999 * 3 + 2
// = 3008 characters.
TEST(VariantText, LongArraysAreShownWhole) {
    SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, 1000);
    VQCmnVariant bytes = varianttest::arrayVariant(VT_UI1, array);
    // The elements of a new array are zero, so each reads "0".
    std::string expected = "[0,999] (";
    for (int i = 0; i < 1000; ++i) {
        expected += i < 999 ? "0, " : "0)";
    }
    EXPECT_EQ(plain(bytes), expected);
}

// The type name comes from the type code alone, so the marked text can still say "I4 ARRAY" when
// the elements cannot be read, while the plain text is empty.
TEST(VariantTextBadInput, UnreadableArraysShowNoValue) {
    VQCmnVariant nullArray;
    nullArray.vt = VT_ARRAY | VT_I4;

    // A descriptor without dimensions: its bounds cannot be read.
    SAFEARRAY noDimensions;
    std::memset(&noDimensions, 0, sizeof noDimensions);
    // The right element size for I4, so the missing dimensions are the only thing wrong with this
    // descriptor.
    noDimensions.cbElements = 4;
    noDimensions.fFeatures = FADF_STATIC;
    VARIANT withoutBounds;
    VariantInit(&withoutBounds);
    withoutBounds.vt = VT_ARRAY | VT_I4;
    withoutBounds.parray = &noDimensions;

    // Arrays whose elements are not what the type code says.
    VQCmnVariant doubles = vectorVariant<double>(VT_R8, 0, {1.0});
    // A plain VARIANT copy shares the array with doubles. Only the copy gets the wrong type code;
    // doubles keeps the right one for its own cleanup.
    VARIANT doublesAsI4 = doubles;
    doublesAsI4.vt = VT_ARRAY | VT_I4;
    VQCmnVariant texts = bstrVectorVariant(0, {u"abc"});
    // A BSTR element is a pointer, which with 64-bit pointers is as large as a double. Comparing
    // element sizes would not catch this case or the reverse one below, where a double would be
    // followed as a pointer.
    VARIANT textsAsR8 = texts;
    textsAsR8.vt = VT_ARRAY | VT_R8;
    VQCmnVariant numbers = vectorVariant<double>(VT_R8, 0, {1.0});
    VARIANT numbersAsBstr = numbers;
    numbersAsBstr.vt = VT_ARRAY | VT_BSTR;

    const struct {
        const char *name;
        // Pointers, so that the table adds no further copies of variants that share an array.
        const VARIANT *value;
        const char *withType;
    } cases[] = {
        {"null array", &nullArray, "I4 ARRAY"},
        {"no bounds", &withoutBounds, "I4 ARRAY"},
        {"R8 elements under I4", &doublesAsI4, "I4 ARRAY"},
        {"BSTR elements under R8", &textsAsR8, "R8 ARRAY"},
        {"R8 elements under BSTR", &numbersAsBstr, "BSTR ARRAY"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain(*c.value), "");
        EXPECT_EQ(withType(*c.value), c.withType);
    }
}

// A DECIMAL allows scales from 0 to 28, and 1e10 days lie far past the last date the platform
// accepts. The marked text keeps the type name and shows empty parentheses.
TEST(VariantTextBadInput, ValuesThePlatformCannotConvertShowEmpty) {
    DECIMAL badScale = makeDecimal(1, 29, false);
    VQCmnVariant decimal(badScale);
    const struct {
        const char *name;
        VQCmnVariant value;
        const char *plain;
        const char *withType;
    } cases[] = {
        {"decimal scale beyond 28", decimal, "", "DECIMAL()"},
        {"date beyond the year 9999", typed(VT_DATE, [](VARIANT &v) { v.date = 1e10; }), "",
         "DATE()"},
        {"date not a number",
         typed(VT_DATE, [](VARIANT &v) { v.date = std::numeric_limits<double>::quiet_NaN(); }), "",
         "DATE()"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain(c.value), c.plain);
        EXPECT_EQ(withType(c.value), c.withType);
    }
    // A failed element leaves its place empty and the next one is still shown, so the positions in
    // the list stay right.
    VQCmnVariant dates = vectorVariant<DATE>(VT_DATE, 0, {1e10, kAfternoon});
    EXPECT_EQ(plain(dates), "[0,1] (, 13:45:30)");
    VQCmnString text;
    // A missing variant gives the empty text, not null.
    EXPECT_STREQ(variant2string(&text, nullptr, 0x0409), "");
}

TEST(VariantTextOutOfMemory, FailedConversionsGiveEmptyParts) {
    // The string holds a long text, so storing the result needs no memory.
    VQCmnString text(std::string(200, 'x').c_str());
    // The three variants are made before the failures start, since building them may need memory
    // itself.
    VQCmnVariant number(1.5);
    VQCmnVariant texts = bstrVectorVariant(0, {u"a", u"b"});
    VQCmnVariant value("abc");
    VQCmnTestAllocationFailures fail(0, 1000000);
    // Formatting the number fails, but the mark and its parentheses are still written.
    EXPECT_STREQ(variantWithType2string(&text, &number, 0x0409), "R8()");
    // Every element copy fails: the elements show empty.
    EXPECT_STREQ(variant2string(&text, &texts, 0x0409), "[0,1] (, )");
    // A BSTR needs no copy to be shown.
    EXPECT_STREQ(variant2string(&text, &value, 0x0409), "abc");
    // Without this check the test could pass although no allocation had been made to fail.
    EXPECT_GT(fail.injected(), 0);
}

TEST(VariantTextOutOfMemory, NoRoomForTheResultLeavesTheStringEmpty) {
    VQCmnVariant array = vectorVariant<LONG>(VT_I4, 0, {1, 2});
    // The string starts empty here, so it has no room to reuse. That is the difference from the
    // test above, and why the result is null instead of a text with gaps.
    VQCmnString text;
    VQCmnTestAllocationFailures fail(0, 1000000);
    EXPECT_EQ(variant2string(&text, &array, 0x0409), nullptr);
    // After the failure the string must still be usable and report no content.
    EXPECT_EQ(text.getLength(), 0u);
}

TEST(VariantTextThreads, ThreadsWithStringsOfTheirOwnGetTheirOwnTexts) {
    // All threads read the same variants and never change them; only the result string belongs to
    // each thread.
    const VQCmnVariant values[] = {
        VQCmnVariant(1.5),
        VQCmnVariant("gr\xC3\xBC\xC3\x9F"),
        vectorVariant<LONG>(VT_I4, 0, {1, 2, 3}),
        bstrVectorVariant(0, {u"a", u"b"}),
    };
    // Matches values by index. The locale used below is 0x0407, hence "1,5".
    const char *const expected[] = {"R8(1,5)", "BSTR(gr\xC3\xBC\xC3\x9F)", "I4[0,2] (1, 2, 3)",
                                    "BSTR[0,1] (a, b)"};
    // One counter for each thread, so that no two threads write to the same element and no lock is
    // needed.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and has to live until the threads are joined.
        threads.emplace_back([&, t] {
            VQCmnString text;
            for (int round = 0; round < 500; ++round) {
                for (int i = 0; i < 4; ++i) {
                    // Each thread starts at a different value, so that different types are
                    // converted at the same time: thread 1 takes 1, 2, 3, 0 while thread 0 takes
                    // 0, 1, 2, 3.
                    const int which = (i + t) % 4;
                    if (std::string(variantWithType2string(&text, &values[which], 0x0407)) !=
                        expected[which]) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    // Joining comes before the counters are read and before the variants the threads use go out of
    // scope.
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(VartypeText, NamesScalarsAndTheirArrays) {
    const struct {
        VARTYPE type;
        const char *name;
    } names[] = {
        {VT_EMPTY, "EMPTY"}, {VT_I2, "I2"},           {VT_I4, "I4"},     {VT_R4, "R4"},
        {VT_R8, "R8"},       {VT_CY, "CY"},           {VT_DATE, "DATE"}, {VT_BSTR, "BSTR"},
        {VT_BOOL, "BOOL"},   {VT_DECIMAL, "DECIMAL"}, {VT_I1, "I1"},     {VT_UI1, "UI1"},
        {VT_UI2, "UI2"},     {VT_UI4, "UI4"},         {VT_INT, "INT"},   {VT_UINT, "UINT"},
    };
    VQCmnString text;
    for (const auto &n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_STREQ(vartype2string(&text, n.type), n.name);
        // An array of EMPTY has no name; its code 0x2000 is among the cases of the next test.
        if (n.type != VT_EMPTY) {
            EXPECT_EQ(
                std::string(vartype2string(&text, static_cast<unsigned short>(VT_ARRAY | n.type))),
                std::string(n.name) + " ARRAY");
        }
    }
}

// A code without a name is shown whole, flags included: 0x4003 is a reference to I4 and 0x2014 an
// array of I8. The wording differs from the "VARIANT vt;" that the value functions write for the
// same codes.
TEST(VartypeText, OtherCodesShowTheirValue) {
    const struct {
        unsigned short type;
        const char *text;
    } cases[] = {
        {VT_NULL, "VARTYPE 0x00000001"}, {0x2014, "VARTYPE 0x00002014"},
        {0x4003, "VARTYPE 0x00004003"},  {0x2000, "VARTYPE 0x00002000"},
        {0x200C, "VARTYPE 0x0000200C"},  {0x6003, "VARTYPE 0x00006003"},
        {0x1003, "VARTYPE 0x00001003"},  {0xFFFF, "VARTYPE 0x0000FFFF"},
        {0x2015, "VARTYPE 0x00002015"},
    };
    VQCmnString text;
    for (const auto &c : cases) {
        EXPECT_STREQ(vartype2string(&text, c.type), c.text);
    }
}

// The mark of a value is the name of its type (of its elements for an array):
// "I8(5)" and "I8" alike. Types whose values have no text (an array of I8
// among them) have no name either.
TEST(VartypeText, AgreesWithTheMarkOfEveryValue) {
    // The C++ type of the argument picks the variant type. A long that fits 32 bits becomes I4 and
    // a larger one I8, while a long long becomes CY, so 42L and 12345LL get different marks.
    const VQCmnVariant values[] = {
        VQCmnVariant(5000000000L),
        VQCmnVariant(~0ul),
        VQCmnVariant(42L),
        VQCmnVariant(1.5),
        VQCmnVariant("x"),
        VQCmnVariant(12345LL),
        typed(VT_UI2, [](VARIANT &v) { v.uiVal = 7; }),
        vectorVariant<LONG>(VT_I4, 0, {1, 2}),
    };
    VQCmnString name;
    for (const VQCmnVariant &value : values) {
        const std::string marked = withType(value);
        SCOPED_TRACE(marked);
        // The mark ends at the first "(" or "[": "I4[0,1] (1, 2)" and "I4(42)" both leave "I4".
        const std::string mark = marked.substr(0, marked.find_first_of("(["));
        // The mask removes the array flag, 0x2003 becoming 0x0003; otherwise the name would read
        // "I4 ARRAY" and not match the mark.
        const auto type =
            static_cast<unsigned short>(value.vt & VT_TYPEMASK); // arrays: the element
        EXPECT_EQ(vartype2string(&name, type), mark);
    }
    // The exception to the rule above: a single I8 has a name, an array of them has none, and both
    // functions fall back to the code.
    const VQCmnVariant arrayOfI8 = vectorVariant<LONGLONG>(VT_I8, 0, {1});
    EXPECT_EQ(withType(arrayOfI8), "VARIANT vt; 0x00002014");
    EXPECT_STREQ(vartype2string(&name, arrayOfI8.vt), "VARTYPE 0x00002014");
}

} // namespace
