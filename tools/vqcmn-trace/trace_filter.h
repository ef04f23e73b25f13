// SPDX-License-Identifier: Apache-2.0
// Which trace lines to show.
//
// Each kind of condition (levels, groups, objects, threads) is a set of
// accepted values; an empty set accepts everything. A time range (since,
// until, each bound optional) compares the day of the month and the time when
// the bounds give a day, else the time of day only; a range whose start lies
// after its end runs across midnight (or the end of the month). A line is
// shown when every condition accepts it. Lines that are not trace lines (continuations of a
// text with a line break) go with the line before them.
#ifndef VQCMN_TRACE_TOOL_TRACE_FILTER_H
#define VQCMN_TRACE_TOOL_TRACE_FILTER_H

#include "trace_line.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vqcmn::tracetool {

// One end of a time range, in the units of TraceLine::timeKey.
struct TimeBound {
    bool set = false;
    bool withDay = false; // compares the day of the month as well
    std::int64_t key = 0; // milliseconds from day 1 (withDay) or from midnight
};

// "[DD-]HH:MM[:SS[.fff]]". A start is the first millisecond the text names; an
// end (`isEnd`) is the last, so that "--until 10:05" takes in all of 10:05.
bool parseTimeBound(std::string_view text, bool isEnd, TimeBound &bound);

struct TraceFilter {
    std::set<char> levels;            // 'E', 'W', 'I', ' '
    std::set<std::string> groups;     // codes as in the line, upper case
    std::vector<std::string> objects; // exact identifiers, or prefixes ending in '*'
    std::set<int> threads;            // 0 to 9999
    TimeBound since;
    TimeBound until;

    bool empty() const;
    bool accepts(const TraceLine &line) const;
};

// Keeps the decision for continuation lines from one line to the next.
class LineSelector {
public:
    explicit LineSelector(const TraceFilter &filter)
        : filter_(filter), lastShown_(filter.empty()) {}
    // Whether the raw line (without its end) is to be shown.
    bool show(std::string_view rawLine);

private:
    const TraceFilter &filter_;
    bool lastShown_;
};

} // namespace vqcmn::tracetool

#endif // VQCMN_TRACE_TOOL_TRACE_FILTER_H
