// SPDX-License-Identifier: Apache-2.0
// The trace line: layout, masks, group codes, cuts, expand, handler.
#include <vqcmn/trace.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/os/kernel.h"
#include "trace/trace_capture.h"

using tracetest::CaptureHandler;
using tracetest::DebugCapture;

namespace {

// Checks each column of a trace line, and which lines are written, by comparing what a capture
// handler and the debugger capture receive. Most tests go through writeLine; those for the length
// of the text call trace or expand directly and hold the trace's lock themselves. The TraceLine
// fixture installs a recording handler and reads back the latest line, while the other tests build
// their own trace to control its masks, handler or references. Columns are measured in bytes, but
// cuts fall between whole characters of the thread's code page.
std::string stamp(const vqcmn::os::CivilTime &t) {
    char text[32];
    // The result has 15 characters, such as "07-09:05:03.042". Zero padding keeps the width fixed,
    // so within one day two stamps compare as strings in the order of their times.
    std::snprintf(text, sizeof text, "%02u-%02u:%02u:%02u.%03u", unsigned(t.day), unsigned(t.hour),
                  unsigned(t.minute), unsigned(t.second), unsigned(t.milliseconds));
    return text;
}

std::string threadColumn() {
    char text[8];
    // The column shows the last four digits of the thread's number, so 123456 gives "3456" and 7
    // gives "0007". It has to be called on the thread that writes the line.
    std::snprintf(text, sizeof text, "%04lu", vqcmn::os::currentThreadId() % 10000);
    return text;
}

// A trace of its own with a recording handler installed; the trace holds the
// handler's only reference.
class TraceLine : public ::testing::Test {
protected:
    TraceLine() {
        capture = new CaptureHandler;
        trace.setTraceHandler(capture);
        capture->release();
    }

    // At least one line must have been recorded. The reference is good only until the next line is
    // written, because the vector may then move its elements.
    const tracetest::TraceCall &last() { return capture->calls.back(); }

    VQCmnTrace trace;
    // Valid only while the handler stays installed, since the fixture has given its own reference
    // away.
    CaptureHandler *capture;
};

TEST_F(TraceLine, LayoutIsExact) {
    DebugCapture debug;
    vqcmn::os::CivilTime before, after;
    vqcmn::os::utcNow(before);
    ASSERT_EQ(trace.writeLine(Warning, GroupREF, "obj", "%s", "x"), 1);
    vqcmn::os::utcNow(after);

    ASSERT_EQ(capture->calls.size(), 1u);
    const std::string &line = last().line;
    // 11 bytes for level, group and thread, 15 for the time, a blank, 35 for the identifier, a
    // blank, one of text and the line end of 2 make 66.
    ASSERT_EQ(line.size(), 66u);
    EXPECT_EQ(line.substr(0, 11), "W REF " + threadColumn() + " ");
    std::string time = line.substr(11, 15);
    // The stamp has no month, so around midnight "31-" would sort after "01-"; the comparison is
    // left out then.
    if (before.day == after.day) {
        EXPECT_LE(stamp(before), time);
        EXPECT_LE(time, stamp(after));
    }
    EXPECT_EQ(line.substr(26), " obj" + std::string(32, ' ') + " x\r\n");

    // The handler gets the arguments of the line and the same text goes to
    // the debugger.
    EXPECT_EQ(last().level, Warning);
    EXPECT_EQ(last().group, GroupREF);
    EXPECT_EQ(last().objectId, "obj");
    EXPECT_EQ(last().text, "x");
    ASSERT_EQ(debug.texts().size(), 1u);
    EXPECT_EQ(debug.texts()[0], line);
}

TEST_F(TraceLine, LevelLettersAndGroupCodes) {
    // All four masks are opened so that the info and debug rows are written too.
    trace.setLevels(GroupAll, GroupAll, GroupAll, GroupAll);
    const struct {
        unsigned short level;
        unsigned long group;
        const char *start;
    } cases[] = {
        {Error, GroupOPC, "E OPC "},
        {Warning, GroupOPA, "W OPA "},
        {Info, GroupREF, "I REF "},
        {Debug, GroupENT, "  ENT "},
        {Debug, GroupSRV, "  SRV "},
        {Debug, GroupOLG, "  OLG "},
        {Debug, GroupDSY, "  DSY "},
        {Debug, GroupAll, "  ALL "},
        {Info, GroupUser1, "I U1 "},
        {Info, GroupUser2, "I U2 "},
        {Info, GroupUser3, "I U3 "},
        {Info, GroupUser4, "I U4 "},
        {Info, 0x00000004, "I     "},
        {Info, 0x00000018, "I     "},
        // A long's upper 32 bits are no part of the group, as in the mask test.
        {Info, ~0ul, "I ALL "},
        {Info, (1ul << 32) | GroupREF, "I REF "},
        {Info, (1ul << 40) | GroupUser2, "I U2 "},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(trace.writeLine(c.level, c.group, "id", "t"), 1) << c.start;
        // The length of each expected start is used because a user code such as "U1" has two
        // characters and is not padded to three.
        EXPECT_EQ(last().line.substr(0, std::strlen(c.start)), c.start);
        EXPECT_TRUE(std::regex_match(last().line, tracetest::linePattern())) << last().line;
    }
}

TEST(TraceMasks, FreshTraceWritesErrorsAndWarningsOnly) {
    VQCmnTrace trace;
    for (unsigned long group : {GroupOPC, GroupREF, GroupOLG, GroupUser4, GroupAll}) {
        EXPECT_TRUE(trace.isOn(Error, group));
        EXPECT_TRUE(trace.isOn(Warning, group));
        EXPECT_FALSE(trace.isOn(Info, group));
        EXPECT_FALSE(trace.isOn(Debug, group));
    }
    DebugCapture debug;
    // A line that is masked out returns 0 and does not reach the debugger output either.
    EXPECT_EQ(trace.writeLine(Info, GroupREF, "id", "no"), 0);
    EXPECT_EQ(trace.writeLine(Debug, GroupAll, "id", "no"), 0);
    EXPECT_TRUE(debug.texts().empty());

    trace.setLevels(0, GroupREF, 0, GroupOLG | GroupREF);
    EXPECT_FALSE(trace.isOn(Error, GroupREF));
    EXPECT_TRUE(trace.isOn(Warning, GroupREF));
    EXPECT_FALSE(trace.isOn(Warning, GroupOPC));
    // One common bit is enough: GroupAll overlaps the warning mask although that mask holds only
    // GroupREF.
    EXPECT_TRUE(trace.isOn(Warning, GroupAll));
    EXPECT_TRUE(trace.isOn(Debug, GroupOLG));
}

TEST(TraceUserGroups, WithoutHandlerThreeBlanks) {
    VQCmnTrace trace;
    DebugCapture debug;
    trace.writeLine(Error, GroupUser2, "id", "t");
    ASSERT_EQ(debug.texts().size(), 1u);
    EXPECT_EQ(debug.texts()[0].substr(0, 6), "E     ");
}

// Names user group 1 "ABC" and leaves the others unnamed.
class NamingHandler : public CaptureHandler {
public:
    // Writes nothing for the other groups, so the code stays empty only if the trace hands over
    // room that starts as an empty string.
    void getUserMaskString(unsigned long group, char *code) override {
        if (group == GroupUser1) {
            std::memcpy(code, "ABC", 4);
        }
    }
};

TEST(TraceUserGroups, HandlerNamesThem) {
    VQCmnTrace trace;
    auto *naming = new NamingHandler;
    trace.setTraceHandler(naming);
    trace.writeLine(Error, GroupUser1, "id", "t");
    trace.writeLine(Error, GroupUser3, "id", "t");
    ASSERT_EQ(naming->calls.size(), 2u);
    EXPECT_EQ(naming->calls[0].line.substr(0, 6), "E ABC ");
    // An empty code still leaves the blanks around it.
    EXPECT_EQ(naming->calls[1].line.substr(0, 7), "E  " + threadColumn().substr(0, 4));
    // A line with one character of text has 66 bytes when the code has three; with an empty code
    // it has 63.
    EXPECT_EQ(naming->calls[1].line.size(), 63u);
    trace.setTraceHandler(nullptr);
    naming->release();
}

// Writes a code of its own choosing for every user group, as long as it is.
class LongCodeHandler : public CaptureHandler {
public:
    std::string code;
    void getUserMaskString(unsigned long, char *room) override {
        std::memcpy(room, code.data(), code.size());
        // The zero goes right behind the code, so a code of 63 characters fills 64 bytes of the
        // room.
        room[code.size()] = '\0';
    }
};

// A handler that writes more than the promised three characters and the zero
// (up to 63 and the zero) changes nothing of the trace but the code column,
// which keeps the first three characters, never half of one.
TEST(TraceUserGroups, LongCodesAreCutToThreeCharacters) {
    const struct {
        std::string written;
        std::string shown;
    } cases[] = {
        {"ABCD", "ABC"},      {"ABCDE", "ABC"}, {"ABCDEFGH", "ABC"}, {std::string(63, 'Z'), "ZZZ"},
        {"ab\xC3\xA9", "ab"}, // the third character has two bytes
    };
    VQCmnTrace trace;
    auto *naming = new LongCodeHandler;
    trace.setTraceHandler(naming);
    for (const auto &c : cases) {
        naming->code = c.written;
        naming->calls.clear();
        trace.writeLine(Error, GroupUser2, "id", "text");
        ASSERT_EQ(naming->calls.size(), 1u) << c.written;
        const std::string &line = naming->calls[0].line;
        // For "ab" plus a two-byte character only "ab" is shown, because a cut after three bytes
        // would split the character. The blank must follow directly, without padding.
        EXPECT_EQ(line.substr(0, 2 + c.shown.size() + 1), "E " + c.shown + " ") << c.written;
        EXPECT_EQ(line.substr(line.size() - 6), "text\r\n") << c.written;
    }
    // The handler and its reference survived every code.
    VQCmnTraceHandler *installed = trace.getTraceHandler();
    EXPECT_EQ(installed, naming);
    // getTraceHandler added a reference for the caller. Once it is given back, the trace's and the
    // test's remain, hence the count of 2 below.
    installed->release();
    EXPECT_EQ(naming->getRefCount(), 2);
    trace.setTraceHandler(nullptr);
    naming->release();
}

TEST_F(TraceLine, IdentifierColumnCutsWholeCharacters) {
    const std::string e = "\xC3\xA9"; // two bytes
    const struct {
        std::string id;
        std::string column;
    } cases[] = {
        {std::string(40, 'a'), std::string(35, 'a')},
        {std::string(35, 'b'), std::string(35, 'b')},
        {std::string(33, 'c') + e, std::string(33, 'c') + e},
        // The character that would straddle the column's end is left out
        // and the column padded to its width in bytes.
        {std::string(34, 'd') + e, std::string(34, 'd') + " "},
        {std::string(34, 'f') + "\xE2\x82\xAC", std::string(34, 'f') + " "},
        {std::string(32, 'g') + e + e, std::string(32, 'g') + e + " "},
        {"", std::string(35, ' ')},
    };
    // A 34-byte prefix and a two-byte character make 36, one too many, so the character goes and
    // one blank fills byte 35. With 33 bytes before it, the same character just fits.
    for (const auto &c : cases) {
        trace.writeLine(Error, GroupOPC, c.id.c_str(), "t");
        EXPECT_EQ(last().line.substr(27, 35), c.column) << c.id;
        EXPECT_EQ(last().line.substr(62), " t\r\n") << c.id;
        // Only the column in the line is cut; the handler gets the full identifier.
        EXPECT_EQ(last().objectId, c.id);
    }
}

TEST_F(TraceLine, CutsFollowTheThreadsCodePage) {
    // In code page 1252 every byte is a character of its own.
    unsigned previous = VQCmnSetThreadCodePage(1252);
    // The setting belongs to this thread and is put back before the check below, so later tests
    // find the old code page.
    ASSERT_NE(previous, 0u);
    const std::string id = std::string(34, 'd') + "\xC3\xA9";
    trace.writeLine(Error, GroupOPC, id.c_str(), "t");
    VQCmnSetThreadCodePage(previous);
    // 34 letters and the first byte of the pair fill the 35 bytes, a cut that UTF-8 would not
    // allow.
    EXPECT_EQ(last().line.substr(27, 35), id.substr(0, 35));
}

TEST_F(TraceLine, NullIdentifierAndTextAreEmpty) {
    // writeLine is bypassed to pass null pointers, so the test has to take and give back the lock
    // around trace itself.
    trace.lock.lock();
    trace.trace(Error, GroupOPC, nullptr, nullptr);
    trace.lock.unlock();
    EXPECT_EQ(last().line.substr(26), " " + std::string(35, ' ') + " \r\n");
}

TEST_F(TraceLine, LongTextIsCutAndLineStillEnds) {
    const std::string euro = "\xE2\x82\xAC";
    const struct {
        std::string text;
        std::string kept;
    } cases[] = {
        {std::string(434, 'a'), std::string(434, 'a')},
        {std::string(435, 'b'), std::string(434, 'b')},
        {std::string(2000, 'c'), std::string(434, 'c')},
        {std::string(432, 'd') + euro, std::string(432, 'd')},
        {std::string(431, 'e') + euro + "zz", std::string(431, 'e') + euro},
    };
    // After 63 bytes of columns, 434 of text and 2 for the line end make the limit of 499. 432
    // letters and a three-byte character would need 435, so the character is dropped whole; with
    // 431 it ends exactly at 434.
    for (const auto &c : cases) {
        trace.lock.lock();
        trace.trace(Error, GroupOPC, "id", c.text.c_str());
        trace.lock.unlock();
        const std::string &line = last().line;
        // trace is called directly because expand stops at 400 bytes, and its result could not
        // reach this limit.
        ASSERT_LE(line.size(), 499u);
        EXPECT_EQ(line.substr(63), c.kept + "\r\n") << c.text.size();
    }
}

TEST_F(TraceLine, ExpandKeepsAtMost400WholeCharacters) {
    // The lock covers all the calls, and each result is compared or copied before expand runs
    // again.
    trace.lock.lock();
    EXPECT_STREQ(trace.expand("%s %lu", "n", 42ul), "n 42");
    EXPECT_EQ(std::string(trace.expand("%s", std::string(500, 'x').c_str())),
              std::string(400, 'x'));
    std::string straddling = std::string(399, 'y') + "\xC3\xA9" + "tail";
    // 399 letters and a two-byte character would make 401 bytes, so the character is left out; the
    // 398 letters below leave just enough room for it.
    EXPECT_EQ(std::string(trace.expand("%s", straddling.c_str())), std::string(399, 'y'));
    std::string exact = std::string(398, 'z') + "\xC3\xA9" + "tail";
    EXPECT_EQ(std::string(trace.expand("%s", exact.c_str())), exact.substr(0, 400));
    trace.lock.unlock();
}

// Throws from onTrace, as a faulty application handler might.
class ThrowingHandler : public VQCmnTraceHandler {
public:
    void onTrace(const char *, unsigned short, unsigned long, const char *, const char *) override {
        throw std::runtime_error("handler fault");
    }
};

TEST(TraceProtocol, ExceptionIsCaughtAndLockGivenBack) {
    VQCmnTrace trace;
    auto *faulty = new ThrowingHandler;
    trace.setTraceHandler(faulty);
    // The handler's exception must not leave writeLine; the caller sees only the result 0.
    EXPECT_EQ(trace.writeLine(Error, GroupOPC, "id", "t"), 0);
    // Another thread can take the lock: it was given back exactly once.
    int result = -1;
    std::thread other([&] {
        trace.lock.lock();
        result = trace.lock.unlock();
    });
    // Had writeLine kept the lock, the other thread would wait for it and this join would not
    // return.
    other.join();
    EXPECT_EQ(result, 1);
    // This thread no longer holds the lock, so one more unlock is refused with 0.
    EXPECT_EQ(trace.lock.unlock(), 0);
    trace.setTraceHandler(nullptr);
    faulty->release();
}

TEST(TraceHandler, ReferencesFollowInstallation) {
    VQCmnTrace trace;
    bool destroyed = false;
    auto *handler = new CaptureHandler;
    handler->destroyed = &destroyed;
    trace.setTraceHandler(handler);
    EXPECT_EQ(handler->getRefCount(), 2);
    // From here the trace holds the only reference, which makes the second installation the
    // critical case: giving back the old handler before counting the new one would destroy it.
    handler->release();

    // Installing it again while the trace holds the only reference keeps it.
    trace.setTraceHandler(handler);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(handler->getRefCount(), 1);

    VQCmnTraceHandler *got = trace.getTraceHandler();
    EXPECT_EQ(got, handler);
    EXPECT_EQ(handler->getRefCount(), 2);
    got->release();

    // The last reference goes with this call, so the handler is destroyed and must not be used
    // below.
    trace.setTraceHandler(nullptr);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(trace.getTraceHandler(), nullptr);
}

TEST(TraceHandler, IdentifierTypeAndUserCodes) {
    auto *handler = new VQCmnTraceHandler;
    char expected[64];
    std::snprintf(expected, sizeof expected, "[CBK|%p| TRACE]", static_cast<void *>(handler));
    EXPECT_STREQ(handler->getObjTraceId(), expected);
    EXPECT_EQ(handler->getObjectType(), static_cast<unsigned long>(TypeCBK));

    const struct {
        unsigned long group;
        const char *code;
    } cases[] = {{GroupUser1, "U1"}, {GroupUser2, "U2"}, {GroupUser3, "U3"},
                 {GroupUser4, "U4"}, {GroupREF, "-"},    {GroupAll, "-"}};
    for (const auto &c : cases) {
        // The room starts as "-", so a group without a code of its own shows that nothing was
        // written.
        char code[4] = {'-', 0, 0, 0};
        handler->getUserMaskString(c.group, code);
        EXPECT_STREQ(code, c.code);
    }
    handler->release();
}

TEST(TraceElapsed, DifferenceOfSecondValues) {
    VQCmnTrace trace;
    const struct {
        std::uint32_t first, second;
        const char *text;
    } cases[] = {{100, 350, "250"}, {7, 7, "0"}, {0xFFFFFFF0u, 0x10, "32"}};
    for (const auto &c : cases) {
        // The 99 sits in the element that must not count; reading it instead of the one beside it
        // would change the results.
        trace.timeValues[0][0] = 99;
        trace.timeValues[0][1] = c.first;
        // The subtraction wraps at 32 bits: from 0xFFFFFFF0 to 0x10 are 16 steps up to zero and 16
        // more, which gives "32".
        trace.timeValues[1][1] = c.second;
        EXPECT_STREQ(trace.elapsedTime(), c.text);
    }
}

} // namespace
