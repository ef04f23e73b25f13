// SPDX-License-Identifier: Apache-2.0
// Locked maps read under a shared hold of their lock (VQCmnListReadLock):
// readers find and walk at once through their own handles, a writer waits
// for them, and a write under the read hold takes the lock and gives it back.
#include <vqcmn/listlock.h>
#include <vqcmn/typedlist.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits up to 5 s for flag.
bool becomes(const std::atomic<bool> &flag) {
    for (int i = 0; i < 5000 && !flag; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    // The flag is read once more after the loop, so one that was set during the last sleep still
    // counts.
    return flag;
}

class ListReadLock : public testing::Test {
protected:
    void SetUp() override {
        // Both checks are assertions because the tests below need the list and call its lock
        // object directly.
        ASSERT_EQ(values.create(0x2121), 1);
        ASSERT_NE(values.getSyncObject(), nullptr);
        for (unsigned long key = 0; key < 4; ++key) {
            // The entries are 0, 10, 20 and 30 under the keys 0 to 3.
            values.add(key * 10, key);
        }
    }
    VQCmnDWORDList values;
};

TEST_F(ListReadLock, ReadersShareTheLockAndAWriterWaitsForThem) {
    constexpr int kReaders = 2;
    std::atomic<int> inside{0};
    std::atomic<bool> allInside{false};
    std::atomic<bool> leave{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        // r is captured by value because the loop changes it while the threads run. The rest is
        // shared by reference and outlives the threads, which are joined below.
        readers.emplace_back([&, r] {
            VQCmnDWORDList handle(&values);
            VQCmnListReadLock read(handle);
            const unsigned long key = static_cast<unsigned long>(r) + 1;
            // A comparison that fails adds 1 to wrong. Reader 0 expects 10 under key 1 and reader
            // 1 expects 20 under key 2.
            wrong += handle.findKey(key) != key * 10;
            wrong += handle.getCount() != 4;
            unsigned long walked = 0;
            for (tagVQCmnListPosition *position = handle.getStartPosition(); position;) {
                handle.getNext(position);
                ++walked;
            }
            wrong += walked != 4;
            // The last reader to arrive sets the flag while the others still have their hold, so
            // allInside shows that the holds overlap.
            if (++inside == kReaders) {
                allInside = true;
            }
            // Waiting here keeps the shared hold until the main thread lets the readers go.
            becomes(leave);
        });
    }
    ASSERT_TRUE(becomes(allInside));
    std::atomic<bool> written{false};
    std::thread writer([&] {
        VQCmnDWORDList handle(&values);
        // add needs the lock for itself, so written can be set only after both readers have left.
        handle.add(90ul, 9ul);
        written = true;
        handle.autoUnlock();
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(written);
    leave = true;
    for (auto &reader : readers) {
        reader.join();
    }
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(values.findKey(9ul), 90ul);
}

TEST_F(ListReadLock, AWriteUnderTheReadHoldTakesTheLockAndGivesItBack) {
    {
        VQCmnDWORDList handle(&values);
        // The guard is declared after the handle and so ends before it, while the handle it works
        // on still exists.
        VQCmnListReadLock read(handle);
        EXPECT_EQ(handle.findKey(2ul), 20ul);
        // The read hold does not allow writing, so the handle takes the lock for this call. The
        // lookup after it shows that reading goes on under the same guard.
        handle.update(21ul, 2ul);
        EXPECT_EQ(handle.findKey(2ul), 21ul);
    }
    std::atomic<bool> written{false};
    // A write from another thread gets through only if the scope above left no hold behind, shared
    // or exclusive.
    std::thread writer([&] {
        VQCmnDWORDList handle(&values);
        handle.update(22ul, 2ul);
        written = true;
        handle.autoUnlock();
    });
    EXPECT_TRUE(becomes(written));
    writer.join();
    EXPECT_EQ(values.findKey(2ul), 22ul);
    // Both calls answer 0 when this thread has no such hold to give back.
    EXPECT_EQ(values.getSyncObject()->unlock(), 0);
    EXPECT_EQ(values.getSyncObject()->unlockShared(), 0);
}

} // namespace
