// SPDX-License-Identifier: Apache-2.0
// Tests of the library frame: start-up and shutdown, the exception, memory
// and tick spans.
#include <vqcmn/frame.h>
#include <vqcmn/sync.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Built with the test program's static objects: the library must have
// started before them.
struct SeenAtStaticInit {
    VQCmnSync *objectLock = VQCmnObjectLock::getObjectLock(nullptr);
} seenAtStaticInit;

TEST(Startup, ServicesExistBeforeTheApplicationsStaticObjects) {
    EXPECT_NE(seenAtStaticInit.objectLock, nullptr);
}

TEST(Startup, SecondInitChangesNothing) {
    VQCmnSync *objectLock = VQCmnObjectLock::getObjectLock(nullptr);
    VQCmnEventPool *pool = getEventPool();
    VQCmnTrace *trace = getOPCTrace();
    initVQCmn();
    EXPECT_EQ(VQCmnObjectLock::getObjectLock(nullptr), objectLock);
    EXPECT_EQ(getEventPool(), pool);
    EXPECT_EQ(getOPCTrace(), trace);
    EXPECT_EQ(getVQCmnTrace(), getOPCTrace());
}

TEST(Startup, ExitTwiceThenInitAgain) {
    exitVQCmn();
    EXPECT_EQ(getEventPool(), nullptr);
    EXPECT_EQ(getOPCTrace(), nullptr);
    EXPECT_EQ(getVQCmnTrace(), nullptr);
    EXPECT_EQ(VQCmnObjectLock::getObjectLock(nullptr), nullptr);
    exitVQCmn();
    EXPECT_EQ(VQCmnObjectLock::getObjectLock(nullptr), nullptr);
    initVQCmn();
    ASSERT_NE(VQCmnObjectLock::getObjectLock(nullptr), nullptr);
    EXPECT_EQ(VQCmnObjectLock::lock(nullptr), 1);
    EXPECT_EQ(VQCmnObjectLock::unlock(nullptr), 1);
}

// Whichever allocation of start-up fails, initVQCmn throws the library's
// exception and a later call completes what is missing.
// Every event the services hold is closed by exitVQCmn; locks hold none, so
// one made before the services or outliving them still works and leaves
// nothing to close.
TEST(Startup, ExitClosesEveryEventAndLocksOutliveTheServices) {
    exitVQCmn();
    const long base = VQCmnTestLiveEventCount();
    {
        VQCmnSync alone;
        EXPECT_EQ(alone.lock(), 1);
        EXPECT_EQ(alone.unlock(), 1);
        EXPECT_EQ(VQCmnTestLiveEventCount(), base);
    }

    initVQCmn();
    auto *survivor = new VQCmnSync;
    exitVQCmn();
    EXPECT_EQ(VQCmnTestLiveEventCount(), base);
    EXPECT_EQ(survivor->lock(), 1);
    EXPECT_EQ(survivor->unlock(), 1);
    delete survivor;
    EXPECT_EQ(VQCmnTestLiveEventCount(), base);
    initVQCmn();
}

TEST(Startup, OutOfMemoryThrowsAndALaterInitCompletes) {
    bool completed = false;
    for (long passes = 0; passes < 2000 && !completed; ++passes) {
        exitVQCmn();
        try {
            VQCmnTestAllocationFailures failing(passes, 1);
            initVQCmn();
            completed = true;
        } catch (const VQCmnException &exception) {
            EXPECT_EQ(exception.code, 1u);
            EXPECT_STREQ(static_cast<const char *>(exception.text), "Out of memory");
        }
        initVQCmn();
        ASSERT_NE(VQCmnObjectLock::getObjectLock(nullptr), nullptr) << passes;
    }
    EXPECT_TRUE(completed);
}

TEST(Startup, LastingOutOfMemoryThrowsCodeOne) {
    exitVQCmn();
    bool thrown = false;
    try {
        VQCmnTestAllocationFailures failing(0, 1'000'000);
        initVQCmn();
    } catch (const VQCmnException &exception) {
        thrown = true;
        EXPECT_EQ(exception.code, 1u);
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(VQCmnObjectLock::getObjectLock(nullptr), nullptr);
    initVQCmn();
    EXPECT_NE(VQCmnObjectLock::getObjectLock(nullptr), nullptr);
}

TEST(Exception, CodeAndIndependentText) {
    VQCmnException none;
    EXPECT_EQ(none.code, 0u);
    EXPECT_EQ(none.text.isEmpty(), 1);

    VQCmnException nullText(5, nullptr);
    EXPECT_EQ(nullText.code, 5u);
    EXPECT_EQ(nullText.text.isEmpty(), 1);

    VQCmnException original(1, "Out of memory");
    VQCmnException copy(original);
    EXPECT_EQ(copy.code, 1u);
    EXPECT_NE(static_cast<const char *>(copy.text), static_cast<const char *>(original.text));
    copy.text = "changed";
    EXPECT_STREQ(static_cast<const char *>(original.text), "Out of memory");

    VQCmnException assigned;
    assigned = original;
    EXPECT_EQ(assigned.code, 1u);
    original.text.makeUpper(0);
    EXPECT_STREQ(static_cast<const char *>(assigned.text), "Out of memory");
    const VQCmnException &itself = assigned;
    assigned = itself;
    EXPECT_STREQ(static_cast<const char *>(assigned.text), "Out of memory");
}

// A derived string reaches the heap blocks that allocateMemory hands out.
class HeapString : public VQCmnString {
public:
    using VQCmnString::addData;
    using VQCmnString::setData;
};

TEST(Memory, BlocksMoveBetweenTheFunctionsAndStrings) {
    char *block = static_cast<char *>(allocateMemory(6));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "hello", 6);
    HeapString s;
    s.setData(block);
    EXPECT_STREQ(static_cast<const char *>(s), "hello");
    char *joined = s.addData("!", 1);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "hello!");
    freeMemory(joined);
    freeMemory(nullptr);
}

TEST(Memory, AllocateReturnsNullWhenOutOfMemory) {
    VQCmnTestAllocationFailures failing(0, 1);
    EXPECT_EQ(allocateMemory(16), nullptr);
    EXPECT_EQ(failing.injected(), 1);
}

TEST(TimeSpan, Cases) {
    struct Case {
        unsigned long start;
        unsigned long end;
        unsigned long span;
    };
    const Case cases[] = {
        {1000, 1000, 0},
        {1000, 1500, 500},
        {0xFFFFFFF0, 0x10, 31},
        {10, 5, 0},
        {100000, 10, 4294867305ul},
        {0, 0xFFFEF920, 4294900000ul},
        {0, 0xFFFEF921, 0},
        {0, 0xFFFFFFFF, 0},
        {67295, 0, 4294900000ul}, // the first end before the start that counts as a wrap
        {67294, 0, 0},
        // Only the low 32 bits of either argument count.
        {0x100000000ul + 1000, 1500, 500},
        {1000, 0x700000000ul + 1500, 500},
        {0xFFFFFFFFFFFFFFF0ul, 0x10, 31},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(getTimeSpan(c.start, c.end), c.span) << std::hex << c.start << " " << c.end;
    }
}

} // namespace
