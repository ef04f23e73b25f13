// SPDX-License-Identifier: Apache-2.0
// Trace files on a disk that fails: every file call of setFile, of the switch
// between two files and of the line writes made to fail in turn through the
// file-fault switch, and a real file-size limit (RLIMIT_FSIZE). The trace
// must not crash, leak a descriptor, lose a line the file could take, or stop
// writing once the disk works again; it counts the lines the file refused.
#include <vqcmn/testing.h>
#include <vqcmn/trace.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "trace/trace_capture.h"

using tracetest::fileLines;
using tracetest::TempDir;

namespace {

constexpr unsigned long kCreateAlways = 2, kOpenAlways = 4;
constexpr long kLasting = 1L << 30;
constexpr long kMaxPoints = 2000;

long openDescriptors() {
    long count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// The line's text, or nothing when it is not a whole trace line.
std::optional<std::string> textOf(const std::string &line) {
    std::smatch match;
    if (!std::regex_match(line, match, tracetest::linePattern())) {
        return std::nullopt;
    }
    return match[6].str();
}

// Records each line's text and how many lines the trace had failed to write
// before it: line i failed when the count grew before line i + 1.
class FailureLog : public VQCmnTraceHandler {
public:
    explicit FailureLog(VQCmnTrace &trace) : trace_(trace) {}
    struct Seen {
        std::string text;
        unsigned long failedBefore;
    };
    std::vector<Seen> seen;

    void onTrace(const char *, unsigned short, unsigned long, const char *,
                 const char *text) override {
        seen.push_back({text, trace_.getFailedLineCount()});
    }
    bool failed(std::size_t index) const {
        const unsigned long after =
            index + 1 < seen.size() ? seen[index + 1].failedBefore : trace_.getFailedLineCount();
        return after > seen[index].failedBefore;
    }

private:
    VQCmnTrace &trace_;
};

// The numbered lines ("line N") of a file in order; false when the file
// holds anything that is not a whole trace line.
bool numberedLines(const std::string &path, std::vector<int> &numbers, std::string &problem) {
    for (const std::string &line : fileLines(path)) {
        const auto text = textOf(line);
        if (!text) {
            if (line.rfind("old ", 0) == 0) {
                continue; // content from before setFile
            }
            problem = "not a whole line: " + line;
            return false;
        }
        if (text->rfind("line ", 0) == 0) {
            numbers.push_back(std::stoi(text->substr(5)));
        }
    }
    return true;
}

struct Scenario {
    const char *name;
    bool secondFile;
    unsigned long creation;
    int lines;
};

// One run: the first `point` file calls pass, `failures` after them fail.
// Returns the failures injected; checks everything the trace left.
long runOnce(const Scenario &scenario, long point, long failures, int error) {
    TempDir dir;
    const std::string first = dir.file("a.log"), second = dir.file("b.log");
    const std::string oldContent = "old 1\r\nold 2\r\n";
    { std::ofstream(first, std::ios::binary) << oldContent; }
    const long descriptorsBefore = openDescriptors();

    VQCmnTrace trace;
    trace.setLevels(GroupAll, GroupAll, GroupAll, 0); // header lines too
    auto *log = new FailureLog(trace);
    trace.setTraceHandler(log);
    int opened = 0;
    long injected = 0;
    {
        VQCmnTestFileFailures faults(point, failures, error);
        opened = trace.setFile(first.c_str(), scenario.secondFile ? second.c_str() : nullptr,
                               scenario.secondFile ? 1000 : 0, scenario.creation);
        if (opened == 0) {
            EXPECT_EQ(openDescriptors(), descriptorsBefore) << "a failed setFile keeps a file open";
        }
        for (int i = 0; i < scenario.lines; ++i) {
            trace.writeLine(Error, GroupOPC, "sweep", "line %d", i);
        }
        injected = faults.injected();
    }
    // The disk works again: the trace goes on with the next line.
    trace.writeLine(Error, GroupOPC, "sweep", "line %d", scenario.lines);
    const int last = scenario.lines;

    if (opened == 1) {
        if (scenario.creation == kOpenAlways) {
            EXPECT_EQ(tracetest::fileText(first).rfind(oldContent, 0), 0u)
                << "the old content of a kept file was overwritten";
        }
        std::vector<int> inFirst, inSecond;
        std::string problem;
        EXPECT_TRUE(numberedLines(first, inFirst, problem)) << problem;
        if (scenario.secondFile) {
            EXPECT_TRUE(numberedLines(second, inSecond, problem)) << problem;
        }
        // Which lines the trace says it could not write, by number.
        std::vector<bool> failed(static_cast<std::size_t>(last) + 1, false);
        for (std::size_t i = 0; i < log->seen.size(); ++i) {
            const std::string &text = log->seen[i].text;
            if (text.rfind("line ", 0) == 0) {
                failed[static_cast<std::size_t>(std::stoi(text.substr(5)))] = log->failed(i);
            }
        }
        EXPECT_FALSE(failed[static_cast<std::size_t>(last)]);
        // The file with the newest line holds every line it could take from
        // its first on; the other one those before, back to its own first.
        std::vector<int> &current = !inFirst.empty() && inFirst.back() == last ? inFirst : inSecond;
        std::vector<int> &other = &current == &inFirst ? inSecond : inFirst;
        EXPECT_FALSE(current.empty() || current.back() != last) << "the newest line is missing";
        auto expectRun = [&](const std::vector<int> &numbers, int from, int to, const char *which) {
            std::vector<int> expected;
            for (int n = from; n < to; ++n) {
                if (!failed[static_cast<std::size_t>(n)]) {
                    expected.push_back(n);
                }
            }
            EXPECT_EQ(numbers, expected) << which;
        };
        if (!current.empty()) {
            expectRun(current, current.front(), last + 1, "the current file");
            if (!other.empty()) {
                expectRun(other, other.front(), current.front(), "the file before it");
            }
        }
    }
    trace.setFile(nullptr, nullptr, 0, 0);
    trace.setTraceHandler(nullptr);
    log->release();
    EXPECT_EQ(openDescriptors(), descriptorsBefore) << "a descriptor leaked";
    return injected;
}

// Every failure point, once with one failure and once with the disk failing
// for good from that point on.
void sweep(const Scenario &scenario, int error) {
    for (const long failures : {1L, kLasting}) {
        long point = 0;
        for (; point < kMaxPoints; ++point) {
            SCOPED_TRACE(std::string(scenario.name) + ", errno " + std::to_string(error) +
                         (failures == 1 ? ", one failure" : ", lasting") + ", file call " +
                         std::to_string(point + 1) + " fails");
            const long injected = runOnce(scenario, point, failures, error);
            if (::testing::Test::HasFailure() || injected == 0) {
                break;
            }
        }
        EXPECT_LT(point, kMaxPoints);
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

TEST(TraceFileFaults, SetFileAndLinesAtEveryFailurePoint) {
    const Scenario scenarios[] = {
        {"one new file", false, kCreateAlways, 4},
        {"one kept file", false, kOpenAlways, 4},
        {"two kept files", true, kOpenAlways, 4},
    };
    for (const int error : {ENOSPC, EIO, EFBIG, EACCES}) {
        for (const Scenario &scenario : scenarios) {
            sweep(scenario, error);
        }
    }
}

// 600 lines over a limit of 1000 bytes: the size is asked for at lines 256
// and 512, and each time the other file is emptied and written from its start.
TEST(TraceFileFaults, FileSwitchAtEveryFailurePoint) {
    sweep({"two alternating files", true, kCreateAlways, 600}, ENOSPC);
}

TEST(TraceFileFaults, FailedLinesAreCounted) {
    TempDir dir;
    VQCmnTrace trace;
    ASSERT_EQ(trace.setFile(dir.file("a.log").c_str(), nullptr, 0, kCreateAlways), 1);
    {
        VQCmnTestFileFailures faults(1, 3, ENOSPC);
        for (int i = 0; i < 6; ++i) {
            trace.writeLine(Error, GroupOPC, "me", "line %d", i);
        }
        EXPECT_EQ(faults.injected(), 3);
    }
    EXPECT_EQ(trace.getFailedLineCount(), 3ul);
    std::vector<std::string> texts;
    for (const std::string &line : fileLines(dir.file("a.log"))) {
        texts.push_back(textOf(line).value_or("<bad>"));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"line 0", "line 4", "line 5"}));
    // Lines that go to no file are not failed writes.
    ASSERT_EQ(trace.setFile(nullptr, nullptr, 0, 0), 1);
    trace.writeLine(Error, GroupOPC, "me", "nowhere");
    EXPECT_EQ(trace.getFailedLineCount(), 3ul);
}

// In a child process, so that the limit and a fault stay there. Returns what
// the child reports: its exit code, or 128 + the signal that ended it.
template <class Body> int inChild(Body body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool sizeSignalPending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGXFSZ) == 1;
}

bool sizeSignalBlocked() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGXFSZ) == 1;
}

// With the file-size limit at 1 KiB, the lines past it are failed writes:
// the process lives, its signal mask and dispositions are as before, and the
// file holds the lines that fit. A thread that blocks the signal itself gets
// it as it would without the trace.
TEST(TraceFileFaults, FileSizeLimitIsAFailedWrite) {
    TempDir dir;
    const std::string path = dir.file("a.log");
    const int result = inChild([&] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 10;
        }
        VQCmnTrace trace;
        if (trace.setFile(path.c_str(), nullptr, 0, kCreateAlways) != 1) {
            return 11;
        }
        for (int i = 0; i < 40; ++i) {
            trace.writeLine(Error, GroupOPC, "me", "line %d", i);
        }
        if (sizeSignalBlocked() || sizeSignalPending()) {
            return 12;
        }
        if (trace.getFailedLineCount() == 0) {
            return 13;
        }
        struct sigaction action {};
        ::sigaction(SIGXFSZ, nullptr, &action);
        if (action.sa_handler != SIG_DFL) {
            return 14;
        }
        // The caller's own block is left alone, and so is the signal it gets.
        sigset_t sizeSignal;
        sigemptyset(&sizeSignal);
        sigaddset(&sizeSignal, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &sizeSignal, nullptr);
        trace.writeLine(Error, GroupOPC, "me", "blocked by the caller");
        if (!sizeSignalPending() || !sizeSignalBlocked()) {
            return 15;
        }
        return 0;
    });
    EXPECT_EQ(result, 0) << (result > 128 ? "killed by a signal" : "a check failed");
    std::vector<std::string> lines = fileLines(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(std::filesystem::file_size(path), 1024u);
    // Every whole line is one of the first ones, in order; at most the last
    // is cut at the limit.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(textOf(lines[i]).value_or("<bad>"), "line " + std::to_string(i));
    }
}

// The lines of a file, each a whole trace line, by their texts; "<part>" for
// anything else.
std::vector<std::string> lineTexts(const std::string &path) {
    std::vector<std::string> texts;
    for (const std::string &line : fileLines(path)) {
        texts.push_back(textOf(line).value_or("<part>"));
    }
    return texts;
}

// "line 0" ... for the numbers in [from, to) that are not in skip.
std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> texts;
    for (int i = from; i < to; ++i) {
        texts.push_back("line " + std::to_string(i));
    }
    return texts;
}

// A file at the size limit ends with the last line that fitted whole: the
// line that met the limit is taken off again and counted as failed, and so is
// every line after it, until the limit is raised.
TEST(TraceFileFaults, AFileAtTheSizeLimitEndsWithAWholeLine) {
    TempDir dir;
    const std::string path = dir.file("a.log");
    const int result = inChild([&] {
        ::alarm(10);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t hard = limit.rlim_max;
        limit.rlim_cur = 1000; // not a multiple of the 71-byte lines
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 10;
        }
        VQCmnTrace trace;
        if (trace.setFile(path.c_str(), nullptr, 0, kCreateAlways) != 1) {
            return 11;
        }
        for (int i = 0; i < 20; ++i) {
            trace.writeLine(Error, GroupOPC, "me", "line %d", i);
        }
        if (trace.getFailedLineCount() != 6) { // 10 lines of 71 bytes and 4 of 72 fit
            return 12;
        }
        limit.rlim_cur = hard;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 13;
        }
        trace.writeLine(Error, GroupOPC, "me", "line %d", 20);
        return trace.getFailedLineCount() == 6 ? 0 : 14;
    });
    ASSERT_EQ(result, 0) << (result > 128 ? "killed by a signal" : "a check failed");
    std::vector<std::string> expected = numbered(0, 14);
    expected.push_back("line 20");
    EXPECT_EQ(lineTexts(path), expected);
}

// A limit lowered by another thread while lines go to a file that no limit
// could reach before (so they were written without the size guard): the
// first line that meets the new limit stops short at it, is taken off again
// and the process lives; the lines after it are guarded and fail as well.
TEST(TraceFileFaults, ALimitLoweredBetweenChecksDoesNotEndTheProcess) {
    TempDir dir;
    const std::string first = dir.file("a.log"), second = dir.file("b.log");
    for (const bool twoFiles : {false, true}) {
        SCOPED_TRACE(twoFiles ? "two files" : "one file");
        const int result = inChild([&] {
            ::alarm(10);
            VQCmnTrace trace;
            if (trace.setFile(first.c_str(), twoFiles ? second.c_str() : nullptr,
                              twoFiles ? 1u << 20 : 0, kCreateAlways) != 1) {
                return 10;
            }
            for (int i = 0; i < 10; ++i) {
                trace.writeLine(Error, GroupOPC, "me", "line %d", i);
            }
            // From outside the trace: 10 lines of 71 bytes are in the file;
            // two of the 72-byte lines after them fit below the new limit,
            // the third in part.
            std::thread([] {
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = 10 * 71 + 2 * 71 + 35;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }).join();
            for (int i = 10; i < 20; ++i) {
                trace.writeLine(Error, GroupOPC, "me", "line %d", i);
            }
            if (sizeSignalBlocked() || sizeSignalPending()) {
                return 11;
            }
            return trace.getFailedLineCount() == 8 ? 0 : 12;
        });
        EXPECT_EQ(result, 0) << (result > 128 ? "killed by a signal" : "a check failed");
        EXPECT_EQ(lineTexts(first), numbered(0, 12));
    }
}

} // namespace
