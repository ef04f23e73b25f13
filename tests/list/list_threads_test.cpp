// SPDX-License-Identifier: Apache-2.0
// Lists with a lock of their own used from many threads, each through its own
// second handle, which holds the lock from its first operation to autoUnlock.
#include "list/list_test_support.h"

#include <vqcmn/list.h>
#include <vqcmn/typedlist.h>

#include <thread>
#include <vector>

using namespace listtest;

namespace {

constexpr int kThreads = 8;
constexpr unsigned long kRounds = 2000;

template <class Work> void onThreads(Work work) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(work, t);
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
}

} // namespace

TEST(ListThreads, ReadModifyWriteUnderOneHoldLosesNoUpdate) {
    VQCmnDWORDList counters;
    ASSERT_EQ(counters.create(0x2121), 1);
    for (unsigned long key = 0; key < 4; ++key) {
        counters.add(0ul, key);
    }
    onThreads([&counters](int t) {
        VQCmnDWORDList handle(&counters);
        for (unsigned long round = 0; round < kRounds; ++round) {
            unsigned long key = (round + static_cast<unsigned long>(t)) % 4;
            // The find takes the lock; the update runs under the same hold.
            unsigned long value = handle.findKey(key);
            handle.update(value + 1, key);
            handle.autoUnlock();
        }
    });
    unsigned long total = 0;
    for (unsigned long key = 0; key < 4; ++key) {
        total += counters.findKey(key);
    }
    EXPECT_EQ(total, kThreads * kRounds);
}

TEST(ListThreads, AddsRemovesAndWalksFromEveryThread) {
    NamedObject::deleted = 0;
    VQCmnList<NamedObject> objects;
    VQCmnListConfig config(0x2354);
    ASSERT_EQ(objects.create(&config), 1);
    std::vector<NamedObject *> made;
    for (int i = 0; i < kThreads * 50; ++i) {
        made.push_back(new NamedObject(("object " + std::to_string(i)).c_str(),
                                       static_cast<unsigned long>(i)));
    }
    onThreads([&](int t) {
        VQCmnList<NamedObject> handle(&objects);
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 50; ++i) {
                handle.add(made[static_cast<std::size_t>(t * 50 + i)]);
            }
            handle.autoUnlock();
            // A walk under the handle's hold sees whole entries only.
            unsigned long walked = 0;
            for (tagVQCmnListPosition *position = handle.getStartPosition(); position;) {
                EXPECT_NE(handle.getNext(position), nullptr);
                ++walked;
            }
            EXPECT_EQ(walked, handle.getCount());
            handle.autoUnlock();
            for (int i = 0; i < 50; ++i) {
                EXPECT_EQ(handle.removeObject(made[static_cast<std::size_t>(t * 50 + i)]), 1);
                if (i % 10 == 0) {
                    handle.autoUnlock();
                }
            }
            handle.autoUnlock();
        }
    });
    EXPECT_EQ(objects.getCount(), 0ul);
    for (NamedObject *object : made) {
        EXPECT_EQ(object->getRefCount(), 1);
        object->release();
    }
    EXPECT_EQ(NamedObject::deleted, kThreads * 50);
}

// A growing map that grows under the adds of every thread: each growth moves
// all entries under the lock that the finders of the other threads wait for.
TEST(ListThreads, AGrowingMapFilledFromEveryThreadFindsEveryKey) {
    VQCmnDWORDList map;
    ASSERT_EQ(map.create(Map | Grows | Lock | KeyNumber | DataValue), 1);
    onThreads([&map](int t) {
        VQCmnDWORDList handle(&map);
        for (unsigned long round = 0; round < kRounds; ++round) {
            const unsigned long key = (round * kThreads + static_cast<unsigned long>(t)) * 16;
            handle.add(key + 1, key);
            handle.autoUnlock();
            // A key of this thread added earlier, and one of a thread that may
            // be adding (missing or found, never wrong).
            const unsigned long mine =
                ((round / 2) * kThreads + static_cast<unsigned long>(t)) * 16;
            unsigned long value = 0;
            EXPECT_EQ(handle.findKey(mine, &value), 1);
            EXPECT_EQ(value, mine + 1);
            const unsigned long other =
                (round * kThreads + static_cast<unsigned long>((t + 1) % kThreads)) * 16;
            if (handle.findKey(other, &value)) {
                EXPECT_EQ(value, other + 1);
            }
            handle.autoUnlock();
        }
    });
    EXPECT_EQ(map.getCount(), kThreads * kRounds);
    for (unsigned long key = 0; key < kThreads * kRounds * 16; key += 16) {
        ASSERT_EQ(map.findKey(key), key + 1);
    }
}
