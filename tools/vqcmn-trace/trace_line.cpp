// SPDX-License-Identifier: Apache-2.0
#include "trace_line.h"

namespace vqcmn::tracetool {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number written in text[at, at + count), which must be all digits.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool isLevelLetter(char c) {
    return c == 'E' || c == 'W' || c == 'I' || c == ' ';
}

// " 1234 05-13:04:05.006 " starting at `at`: the thread and the time.
bool readStamp(std::string_view line, std::size_t at, TraceLine &out) {
    // blank, 4 digits, blank, DD-HH:MM:SS.mmm, blank
    constexpr std::size_t kLength = 1 + 4 + 1 + 15 + 1;
    if (at + kLength > line.size())
        return false;
    std::string_view s = line.substr(at, kLength);
    if (s[0] != ' ' || s[5] != ' ' || s[8] != '-' || s[11] != ':' || s[14] != ':' || s[17] != '.' ||
        s[21] != ' ')
        return false;
    auto thread = digits(s, 1, 4);
    auto day = digits(s, 6, 2);
    auto hour = digits(s, 9, 2);
    auto minute = digits(s, 12, 2);
    auto second = digits(s, 15, 2);
    auto milli = digits(s, 18, 3);
    if (!thread || !day || !hour || !minute || !second || !milli)
        return false;
    if (*day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return false;
    out.thread = *thread;
    out.day = *day;
    out.hour = *hour;
    out.minute = *minute;
    out.second = *second;
    out.millisecond = *milli;
    return true;
}

std::string_view trimRight(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::int64_t TraceLine::timeKey() const {
    return ((static_cast<std::int64_t>(day - 1) * 24 + hour) * 3600 + minute * 60 + second) * 1000 +
           millisecond;
}

std::optional<TraceLine> parseTraceLine(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() < 2 || !isLevelLetter(line[0]) || line[1] != ' ')
        return std::nullopt;

    TraceLine out;
    out.level = line[0];
    // The group code is three characters for the library's groups; a user
    // group's code may be shorter. Three-character codes are tried first so
    // that a code of digits and blanks is not taken for the thread column.
    for (std::size_t codeLength : {3u, 2u, 1u, 0u}) {
        std::size_t stamp = 2 + codeLength;
        if (!readStamp(line, stamp, out))
            continue;
        std::size_t object = stamp + 22;
        if (line.size() < object + kObjectColumn)
            continue;
        out.group = std::string(line.substr(2, codeLength));
        out.object = std::string(trimRight(line.substr(object, kObjectColumn)));
        std::size_t text = object + kObjectColumn;
        // The blank before the text; a line cut short may end at the column.
        if (text < line.size()) {
            if (line[text] != ' ')
                continue;
            out.text = std::string(line.substr(text + 1));
        }
        return out;
    }
    return std::nullopt;
}

bool isHeaderLine(const TraceLine &line) {
    return line.level == 'I' && line.group == "ALL" && line.object == "INFO";
}

std::int64_t forwardDistance(std::int64_t from, std::int64_t to) {
    std::int64_t d = (to - from) % kMonthCycle;
    return d < 0 ? d + kMonthCycle : d;
}

} // namespace vqcmn::tracetool
