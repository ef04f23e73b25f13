// SPDX-License-Identifier: Apache-2.0
// DATE <-> SYSTEMTIME (rounding to the second, carry, negative dates, range),
// FILETIME -> SYSTEMTIME, and dates as text.
#include <vqcmn/oleauto.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Renders the whole result as one string, so a single comparison checks date, time, milliseconds
// and weekday and a mismatch prints readably. The fields are formatted without validation, so
// deliberately invalid values can be printed too. Eight WORDs of at most five digits plus ten
// separator characters make 50, which fits the buffer with its terminator.
std::string civil(const SYSTEMTIME &t) {
    char text[64];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u.%03u dow%u", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return text;
}

// The output structure is read only after the conversion reports success; a refused date becomes
// the text "FALSE", so failures can sit in the same table as ordinary results.
std::string fromDate(double date) {
    SYSTEMTIME t;
    return VariantTimeToSystemTime(date, &t) ? civil(t) : "FALSE";
}

// One second as a fraction of a day, the unit of a DATE. The value isn't exact in binary, so sums
// built from it also exercise the rounding to whole seconds.
constexpr double kSecond = 1.0 / 86400;

TEST(OleDate, VariantTimeToSystemTime) {
    // Day 0 is 1899-12-30. The integer part picks the day and the magnitude of the fraction gives
    // the time, even for negative values: -1.75 is day -1, 29 December, plus 0.75 of a day, hence
    // 18:00 and not 06:00 on the 28th. It follows that -0.25 and 0.25 mean the same moment.
    const struct {
        double date;
        const char *expected;
    } cases[] = {
        {0.0, "1899-12-30 00:00:00.000 dow6"},
        {2.0, "1900-01-01 00:00:00.000 dow1"},
        {2.5, "1900-01-01 12:00:00.000 dow1"},
        {36526.5, "2000-01-01 12:00:00.000 dow6"},
        {60.0, "1900-02-28 00:00:00.000 dow3"},
        {61.0, "1900-03-01 00:00:00.000 dow4"}, // no 29 February 1900
        {-1.75, "1899-12-29 18:00:00.000 dow5"},
        {-1.25, "1899-12-29 06:00:00.000 dow5"},
        {-0.25, "1899-12-30 06:00:00.000 dow6"},
        {0.25, "1899-12-30 06:00:00.000 dow6"},
        {1.0 + (13 * 3600 + 45 * 60 + 30) * kSecond, "1899-12-31 13:45:30.000 dow0"},
        // Milliseconds round to the nearest second, half up, with the carry.
        {1.0 + 0.4 * kSecond, "1899-12-31 00:00:00.000 dow0"},
        {1.0 + 0.5 * kSecond, "1899-12-31 00:00:01.000 dow0"},
        {1.0 + 59.5 * kSecond, "1899-12-31 00:01:00.000 dow0"},
        {1.0 + (86400 - 0.4) * kSecond, "1900-01-01 00:00:00.000 dow1"},
        {-1.0 - (86400 - 0.4) * kSecond, "1899-12-30 00:00:00.000 dow6"},
        {-657434.0, "0100-01-01 00:00:00.000 dow5"},
        {-657434.5, "0100-01-01 12:00:00.000 dow5"},
        {2958465.0 + 86399 * kSecond, "9999-12-31 23:59:59.000 dow5"},
        {2958465.0 + (86400 - 0.2) * kSecond, "FALSE"}, // would carry into year 10000
        {2958466.0, "FALSE"},
        {-657435.0, "FALSE"},
        {NAN, "FALSE"},
        {INFINITY, "FALSE"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fromDate(c.date), c.expected) << c.date;
    }
    EXPECT_FALSE(VariantTimeToSystemTime(1.0, nullptr));
}

TEST(OleDate, SystemTimeToVariantTime) {
    // The third initializer is wDayOfWeek, not the day. It stays 0 although this date is a
    // Saturday (6), so the conversion must succeed without relying on it.
    SYSTEMTIME t{2000, 1, 0, 1, 12, 0, 0, 999};
    double date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&t, &date));
    EXPECT_EQ(date, 36526.5) << "milliseconds are ignored";
    // The inverse of the negative rule: 29 December is day -1, and 18 hours move the value away
    // from zero, giving -1 - 0.75. Exact comparison works because 0.75 has an exact binary form.
    t = {1899, 12, 0, 29, 18, 0, 0, 0};
    ASSERT_TRUE(SystemTimeToVariantTime(&t, &date));
    EXPECT_EQ(date, -1.75);
    // The earliest accepted day, matching the lower limit in the table of the previous test.
    t = {100, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(SystemTimeToVariantTime(&t, &date));
    EXPECT_EQ(date, -657434.0);
    // Every second of a day survives the round trip.
    for (int second = 0; second < 86400; second += 7) {
        // A step of 7 shares no factor with 60, so the samples still pass through every minute and
        // second value, ending at 86394, which is 23:59:54. The casts are needed because braces
        // don't allow narrowing int to WORD.
        t = {2024,
             2,
             0,
             29,
             static_cast<WORD>(second / 3600),
             static_cast<WORD>(second / 60 % 60),
             static_cast<WORD>(second % 60),
             0};
        ASSERT_TRUE(SystemTimeToVariantTime(&t, &date));
        SYSTEMTIME back;
        ASSERT_TRUE(VariantTimeToSystemTime(date, &back));
        ASSERT_EQ(back.wHour * 3600 + back.wMinute * 60 + back.wSecond, second);
        // Guards against a time near midnight rounding or carrying into 1 March, which the
        // comparison of seconds alone would not explain.
        ASSERT_EQ(back.wDay, 29);
    }
    // Each entry breaks one rule: 29 February in a common year, months 13 and 0, 31 April, day 0,
    // the days just outside years 100 to 9999, then hour 24, minute 60 and second 60.
    const SYSTEMTIME invalid[] = {{2001, 2, 0, 29, 0, 0, 0, 0}, {2000, 13, 0, 1, 0, 0, 0, 0},
                                  {2000, 0, 0, 1, 0, 0, 0, 0},  {2000, 4, 0, 31, 0, 0, 0, 0},
                                  {2000, 1, 0, 0, 0, 0, 0, 0},  {99, 12, 0, 31, 0, 0, 0, 0},
                                  {10000, 1, 0, 1, 0, 0, 0, 0}, {2000, 1, 0, 1, 24, 0, 0, 0},
                                  {2000, 1, 0, 1, 0, 60, 0, 0}, {2000, 1, 0, 1, 0, 0, 60, 0}};
    for (SYSTEMTIME bad : invalid) {
        EXPECT_FALSE(SystemTimeToVariantTime(&bad, &date)) << civil(bad);
    }
}

TEST(OleDate, FileTimeToSystemTime) {
    // Ticks are 100 ns units counted from 1601-01-01. Unlike the DATE conversion, this one keeps
    // milliseconds and cuts off the rest: 12345678 ticks are 1.2345678 s and show as 01.234. The
    // last row is the largest value accepted.
    const struct {
        unsigned long long ticks;
        const char *expected;
    } cases[] = {
        {0, "1601-01-01 00:00:00.000 dow1"},
        {116444736000000000ull, "1970-01-01 00:00:00.000 dow4"},
        {116444736000000000ull + 12345678, "1970-01-01 00:00:01.234 dow4"}, // truncated
        {0x7FFFFFFFFFFFFFFFull, "30828-09-14 02:48:05.477 dow4"},
    };
    for (const auto &c : cases) {
        // FILETIME holds the low half first; the first cast keeps the lower 32 bits and the shift
        // supplies the upper ones.
        const FILETIME file{static_cast<DWORD>(c.ticks), static_cast<DWORD>(c.ticks >> 32)};
        SYSTEMTIME t;
        ASSERT_TRUE(FileTimeToSystemTime(&file, &t)) << c.ticks;
        EXPECT_EQ(civil(t), c.expected);
        FILETIME back;
        ASSERT_TRUE(SystemTimeToFileTime(&t, &back));
        const unsigned long long roundTrip =
            (static_cast<unsigned long long>(back.dwHighDateTime) << 32) | back.dwLowDateTime;
        // A millisecond is 10000 ticks, so the way back loses the remainder: an offset of 12345678
        // returns as 12340000.
        EXPECT_EQ(roundTrip, c.ticks - c.ticks % 10000) << "to the millisecond";
    }
    // The high half alone makes 2^63, one tick above the largest accepted value in the table.
    const FILETIME tooLarge{0, 0x80000000u};
    SYSTEMTIME t{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &t));
    EXPECT_FALSE(FileTimeToSystemTime(nullptr, &t));
    FILETIME file;
    // The day before the 1601 epoch, the first whole second after the upper limit of 02:48:05.477,
    // and a millisecond field one past its maximum of 999.
    for (const SYSTEMTIME &outside :
         {SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}, SYSTEMTIME{30828, 9, 0, 14, 2, 48, 6, 0},
          SYSTEMTIME{2000, 1, 0, 1, 0, 0, 0, 1000}}) {
        EXPECT_FALSE(SystemTimeToFileTime(&outside, &file)) << civil(outside);
    }
}

// Converts through VARIANT coercion with the US English locale, yet the tests expect ISO text.
// Failures come back as markers starting with "!", which no formatted date does, so overflow can
// be told from other errors.
std::string dateToText(double date) {
    VARIANT source;
    VARIANT text;
    VariantInit(&source);
    VariantInit(&text);
    source.vt = VT_DATE;
    source.date = date;
    const HRESULT result = VariantChangeTypeEx(&text, &source, 0x0409, 0, VT_BSTR);
    if (FAILED(result)) {
        return result == DISP_E_OVERFLOW ? "!OVERFLOW" : "!FAILED";
    }
    std::string out;
    // Narrowing each UTF-16 unit to char is lossless here because the expected output is plain
    // ASCII digits and punctuation.
    for (UINT i = 0; i < SysStringLen(text.bstrVal); ++i) {
        out += static_cast<char>(text.bstrVal[i]);
    }
    // Releases the BSTR that the conversion allocated; the source holds a plain number and owns
    // nothing.
    VariantClear(&text);
    return out;
}

// "!MISMATCH", or the DATE as a number of seconds for exact comparison.
std::string textToDate(const std::u16string &text, LCID lcid) {
    VARIANT source;
    VARIANT date;
    VariantInit(&source);
    VariantInit(&date);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    const HRESULT result = VariantChangeTypeEx(&date, &source, lcid, 0, VT_DATE);
    // Cleared before the result is examined, so the input string is freed on the failure path as
    // well. The DATE result needs no release.
    VariantClear(&source);
    if (FAILED(result)) {
        return result == DISP_E_TYPEMISMATCH ? "!MISMATCH" : "!FAILED";
    }
    SYSTEMTIME t;
    // The first 19 characters are "YYYY-MM-DD HH:MM:SS"; the cut drops the milliseconds and
    // weekday.
    return VariantTimeToSystemTime(date.date, &t) ? civil(t).substr(0, 19) : "!RANGE";
}

// A midnight time is left out, and so is the date when the day is 0; 0.0 has neither and prints as
// 00:00:00. Rounding comes before that choice: 0.3 s before midnight becomes the next day, with no
// time shown.
TEST(OleDate, DatesAsText) {
    EXPECT_EQ(dateToText(36526.5), "2000-01-01 12:00:00");
    EXPECT_EQ(dateToText(36526.0), "2000-01-01");
    EXPECT_EQ(dateToText(0.5), "12:00:00");
    EXPECT_EQ(dateToText(0.0), "00:00:00");
    EXPECT_EQ(dateToText(-0.25), "06:00:00");
    EXPECT_EQ(dateToText(-1.75), "1899-12-29 18:00:00");
    EXPECT_EQ(dateToText(-657434.0), "0100-01-01");
    EXPECT_EQ(dateToText(36526.0 + (86400 - 0.3) * kSecond), "2000-01-02");
    EXPECT_EQ(dateToText(3e6), "!OVERFLOW");

    // ISO dates read alike under each locale tried, while other forms follow the locale's order
    // and separator: "1/2/2000" is 2 January for 0x0409, 1 February for 0x0809 and refused for
    // 0x0407, which takes dots. A time alone lands on day 0. A bare number such as "36526" isn't
    // taken as a day count.
    const struct {
        const char16_t *text;
        LCID lcid;
        const char *expected;
    } cases[] = {
        {u"2000-01-01 12:00:00", 0x0409, "2000-01-01 12:00:00"},
        {u"2000-01-01T12:00", 0x0407, "2000-01-01 12:00:00"},
        {u" 2000-1-2 ", 0x040C, "2000-01-02 00:00:00"},
        {u"1/2/2000", 0x0409, "2000-01-02 00:00:00"},
        {u"1/2/2000", LOCALE_INVARIANT, "2000-01-02 00:00:00"},
        {u"1/2/2000", 0x0809, "2000-02-01 00:00:00"},
        {u"2.1.2000 13:45:30", 0x0407, "2000-01-02 13:45:30"},
        {u"02/01/2000 13:45", 0x040C, "2000-01-02 13:45:00"},
        {u"12/31/99", 0x0409, "1999-12-31 00:00:00"},
        {u"1/2/24", 0x0409, "2024-01-02 00:00:00"},
        {u"12:00", 0x0409, "1899-12-30 12:00:00"},
        {u"23:59:59", 0x0407, "1899-12-30 23:59:59"},
        {u"1899-12-29 18:00", 0x0409, "1899-12-29 18:00:00"},
        {u"2000-02-30", 0x0409, "!MISMATCH"},
        {u"13/1/2000", 0x0409, "!MISMATCH"},
        {u"1/2/2000", 0x0407, "!MISMATCH"},
        {u"2.1.2000", 0x0409, "!MISMATCH"},
        {u"2000-01-01 24:00", 0x0409, "!MISMATCH"},
        {u"2000-01-01 12:60", 0x0409, "!MISMATCH"},
        {u"2000-01-01 12", 0x0409, "!MISMATCH"},
        {u"0099-01-01", 0x0409, "!MISMATCH"},
        {u"1/2/200", 0x0409, "!MISMATCH"},
        {u"36526", 0x0409, "!MISMATCH"},
        {u"abc", 0x0409, "!MISMATCH"},
        {u"", 0x0409, "!MISMATCH"},
        {u"2000-01-01 x", 0x0409, "!MISMATCH"},
    };
    // The message narrows the text to char merely to label the failing row.
    for (const auto &c : cases) {
        EXPECT_EQ(textToDate(c.text, c.lcid), c.expected)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

// 12-hour times: "AM"/"PM" in any locale and letter case, before or after
// the time, and the locale's own designators where its time pattern counts
// hours to 12; 12 AM is midnight, 12 PM noon. The output stays ISO.
TEST(OleDate, TwelveHourTimesAsText) {
    const struct {
        const char16_t *text;
        LCID lcid;
        const char *expected;
    } cases[] = {
        {u"12/31/2026 10:30:00 AM", 0x0409, "2026-12-31 10:30:00"},
        {u"12/31/2026 10:30 PM", 0x0409, "2026-12-31 22:30:00"},
        {u"12/31/2026 12:00 AM", 0x0409, "2026-12-31 00:00:00"},
        {u"12/31/2026 12:00:01 PM", 0x0409, "2026-12-31 12:00:01"},
        {u"12/31/2026 11:59:59 pm", 0x0409, "2026-12-31 23:59:59"},
        {u"1/2/2000 1:05am", 0x0409, "2000-01-02 01:05:00"},
        {u"1/2/2000 10:30\u202FPM", 0x0409, "2000-01-02 22:30:00"},
        {u"2026-12-31 PM 10:30", 0x0409, "2026-12-31 22:30:00"},
        {u"12:30 AM", 0x0409, "1899-12-30 00:30:00"},
        {u" 12:30 PM ", 0x0409, "1899-12-30 12:30:00"},
        {u"31.12.2026 10:30 PM", 0x0407, "2026-12-31 22:30:00"},
        {u"31/12/2026 10:30 pm", 0x0809, "2026-12-31 22:30:00"},
        // The locale's own designators: Korean before the time, Traditional
        // Chinese without a blank, US Spanish with blanks inside.
        {u"2026. 12. 31. \uC624\uD6C4 10:30", 0x0412, "2026-12-31 22:30:00"},
        {u"2026. 12. 31. \uC624\uC804 12:15", 0x0412, "2026-12-31 00:15:00"},
        {u"2026/12/31 \u4E0B\u534810:30", 0x0404, "2026-12-31 22:30:00"},
        {u"31/12/2026 10:30 p.\u00A0m.", 0x540A, "2026-12-31 22:30:00"},
        {u"31/12/2026 10:30 p. m.", 0x540A, "2026-12-31 22:30:00"},
        // Refused: an hour outside 1..12 with a designator, a designator
        // alone, twice, cut or followed by more; a 24-hour locale's
        // designators are not read (Mexican Spanish, German).
        {u"12/31/2026 13:30 PM", 0x0409, "!MISMATCH"},
        {u"12/31/2026 0:30 AM", 0x0409, "!MISMATCH"},
        {u"12/31/2026 PM", 0x0409, "!MISMATCH"},
        {u"10:30 PM PM", 0x0409, "!MISMATCH"},
        {u"PM 10:30 PM", 0x0409, "!MISMATCH"},
        {u"10:30 P", 0x0409, "!MISMATCH"},
        {u"10:30 PMX", 0x0409, "!MISMATCH"},
        {u"10 PM", 0x0409, "!MISMATCH"},
        {u"31/12/2026 10:30 p. m.", 0x080A, "!MISMATCH"},
        {u"31.12.2026 10:30 nachm.", 0x0407, "!MISMATCH"},
        {u"2026. 12. 31. \uC624\uD6C4 13:30", 0x0412, "!MISMATCH"},
    };
    // The LCID is part of the label because the same text can appear twice with opposite results,
    // as "31/12/2026 10:30 p. m." does for 0x540A and 0x080A.
    for (const auto &c : cases) {
        EXPECT_EQ(textToDate(c.text, c.lcid), c.expected)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << " 0x"
            << std::hex << c.lcid;
    }
    // Day 46387 is 2026-12-31 and 22.5/24 is 0.9375 of a day; it prints with a 24-hour clock even
    // though the helper uses a locale whose input rows accept AM and PM.
    EXPECT_EQ(dateToText(46387.0 + 22.5 / 24), "2026-12-31 22:30:00");
}

} // namespace
