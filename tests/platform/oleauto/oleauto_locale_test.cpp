// SPDX-License-Identifier: Apache-2.0
// LCIDs beyond the five the layer keeps in a table: their separators,
// currency symbols, short-date order and boolean words come from the
// system's locale data; an LCID that no data describes is refused rather
// than read with another locale's conventions.
#include "platform/oleauto/oleauto_text_support.h"

#include <vqcmn/oleauto.h>

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using oletext::fromText;
using oletext::r8;
using oletext::text;

struct LocaleCase {
    LCID lcid;
    std::u16string input;
    VARTYPE target;
    std::string expected;
};

void expectLocaleCases(const std::vector<LocaleCase> &cases, USHORT flags = 0) {
    for (const LocaleCase &c : cases) {
        EXPECT_EQ(fromText(c.input, c.target, c.lcid, flags), c.expected)
            << oletext::utf8(c.input.data(), c.input.size()) << " under " << std::hex << c.lcid;
    }
}

TEST(OleLocale, EveryLocaleReadsItsOwnSeparators) {
    expectLocaleCases({
        {0x0410, u"18,25", VT_R8, "R8:18.25"}, // Italian
        {0x0413, u"18,25", VT_R8, "R8:18.25"}, // Dutch
        {0x0C0C, u"18,25", VT_R8, "R8:18.25"}, // French (Canada)
        {0x0419, u"18,25", VT_R8, "R8:18.25"}, // Russian
        {0x0411, u"18.25", VT_R8, "R8:18.25"}, // Japanese
        {0x0410, u"1.234,5", VT_R8, "R8:1234.5"},
        {0x0413, u"1.234,5", VT_R8, "R8:1234.5"},
        {0x0C0C, u"1\u00A0234,5", VT_R8, "R8:1234.5"},
        {0x0C0C, u"1 234,5", VT_R8, "R8:1234.5"},
        {0x0419, u"1\u00A0234,5", VT_R8, "R8:1234.5"},
        {0x0411, u"1,234.5", VT_R8, "R8:1234.5"},
        {0x0807, u"1'234.5", VT_R8, "R8:1234.5"}, // German (Switzerland)
        {0x0807, u"1\u2019234.5", VT_R8, "R8:1234.5"},
        {0x0410, u"18.25", VT_R8, "R8:1825"}, // the full stop groups thousands there
        {0x0419, u"18.25", VT_R8, "!MISMATCH"},
        {0x0410, u"18,25", VT_CY, "CY:182500"},
        {0x0410, u"2,5", VT_I4, "I4:2"},
        // The currency symbol where the locale writes it.
        {0x0410, u"18,25 \u20AC", VT_R8, "R8:18.25"},
        {0x0419, u"18,25 \u20BD", VT_R8, "R8:18.25"},
        {0x0C0C, u"18,25 $", VT_R8, "R8:18.25"},
        {0x0C0C, u"$18,25", VT_R8, "R8:18.25"},
        {0x0411, u"\uFFE518", VT_I4, "I4:18"},
        {0x0413, u"\u20AC 18,25", VT_R8, "R8:18.25"},
    });
}

TEST(OleLocale, EveryLocaleWritesItsOwnDecimalSeparator) {
    for (const LCID lcid : {LCID{0x0410}, LCID{0x0413}, LCID{0x0C0C}, LCID{0x0419}}) {
        EXPECT_EQ(text(r8(18.25), lcid), "18,25") << std::hex << lcid;
        EXPECT_EQ(text(r8(1234567.5), lcid), "1234567,5") << std::hex << lcid;
        EXPECT_EQ(text(r8(5.6789E-12), lcid), "5,6789E-12") << std::hex << lcid;
    }
    EXPECT_EQ(text(r8(18.25), 0x0411), "18.25");
    EXPECT_EQ(text(r8(18.25), 0x10410), "18,25"); // a sort order does not matter
}

TEST(OleLocale, EveryLocaleReadsItsShortDateOrder) {
    // 2000-01-02 is day 36527.
    expectLocaleCases({
        {0x0410, u"2/1/2000", VT_DATE, "DATE:36527"}, // day, month, year
        {0x0413, u"2-1-2000", VT_DATE, "DATE:36527"}, // with a hyphen
        {0x0419, u"2.1.2000 12:00", VT_DATE, "DATE:36527.5"},
        {0x0C0C, u"00-1-2", VT_DATE, "DATE:36527"}, // year, month, day
        {0x0411, u"2000/1/2", VT_DATE, "DATE:36527"},
        {0x0412, u"2000. 1. 2.", VT_DATE, "DATE:36527"}, // Korean, blanks after the separators
        {0x0412, u"2000. 1. 2. 06:00", VT_DATE, "DATE:36527.25"},
        {0x0411, u"2/1/2000", VT_DATE, "!MISMATCH"},
        {0x0410, u"2.1.2000", VT_DATE, "!MISMATCH"},
        {0x0411, u"2000-01-02", VT_DATE, "DATE:36527"}, // the ISO-like form is read everywhere
    });
}

TEST(OleLocale, LocalBoolFollowsTheLanguage) {
    for (const LCID lcid : {LCID{0x0C07}, LCID{0x0807}}) { // German (Austria, Switzerland)
        EXPECT_EQ(text(oletext::boolean(VARIANT_TRUE), lcid, VARIANT_LOCALBOOL), "Wahr");
    }
    EXPECT_EQ(text(oletext::boolean(VARIANT_FALSE), 0x0C0C, VARIANT_LOCALBOOL), "Faux");
    EXPECT_EQ(text(oletext::boolean(VARIANT_TRUE), 0x0410, VARIANT_LOCALBOOL), "True");
    EXPECT_EQ(fromText(u"FAUX", VT_BOOL, 0x080C, VARIANT_LOCALBOOL), "BOOL:0");
}

TEST(OleLocale, AnLcidNoDataDescribesIsRefused) {
    // Not an LCID; a sublanguage that English does not have; Latin, which
    // the locale data names but does not describe.
    for (const LCID lcid : {LCID{0x1234}, LCID{0x5409}, LCID{0x0476}, LCID{0x0C00}}) {
        EXPECT_EQ(fromText(u"18,25", VT_R8, lcid), "!INVALIDARG") << std::hex << lcid;
        EXPECT_EQ(fromText(u"1", VT_I4, lcid), "!INVALIDARG") << std::hex << lcid;
        EXPECT_EQ(fromText(u"1/2/2000", VT_DATE, lcid), "!INVALIDARG") << std::hex << lcid;
        EXPECT_EQ(fromText(u"2", VT_BOOL, lcid), "!INVALIDARG") << std::hex << lcid;
        EXPECT_EQ(text(r8(18.25), lcid), "!INVALIDARG") << std::hex << lcid;
        EXPECT_EQ(text(oletext::boolean(VARIANT_TRUE), lcid, VARIANT_LOCALBOOL), "!INVALIDARG");
        // A conversion without text does not read the locale.
        EXPECT_EQ(oletext::convert(r8(18.25), VT_I4, lcid), "I4:18") << std::hex << lcid;
    }
    EXPECT_EQ(fromText(u"true", VT_BOOL, 0x1234), "!INVALIDARG");
}

class OleDefaultLocale : public ::testing::Test {
protected:
    void TearDown() override { VQCmnSetDefaultLocale(0x0409); }
};

TEST_F(OleDefaultLocale, AnyKnownLcidCanBeTheProcessSetting) {
    EXPECT_EQ(VQCmnSetDefaultLocale(0x0410), 0x0409u);
    EXPECT_EQ(VQCmnGetDefaultLocale(), 0x0410u);
    for (const LCID lcid : {LOCALE_SYSTEM_DEFAULT, LOCALE_USER_DEFAULT, LOCALE_NEUTRAL}) {
        EXPECT_EQ(fromText(u"18,25", VT_R8, lcid), "R8:18.25") << std::hex << lcid;
        EXPECT_EQ(text(r8(18.25), lcid), "18,25") << std::hex << lcid;
    }
    // An LCID nobody knows falls back to US English, as the header says.
    for (const LCID unknown : {LCID{0x1234}, LCID{0x0476}}) {
        VQCmnSetDefaultLocale(0x0410);
        EXPECT_EQ(VQCmnSetDefaultLocale(unknown), 0x0410u);
        EXPECT_EQ(VQCmnGetDefaultLocale(), 0x0409u);
    }
}

// Threads that meet LCIDs for the first time together all read the same
// conventions.
TEST(OleLocale, FirstUseFromManyThreadsAgrees) {
    const std::vector<LCID> lcids = {0x0415, 0x0405, 0x040E, 0x041D,
                                     0x0416, 0x0C0A, 0x0406, 0x0414};
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (std::size_t i = 0; i < lcids.size(); ++i) {
                const LCID lcid = lcids[(i + static_cast<std::size_t>(t)) % lcids.size()];
                seen[static_cast<std::size_t>(t)].push_back(fromText(u"18,25", VT_R8, lcid) + " " +
                                                            text(r8(1.5), lcid));
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (const std::vector<std::string> &results : seen) {
        ASSERT_EQ(results.size(), lcids.size());
        for (const std::string &result : results) {
            EXPECT_EQ(result, "R8:18.25 1,5");
        }
    }
}

} // namespace
