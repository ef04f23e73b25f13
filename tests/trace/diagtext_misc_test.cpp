// SPDX-License-Identifier: Apache-2.0
// Tests of quality2string, accessRights2string, clipformat2string, IID2string
// and filetime2string, and of all eight conversions without a string.
#include <vqcmn/diagtext.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/testing.h>
#include <vqcmn/variant.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The top two bits of the low byte choose the word, the next four the text in parentheses, and the
// lowest two are ignored. 0xDB is 0xC0 + 0x18 + 0x03, so it reads as 0xD8 does. A substatus
// without a text leaves just the word with its trailing space. The word bits 0x80 have no meaning,
// so the whole 16-bit value is printed in hex, vendor byte included: 0x0180 gives "QUALITY
// 0x0180".
TEST(QualityText, WordSubstatusAndUndefinedQuality) {
    const struct {
        unsigned short quality;
        const char *text;
    } cases[] = {
        {0xC0, "GOOD "},
        {0xD8, "GOOD (local override)"},
        {0xDB, "GOOD (local override)"}, // limit bits do not show
        {0xC4, "GOOD "},                 // a bad substatus under GOOD shows nothing
        {0x00, "BAD "},
        {0x03, "BAD "},
        {0x04, "BAD (config error)"},
        {0x08, "BAD (not connected)"},
        {0x0C, "BAD (device failure)"},
        {0x10, "BAD (sensor failure)"},
        {0x14, "BAD (last known)"},
        {0x18, "BAD (comm failure)"},
        {0x1C, "BAD (out of service)"},
        {0x20, "BAD "},
        {0x40, "UNCERTAIN "},
        {0x44, "UNCERTAIN (last usable)"},
        {0x50, "UNCERTAIN (sensor cal)"},
        {0x56, "UNCERTAIN (egu exceeded)"},
        {0x58, "UNCERTAIN (sub normal)"},
        {0x48, "UNCERTAIN "},
        {0x12C0, "GOOD "}, // the vendor byte does not show
        {0x80, "QUALITY 0x0080"},
        {0x0180, "QUALITY 0x0180"},
        {0xFFBF, "QUALITY 0xFFBF"},
    };
    VQCmnString text;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quality);
        EXPECT_STREQ(quality2string(&text, c.quality), c.text);
    }
}

// Only the two lowest bits count. 0xFFFFFFFC has both clear and gives no text although all the
// others are set.
TEST(AccessRightsText, ReadAndWriteBits) {
    const struct {
        unsigned long rights;
        const char *text;
    } cases[] = {
        {0, ""},
        {1, "READ"},
        {2, "WRITE"},
        {3, "READ and WRITE"},
        {0xFFFFFFFCul, ""},
        {0xFFFFFFFFFFFFFFFEul, "WRITE"},
    };
    // The string starts with a text so that the first case, rights 0, shows that an empty result
    // replaces the old content.
    VQCmnString text("previous");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rights);
        EXPECT_STREQ(accessRights2string(&text, c.rights), c.text);
    }
}

TEST(ClipformatText, RegisteredNamesAndUnnamedFormats) {
    const UINT format = RegisterClipboardFormatA("VQCmn diagnostic test format");
    // Registered formats lie from 0xC000 to 0xFFFF, so the casts to unsigned short below lose
    // nothing.
    ASSERT_GE(format, 0xC000u);
    VQCmnString text("before");
    EXPECT_STREQ(clipformat2string(&text, static_cast<unsigned short>(format)),
                 "VQCmn diagnostic test format");

    // Predefined and unknown formats have no name: the text stays.
    for (unsigned short unnamed :
         {static_cast<unsigned short>(CF_TEXT), static_cast<unsigned short>(CF_UNICODETEXT),
          static_cast<unsigned short>(0xFFFE)}) {
        SCOPED_TRACE(unnamed);
        // A new string for each format, so that a text written by mistake for one cannot pass for
        // the kept text of the next.
        VQCmnString kept("kept text");
        EXPECT_STREQ(clipformat2string(&kept, unnamed), "kept text");
    }
    // With nothing to keep, the result is the empty text and not null.
    VQCmnString none;
    EXPECT_STREQ(clipformat2string(&none, CF_TEXT), "");
}

TEST(ClipformatText, LongNamesAreCutAtNinetyEightCharacters) {
    // The name has 12 + 120 = 132 characters, so the cut keeps the prefix and 86 of the letters.
    const std::string name = "long format " + std::string(120, 'n');
    const UINT format = RegisterClipboardFormatA(name.c_str());
    ASSERT_NE(format, 0u);
    VQCmnString text;
    EXPECT_EQ(std::string(clipformat2string(&text, static_cast<unsigned short>(format))),
              name.substr(0, 98));
}

TEST(ClipformatText, NoMemoryForTheBufferKeepsTheText) {
    const UINT format = RegisterClipboardFormatA("VQCmn format without room");
    VQCmnString text("short");
    // Created last, so that registering the format and filling the string are done before
    // allocations fail.
    VQCmnTestAllocationFailures fail(0, 1000);
    EXPECT_STREQ(clipformat2string(&text, static_cast<unsigned short>(format)), "short");
}

const IID kRegistered = {
    0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
const IID kUnregistered = {
    0xFEDCBA98, 0x7654, 0x3210, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
const IID kLongName = {0x0BADF00D, 0x0001, 0x0002, {0, 1, 2, 3, 4, 5, 6, 7}};
const IID kEmptyName = {0x0BADF00D, 0x0003, 0x0004, {0, 1, 2, 3, 4, 5, 6, 7}};

TEST(IIDText, RegisteredNameElseIdentifierInBraces) {
    ASSERT_EQ(VQCmnRegisterInterfaceName(kRegistered, "IVQCmnTestInterface"), S_OK);
    // A name of 100 characters does not fit the 100-byte buffer with its zero.
    ASSERT_EQ(VQCmnRegisterInterfaceName(kLongName, std::string(100, 'L').c_str()), S_OK);
    VQCmnString text("previous");
    EXPECT_STREQ(IID2string(&text, kRegistered), "IVQCmnTestInterface");
    // The last two groups come from the eight single bytes: the first two bytes form "FEDC", the
    // other six the rest.
    EXPECT_STREQ(IID2string(&text, kUnregistered), "{FEDCBA98-7654-3210-FEDC-BA9876543210}");
    EXPECT_STREQ(IID2string(&text, kLongName), "{0BADF00D-0001-0002-0001-020304050607}");
    EXPECT_STREQ(IID2string(&text, kEmptyName), "{0BADF00D-0003-0004-0001-020304050607}");
    // Registering the same identifier again replaces its name. 99 characters and the zero fill the
    // 100 bytes exactly, so the name is now used instead of the identifier.
    ASSERT_EQ(VQCmnRegisterInterfaceName(kLongName, std::string(99, 'L').c_str()), S_OK);
    EXPECT_EQ(std::string(IID2string(&text, kLongName)), std::string(99, 'L'));
}

// Unlike clipformat2string, which keeps the old text when memory runs out, IID2string empties the
// string.
TEST(IIDText, NoMemoryForTheIdentifierGivesTheEmptyText) {
    VQCmnString text(std::string(100, 'x').c_str());
    VQCmnTestAllocationFailures fail(0, 1000);
    const char *result = IID2string(&text, kUnregistered);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, "");
}

// Splits a count of 100-nanosecond ticks into the two halves of a FILETIME. 0x8000000000000000
// gives a low part of 0 and a high part of 0x80000000.
FILETIME fileTimeOf(std::uint64_t ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

// Whole days drop out and ticks below a millisecond are cut off: 500 days + 86399 seconds +
// 9999999 ticks leaves 23:59:59 and 999.9999 ms, shown as .999.
TEST(FiletimeText, TimeOfDayWithMilliseconds) {
    constexpr std::uint64_t kSecond = 10000000;
    constexpr std::uint64_t kDay = 86400 * kSecond;
    const struct {
        std::uint64_t ticks;
        const char *text;
    } cases[] = {
        {0, "00:00:00.000"},
        {(13 * 3600 + 45 * 60 + 30) * kSecond + 1239999, "13:45:30.123"}, // not rounded
        {500 * kDay + 86399 * kSecond + 9999999, "23:59:59.999"},
        // 2000-01-01 00:00:00 UTC as a file time.
        {125911584000000000ull, "00:00:00.000"},
        {0x7FFFFFFFFFFFFFFFull, "02:48:05.477"},
        {0x8000000000000000ull, ""}, // beyond what the system converts
    };
    // Shared by the cases, so the last one must clear the "02:48:05.477" left by the case before
    // it.
    VQCmnString text("previous");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ticks);
        FILETIME time = fileTimeOf(c.ticks);
        EXPECT_STREQ(filetime2string(&text, &time), c.text);
    }
    // A missing time gives the empty text; null is the answer to a missing string.
    EXPECT_STREQ(filetime2string(&text, nullptr), "");
}

// Without a string to fill there is nothing to return but null; the value
// is not even looked at.
TEST(TextWithoutString, EveryConversionReturnsNull) {
    VQCmnVariant number(5L);
    FILETIME time = fileTimeOf(0);
    EXPECT_EQ(vartype2string(nullptr, VT_I4), nullptr);
    EXPECT_EQ(variant2string(nullptr, number, 0x0409), nullptr);
    EXPECT_EQ(variantWithType2string(nullptr, number, 0x0409), nullptr);
    EXPECT_EQ(quality2string(nullptr, 0xC0), nullptr);
    EXPECT_EQ(accessRights2string(nullptr, 3), nullptr);
    EXPECT_EQ(clipformat2string(nullptr, 0xC000), nullptr);
    EXPECT_EQ(IID2string(nullptr, kUnregistered), nullptr);
    EXPECT_EQ(filetime2string(nullptr, &time), nullptr);
    EXPECT_EQ(number.toString(nullptr), nullptr);
}

} // namespace
