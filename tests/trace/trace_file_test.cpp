// SPDX-License-Identifier: Apache-2.0
// Trace files: header lines, dispositions, alternation, faults, threads.
#include <vqcmn/trace.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "trace/trace_capture.h"

using tracetest::CaptureHandler;
using tracetest::DebugCapture;
using tracetest::fileLines;
using tracetest::fileText;
using tracetest::TempDir;

namespace {

// Checks what VQCmnTrace writes into its trace files by naming them with setFile, writing through
// writeLine and reading the bytes back from a temporary directory. Most tests parse each line with
// the shared line pattern and compare its text, while a capture handler and the debugger capture
// show which lines went out apart from the file. The later tests cover the switch between two
// files and calls from several threads. The constants carry the values of the Win32 file creation
// dispositions, which setFile takes as its last argument.
constexpr unsigned long kCreateNew = 1, kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4,
                        kTruncateExisting = 5;

// The pattern has to match the whole line, and its sixth group is the message text. A malformed
// line yields "<bad>", so a comparison fails with a readable value instead of reading an empty
// match.
std::string textOf(const std::string &line) {
    std::smatch match;
    return std::regex_match(line, match, tracetest::linePattern()) ? match[6].str() : "<bad>";
}

void writeFile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

TEST(TraceFile, HeaderLinesWhenInfoIsOn) {
    TempDir dir;
    VQCmnTrace trace;
    // The masks come in the order error, warning, info, debug. They are set before setFile because
    // the header goes out while the file is opened. Info is on for GroupOPC alone, yet the header
    // lines of group ALL still pass, since one shared bit is enough.
    trace.setLevels(GroupAll, GroupAll, GroupOPC, 0);
    ASSERT_EQ(trace.setFile(dir.file("a.log").c_str(), nullptr, 0, kCreateAlways), 1);
    trace.writeLine(Error, GroupOPC, "me", "first line");
    ASSERT_EQ(trace.setFile(nullptr, nullptr, 0, 0), 1);

    std::vector<std::string> lines = fileLines(dir.file("a.log"));
    ASSERT_EQ(lines.size(), 6u);
    // Five header lines come before the test's own. The identifier column starts at byte 27: 6 for
    // level and group, 5 for the thread and its blank, 16 for the time and its blank. It is 35
    // bytes wide, so "INFO" is followed by 31 blanks.
    for (std::size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(std::regex_match(lines[i], tracetest::linePattern())) << lines[i];
        EXPECT_EQ(lines[i].substr(0, 6), "I ALL ");
        EXPECT_EQ(lines[i].substr(27, 35), "INFO" + std::string(31, ' '));
    }
    EXPECT_FALSE(textOf(lines[0]).empty());
    EXPECT_TRUE(std::regex_match(textOf(lines[1]), std::regex("Version [0-9][^ ]* Build [0-9]+")))
        << lines[1];
    // The build type and kind of library of this build.
    EXPECT_EQ(textOf(lines[2]), VQCMN_EXPECTED_BUILD_TYPE);
    EXPECT_EQ(textOf(lines[3]), VQCMN_EXPECTED_LIBRARY_KIND);
    EXPECT_EQ(textOf(lines[4]), "ASCII");
    EXPECT_EQ(textOf(lines[5]), "first line");
}

TEST(TraceFile, NoHeaderWhileInfoIsOff) {
    TempDir dir;
    VQCmnTrace trace;
    ASSERT_EQ(trace.setFile(dir.file("a.log").c_str(), nullptr, 0, kCreateAlways), 1);
    trace.writeLine(Error, GroupOPC, "me", "only");
    // The file is read while the trace still has it open, so a line has to be visible to other
    // readers as soon as writeLine returns.
    std::vector<std::string> lines = fileLines(dir.file("a.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(textOf(lines[0]), "only");
}

TEST(TraceFile, DispositionsKeepOrEmptyOldContent) {
    const std::string old = "old line\r\n";
    const struct {
        unsigned long creation;
        bool existing;
        int result;
        const char *content; // "old+", "new", or "" for no file written
    } cases[] = {
        {kOpenExisting, true, 1, "old+"},    {kOpenAlways, true, 1, "old+"},
        {kOpenAlways, false, 1, "new"},      {kCreateAlways, true, 1, "new"},
        {kTruncateExisting, true, 1, "new"}, {kCreateNew, false, 1, "new"},
        {kCreateNew, true, 0, "old"},        {kOpenExisting, false, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.creation << (c.existing ? " existing" : " new"));
        TempDir dir;
        std::string path = dir.file("t.log");
        if (c.existing) {
            writeFile(path, old);
        }
        VQCmnTrace trace;
        auto *capture = new CaptureHandler;
        trace.setTraceHandler(capture);
        // A result of 0 means that no file is open. The writeLine below must then leave the disk
        // alone: an existing file keeps its bytes under kCreateNew, and a missing one is not made
        // under kOpenExisting.
        ASSERT_EQ(trace.setFile(path.c_str(), nullptr, 0, c.creation), c.result);
        trace.writeLine(Error, GroupOPC, "id", "line");
        std::string content = fileText(path);
        std::string expected = c.content;
        if (expected == "old+") {
            ASSERT_EQ(content.substr(0, old.size()), old);
            // The whole rest after the old content must match as one line, so a lost, doubled or
            // broken line fails here. No header gets in the way because info is off in a fresh
            // trace.
            EXPECT_EQ(textOf(content.substr(old.size())), "line");
        } else if (expected == "new") {
            EXPECT_EQ(textOf(content), "line");
        } else if (expected == "old") {
            EXPECT_EQ(content, old);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        // Whatever happened to the file, the handler had the line.
        EXPECT_EQ(capture->calls.size(), 1u);
        // The trace gives back its own reference first; the release below then drops the one the
        // test has held since new.
        trace.setTraceHandler(nullptr);
        capture->release();
    }
}

TEST(TraceFile, FailedOpenLeavesNoFileButLinesFlow) {
    TempDir dir;
    std::string good = dir.file("good.log");
    VQCmnTrace trace;
    auto *capture = new CaptureHandler;
    trace.setTraceHandler(capture);
    DebugCapture debug;

    ASSERT_EQ(trace.setFile(good.c_str(), nullptr, 0, kCreateAlways), 1);
    trace.writeLine(Error, GroupOPC, "id", "before");
    // The second file cannot be made: neither stays open.
    EXPECT_EQ(trace.setFile(good.c_str(), (dir.file("no/such/dir.log")).c_str(), 1000, kOpenAlways),
              0);
    // The failed call named good.log with kOpenAlways, which keeps old content. "before" can
    // therefore still be found below, and a file left open by mistake would show this line after
    // it.
    trace.writeLine(Error, GroupOPC, "id", "after failure");
    EXPECT_EQ(trace.setFile(dir.file("missing/a.log").c_str(), nullptr, 0, kCreateAlways), 0);
    trace.writeLine(Error, GroupOPC, "id", "after second failure");

    std::vector<std::string> lines = fileLines(good);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(textOf(lines[0]), "before");
    EXPECT_EQ(capture->calls.size(), 3u);
    EXPECT_EQ(debug.texts().size(), 3u);

    // setFile(null) closes as well.
    ASSERT_EQ(trace.setFile(good.c_str(), nullptr, 0, kCreateAlways), 1);
    // With a null first name the second name and the limit do not matter: the call closes the file
    // and reports success.
    EXPECT_EQ(trace.setFile(nullptr, "ignored", 5, kCreateAlways), 1);
    trace.writeLine(Error, GroupOPC, "id", "not in the file");
    // The file was emptied when it was opened again with kCreateAlways, so an empty text proves
    // that the last line did not reach it.
    EXPECT_EQ(fileText(good), "");
    trace.setTraceHandler(nullptr);
    capture->release();
}

TEST(TraceFile, FullDiskLosesNoLineElsewhere) {
    VQCmnTrace trace;
    auto *capture = new CaptureHandler;
    trace.setTraceHandler(capture);
    DebugCapture debug;
    // One file, then two alternating ones (the size is asked every 256th line).
    ASSERT_EQ(trace.setFile("/dev/full", nullptr, 0, kOpenExisting), 1);
    // On Linux /dev/full opens normally but fails each write for lack of space. writeLine must
    // still return 1, and 300 lines take the count past the 256th, where the size is asked.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(trace.writeLine(Error, GroupOPC, "id", "line %d", i), 1);
    }
    ASSERT_EQ(trace.setFile("/dev/full", "/dev/full", 10, kOpenExisting), 1);
    // 600 more lines pass the 256-line check at least twice, with both names leading to the full
    // device.
    for (int i = 300; i < 900; ++i) {
        ASSERT_EQ(trace.writeLine(Error, GroupOPC, "id", "line %d", i), 1);
    }
    std::vector<std::string> texts = debug.texts();
    ASSERT_EQ(texts.size(), 900u);
    ASSERT_EQ(capture->calls.size(), 900u);
    for (int i = 0; i < 900; ++i) {
        EXPECT_EQ(textOf(texts[i]), "line " + std::to_string(i));
        EXPECT_EQ(capture->calls[i].line, texts[i]);
    }
    trace.setTraceHandler(nullptr);
    capture->release();
}

// Lines of 69 bytes (a 4-character text) make the file sizes easy to follow.
void writeNumbered(VQCmnTrace &trace, int from, int to) {
    // Both ends are included. "%04d" gives four characters up to 9999, which makes 63 bytes before
    // the text, 4 of text and 2 for the line end: 69.
    for (int i = from; i <= to; ++i) {
        trace.writeLine(Error, GroupOPC, "id", "%04d", i);
    }
}

std::vector<int> numbersIn(const std::string &path) {
    std::vector<int> numbers;
    for (const std::string &line : fileLines(path)) {
        // stoi reads base ten, so "0512" becomes 512. A malformed line arrives as "<bad>" and
        // makes stoi throw, which fails the test.
        numbers.push_back(std::stoi(textOf(line)));
    }
    return numbers;
}

std::vector<int> range(int from, int to) {
    std::vector<int> numbers;
    for (int i = from; i <= to; ++i) {
        numbers.push_back(i);
    }
    return numbers;
}

TEST(TraceFile, TwoFilesAlternateEvery256thLineAfterTheLimit) {
    const struct {
        unsigned long limit;
        int lines;
        std::vector<int> first, second;
    } cases[] = {
        // Past the limit long before line 256: the switch waits for it.
        {1000, 600, range(513, 600), range(257, 512)},
        // 256 lines are 17,664 bytes: not yet past 20,000, so line 512 switches.
        {20000, 600, range(1, 512), range(513, 600)},
        // Exactly at the limit is not past it.
        {17664, 300, range(1, 300), {}},
        {17663, 300, range(1, 256), range(257, 300)},
        // Three switches: the first file is emptied when it is taken again.
        {1000, 1000, range(513, 768), range(769, 1000)},
        // A limit beyond 32 bits is the largest one, not its low bits (1000).
        {(1ul << 32) + 1000, 300, range(1, 300), {}},
    };
    // Take limit 1000 with 1000 lines: the first file gets 1 to 256, the second 257 to 512, the
    // first is emptied for 513 to 768, and the second is emptied for 769 to 1000. The check comes
    // after the 256th line is written, so that line still belongs to the old file.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.lines);
        TempDir dir;
        std::string a = dir.file("a.log"), b = dir.file("b.log");
        VQCmnTrace trace;
        ASSERT_EQ(trace.setFile(a.c_str(), b.c_str(), c.limit, kCreateAlways), 1);
        writeNumbered(trace, 1, c.lines);
        // The limits in the table are worked out from 69 bytes a line (256 * 69 = 17,664); another
        // length would move the switches.
        for (const std::string &line : fileLines(a)) {
            ASSERT_EQ(line.size(), 69u);
        }
        EXPECT_EQ(numbersIn(a), c.first);
        EXPECT_EQ(numbersIn(b), c.second);
    }
}

// Lines "t<thread> <n>" from 8 threads into two small alternating files,
// while the handler records the order in which they were written.
TEST(TraceFileThreads, AlternatingFilesHoldWholeLinesAndTheNewest) {
    TempDir dir;
    std::string a = dir.file("a.log"), b = dir.file("b.log");
    VQCmnTrace trace;
    auto *order = new CaptureHandler;
    trace.setTraceHandler(order);
    ASSERT_EQ(trace.setFile(a.c_str(), b.c_str(), 4096, kCreateAlways), 1);

    constexpr int kThreads = 8, kLines = 1500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The number t is captured by value because the loop changes it while the threads run. The
        // trace is shared by reference and outlives them through the joins below.
        threads.emplace_back([&trace, t] {
            std::string id = "thread" + std::to_string(t);
            for (int n = 0; n < kLines; ++n) {
                trace.writeLine(Warning, GroupSRV, id.c_str(), "t%d %d", t, n);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    trace.setFile(nullptr, nullptr, 0, 0);

    ASSERT_EQ(order->calls.size(), std::size_t(kThreads * kLines));
    // Thread number and counter make each text unique, so no line replaces another in the map.
    std::map<std::string, std::size_t> written; // line -> its place in the order
    for (std::size_t i = 0; i < order->calls.size(); ++i) {
        written[order->calls[i].line] = i;
    }
    std::vector<std::size_t> places;
    for (const std::string &path : {a, b}) {
        std::vector<std::string> lines = fileLines(path);
        std::size_t previous = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string &line = lines[i];
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, tracetest::linePattern())) << line;
            EXPECT_EQ(match[1].str() + match[2].str(), "WSRV");
            // For the text "t3 17" this takes the "3". The identifier column must then name the
            // same thread, which shows that two threads' lines were not mixed.
            std::string t = match[6].str().substr(1, match[6].str().find(' ') - 1);
            EXPECT_EQ(match[5].str(), ("thread" + t) + std::string(35 - 6 - t.size(), ' '));
            auto found = written.find(line);
            ASSERT_NE(found, written.end()) << line;
            // Within a file the lines keep the order in which they were written.
            if (i > 0) {
                EXPECT_GT(found->second, previous);
            }
            previous = found->second;
            places.push_back(found->second);
        }
    }
    // Together the files hold an unbroken run of the newest lines.
    std::sort(places.begin(), places.end());
    // 12,000 lines are 46 blocks of 256 and a rest of 224. The newest file may thus be short, but
    // the one before it holds a full block.
    ASSERT_GE(places.size(), 256u);
    EXPECT_EQ(places.back(), order->calls.size() - 1);
    for (std::size_t i = 1; i < places.size(); ++i) {
        // A step of exactly one rules out both gaps and a line found in both files.
        ASSERT_EQ(places[i], places[i - 1] + 1);
    }
    trace.setTraceHandler(nullptr);
    order->release();
}

// setFile changes the files while other threads write: no writer meets a
// closed or half-opened file, and every line in every file is whole.
TEST(TraceFileThreads, SetFileWhileWriting) {
    TempDir dir;
    VQCmnTrace trace;
    // With info on, each setFile also writes header lines while the writers are busy.
    trace.setLevels(GroupAll, GroupAll, GroupAll, 0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 7; ++t) {
        writers.emplace_back([&trace, &stop, t] {
            for (int n = 0; !stop.load(); ++n) {
                trace.writeLine(Error, GroupOPC, "writer", "t%d %d", t, n);
            }
        });
    }
    for (int round = 0; round < 40; ++round) {
        // New names in each round keep the files of earlier rounds for the check at the end.
        std::string first = dir.file(("r" + std::to_string(round) + "a.log").c_str());
        std::string second = dir.file(("r" + std::to_string(round) + "b.log").c_str());
        ASSERT_EQ(trace.setFile(first.c_str(), second.c_str(), 2000, kCreateAlways), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    for (std::thread &writer : writers) {
        writer.join();
    }
    // The files are closed only after the writers are joined, so nothing changes while the
    // directory is read.
    trace.setFile(nullptr, nullptr, 0, 0);
    for (const auto &entry : std::filesystem::directory_iterator(dir.path)) {
        std::vector<std::string> lines = fileLines(entry.path());
        for (const std::string &line : lines) {
            ASSERT_TRUE(std::regex_match(line, tracetest::linePattern())) << line;
        }
    }
}

} // namespace
