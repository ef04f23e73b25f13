// SPDX-License-Identifier: Apache-2.0
#include "trace_filter.h"

#include <algorithm>
#include <cctype>

namespace vqcmn::tracetool {

namespace {

// The cast to unsigned char matters because std::toupper is undefined for negative values other
// than EOF, which a plain char above 127 can give.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A trailing '*' compares only what precedes it, so "AB*" takes "ABC" but not "A", and "*" alone
// takes everything. An empty pattern matches only a blank column.
bool objectMatches(const std::string &pattern, const std::string &object) {
    if (!pattern.empty() && pattern.back() == '*')
        return object.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    // The column holds at most 35 bytes of a longer identifier.
    return object == std::string_view(pattern).substr(0, kObjectColumn);
}

constexpr std::int64_t kDay = 24LL * 3600 * 1000;

// The number in text[at, at + count), all digits and at most `max`.
bool number(std::string_view text, std::size_t at, std::size_t count, int max, int &out) {
    // On failure `out` may hold a partial value, so callers must use it only after true.
    if (at + count > text.size())
        return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return out <= max;
}

} // namespace

// `bound` is written only on success; a rejected text leaves the caller's value as it was.
bool parseTimeBound(std::string_view text, bool isEnd, TimeBound &bound) {
    TimeBound out;
    out.set = true;
    int day = 1;
    if (text.size() > 2 && text[2] == '-') {
        if (!number(text, 0, 2, 31, day) || day < 1)
            return false;
        out.withDay = true;
        text.remove_prefix(3);
    }
    int hour = 0, minute = 0, second = 0;
    if (text.size() < 5 || text[2] != ':' || !number(text, 0, 2, 23, hour) ||
        !number(text, 3, 2, 59, minute))
        return false;
    std::int64_t precision = 60 * 1000;
    std::int64_t fraction = 0;
    if (text.size() > 5) {
        if (text.size() < 8 || text[5] != ':' || !number(text, 6, 2, 60, second))
            return false;
        precision = 1000;
        if (text.size() > 8) {
            std::size_t digits = text.size() - 9;
            int value = 0;
            if (text[8] != '.' || digits < 1 || digits > 3 || !number(text, 9, digits, 999, value))
                return false;
            // The digits given set the unit: ".5" has precision 100 and fraction 500, and as an
            // end it reaches 599.
            precision = digits == 1 ? 100 : digits == 2 ? 10 : 1;
            fraction = value * precision;
        }
    }
    // "02-10:05" gives (24 + 10) * 3600 + 300 = 122700 seconds, key 122700000; as an end it
    // becomes 122759999.
    out.key =
        ((static_cast<std::int64_t>(day - 1) * 24 + hour) * 3600 + minute * 60 + second) * 1000 +
        fraction;
    // Second 60 is accepted, so "23:59:60" would equal a whole day; it wraps to 0, just as
    // accepts() wraps a line's key.
    if (!out.withDay)
        out.key %= kDay;
    if (isEnd)
        out.key += precision - 1;
    bound = out;
    return true;
}

bool TraceFilter::empty() const {
    return levels.empty() && groups.empty() && objects.empty() && threads.empty() && !since.set &&
           !until.set;
}

bool TraceFilter::accepts(const TraceLine &line) const {
    if (!levels.empty() && !levels.contains(line.level))
        return false;
    if (!groups.empty() && !groups.contains(upper(line.group)))
        return false;
    if (!threads.empty() && !threads.contains(line.thread))
        return false;
    if (since.set || until.set) {
        // One unit serves both comparisons, so a range needs both bounds with a day or both
        // without.
        bool withDay = since.set ? since.withDay : until.withDay;
        std::int64_t key = withDay ? line.timeKey() : line.timeKey() % kDay;
        // For 22:00 to 02:00, 23:00 and 01:00 each satisfy one bound and pass; 12:00 fails both
        // and is rejected.
        if (since.set && until.set && since.key > until.key) {
            // Across midnight, or the end of the month.
            if (key < since.key && key > until.key)
                return false;
        } else if ((since.set && key < since.key) || (until.set && key > until.key)) {
            return false;
        }
    }
    if (!objects.empty() && std::none_of(objects.begin(), objects.end(), [&](const std::string &p) {
            return objectMatches(p, line.object);
        }))
        return false;
    return true;
}

// Must see each line in file order, since an unparsed line repeats the last decision. Before the
// first trace line that is the constructor's value: shown only if the filter is empty.
bool LineSelector::show(std::string_view rawLine) {
    if (auto line = parseTraceLine(rawLine))
        lastShown_ = filter_.accepts(*line);
    return lastShown_;
}

} // namespace vqcmn::tracetool
