// SPDX-License-Identifier: Apache-2.0
// The heap, COM task memory and the allocation-failure switch.
#include "platform/oleauto/task_memory.h"
#include "platform/os/kernel.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>
#include <vqcmn/platform.h>
#include <vqcmn/testing.h>

namespace {

using namespace vqcmn::os;
using namespace vqcmn::ole;

// Checks the heap, COM task memory and the switch that makes their allocations fail on demand. The
// switch lets a set number of allocations pass, fails the next ones and then lets them succeed
// again. Tests arm it through a guard for one scope or by plain calls, and in the second case must
// turn it off themselves. Its state is shared by the allocators, so a count left armed would reach
// later allocations.
TEST(AllocationFailures, PassesThenFailuresThenWorksAgain) {
    // The heap, zeroed blocks and task memory all draw from one switch.
    void *(*const allocators[])() = {
        [] { return heapAlloc(16); },
        [] { return heapAllocZeroed(4, 4); },
        [] { return taskAlloc(16); },
        [] { return CoTaskMemAlloc(16); },
        [] { return CoTaskMemRealloc(nullptr, 16); },
    };
    for (long passes : {0L, 1L, 3L}) {
        for (long failures : {1L, 2L, 4L}) {
            std::vector<bool> succeeded;
            {
                VQCmnTestAllocationFailures guard(passes, failures);
                // Two extra rounds show that allocation recovers. With 1 pass and 2 failures the
                // five results are: block, null, null, block, block.
                for (long i = 0; i < passes + failures + 2; ++i) {
                    void *block = allocators[static_cast<std::size_t>(i) % 5]();
                    succeeded.push_back(block != nullptr);
                    // Takes blocks from each of the allocators, and null for the failed ones.
                    heapFree(block);
                }
                EXPECT_EQ(guard.injected(), failures);
            }
            for (long i = 0; i < static_cast<long>(succeeded.size()); ++i) {
                const bool expected = i < passes || i >= passes + failures;
                EXPECT_EQ(succeeded[static_cast<std::size_t>(i)], expected)
                    << "passes " << passes << " failures " << failures << " allocation " << i;
            }
        }
    }
}

TEST(AllocationFailures, LastingShortageAndSwitchingOff) {
    VQCmnTestSetAllocationFailures(0, LONG_MAX);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(heapAlloc(8), nullptr);
    }
    // Each refused request is counted, so 100 attempts give 100.
    EXPECT_EQ(VQCmnTestInjectedAllocationFailures(), 100);
    VQCmnTestSetAllocationFailures(5, 0); // 0 failures: off, whatever the passes
    void *block = heapAlloc(8);
    EXPECT_NE(block, nullptr);
    heapFree(block);
    // Setting the switch also restarts the count, so the 100 from before are gone.
    EXPECT_EQ(VQCmnTestInjectedAllocationFailures(), 0);
}

TEST(Heap, BlocksSizesAndZeroing) {
    auto *zeroed = static_cast<unsigned char *>(heapAllocZeroed(100, 3));
    ASSERT_NE(zeroed, nullptr);
    // At least 100 * 3 bytes; the allocator may round a block up.
    EXPECT_GE(heapBlockSize(zeroed), 300u);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(zeroed[i], 0) << i;
    }
    heapFree(zeroed);
    EXPECT_EQ(heapAllocZeroed(SIZE_MAX / 2, 3), nullptr); // count * size overflows
    EXPECT_EQ(heapBlockSize(nullptr), 0u);
    // A request for 0 bytes still gives a block of its own, which has to be freed.
    void *empty = heapAlloc(0);
    EXPECT_NE(empty, nullptr);
    heapFree(empty);
    heapFree(nullptr);
}

TEST(Heap, TaskMemoryReallocKeepsContentAndSurvivesFailure) {
    auto *block = static_cast<char *>(CoTaskMemAlloc(4));
    ASSERT_NE(block, nullptr);
    // Four bytes include the terminating NUL, which the string comparisons after the reallocation
    // need.
    std::memcpy(block, "abc", 4);
    block = static_cast<char *>(CoTaskMemRealloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    {
        VQCmnTestAllocationFailures noMemory(0, 1);
        // The result is not assigned to block: after a failure the old pointer is the only way to
        // reach the memory.
        EXPECT_EQ(CoTaskMemRealloc(block, 1 << 20), nullptr);
    }
    EXPECT_STREQ(block, "abc");                     // the old block is still valid
    // Null means success here, not shortage. The block is gone, so no CoTaskMemFree may follow.
    EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr); // frees
    CoTaskMemFree(nullptr);
    void *empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    CoTaskMemFree(empty);
}

} // namespace
