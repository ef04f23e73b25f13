// SPDX-License-Identifier: Apache-2.0
// The trace tool: parsing the line layout, ordering the two alternating
// files, filtering, following a file that grows and switches, the command
// line, and files written by the library's own trace.
#include <gtest/gtest.h>

#ifdef VQCMN_TRACE_TOOL_PATH

#include "options.h"
#include "stress/stress_rounds.h"
#include "trace_files.h"
#include "trace_filter.h"
#include "trace_line.h"

#include <vqcmn/frame.h>
#include <vqcmn/trace.h>
#include <vqcmn/version.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using namespace vqcmn::tracetool;
namespace fs = std::filesystem;

struct Stamp {
    int day, hour, minute, second, millisecond;
};

// A line laid out exactly as the trace writes it (a precision alone pads
// with zeros, as the trace's "%04.4d" does).
std::string traceLine(char level, const char *group, int thread, Stamp t, const char *object,
                      const char *text) {
    char buffer[600];
    std::snprintf(buffer, sizeof buffer, "%c %s %.4d %.2d-%.2d:%.2d:%.2d.%.3d %-35.35s %s\r\n",
                  level, group, thread, t.day, t.hour, t.minute, t.second, t.millisecond, object,
                  text);
    return buffer;
}

// The five lines that setFile writes first.
std::string headerLines(Stamp t) {
    std::string out;
    for (const char *text :
         {"VQCmn common class library", "Version 1.0.0 Build 1", "Release", "Shared", "ASCII"})
        out += traceLine('I', "ALL", 42, t, "INFO", text);
    return out;
}

// Lines "first".."last" at consecutive milliseconds from t.
std::string numberedLines(int first, int last, Stamp t) {
    std::string out;
    for (int i = first; i <= last; ++i) {
        Stamp s = t;
        s.millisecond = t.millisecond + (i - first);
        out += traceLine('W', "OPC", 7, s, "obj", ("line " + std::to_string(i)).c_str());
    }
    return out;
}

// The marker the tool prints where lines were overwritten unread.
constexpr const char *kLostMarker = "overwritten before they could be read";

std::size_t markers(const std::string &output) {
    std::size_t count = 0;
    for (auto at = output.find(kLostMarker); at != std::string::npos;
         at = output.find(kLostMarker, at + 1))
        ++count;
    return count;
}

class TraceToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vqcmn-tracetool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        first_ = (dir_ / "trace1.txt").string();
        second_ = (dir_ / "trace2.txt").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void write(const std::string &path, const std::string &data, bool append = false) {
        std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        out << data;
    }
    // Sets the modification time, seconds since the epoch.
    static void touch(const std::string &path, long seconds) {
        timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // What the tool prints for the files, through a filter.
    std::string printed(const std::vector<std::string> &paths, const TraceFilter &filter = {}) {
        std::ostringstream out;
        TraceReader reader(paths, filter, out);
        std::string error;
        EXPECT_TRUE(reader.printAll(false, error)) << error;
        return out.str();
    }

    // The texts of the printed trace lines, in order.
    static std::vector<std::string> texts(const std::string &output) {
        std::vector<std::string> out;
        forEachLine(output, true, [&](std::string_view raw) {
            if (auto line = parseTraceLine(raw))
                out.push_back(line->text);
        });
        return out;
    }

    static std::vector<std::string> lineTexts(int first, int last) {
        std::vector<std::string> out;
        for (int i = first; i <= last; ++i)
            out.push_back("line " + std::to_string(i));
        return out;
    }

    fs::path dir_;
    std::string first_;
    std::string second_;
};

// ---- The line layout ------------------------------------------------------

TEST(TraceLineTest, ReadsEveryFieldOfTheLayout) {
    std::string object(40, 'x'); // cut to its 35-byte column
    auto line =
        parseTraceLine(traceLine('W', "REF", 3456, {5, 13, 4, 5, 6}, object.c_str(), "x y  z"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->level, 'W');
    EXPECT_EQ(line->group, "REF");
    EXPECT_EQ(line->thread, 3456);
    EXPECT_EQ(line->day, 5);
    EXPECT_EQ(line->hour, 13);
    EXPECT_EQ(line->minute, 4);
    EXPECT_EQ(line->second, 5);
    EXPECT_EQ(line->millisecond, 6);
    EXPECT_EQ(line->object, std::string(35, 'x'));
    EXPECT_EQ(line->text, "x y  z");
}

TEST(TraceLineTest, GroupCodesOfEveryWidth) {
    struct Case {
        char level;
        const char *group;
        const char *object;
        const char *text;
    } cases[] = {
        {' ', "OLG", "[CBK|0x1234| TRACE]", "refCount 1"},
        {'I', "U1", "obj", "user group named by the handler"},
        {'E', "   ", "obj", "a group without a code"},
        {'E', "X", "", ""},
        {'I', "ALL", "INFO", "Version 1.0.0 Build 1"},
        {'W', "123", "0042", "a code of digits"},
    };
    for (const auto &c : cases) {
        auto line =
            parseTraceLine(traceLine(c.level, c.group, 12, {1, 0, 0, 0, 0}, c.object, c.text));
        ASSERT_TRUE(line) << c.group;
        EXPECT_EQ(line->level, c.level);
        EXPECT_EQ(line->group, c.group);
        EXPECT_EQ(line->thread, 12) << c.group;
        EXPECT_EQ(line->object, c.object);
        EXPECT_EQ(line->text, c.text);
    }
}

TEST(TraceLineTest, RejectsWhatIsNotATraceLine) {
    for (const char *text : {
             "", "continued text of the line before",
             "X OPC 0001 05-13:04:05.006 obj                                 x", // level
             "W OPC 001 05-13:04:05.006 obj                                  x", // thread
             "W OPC 0001 32-13:04:05.006 obj                                 x", // day
             "W OPC 0001 05-13:04:05,006 obj                                 x", // separator
             "W OPC 0001 05-13:04:05.006 obj",                                   // short column
         })
        EXPECT_FALSE(parseTraceLine(text)) << text;
}

TEST(TraceLineTest, ForwardDistanceWrapsAtTheEndOfTheMonth) {
    TraceLine lastOfMonth{'W', "OPC", 0, 31, 23, 59, 59, 999, "", ""};
    TraceLine firstOfNext{'W', "OPC", 0, 1, 0, 0, 0, 0, "", ""};
    EXPECT_EQ(forwardDistance(lastOfMonth.timeKey(), firstOfNext.timeKey()), 1);
    EXPECT_EQ(forwardDistance(firstOfNext.timeKey(), lastOfMonth.timeKey()), kMonthCycle - 1);
}

// ---- Ordering the two files --------------------------------------------

TEST_F(TraceToolTest, FileWithHeaderThenTheFileSwitchedTo) {
    write(first_, headerLines({5, 10, 0, 0, 0}) + numberedLines(1, 3, {5, 10, 0, 0, 100}));
    write(second_, numberedLines(4, 5, {5, 10, 0, 1, 0}));
    auto expected = std::vector<std::string>{"VQCmn common class library", "Version 1.0.0 Build 1",
                                             "Release", "Shared", "ASCII"};
    for (auto &t : lineTexts(1, 5))
        expected.push_back(t);
    // Named in either order, the files come out in the order they were written.
    EXPECT_EQ(texts(printed({first_, second_})), expected);
    EXPECT_EQ(texts(printed({second_, first_})), expected);
}

TEST_F(TraceToolTest, OrderOfTheFilesAfterSwitches) {
    struct Case {
        const char *name;
        std::string older;
        std::string newer;
        long olderModified, newerModified; // epoch seconds
    } cases[] = {
        // The first file was emptied at the second switch and is the newer.
        {"second switch", numberedLines(1, 3, {5, 10, 0, 0, 0}),
         numberedLines(4, 6, {5, 10, 0, 0, 3}), 2000, 1000},
        // Times across the end of a month: the 31st before the 1st.
        {"month end", numberedLines(1, 2, {31, 23, 59, 59, 997}),
         numberedLines(3, 4, {1, 0, 0, 0, 0}), 2000, 1000},
        // All in one millisecond: setFile's header marks the older file.
        {"same millisecond, header",
         headerLines({5, 10, 0, 0, 0}) +
             traceLine('W', "OPC", 7, {5, 10, 0, 0, 0}, "obj", "line 1"),
         traceLine('W', "OPC", 7, {5, 10, 0, 0, 0}, "obj", "line 2"), 2000, 1000},
        // All in one millisecond, no header: the modification times decide.
        {"same millisecond, no header", traceLine('W', "OPC", 7, {5, 10, 0, 0, 0}, "obj", "line 1"),
         traceLine('W', "OPC", 7, {5, 10, 0, 0, 0}, "obj", "line 2"), 1000, 2000},
        // A new session appended to the first file (open always) before any
        // switch: the second file holds the earlier run's newer half, and the
        // new session starts at its header.
        {"session appended", numberedLines(2, 3, {4, 8, 0, 0, 0}),
         numberedLines(1, 1, {3, 8, 0, 0, 0}) + headerLines({5, 9, 0, 0, 0}) +
             numberedLines(4, 5, {5, 9, 0, 0, 1}),
         2000, 1000},
    };
    for (const auto &c : cases) {
        for (bool olderNamedFirst : {true, false}) {
            const std::string &olderPath = olderNamedFirst ? first_ : second_;
            const std::string &newerPath = olderNamedFirst ? second_ : first_;
            write(olderPath, c.older);
            write(newerPath, c.newer);
            touch(olderPath, c.olderModified);
            touch(newerPath, c.newerModified);
            auto out = texts(printed({first_, second_}));
            auto older = texts(c.older);
            auto newer = texts(c.newer);
            older.insert(older.end(), newer.begin(), newer.end());
            EXPECT_EQ(out, older) << c.name << (olderNamedFirst ? "" : ", older named second");
        }
    }
}

TEST_F(TraceToolTest, EmptySecondFileAndSingleFile) {
    write(first_, headerLines({5, 10, 0, 0, 0}) + numberedLines(1, 2, {5, 10, 0, 0, 100}));
    write(second_, "");
    auto both = texts(printed({second_, first_}));
    ASSERT_EQ(both.size(), 7u);
    EXPECT_EQ(both.back(), "line 2");
    EXPECT_EQ(texts(printed({first_})), both);
}

TEST_F(TraceToolTest, LineEndsAndUnparsedLinesAreKept) {
    write(first_, numberedLines(1, 1, {5, 10, 0, 0, 0}) + "a continuation\r\n" +
                      numberedLines(2, 2, {5, 10, 0, 0, 1}) + "no line end");
    std::string out = printed({first_});
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_NE(out.find("line 1\na continuation\n"), std::string::npos);
    EXPECT_TRUE(out.ends_with("line 2\nno line end\n")) << out;
}

// ---- Filters --------------------------------------------------------------

TEST_F(TraceToolTest, FiltersByLevelGroupObjectAndThread) {
    std::string longId(50, 'L');
    write(first_, traceLine('E', "OPC", 1, {5, 1, 0, 0, 0}, "[SRV|1|server]", "error") +
                      traceLine('W', "REF", 2, {5, 1, 0, 0, 1}, "[ELM|2|leaf]", "warning") +
                      "continued warning\r\n" +
                      traceLine('I', "U1", 3, {5, 1, 0, 0, 2}, longId.c_str(), "info") +
                      traceLine(' ', "OLG", 1234, {5, 1, 0, 0, 3}, "[ELM|3|branch]", "debug"));
    auto filtered = [&](auto configure) {
        TraceFilter filter;
        configure(filter);
        return texts(printed({first_}, filter));
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(filtered([](TraceFilter &f) { f.levels = {'E', ' '}; }), (V{"error", "debug"}));
    EXPECT_EQ(filtered([](TraceFilter &f) { f.groups = {"REF", "U1"}; }), (V{"warning", "info"}));
    EXPECT_EQ(filtered([](TraceFilter &f) { f.objects = {"[ELM|*"}; }), (V{"warning", "debug"}));
    EXPECT_EQ(filtered([&](TraceFilter &f) { f.objects = {longId}; }), (V{"info"}));
    EXPECT_EQ(filtered([](TraceFilter &f) { f.objects = {"[ELM|2"}; }), V{});
    EXPECT_EQ(filtered([](TraceFilter &f) { f.threads = {1234, 1}; }), (V{"error", "debug"}));
    EXPECT_EQ(filtered([](TraceFilter &f) {
                  f.levels = {'W', ' '};
                  f.threads = {2};
              }),
              (V{"warning"}));

    // A continuation goes with the line before it.
    TraceFilter warnings;
    warnings.levels = {'W'};
    EXPECT_NE(printed({first_}, warnings).find("warning\ncontinued warning\n"), std::string::npos);
    TraceFilter errors;
    errors.levels = {'E'};
    EXPECT_EQ(printed({first_}, errors).find("continued"), std::string::npos);
}

TEST_F(TraceToolTest, FiltersByTimeRange) {
    // 31st 23:59:59.999, then the 1st of the next month, with a continuation.
    write(first_, traceLine('W', "OPC", 1, {31, 23, 59, 59, 999}, "o", "month end") +
                      traceLine('W', "OPC", 1, {1, 0, 0, 0, 0}, "o", "midnight") +
                      traceLine('W', "OPC", 1, {1, 10, 5, 0, 0}, "o", "10:05:00") +
                      "continued\r\n" +
                      traceLine('W', "OPC", 1, {1, 10, 5, 59, 999}, "o", "10:05:59.999") +
                      traceLine('W', "OPC", 1, {1, 10, 6, 0, 0}, "o", "10:06"));
    struct Case {
        const char *since;
        const char *until;
        std::vector<std::string> expected;
    } cases[] = {
        // An end takes in all of the minute (or second, or fraction) it names.
        {"10:05", "10:05", {"10:05:00", "10:05:59.999"}},
        // The time of day alone: 23:59 on the 31st is later than 10:06.
        {"10:05:59.999", nullptr, {"month end", "10:05:59.999", "10:06"}},
        {nullptr, "00:00:00.0", {"midnight"}},
        {"10:05:00.5", "10:06", {"10:05:59.999", "10:06"}},
        // Start after end: across midnight.
        {"23:00", "01:00", {"month end", "midnight"}},
        // With the day of the month: across the end of the month.
        {"31-23:59:59.999", "01-00:00", {"month end", "midnight"}},
        {"01-10:06", "01-23:00", {"10:06"}},
    };
    for (const auto &c : cases) {
        TraceFilter filter;
        if (c.since) {
            ASSERT_TRUE(parseTimeBound(c.since, false, filter.since)) << c.since;
        }
        if (c.until) {
            ASSERT_TRUE(parseTimeBound(c.until, true, filter.until)) << c.until;
        }
        std::string out = printed({first_}, filter);
        EXPECT_EQ(texts(out), c.expected)
            << (c.since ? c.since : "-") << ".." << (c.until ? c.until : "-");
        // A continuation goes with its line.
        EXPECT_EQ(out.find("continued") != std::string::npos,
                  std::find(c.expected.begin(), c.expected.end(), "10:05:00") != c.expected.end());
    }
    TimeBound bound;
    for (const char *bad : {"", "10", "24:00", "10:60", "1:05", "10:05:", "10:05:61", "10:05:00.",
                            "10:05:00.1234", "32-10:00", "00-10:00", "10-05", "10:05x"})
        EXPECT_FALSE(parseTimeBound(bad, false, bound)) << bad;
}

// ---- Following ------------------------------------------------------------

TEST_F(TraceToolTest, FollowsGrowthPartialLinesAndASwitch) {
    write(first_, headerLines({5, 10, 0, 0, 0}) + numberedLines(1, 2, {5, 10, 0, 0, 100}));
    write(second_, "old remains of an earlier run\r\n");
    touch(second_, 1000);
    std::ostringstream out;
    TraceReader reader({first_, second_}, TraceFilter{}, out);
    std::string error;
    ASSERT_TRUE(reader.printAll(true, error)) << error;

    // A line arrives in two pieces: it is printed once it is whole.
    std::string line3 = numberedLines(3, 3, {5, 10, 0, 0, 200});
    write(first_, line3.substr(0, 20), true);
    reader.pollOnce();
    write(first_, line3.substr(20), true);
    reader.pollOnce();

    // The switch: the second file is emptied and written from its start;
    // then the first file gets its last line only after that (it was written
    // before the switch, but seen late).
    write(first_, numberedLines(4, 4, {5, 10, 0, 0, 300}), true);
    write(second_, numberedLines(5, 6, {5, 10, 0, 0, 400}));
    reader.pollOnce();
    write(second_, numberedLines(7, 7, {5, 10, 0, 0, 500}), true);
    reader.pollOnce();
    // And back: the first file emptied in turn.
    write(first_, numberedLines(8, 8, {5, 10, 0, 0, 600}));
    reader.pollOnce();
    reader.pollOnce(); // nothing new: nothing printed twice

    auto expected = std::vector<std::string>{"VQCmn common class library", "Version 1.0.0 Build 1",
                                             "Release", "Shared", "ASCII"};
    for (auto &t : lineTexts(1, 8))
        expected.push_back(t);
    EXPECT_EQ(texts(out.str()), expected);
    // The older file's remains come first, and once: after the switch the
    // second file is read from its new start.
    EXPECT_TRUE(out.str().starts_with("old remains of an earlier run\n"));
    EXPECT_EQ(out.str().rfind("old remains"), 0u);
    // Every switch was seen: nothing is marked as lost.
    EXPECT_EQ(markers(out.str()), 0u);
}

TEST_F(TraceToolTest, FollowMarksLinesLostToSwitchesItDidNotSee) {
    struct Case {
        const char *name;
        // After line 3 was printed from the first file: what each file holds
        // at the next look.
        std::string first, second;
        std::vector<std::string> expected; // texts after lines 1 to 3
    } cases[] = {
        // Line 4 went to the first file, 5 and 6 to the second, then the
        // first was emptied for 7 and 8: line 4 is lost.
        {"two switches", numberedLines(7, 8, {5, 10, 0, 0, 7}),
         numberedLines(5, 6, {5, 10, 0, 0, 5}), lineTexts(5, 8)},
        // Three switches: the second file's 4 and 5 are gone as well.
        {"three switches", numberedLines(6, 7, {5, 10, 0, 0, 6}),
         numberedLines(8, 9, {5, 10, 0, 0, 8}), lineTexts(6, 9)},
    };
    for (const auto &c : cases) {
        write(first_, numberedLines(1, 3, {5, 10, 0, 0, 1}));
        write(second_, "");
        std::ostringstream out;
        TraceReader reader({first_, second_}, TraceFilter{}, out);
        std::string error;
        ASSERT_TRUE(reader.printAll(true, error)) << error;
        write(first_, numberedLines(4, 4, {5, 10, 0, 0, 4}), true);
        write(second_, c.second);
        write(first_, c.first);
        reader.pollOnce();
        reader.pollOnce();

        auto expected = lineTexts(1, 3);
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(texts(out.str()), expected) << c.name;
        // One marker, where the lines went missing.
        EXPECT_EQ(markers(out.str()), 1u) << c.name << ":\n" << out.str();
        auto marker = out.str().find(kLostMarker);
        EXPECT_LT(out.str().find("line 3"), marker) << c.name;
        EXPECT_GT(out.str().find(c.expected.front()), marker) << c.name;
    }
}

TEST_F(TraceToolTest, FollowPrintsNeitherFileWhenABurstHidesWhichIsNewer) {
    // A burst: every line in one millisecond, both files with one
    // modification time, so nothing tells which file is newer.
    auto burst = [](int first, int last) {
        std::string out;
        for (int i = first; i <= last; ++i)
            out += traceLine('W', "OPC", 7, {5, 10, 0, 0, 1}, "obj",
                             ("line " + std::to_string(i)).c_str());
        return out;
    };
    write(first_, burst(1, 3));
    write(second_, "");
    std::ostringstream out;
    TraceReader reader({first_, second_}, TraceFilter{}, out);
    std::string error;
    ASSERT_TRUE(reader.printAll(true, error)) << error;
    // Three switches unseen: 4 to 6 went to the second file, 7 to 9 to the
    // first, 10 to 12 to the second again. The second file is the newer one,
    // but the followed first file looks just as likely.
    write(second_, burst(10, 12));
    write(first_, burst(7, 9));
    touch(first_, 1000);
    touch(second_, 1000);
    // The reader waits some rounds for a line that would tell.
    for (int round = 0; round < 50 && markers(out.str()) == 0; ++round)
        reader.pollOnce();
    // What comes after the burst is printed, after the one marker.
    write(second_, burst(13, 13), true);
    reader.pollOnce();

    auto expected = lineTexts(1, 3);
    expected.push_back("line 13");
    EXPECT_EQ(texts(out.str()), expected) << out.str();
    EXPECT_EQ(markers(out.str()), 1u) << out.str();
    auto marker = out.str().find(kLostMarker);
    EXPECT_LT(out.str().find("line 3"), marker);
    EXPECT_GT(out.str().find("line 13"), marker);
}

// ---- The command line -----------------------------------------------------

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

RunResult runTool(const std::vector<std::string> &args, const fs::path &dir,
                  const std::function<void()> &whileRunning = {}) {
    std::string outPath = (dir / "stdout").string();
    std::string errPath = (dir / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> all{VQCMN_TRACE_TOOL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    int spawned = posix_spawn(&pid, VQCMN_TRACE_TOOL_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    if (whileRunning)
        whileRunning();
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream o(outPath), e(errPath);
    result.out.assign(std::istreambuf_iterator<char>(o), {});
    result.err.assign(std::istreambuf_iterator<char>(e), {});
    return result;
}

TEST_F(TraceToolTest, BadArgumentsAndUnreadableFiles) {
    write(first_, numberedLines(1, 1, {5, 10, 0, 0, 0}));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    } cases[] = {
        {{}, 2, "no trace file given"},
        {{first_, second_, first_}, 2, "at most two"},
        {{first_, first_}, 2, "the same file"},
        {{"--level", "X", first_}, 2, "unknown level 'X'"},
        {{"--group", "TOOLONG", first_}, 2, "bad group code"},
        {{"--thread", "10000", first_}, 2, "bad thread number"},
        {{"--thread", "12a", first_}, 2, "bad thread number"},
        {{"--max-seconds", "1", first_}, 2, "needs --follow"},
        {{"--follow", "--max-seconds", "-1", first_}, 2, "bad value"},
        {{"--frobnicate", first_}, 2, "unknown option '--frobnicate'"},
        {{first_, "--level"}, 2, "needs a value"},
        {{"--follow=yes", first_}, 2, "takes no value"},
        {{"--fol=yes", first_}, 2, "option '--follow' takes no value"},
        {{"-x", first_}, 2, "unknown option '-x'"},
        {{"-fx", first_}, 2, "unknown option '-x'"},
        {{first_, "-fl"}, 2, "option '-l' needs a value"},
        {{"--lev"}, 2, "option '--level' needs a value"},
        {{"--since", "25:00", first_}, 2, "bad time '25:00' for --since"},
        {{"--until=yesterday", first_}, 2, "bad time 'yesterday' for --until"},
        {{"--since", "01-10:00", "--until", "11:00", first_}, 2, "both give the day"},
        {{(dir_ / "missing.txt").string()}, 1, "cannot open"},
        {{dir_.string()}, 1, "not a regular file"},
        {{first_, (dir_ / "missing.txt").string()}, 1, "missing.txt"},
    };
    for (const auto &c : cases) {
        auto r = runTool(c.args, dir_);
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << what;
    }
}

TEST_F(TraceToolTest, CommandLinePrintsFiltersAndFollowsForABoundedTime) {
    write(first_, headerLines({5, 10, 0, 0, 0}) + numberedLines(1, 2, {5, 10, 0, 0, 100}));
    write(second_, numberedLines(3, 3, {5, 10, 0, 1, 0}));

    // Values joined to their letter or after "=", combined short options,
    // prefixes of long options and options after the files all read alike.
    for (const std::vector<std::string> &args : {
             std::vector<std::string>{"--level=W", "-g", "OPC", second_, first_},
             {"-lW", "-gOPC", second_, first_},
             {"--lev", "W", "--gr=OPC", second_, first_},
             {second_, "--le=w", first_, "-g", "OPC"},
             {"-fl", "W", "--max-sec=1", "--poll=20", "-gOPC", second_, first_},
         }) {
        auto r = runTool(args, dir_);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        EXPECT_EQ(texts(r.out), lineTexts(1, 3)) << args[0];
    }

    auto help = runTool({"--help"}, dir_);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: vqcmn-trace"), std::string::npos);
    auto version = runTool({"--version"}, dir_);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vqcmn-trace " VQCMN_VERSION_STRING "\n");

    auto ranged = runTool({"--since", "05-10:00:00.101", "--until=05-10:00:00.999", first_}, dir_);
    EXPECT_EQ(ranged.status, 0) << ranged.err;
    EXPECT_EQ(texts(ranged.out), lineTexts(2, 2));

    // Lines written while the tool follows are printed, and it stops by itself.
    auto followed =
        runTool({"--follow", "--max-seconds", "2", "--poll-ms", "20", first_, second_}, dir_, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            write(second_, numberedLines(4, 4, {5, 10, 0, 2, 0}), true);
        });
    EXPECT_EQ(followed.status, 0) << followed.err;
    auto all = texts(followed.out);
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 5, all.end()), lineTexts(1, 4));
}

TEST_F(TraceToolTest, FollowWaitsForFilesThatDoNotExistYet) {
    // As the trace's setFile makes them: both files, then lines in the first.
    auto r = runTool({"-f", "--max-seconds", "2", "--poll-ms", "20", first_, second_}, dir_, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write(first_, "");
        write(second_, "");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        write(first_, numberedLines(1, 2, {5, 10, 0, 0, 0}), true);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(texts(r.out), lineTexts(1, 2));
    EXPECT_NE(r.err.find("waiting for '" + first_ + "'"), std::string::npos) << r.err;
    EXPECT_EQ(markers(r.out), 0u) << r.out;
}

// ---- Files written by the library's trace ---------------------------------

// Each case starts the library's services anew, so that the trace counts
// its file lines from zero; the masks and files are given back at the end.
class RealTraceFiles : public TraceToolTest {
protected:
    void TearDown() override {
        if (VQCmnTrace *trace = getOPCTrace()) {
            trace->setFile(nullptr, nullptr, 0, 2);
            trace->setLevels(0xFFFFFFFF, 0xFFFFFFFF, 0, 0);
        }
        TraceToolTest::TearDown();
    }
};

TEST_F(RealTraceFiles, ReadsBackAlternatingFilesInWritingOrder) {
    // The size is checked every 256th line, the five header lines counted:
    // with a limit of 1000 bytes the trace goes to the second file after
    // line 251 and back to the (emptied) first file after line 507.
    struct Case {
        int lines;
        int firstKept; // the oldest line still in a file
        bool headerKept;
    } cases[] = {{200, 1, true}, {400, 1, true}, {700, 252, false}};
    for (const auto &c : cases) {
        exitVQCmn();
        initVQCmn();
        VQCmnTrace *trace = getOPCTrace();
        if (!trace)
            GTEST_SKIP() << "no trace service";
        trace->setLevels(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
        ASSERT_EQ(trace->setFile(first_.c_str(), second_.c_str(), 1000, 2), 1);
        for (int i = 1; i <= c.lines; ++i)
            trace->writeLine(Info, GroupOPC, "tool test", "line %d", i);
        trace->setFile(nullptr, nullptr, 0, 2);

        EXPECT_EQ(fs::file_size(second_) > 0, c.lines > 251) << c.lines;
        auto out = texts(printed({second_, first_}));
        std::vector<std::string> expected;
        if (c.headerKept) {
            ASSERT_GE(out.size(), 5u);
            EXPECT_EQ(out[1].rfind("Version ", 0), 0u);
            EXPECT_EQ(out[4], "ASCII");
            expected.assign(out.begin(), out.begin() + 5);
        }
        for (auto &t : lineTexts(c.firstKept, c.lines))
            expected.push_back(t);
        EXPECT_EQ(out, expected) << c.lines << " lines";
    }
}

TEST_F(RealTraceFiles, FollowingLosesNoLineAcrossSwitches) {
    exitVQCmn();
    initVQCmn();
    VQCmnTrace *trace = getOPCTrace();
    if (!trace)
        GTEST_SKIP() << "no trace service";
    trace->setLevels(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
    ASSERT_EQ(trace->setFile(first_.c_str(), second_.c_str(), 1000, 2), 1);
    std::ostringstream out;
    TraceReader reader({first_, second_}, TraceFilter{}, out);
    std::string error;
    ASSERT_TRUE(reader.printAll(true, error)) << error;
    // Batches smaller than the 256 lines between two switches: the reader
    // sees every switch.
    constexpr int kLines = 1500;
    for (int i = 1; i <= kLines; ++i) {
        trace->writeLine(Warning, GroupOPC, "tool test", "line %d", i);
        if (i % 100 == 0)
            reader.pollOnce();
    }
    reader.pollOnce();
    trace->setFile(nullptr, nullptr, 0, 2);

    auto printedTexts = texts(out.str());
    ASSERT_GE(printedTexts.size(), 5u);
    EXPECT_EQ(printedTexts[1].rfind("Version ", 0), 0u); // the header lines first
    EXPECT_EQ(printedTexts[4], "ASCII");
    EXPECT_EQ(std::vector<std::string>(printedTexts.begin() + 5, printedTexts.end()),
              lineTexts(1, kLines));
}

// The numbers of the "line N" texts in the output, with 0 for each marker.
std::vector<long> numbersAndMarkers(const std::string &output) {
    std::vector<long> out;
    forEachLine(output, true, [&](std::string_view raw) {
        if (raw.find(kLostMarker) != std::string_view::npos)
            out.push_back(0);
        else if (auto line = parseTraceLine(raw); line && line->text.starts_with("line "))
            out.push_back(std::stol(line->text.substr(5)));
    });
    return out;
}

TEST_F(RealTraceFiles, FollowingABurstPrintsEachLineOnceInOrderAndMarksLosses) {
    // A burst that switches files far faster than the reader looks, then
    // lines slow enough to be read one by one. Two file limits: with the
    // smaller one the trace switches at every 256th line.
    // Fewer lines where every step is slow (the sanitizer presets).
    const long kBurst = vqcmn::stress::rounds(200000);
    constexpr long kSlow = 40;
    for (unsigned long limit : {8u * 1024, 1024u * 1024}) {
        exitVQCmn();
        initVQCmn();
        VQCmnTrace *trace = getOPCTrace();
        if (!trace)
            GTEST_SKIP() << "no trace service";
        trace->setLevels(0xFFFFFFFF, 0xFFFFFFFF, 0, 0);
        ASSERT_EQ(trace->setFile(first_.c_str(), second_.c_str(), limit, 2), 1);
        // The tool follows a trace that has written a line (two empty files
        // tell nothing of what went through them before the first look).
        trace->writeLine(Warning, GroupOPC, "burst", "line %ld", 1L);
        std::ostringstream out;
        TraceReader reader({first_, second_}, TraceFilter{}, out);
        std::string error;
        ASSERT_TRUE(reader.printAll(true, error)) << error;

        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (long i = 2; i <= kBurst; ++i)
                trace->writeLine(Warning, GroupOPC, "burst", "line %ld", i);
            for (long i = kBurst + 1; i <= kBurst + kSlow; ++i) {
                trace->writeLine(Warning, GroupOPC, "burst", "line %ld", i);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            done = true;
        });
        while (!done.load()) {
            reader.pollOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        writer.join();
        reader.pollOnce();
        trace->setFile(nullptr, nullptr, 0, 2);

        auto seq = numbersAndMarkers(out.str());
        ASSERT_FALSE(seq.empty()) << limit;
        long previous = 0;
        bool markerBefore = false;
        long gaps = 0;
        for (long n : seq) {
            if (n == 0) {
                EXPECT_FALSE(markerBefore) << limit << ": two markers in a row after " << previous;
                markerBefore = true;
                continue;
            }
            ASSERT_GT(n, previous) << limit << ": printed again or out of order";
            if (n != previous + 1) {
                ++gaps;
                EXPECT_TRUE(markerBefore)
                    << limit << ": lines " << previous + 1 << " to " << n - 1 << " lost unmarked";
            }
            previous = n;
            markerBefore = false;
        }
        // Nothing written after the burst is lost.
        EXPECT_EQ(previous, kBurst + kSlow) << limit;
        ASSERT_GE(seq.size(), static_cast<std::size_t>(kSlow));
        for (long i = 0; i < kSlow; ++i)
            EXPECT_EQ(seq[seq.size() - kSlow + i], kBurst + 1 + i) << limit;
        RecordProperty("gaps_" + std::to_string(limit), static_cast<int>(gaps));
    }
}

} // namespace

#else

TEST(TraceTool, NotBuilt) {
    GTEST_SKIP() << "the tools are not part of this build (VQCMN_BUILD_TOOLS=OFF)";
}

#endif
