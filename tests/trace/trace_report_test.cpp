// SPDX-License-Identifier: Apache-2.0
// The report of the object logs when a trace ends.
#include <vqcmn/trace.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace/trace_capture.h"

using tracetest::CaptureHandler;

namespace {

class Plain : public VQCmnObject {
public:
    Plain() : VQCmnObject(TypeREQ) {}
};

// Builds a trace on the heap so that the test can end it while its handler
// (held here once more) still records.
class TraceReport : public ::testing::Test {
protected:
    void SetUp() override {
        capture = new CaptureHandler;
        capture->destroyed = &handlerGone;
        trace = new (storage) VQCmnTrace;
        trace->setTraceHandler(capture);
        for (Plain *&object : objects) {
            object = new Plain;
            object->setObjTraceId(nullptr);
        }
        objects[1]->addRef();
        objects[1]->addRef();
    }
    void TearDown() override {
        for (Plain *object : objects) {
            while (object->release() > 0) {
            }
        }
        capture->release();
    }

    void endTrace() { trace->~VQCmnTrace(); }

    alignas(VQCmnTrace) unsigned char storage[sizeof(VQCmnTrace)];
    VQCmnTrace *trace = nullptr;
    CaptureHandler *capture = nullptr;
    bool handlerGone = false;
    Plain *objects[2] = {};
};

TEST_F(TraceReport, ListsComEntriesThenLiveObjectsButNotTheHandler) {
    trace->setLevels(GroupAll, GroupAll, 0, GroupOLG);
    char first[] = "first com object";
    char second[] = "second com object";
    trace->comObjectLog.add(reinterpret_cast<void *>(1), first, KeyText);
    trace->comObjectLog.add(reinterpret_cast<void *>(2), second, KeyText);
    for (Plain *object : objects) {
        trace->objectLog.add(object);
    }
    trace->objectLog.add(capture);
    std::string ids[2] = {objects[0]->getObjTraceId(), objects[1]->getObjTraceId()};

    endTrace();

    ASSERT_EQ(capture->calls.size(), 4u);
    const struct {
        std::string id;
        std::string text;
    } expected[] = {{first, ""}, {second, ""}, {ids[0], "refCount 1"}, {ids[1], "refCount 3"}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto &call = capture->calls[i];
        EXPECT_EQ(call.level, Debug);
        EXPECT_EQ(call.group, GroupOLG);
        EXPECT_EQ(call.objectId, expected[i].id);
        EXPECT_EQ(call.text, expected[i].text);
        EXPECT_EQ(call.line.substr(0, 6), "  OLG ");
        EXPECT_TRUE(std::regex_match(call.line, tracetest::linePattern())) << call.line;
    }
    // The trace gave its reference on the handler back; the test holds the
    // last one.
    EXPECT_FALSE(handlerGone);
    EXPECT_EQ(capture->getRefCount(), 1);
}

TEST_F(TraceReport, NothingWithoutTheObjectLogGroup) {
    trace->setLevels(GroupAll, GroupAll, GroupAll, GroupAll & ~GroupOLG);
    char key[] = "com";
    trace->comObjectLog.add(nullptr, key, KeyText);
    trace->objectLog.add(objects[0]);
    endTrace();
    EXPECT_TRUE(capture->calls.empty());
}

// At the end of the process the trace reports and closes as its destructor
// does, but stays usable for the threads that still write: their lines reach
// the debugger output and neither the released handler nor a file.
TEST_F(TraceReport, ProcessEndReportsClosesAndKeepsTheTraceUsable) {
    tracetest::TempDir dir;
    trace->setLevels(GroupAll, GroupAll, 0, GroupOLG);
    ASSERT_EQ(trace->setFile(dir.file("a.log").c_str(), nullptr, 0, 2), 1);
    trace->objectLog.add(objects[1]);
    const std::string id = objects[1]->getObjTraceId();

    trace->closeAtProcessEnd();

    ASSERT_EQ(capture->calls.size(), 1u);
    EXPECT_EQ(capture->calls[0].objectId, id);
    EXPECT_EQ(capture->calls[0].text, "refCount 3");
    EXPECT_EQ(capture->getRefCount(), 1); // the trace's reference went back
    EXPECT_EQ(trace->objectLog.getCount(), 0);
    const std::string written = tracetest::fileText(dir.file("a.log"));
    EXPECT_NE(written.find(id), std::string::npos);

    tracetest::DebugCapture debugger;
    EXPECT_EQ(trace->writeLine(Error, GroupOPC, "late", "after the end"), 1);
    ASSERT_EQ(debugger.texts().size(), 1u);
    EXPECT_NE(debugger.texts()[0].find("after the end"), std::string::npos);
    EXPECT_EQ(capture->calls.size(), 1u);
    EXPECT_EQ(tracetest::fileText(dir.file("a.log")), written);
    endTrace();
}

// Objects enter the process's log as they are made and leave it as they go,
// in any order; the report lists those still alive in the order they were
// made, although the log files them by address. Enough objects that the log
// grows and its walk order is nothing like the making order.
TEST(ObjectLogReport, LiveObjectsInTheOrderTheyWereMade) {
    VQCmnTrace *trace = getVQCmnTrace();
    ASSERT_NE(trace, nullptr);
    auto *capture = new CaptureHandler;
    trace->setTraceHandler(capture);
    trace->setLevels(GroupAll, GroupAll, 0, GroupOLG);
    std::vector<Plain *> made;
    for (int i = 0; i < 300; ++i) {
        made.push_back(new Plain);
        made.back()->setObjTraceId(("made" + std::to_string(i)).c_str());
    }
    std::vector<std::string> alive;
    for (int i = 299; i >= 0; --i) {
        if (i % 3 == 1) {
            made[static_cast<std::size_t>(i)]->release();
        }
    }
    for (int i = 0; i < 300; ++i) {
        if (i % 3 != 1) {
            alive.push_back("made" + std::to_string(i));
        }
    }
    capture->calls.clear();

    trace->closeAtProcessEnd();

    std::vector<std::string> reported;
    for (const auto &call : capture->calls) {
        if (call.objectId.rfind("made", 0) == 0) {
            EXPECT_EQ(call.text, "refCount 1");
            reported.push_back(call.objectId);
        }
    }
    EXPECT_EQ(reported, alive);
    for (int i = 0; i < 300; i += 1) {
        if (i % 3 != 1) {
            made[static_cast<std::size_t>(i)]->release();
        }
    }
    capture->release();
}

} // namespace
