// SPDX-License-Identifier: Apache-2.0
#include "options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace vqcmn::tracetool {

// Turns the command line into an Options value, or into one error text at the first bad argument.
// The loop in parseOptions splits each argument into a name and a value, and hands list values to
// helpers that add to the shared TraceFilter, so repeated options accumulate while times and
// numbers are overwritten. Checks that involve several options come after the loop, because
// options may be given in any order. On failure, the options read before the bad one stay set, so
// the caller must not use the result.
const char kVersion[] = "vqcmn-trace " VQCMN_TRACE_TOOL_VERSION "\n";

// The defaults named here repeat the initial values of poll and maxTime in Options, and the exit
// statuses repeat the returns of main; change them together.
const char kUsage[] =
    "Usage: vqcmn-trace [options] FILE [SECOND_FILE]\n"
    "Prints the lines of a trace file, or of the two files that a trace writes\n"
    "in turn, in the order they were written.\n"
    "\n"
    "  -l, --level LIST     only these levels: E (error), W (warning), I (info),\n"
    "                       D (debug)\n"
    "  -g, --group LIST     only these group codes (OPC, OPA, REF, ENT, SRV, OLG,\n"
    "                       DSY, ALL, or a user group's code such as U1)\n"
    "  -o, --object LIST    only these object identifiers; ID* matches a prefix\n"
    "  -t, --thread LIST    only these thread numbers (as the line shows them,\n"
    "                       the identifier modulo 10000)\n"
    "      --since TIME     only lines written at TIME or later\n"
    "      --until TIME     only lines written at TIME or earlier; TIME is\n"
    "                       [DD-]HH:MM[:SS[.mmm]] in UTC, as the lines show it\n"
    "  -f, --follow         keep printing as the trace writes, across a switch to\n"
    "                       the other file; waits for files that do not exist yet\n"
    "      --max-seconds N  stop following after N seconds (default: never)\n"
    "      --poll-ms N      look for new lines every N milliseconds (default 200)\n"
    "  -h, --help           show this text\n"
    "      --version        show the version\n"
    "\n"
    "LIST is one value or several separated by commas; an option given again\n"
    "adds to its list. Lines pass when they match every option given. A time\n"
    "range whose start is later than its end runs across midnight. Where lines\n"
    "were overwritten before they could be read, follow mode prints a line\n"
    "starting with '...' that says so.\n"
    "Exit status: 0 done, 1 a file cannot be read, 2 bad arguments.\n";

namespace {

// Empty items are kept, so "E,,W" gives "E", "" and "W", and an empty text gives one empty item.
// The callers rely on this to reject stray commas.
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        // After the last comma, find returns npos and the count is far too large; substr cuts it
        // to what is left.
        items.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return items;
        start = comma + 1;
    }
}

// The whole text must be a number from 0 to max: "12x" fails because parsing stops before the end,
// and "-1" parses but fails the range test. On failure value may already have been changed, as
// "12x" leaves 12 in it.
bool parseNumber(std::string_view text, long long max, long long &value) {
    if (text.empty())
        return false;
    auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    return result == std::errc() && end == text.data() + text.size() && value >= 0 && value <= max;
}

bool addLevels(std::string_view list, TraceFilter &filter, std::string &error) {
    for (const auto &item : splitList(list)) {
        // The upper-case copy is only for comparing; the error message shows the item as it was
        // typed.
        std::string name = item;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // Debug is stored as a space, not as 'D', unlike the other three levels, which are stored
        // under their letters.
        if (name == "E" || name == "ERROR")
            filter.levels.insert('E');
        else if (name == "W" || name == "WARNING")
            filter.levels.insert('W');
        else if (name == "I" || name == "INFO")
            filter.levels.insert('I');
        else if (name == "D" || name == "DEBUG")
            filter.levels.insert(' ');
        else {
            error = "unknown level '" + item + "' (use E, W, I or D)";
            return false;
        }
    }
    return true;
}

// Only the length is checked, since user groups can have codes of their own. Codes are stored in
// upper case, so "u1" selects "U1".
bool addGroups(std::string_view list, TraceFilter &filter, std::string &error) {
    for (auto item : splitList(list)) {
        if (item.empty() || item.size() > 3) {
            error = "bad group code '" + item + "' (one to three characters)";
            return false;
        }
        std::transform(item.begin(), item.end(), item.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        filter.groups.insert(item);
    }
    return true;
}

bool addObjects(std::string_view list, TraceFilter &filter, std::string &error) {
    for (const auto &item : splitList(list)) {
        if (item.empty()) {
            error = "empty object identifier";
            return false;
        }
        // A trailing '*' is stored with the text; nothing is interpreted here.
        filter.objects.push_back(item);
    }
    return true;
}

bool addThreads(std::string_view list, TraceFilter &filter, std::string &error) {
    for (const auto &item : splitList(list)) {
        long long value = 0;
        // The limit follows from the identifier being shown modulo 10000. Leading zeros do not
        // matter: "0012" is stored as 12.
        if (!parseNumber(item, 9999, value)) {
            error = "bad thread number '" + item + "' (0 to 9999)";
            return false;
        }
        filter.threads.insert(static_cast<int>(value));
    }
    return true;
}

bool setTime(std::string_view text, bool isEnd, TimeBound &bound, const char *name,
             std::string &error) {
    if (!parseTimeBound(text, isEnd, bound)) {
        error = std::string("bad time '") + std::string(text) + "' for " + name +
                " (use [DD-]HH:MM[:SS[.mmm]])";
        return false;
    }
    return true;
}

// The limit max applies to the number as typed, before scaling. The largest --max-seconds value,
// 1000000000, becomes 10^12 milliseconds, which fits in long long. On failure out keeps its
// earlier value.
bool setMilliseconds(std::string_view text, long long scale, long long max,
                     std::chrono::milliseconds &out, const char *name, std::string &error) {
    long long value = 0;
    if (!parseNumber(text, max, value)) {
        error = std::string("bad value '") + std::string(text) + "' for " + name;
        return false;
    }
    out = std::chrono::milliseconds(value * scale);
    return true;
}

} // namespace

bool parseOptions(int argc, const char *const *argv, Options &options, std::string &error) {
    // Kept apart from maxTime because 0 is a valid value meaning no limit, so the value alone
    // cannot show whether the option was given.
    bool maxTimeGiven = false;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A lone "-" and an empty argument count as file names, not as options.
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            // Everything after "--" is a file name, which allows names that start with a dash.
            onlyFiles = true;
            continue;
        }
        // "--name=value" or "--name value" / "-x value".
        std::string_view name = arg;
        std::string_view value;
        bool hasInlineValue = false;
        // Only long options are split, at the first '=': "--object=a=b" has the value "a=b", while
        // "-l=E" stays whole and is reported as unknown.
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasInlineValue = true;
        }
        // An inline value wins even when empty, so "--level=" does not swallow the next argument.
        // Otherwise the next argument is taken whatever it looks like, and advancing i keeps the
        // loop from reading it again as an option.
        auto takeValue = [&](std::string_view &out) {
            if (hasInlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = "option '" + std::string(name) + "' needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto noValue = [&]() {
            if (hasInlineValue)
                error = "option '" + std::string(name) + "' takes no value";
            return !hasInlineValue;
        };

        std::string_view v;
        bool ok = true;
        // The single '=' in these branches is intended: it sets the flag and yields true. Since
        // noValue runs first, "--help=x" fails without setting anything.
        if (name == "-h" || name == "--help")
            ok = noValue() && (options.help = true);
        else if (name == "--version")
            ok = noValue() && (options.version = true);
        else if (name == "--since")
            ok = takeValue(v) && setTime(v, false, options.filter.since, "--since", error);
        else if (name == "--until")
            ok = takeValue(v) && setTime(v, true, options.filter.until, "--until", error);
        else if (name == "-f" || name == "--follow")
            ok = noValue() && (options.follow = true);
        else if (name == "-l" || name == "--level")
            ok = takeValue(v) && addLevels(v, options.filter, error);
        else if (name == "-g" || name == "--group")
            ok = takeValue(v) && addGroups(v, options.filter, error);
        else if (name == "-o" || name == "--object")
            ok = takeValue(v) && addObjects(v, options.filter, error);
        else if (name == "-t" || name == "--thread")
            ok = takeValue(v) && addThreads(v, options.filter, error);
        else if (name == "--max-seconds")
            ok = takeValue(v) &&
                 setMilliseconds(v, 1000, 1000000000, options.maxTime, "--max-seconds", error) &&
                 (maxTimeGiven = true);
        else if (name == "--poll-ms")
            ok = takeValue(v) && setMilliseconds(v, 1, 60000, options.poll, "--poll-ms", error);
        else {
            error = "unknown option '" + std::string(arg) + "'";
            ok = false;
        }
        if (!ok)
            return false;
    }
    // Help and version need no file, so the checks below are skipped. A bad argument anywhere on
    // the line has already failed in the loop.
    if (options.help || options.version)
        return true;
    // A bound with a day and one without cannot form one range; a single bound may take either
    // form.
    if (options.filter.since.set && options.filter.until.set &&
        options.filter.since.withDay != options.filter.until.withDay) {
        error = "--since and --until must both give the day, or neither";
        return false;
    }
    if (options.files.empty()) {
        error = "no trace file given";
        return false;
    }
    if (options.files.size() > 2) {
        error = "at most two trace files (the file and the second file)";
        return false;
    }
    if (options.files.size() == 2 && options.files[0] == options.files[1]) {
        error = "the two trace files are the same file";
        return false;
    }
    if (maxTimeGiven && !options.follow) {
        error = "--max-seconds needs --follow";
        return false;
    }
    // Zero passes the parser's range and is refused here: follow sleeps this long when nothing was
    // printed, and would otherwise spin.
    if (options.poll.count() == 0) {
        error = "--poll-ms must be at least 1";
        return false;
    }
    return true;
}

} // namespace vqcmn::tracetool
