// SPDX-License-Identifier: Apache-2.0
// The process's trace: made by initVQCmn, ended by exitVQCmn with its report,
// each only once however often they are called.
#include <vqcmn/frame.h>
#include <vqcmn/testing.h>
#include <vqcmn/trace.h>

#include <gtest/gtest.h>

#include "trace/trace_capture.h"

using tracetest::CaptureHandler;

namespace {

class Plain : public VQCmnObject {
public:
    Plain() : VQCmnObject(TypeOTH) {}
};

TEST(TraceStartup, RepeatedInitAndExitDoOnlyWhatIsMissing) {
    VQCmnTrace *trace = getOPCTrace();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(getVQCmnTrace(), trace);
    initVQCmn();
    EXPECT_EQ(getOPCTrace(), trace);

    exitVQCmn();
    EXPECT_EQ(getOPCTrace(), nullptr);
    EXPECT_EQ(getVQCmnTrace(), nullptr);
    exitVQCmn();
    EXPECT_EQ(getOPCTrace(), nullptr);

    initVQCmn();
    ASSERT_NE(getOPCTrace(), nullptr);
    EXPECT_EQ(getVQCmnTrace(), getOPCTrace());
    // A new trace starts with the default masks.
    EXPECT_TRUE(getOPCTrace()->isOn(Warning, GroupREF));
    EXPECT_FALSE(getOPCTrace()->isOn(Info, GroupREF));
}

TEST(TraceStartup, OutOfMemoryThrowsAndALaterInitCompletes) {
    bool threw = false;
    bool completed = false;
    // Let the first `passes` allocations of the start-up succeed, for every
    // step at which it can run out, the trace's own ones included.
    for (long passes = 0; passes < 400 && !completed; ++passes) {
        exitVQCmn();
        try {
            VQCmnTestAllocationFailures failing(passes, 1000000);
            initVQCmn();
            completed = true;
        } catch (const VQCmnException &e) {
            threw = true;
            // The text is copied while the heap is still out, so only the
            // code is certain here.
            EXPECT_EQ(e.code, 1u);
        }
        initVQCmn();
        ASSERT_NE(getOPCTrace(), nullptr) << passes;
        EXPECT_EQ(getOPCTrace()->writeLine(Error, GroupOPC, "id", "works"), 1);
    }
    EXPECT_TRUE(threw);
    EXPECT_TRUE(completed);
}

TEST(TraceStartup, ExitReportsLiveObjectsAndObjectsOutliveTheTrace) {
    VQCmnTrace *trace = getOPCTrace();
    ASSERT_NE(trace, nullptr);
    auto *capture = new CaptureHandler;
    trace->setTraceHandler(capture);
    trace->setLevels(GroupAll, GroupAll, GroupREF, GroupREF | GroupOLG);
    auto *survivor = new Plain;
    survivor->addRef();
    const std::string id = survivor->getObjTraceId();
    capture->calls.clear();

    exitVQCmn();

    ASSERT_EQ(capture->calls.size(), 1u);
    EXPECT_EQ(capture->calls[0].objectId, id);
    EXPECT_EQ(capture->calls[0].text, "refCount 2");
    EXPECT_EQ(capture->calls[0].group, GroupOLG);
    EXPECT_EQ(capture->getRefCount(), 1);

    // Without the trace the object counts and ends all the same.
    EXPECT_EQ(survivor->release(), 1);
    EXPECT_EQ(survivor->release(), 0);
    capture->release();
    initVQCmn();
    EXPECT_NE(getOPCTrace(), nullptr);
}

} // namespace
