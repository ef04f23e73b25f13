// SPDX-License-Identifier: Apache-2.0
// DATE, SYSTEMTIME and FILETIME. A DATE counts days from 1899-12-30; its
// fraction is the time of day even for negative dates (-1.75 is 1899-12-29
// 18:00). Calendar arithmetic is the layer's, on day numbers relative to
// 1970-01-01.
#include "platform/os/calendar.h"
#include "platform/oleauto/ole_internal.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr std::int64_t kDateEpochToUnixDays = 25569;  // 1899-12-30 .. 1970-01-01
constexpr std::int64_t kFileEpochToUnixDays = 134774; // 1601-01-01 .. 1970-01-01
constexpr std::uint64_t kTicksPerSecond = 10000000;   // 100-ns intervals
constexpr std::int64_t kSecondsPerDay = 86400;

using vqcmn::os::CivilDate;
using vqcmn::os::civilFromDays;
using vqcmn::os::daysFromCivil;

bool isLeapYear(std::int64_t year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(std::int64_t year, unsigned month) noexcept {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// 0 = Sunday; 1970-01-01 was a Thursday.
WORD dayOfWeek(std::int64_t unixDays) noexcept {
    // The added 7 lifts a negative remainder for days before 1970. For -1 the sum is -1 + 7 + 4 =
    // 10, and 10 % 7 = 3, a Wednesday.
    return static_cast<WORD>(((unixDays % 7) + 7 + 4) % 7);
}

// Expects secondOfDay in 0..86399; the callers reduce it to one day first.
void fillSystemTime(std::int64_t unixDays, std::int64_t secondOfDay, WORD milliseconds,
                    SYSTEMTIME &out) noexcept {
    const CivilDate civil = civilFromDays(unixDays);
    out.wYear = static_cast<WORD>(civil.year);
    out.wMonth = static_cast<WORD>(civil.month);
    out.wDayOfWeek = dayOfWeek(unixDays);
    out.wDay = static_cast<WORD>(civil.day);
    out.wHour = static_cast<WORD>(secondOfDay / 3600);
    out.wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    out.wSecond = static_cast<WORD>(secondOfDay % 60);
    out.wMilliseconds = milliseconds;
}

// The calendar day (relative to 1899-12-30) and the second of the day,
// rounded half up, with the carry into the next day.
bool splitDate(double date, std::int64_t &day, std::int64_t &second) noexcept {
    // This comes before the casts because NaN and huge values fail the range test, and converting
    // them to an integer would be undefined.
    if (!vqcmn::ole::isDateInRange(date)) {
        return false;
    }
    // Truncation goes toward zero, which keeps the day of a negative date. For -1.75, whole is -1
    // and fraction 0.75, giving day -1 and second 64800, or 18:00.
    const double whole = std::trunc(date);
    const double fraction = std::fabs(date - whole);
    day = static_cast<std::int64_t>(whole);
    second = static_cast<std::int64_t>(std::floor(fraction * kSecondsPerDay + 0.5));
    // For 1.999999 the product is 86399.9136, which rounds to 86400 and becomes second 0 of day 2.
    // Adding to the day is right for negative dates too, since their time also runs forward.
    if (second >= kSecondsPerDay) {
        second -= kSecondsPerDay;
        ++day;
    }
    // The carry may leave 9999-12-31.
    return day - kDateEpochToUnixDays < daysFromCivil(10000, 1, 1);
}

bool validFields(std::int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                 unsigned second) noexcept {
    // The month is checked before daysInMonth, which uses it as an array index.
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) && hour < 24 &&
           minute < 60 && second < 60;
}

} // namespace

namespace vqcmn::ole {

bool dateFromFields(int year, int month, int day, int hour, int minute, int second,
                    double &date) noexcept {
    // The date is written only after all checks pass, so a failed call leaves the caller's value
    // as it was.
    if (year < 100 || year > 9999 || month < 1 || day < 1 || hour < 0 || minute < 0 || second < 0 ||
        !validFields(year, static_cast<unsigned>(month), static_cast<unsigned>(day),
                     static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                     static_cast<unsigned>(second))) {
        return false;
    }
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kDateEpochToUnixDays;
    const double timeOfDay = (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
    // Before day 0 the time is subtracted so that the fraction still reads as time of day.
    // 1899-12-29 18:00 has days -1 and timeOfDay 0.75, giving -1.75; adding would give -0.25,
    // which is day 0 at 06:00.
    date = days < 0 ? static_cast<double>(days) - timeOfDay : static_cast<double>(days) + timeOfDay;
    return true;
}

std::size_t formatDate(double date, char *out) noexcept {
    std::int64_t day;
    std::int64_t second;
    if (!splitDate(date, day, second)) {
        return 0;
    }
    const bool showDate = day != 0;
    // Time is forced on when there is no date, so a valid date never yields empty text. 0.0 gives
    // "00:00:00", 2.0 gives "1900-01-01" and 2.25 gives "1900-01-01 06:00:00".
    const bool showTime = second != 0 || !showDate;
    int length = 0;
    if (showDate) {
        const CivilDate civil = civilFromDays(day - kDateEpochToUnixDays);
        length = std::snprintf(out, kTextCapacity, "%04d-%02u-%02u", static_cast<int>(civil.year),
                               civil.month, civil.day);
    }
    if (showTime) {
        length +=
            std::snprintf(out + length, kTextCapacity - static_cast<std::size_t>(length),
                          "%s%02d:%02d:%02d", showDate ? " " : "", static_cast<int>(second / 3600),
                          static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
    }
    return static_cast<std::size_t>(length);
}

namespace {

// A small cursor over UTF-16 text for the date forms.
struct Cursor {
    // The unread text is the half-open range from at to end. The struct is cheap to copy, and the
    // parsers below save a copy to return to an earlier position.
    const char16_t *at;
    const char16_t *end;

    bool atEnd() const noexcept { return at == end; }
    // The ideographic space separates a date and its time as a blank does.
    void skipBlanks() noexcept {
        while (at != end && (isBlank(*at) || *at == 0x3000)) {
            ++at;
        }
    }
    bool take(char16_t c) noexcept {
        if (at != end && *at == c) {
            ++at;
            return true;
        }
        return false;
    }
    // 1..maxDigits digits; the count read goes to digits.
    bool number(int maxDigits, int &value, int &digits) noexcept {
        value = 0;
        digits = 0;
        while (at != end && *at >= u'0' && *at <= u'9' && digits < maxDigits) {
            value = value * 10 + (*at - u'0');
            ++digits;
            ++at;
        }
        // A digit left over after maxDigits is a failure, so "12345" read with a limit of 4 is
        // refused rather than split. The cursor has moved by then, and going back is up to the
        // caller.
        return digits > 0 && (at == end || *at < u'0' || *at > u'9');
    }
};

// hh:mm or hh:mm:ss.
bool parseTime(Cursor &cursor, int &hour, int &minute, int &second) noexcept {
    // Checks the shape only: "9:05" passes and "9:5" does not, but "25:00" passes too. The ranges
    // are tested later, in parseTimeOfDay for 12-hour times and at the end of parseDate.
    int digits;
    second = 0;
    if (!cursor.number(2, hour, digits) || !cursor.take(u':') ||
        !cursor.number(2, minute, digits) || digits != 2) {
        return false;
    }
    // Once this second colon is taken, two digits must follow, so "10:30:" fails.
    if (cursor.take(u':')) {
        return cursor.number(2, second, digits) && digits == 2;
    }
    return true;
}

// ---- 12-hour times ----------------------------------------------------------

enum class DayHalf { None, Morning, Afternoon };

// Blanks between a time and its designator, where ICU writes U+202F.
void skipDesignatorBlanks(Cursor &cursor) noexcept {
    while (!cursor.atEnd() && (isBlank(*cursor.at) || *cursor.at == 0x202F)) {
        ++cursor.at;
    }
}

bool isSpaceLike(char16_t c) noexcept {
    return c == u' ' || c == 0x00A0 || c == 0x202F;
}

// The designator's units at the cursor, ASCII letters in either case and the
// blanks of a designator ("a. m.") as any blank.
bool takeWord(Cursor &cursor, const char16_t *word, std::size_t length) noexcept {
    // A locale without designators has length 0, which would otherwise match at any position and
    // turn every time into a morning one.
    if (length == 0 || static_cast<std::size_t>(cursor.end - cursor.at) < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = cursor.at[i];
        if (asciiLower(c) != asciiLower(word[i]) && !(isSpaceLike(c) && isSpaceLike(word[i]))) {
            return false;
        }
    }
    // The cursor moves only after a full match, so the caller can try the next word from the same
    // place.
    cursor.at += length;
    return true;
}

// "AM"/"PM" in any letter case, or the locale's own designators.
DayHalf takeDayHalf(Cursor &cursor, const LocaleConventions &locale) noexcept {
    if (takeWord(cursor, locale.am, locale.amLength) || takeWord(cursor, u"AM", 2)) {
        return DayHalf::Morning;
    }
    if (takeWord(cursor, locale.pm, locale.pmLength) || takeWord(cursor, u"PM", 2)) {
        return DayHalf::Afternoon;
    }
    return DayHalf::None;
}

// A time of day, its designator before or after it; with one the hour runs
// 1..12, 12 AM being midnight and 12 PM noon.
bool parseTimeOfDay(Cursor &cursor, const LocaleConventions &locale, int &hour, int &minute,
                    int &second) noexcept {
    // A designator in front rules out looking for one behind. In "AM 9:00 PM" the "PM" stays
    // unread, and parseDate rejects the text for it.
    DayHalf half = takeDayHalf(cursor, locale);
    if (half != DayHalf::None) {
        skipDesignatorBlanks(cursor);
    }
    if (!parseTime(cursor, hour, minute, second)) {
        return false;
    }
    if (half == DayHalf::None) {
        const Cursor afterTime = cursor;
        skipDesignatorBlanks(cursor);
        half = takeDayHalf(cursor, locale);
        if (half == DayHalf::None) {
            // Without a designator the blanks skipped in the search are given back, and the hour
            // stays a 24-hour value that is not range-checked here.
            cursor = afterTime;
            return true;
        }
    }
    if (hour < 1 || hour > 12) {
        return false;
    }
    // The remainder turns 12 into 0 before the half day is added: 12 AM gives 0, 12 PM gives 12
    // and 1 PM gives 13.
    hour = hour % 12 + (half == DayHalf::Afternoon ? 12 : 0);
    return true;
}

// Two-digit years fall into 1930..2029.
int expandYear(int year, int digits) noexcept {
    // The count of digits decides, not the value: "29" becomes 2029 and "30" becomes 1930, while
    // "0030" stays 30 and is later refused by dateFromFields.
    if (digits > 2) {
        return year;
    }
    return year < 30 ? 2000 + year : 1900 + year;
}

// The locale's date separator, and the blanks after it where the locale
// writes them ("2000. 1. 2.").
bool takeDateSeparator(Cursor &cursor, const LocaleConventions &locale) noexcept {
    if (!cursor.take(locale.dateSeparator)) {
        return false;
    }
    if (locale.spacedDate) {
        cursor.skipBlanks();
    }
    return true;
}

// Tries the year-first form with hyphens, then the order of the locale. Fields are only read here;
// whether the date exists is decided by dateFromFields. On failure the outputs may be partly
// written, and parseDate does not use them then.
bool parseCalendarDate(Cursor &cursor, const LocaleConventions &locale, int &year, int &month,
                       int &day) noexcept {
    Cursor start = cursor;
    int first;
    int digits;
    if (!cursor.number(4, first, digits)) {
        return false;
    }
    // Four digits and a hyphen settle on this form whatever the locale. A later failure returns
    // with the cursor moved, which parseDate undoes with its own saved start.
    if (digits == 4 && cursor.take(u'-')) {
        year = first;
        return cursor.number(2, month, digits) && cursor.take(u'-') &&
               cursor.number(2, day, digits);
    }
    int second;
    int third;
    if (locale.dateOrder == DateOrder::YearMonthDay) {
        // Kept apart because the next calls to number overwrite digits, and expandYear needs the
        // count for the year.
        const int yearDigits = digits;
        if (yearDigits == 3 || !takeDateSeparator(cursor, locale) ||
            !cursor.number(2, month, digits) || !takeDateSeparator(cursor, locale) ||
            !cursor.number(2, day, digits)) {
            cursor = start;
            return false;
        }
        if (locale.spacedDate) {
            cursor.take(locale.dateSeparator); // the closing separator
        }
        year = expandYear(first, yearDigits);
        return true;
    }
    // The first digits test concerns the first field, the last one the year, since each call to
    // number replaces the count. The year may have one, two or four digits.
    if (digits > 2 || !takeDateSeparator(cursor, locale) || !cursor.number(2, second, digits) ||
        !takeDateSeparator(cursor, locale) || !cursor.number(4, third, digits) || digits == 3) {
        cursor = start;
        return false;
    }
    if (locale.spacedDate) {
        cursor.take(locale.dateSeparator);
    }
    year = expandYear(third, digits);
    // In "3/4/2024" with a slash as separator, this order gives March 4, and the day-first order
    // gives 3 April.
    if (locale.dateOrder == DateOrder::MonthDayYear) {
        month = first;
        day = second;
    } else {
        day = first;
        month = second;
    }
    return true;
}

} // namespace

bool parseDate(const char16_t *text, std::size_t length, const LocaleConventions &locale,
               double &date) noexcept {
    Cursor cursor{text, text + length};
    cursor.skipBlanks();
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    const Cursor start = cursor;
    // A time such as "10:30" also starts with a number, so the date is tried first. It fails at
    // the colon, and the text is read again from start as a time.
    const bool hasDate = parseCalendarDate(cursor, locale, year, month, day);
    if (hasDate) {
        const Cursor beforeTime = cursor;
        cursor.skipBlanks();
        // A date must be followed by blanks, a "T" or the end of the text. "T" is tried only when
        // no blank was skipped, so "2024-03-05T10:30" is read and "2024-03-05 T10:30" is not.
        // Trailing blanks after a date are accepted without a time.
        if (cursor.at == beforeTime.at && !cursor.take(u'T')) {
            if (!cursor.atEnd()) {
                return false;
            }
        } else if (!cursor.atEnd() && !parseTimeOfDay(cursor, locale, hour, minute, second)) {
            return false;
        }
    } else {
        cursor = start;
        if (!parseTimeOfDay(cursor, locale, hour, minute, second)) {
            return false;
        }
    }
    cursor.skipBlanks();
    if (!cursor.atEnd()) {
        return false;
    }
    if (!hasDate) {
        // A time alone is a time on day 0, which dateFromFields would reject
        // only for its year.
        if (hour > 23 || minute > 59 || second > 59) {
            return false;
        }
        // Day 0 contributes nothing, so "18:00" gives 64800 / 86400 = 0.75.
        date = (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
        return true;
    }
    // The calendar check happens here: "2024-02-30" gets through the parser and is refused at this
    // point.
    return dateFromFields(year, month, day, hour, minute, second, date);
}

} // namespace vqcmn::ole

INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime) {
    std::int64_t day;
    std::int64_t second;
    if (lpSystemTime == nullptr || !splitDate(vtime, day, second)) {
        return FALSE;
    }
    // Milliseconds are 0 because splitDate has already rounded the time to a whole second.
    fillSystemTime(day - kDateEpochToUnixDays, second, 0, *lpSystemTime);
    return TRUE;
}

INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE *pvtime) {
    if (lpSystemTime == nullptr || pvtime == nullptr) {
        return FALSE;
    }
    const SYSTEMTIME &t = *lpSystemTime;
    // The weekday and the milliseconds of the input are not used. A year below 100 or above 9999
    // fails, and *pvtime is then left unchanged.
    return vqcmn::ole::dateFromFields(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                                      *pvtime)
               ? TRUE
               : FALSE;
}

BOOL FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (lpFileTime == nullptr || lpSystemTime == nullptr) {
        return FALSE;
    }
    // The high half is widened to 64 bits before the shift, which would be undefined on a 32-bit
    // value.
    const std::uint64_t ticks =
        (std::uint64_t{lpFileTime->dwHighDateTime} << 32) | lpFileTime->dwLowDateTime;
    if (ticks >= (std::uint64_t{1} << 63)) {
        return FALSE;
    }
    const std::uint64_t seconds = ticks / kTicksPerSecond;
    // A millisecond is 10000 ticks; whatever is finer is cut off, not rounded.
    const auto milliseconds = static_cast<WORD>(ticks / 10000 % 1000);
    const auto days = static_cast<std::int64_t>(seconds / kSecondsPerDay);
    fillSystemTime(days - kFileEpochToUnixDays, static_cast<std::int64_t>(seconds % kSecondsPerDay),
                   milliseconds, *lpSystemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime) {
    if (lpSystemTime == nullptr || lpFileTime == nullptr) {
        return FALSE;
    }
    const SYSTEMTIME &t = *lpSystemTime;
    // The lower bound keeps the day count from going negative before its cast to unsigned. The
    // upper bound keeps the tick product within 64 bits: year 65535 would come to about 2.0e19
    // ticks, wrap past 2^64 and slip under the limit tested below.
    if (t.wYear < 1601 || t.wYear > 30828 || t.wMilliseconds > 999 ||
        !validFields(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond)) {
        return FALSE;
    }
    const std::int64_t days = daysFromCivil(t.wYear, t.wMonth, t.wDay) + kFileEpochToUnixDays;
    const std::uint64_t seconds = static_cast<std::uint64_t>(days) * kSecondsPerDay +
                                  t.wHour * 3600u + t.wMinute * 60u + t.wSecond;
    const std::uint64_t ticks = seconds * kTicksPerSecond + t.wMilliseconds * 10000u;
    if (ticks >= (std::uint64_t{1} << 63)) {
        return FALSE; // beyond 30828-09-14, as FileTimeToSystemTime
    }
    lpFileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    lpFileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}
