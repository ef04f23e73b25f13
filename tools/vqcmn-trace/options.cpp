// SPDX-License-Identifier: Apache-2.0
#include "options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <getopt.h>
#include <string_view>

namespace vqcmn::tracetool {

// Turns the command line into an Options value, or into one error text for the first thing wrong
// with it. parseOptions hands a copy of the arguments to getopt_long and sends each value to a
// small helper, which checks it and stores it in the filter or in a duration. What getopt_long
// rejects goes through optionError instead. Rules that span several options are checked only after
// the whole scan, since options may come in any order. The scan's state lives in getopt's globals,
// so only one parse may run at a time.
const char kVersion[] = "vqcmn-trace " VQCMN_TRACE_TOOL_VERSION "\n";

// Restates facts held elsewhere, such as the 200 ms default in Options, the level letters in
// addLevels and the names in kLongOptions; a change to one of them has to be made here too.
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
    "adds to its list. Short options combine (-fl E, -lE), long ones may be\n"
    "shortened to a prefix that names one option (--lev=E). Lines pass when\n"
    "they match every option given. A time range whose start is later than\n"
    "its end runs across midnight. Where lines were overwritten before they\n"
    "could be read, follow mode prints a line starting with '...' that says so.\n"
    "Exit status: 0 done, 1 a file cannot be read, 2 bad arguments.\n";

namespace {

// Keeps empty items, so the callers can refuse them: "a,,b" gives three items, "a," gives two, and
// an empty text gives one empty item, never an empty list.
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        // At the last item comma is npos; the huge count that results is cut by substr to what is
        // left of the text.
        items.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return items;
        start = comma + 1;
    }
}

bool parseNumber(std::string_view text, long long max, long long &value) {
    if (text.empty())
        return false;
    // from_chars takes no leading blank or '+', and reports a number too large for long long as an
    // error. It stops at the first character that is no digit, so "12x" is refused by the test of
    // end, although value then already holds 12. Callers use value only after true.
    auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    return result == std::errc() && end == text.data() + text.size() && value >= 0 && value <= max;
}

// Items before a bad one stay in the filter: "E,X" inserts 'E' and then returns false.
bool addLevels(std::string_view list, TraceFilter &filter, std::string &error) {
    for (const auto &item : splitList(list)) {
        // The copy is for comparing without regard to case; the message quotes item as the user
        // typed it.
        std::string name = item;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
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

bool addGroups(std::string_view list, TraceFilter &filter, std::string &error) {
    // A copy of each item, because it is changed to upper case in place below. The length is
    // tested first, so the message still shows the user's spelling. Codes are not compared with
    // the known ones, which leaves room for user groups.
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
        // Stored as typed, with its case and any '*' kept; the star gets no meaning here.
        filter.objects.push_back(item);
    }
    return true;
}

bool addThreads(std::string_view list, TraceFilter &filter, std::string &error) {
    for (const auto &item : splitList(list)) {
        long long value = 0;
        // The bound of 9999 follows from the numbers being shown modulo 10000, and makes the cast
        // to int below lossless. Leading zeros are fine: "0042" is stored as 42.
        if (!parseNumber(item, 9999, value)) {
            error = "bad thread number '" + item + "' (0 to 9999)";
            return false;
        }
        filter.threads.insert(static_cast<int>(value));
    }
    return true;
}

// name is the option's spelling and serves the message only; isEnd tells parseTimeBound which end
// of the range the text stands for.
bool setTime(std::string_view text, bool isEnd, TimeBound &bound, const char *name,
             std::string &error) {
    if (!parseTimeBound(text, isEnd, bound)) {
        error = std::string("bad time '") + std::string(text) + "' for " + name +
                " (use [DD-]HH:MM[:SS[.mmm]])";
        return false;
    }
    return true;
}

// max limits the number as typed, before scaling. The largest use is 1000000000 seconds times
// 1000, or 10^12 ms, which fits both long long and milliseconds. Zero is accepted, since for the
// follow limit it means no limit; out keeps its old value on failure.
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

// The options that have no short form get codes above the characters.
enum LongOnly : int {
    kOptSince = 256,
    kOptUntil,
    kOptMaxSeconds,
    kOptPollMs,
    kOptVersion,
};

// With a null flag field, getopt_long returns the last field, so each code needs a case in
// parseOptions; without one the option would end in the default branch as an error. The entry of
// nulls ends getopt_long's search and the loops below.
constexpr option kLongOptions[] = {
    {"level", required_argument, nullptr, 'l'},
    {"group", required_argument, nullptr, 'g'},
    {"object", required_argument, nullptr, 'o'},
    {"thread", required_argument, nullptr, 't'},
    {"since", required_argument, nullptr, kOptSince},
    {"until", required_argument, nullptr, kOptUntil},
    {"follow", no_argument, nullptr, 'f'},
    {"max-seconds", required_argument, nullptr, kOptMaxSeconds},
    {"poll-ms", required_argument, nullptr, kOptPollMs},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptVersion},
    {nullptr, 0, nullptr, 0},
};
// '-' hands the files over in their places (their order counts), whatever
// POSIXLY_CORRECT says; ':' tells a missing value apart from an unknown option.
constexpr char kShortOptions[] = "-:l:g:o:t:fh";

// The option of code `code` as the user wrote it: "--name" when `written`
// (the argument that held it) is a long option, else "-c".
std::string optionName(int code, const char *written) {
    if (std::string_view(written).starts_with("--")) {
        // The table supplies the full name even when the user shortened it: "--lev" without a
        // value is reported as '--level'.
        for (const option *o = kLongOptions; o->name != nullptr; ++o)
            if (o->val == code)
                return std::string("--") + o->name;
    }
    return std::string("-") + static_cast<char>(code);
}

// Covers the short options too, as each of them shares its code with a long one.
bool isOptionCode(int code) {
    for (const option *o = kLongOptions; o->name != nullptr; ++o)
        if (o->val == code)
            return true;
    return false;
}

// The message for getopt_long's '?' or ':' result.
std::string optionError(int result, int code, const char *written) {
    if (result == ':')
        return "option '" + optionName(code, written) + "' needs a value";
    // A known code here is a long option without a value given "=value".
    if (code != 0 && isOptionCode(code))
        return "option '" + optionName(code, written) + "' takes no value";
    if (code != 0)
        return std::string("unknown option '-") + static_cast<char>(code) + "'";
    // Code 0 is left for a long option that getopt_long could not resolve, so written starts with
    // "--". The value is cut off before the search: "--foo=1" is reported as unknown option
    // '--foo'.
    std::string_view name = written;
    name = name.substr(0, name.find('='));
    // Counts the names that the typed prefix fits. All names in the table now start with different
    // letters, so only an empty prefix, as in "--=1", counts more than one; a new name sharing a
    // first letter widens that.
    int matches = 0;
    for (const option *o = kLongOptions; o->name != nullptr; ++o)
        matches += std::string_view(o->name).starts_with(name.substr(2));
    return std::string(matches > 1 ? "ambiguous" : "unknown") + " option '" + std::string(name) +
           "'";
}

} // namespace

bool parseOptions(int argc, const char *const *argv, Options &options, std::string &error) {
    // getopt_long's vector is not const; it gets a copy.
    std::vector<std::string> storage(argv, argv + argc);
    // Pointers into the strings of storage, which must not be changed in size or moved from here
    // on. optarg points into them as well, hence the file names are copied into options.
    std::vector<char *> args;
    for (auto &arg : storage)
        args.push_back(arg.data());
    // Ends the vector as a real argv ends; argc does not count it.
    args.push_back(nullptr);

    // A value of 0 equals the default of maxTime, so only this flag can tell that "--max-seconds
    // 0" was given.
    bool maxTimeGiven = false;
    opterr = 0; // the messages are ours
    optind = 0; // 0 starts a new scan, also after an earlier one
    for (;;) {
        int result = getopt_long(argc, args.data(), kShortOptions, kLongOptions, nullptr);
        if (result == -1)
            break;
        // optarg is null for an option without a value, and a string_view must not be built from
        // null.
        std::string_view v = optarg != nullptr ? optarg : "";
        bool ok = true;
        switch (result) {
        // The code getopt_long returns for an argument that is no option, because kShortOptions
        // starts with '-'.
        case 1:
            options.files.emplace_back(v);
            break;
        case 'h':
            // Only noted: the scan goes on, so a bad option after --help is still an error.
            options.help = true;
            break;
        case kOptVersion:
            options.version = true;
            break;
        case kOptSince:
            ok = setTime(v, false, options.filter.since, "--since", error);
            break;
        case kOptUntil:
            ok = setTime(v, true, options.filter.until, "--until", error);
            break;
        case 'f':
            options.follow = true;
            break;
        case 'l':
            ok = addLevels(v, options.filter, error);
            break;
        case 'g':
            ok = addGroups(v, options.filter, error);
            break;
        case 'o':
            ok = addObjects(v, options.filter, error);
            break;
        case 't':
            ok = addThreads(v, options.filter, error);
            break;
        case kOptMaxSeconds:
            ok = setMilliseconds(v, 1000, 1000000000, options.maxTime, "--max-seconds", error);
            maxTimeGiven = true;
            break;
        case kOptPollMs:
            ok = setMilliseconds(v, 1, 60000, options.poll, "--poll-ms", error);
            break;
        // Takes ':' and '?'. Within a group such as "-xf" optind has not moved on yet, so optind -
        // 1 may be 0, the program's name; the clamp keeps the index at 1 or above.
        default:
            // A long option is always the last argument taken; an unknown
            // short one is named by its character alone.
            error =
                optionError(result, optopt,
                            args[static_cast<std::size_t>(std::clamp(optind - 1, 1, argc - 1))]);
            ok = false;
        }
        // The first error ends the scan, and options then holds whatever came before it.
        if (!ok)
            return false;
    }
    // What follows "--".
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(args[static_cast<std::size_t>(i)]);
    // Both work without a trace file, so the checks below are skipped.
    if (options.help || options.version)
        return true;
    // One bound alone may be given with or without the day. A start later than the end is not
    // refused, as such a range runs across midnight.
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
    // Compares the names as typed; no path is resolved.
    if (options.files.size() == 2 && options.files[0] == options.files[1]) {
        error = "the two trace files are the same file";
        return false;
    }
    if (maxTimeGiven && !options.follow) {
        error = "--max-seconds needs --follow";
        return false;
    }
    // With a pause of 0, TraceReader::follow would look again and again without sleeping. Checked
    // here because setMilliseconds lets 0 through, and checked even without --follow.
    if (options.poll.count() == 0) {
        error = "--poll-ms must be at least 1";
        return false;
    }
    return true;
}

} // namespace vqcmn::tracetool
