// SPDX-License-Identifier: Apache-2.0
// One line of a trace file, taken apart.
//
// The trace writes "%c %s %04.4d %02.2d-%02.2d:%02.2d:%02.2d.%03.3d %-35.35s %s\r\n":
// level letter, group code (three characters, or a user group's code of up
// to three), thread identifier modulo 10000, day of the month and time, the
// object identifier in a 35-byte column, the text. A line that does not have
// this shape (the continuation of a text with a line break in it, say) is
// kept as it is and marked as not parsed.
#ifndef VQCMN_TRACE_TOOL_TRACE_LINE_H
#define VQCMN_TRACE_TOOL_TRACE_LINE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vqcmn::tracetool {

inline constexpr std::size_t kObjectColumn = 35;

struct TraceLine {
    char level = ' ';  // 'E', 'W', 'I' or ' ' (Debug)
    std::string group; // the code as written, without padding
    int thread = 0;    // 0 to 9999
    int day = 0;       // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    std::string object; // the column without its trailing blanks
    std::string text;   // without the line end

    // Milliseconds since the start of day 1 of the month.
    std::int64_t timeKey() const;
};

// The line without its end ("\r\n" or "\n"); nothing when it is not a trace
// line.
std::optional<TraceLine> parseTraceLine(std::string_view line);

// One of the five lines that setFile writes at the start of a trace file:
// level Info, group "ALL", object "INFO".
bool isHeaderLine(const TraceLine &line);

// Milliseconds in the 31-day cycle that timeKey runs through.
inline constexpr std::int64_t kMonthCycle = 31LL * 24 * 3600 * 1000;

// How long after `from` the time `to` lies, going forward through the cycle
// (a line on the 2nd follows one on the 31st by a day or two).
std::int64_t forwardDistance(std::int64_t from, std::int64_t to);

} // namespace vqcmn::tracetool

#endif // VQCMN_TRACE_TOOL_TRACE_LINE_H
