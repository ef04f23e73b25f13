// SPDX-License-Identifier: Apache-2.0
// Range-for over the typed lists, the list's scoped lock (VQCmnListLock) and
// the standard guards on the library's locks.
#include "list/list_test_support.h"

#include <vqcmn/listlock.h>
#include <vqcmn/ref.h>
#include <vqcmn/sync.h>
#include <vqcmn/typedlist.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <ranges>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using listtest::NamedObject;

namespace {

static_assert(std::input_iterator<VQCmnDWORDList::iterator>);
static_assert(std::ranges::input_range<VQCmnStringList>);
static_assert(std::ranges::input_range<VQCmnList<NamedObject>>);

// The values of the position walk, for comparison with the range-for.
template <class List> auto positionWalk(List &list) {
    std::vector<decltype(list.getNext(std::declval<tagVQCmnListPosition *&>()))> values;
    tagVQCmnListPosition *position = list.getStartPosition();
    while (position) {
        values.push_back(list.getNext(position));
    }
    return values;
}

// Lists and maps, over several chains and with empty ones between: the
// range-for shows what the position walk shows, in its order.
TEST(TypedListRange, WalksWhatThePositionWalkShows) {
    for (unsigned short type : {0x4011, 0x2021}) {
        SCOPED_TRACE(type);
        VQCmnDWORDList numbers;
        ASSERT_TRUE(numbers.create(type));
        for (unsigned long i = 0; i < 40; ++i) {
            ASSERT_TRUE(type == 0x4011 ? numbers.add(i * 3) : numbers.add(i * 3, i * 7));
        }
        std::vector<unsigned long> walked;
        for (unsigned long value : numbers) {
            walked.push_back(value);
        }
        EXPECT_EQ(walked, positionWalk(numbers));
        EXPECT_EQ(walked.size(), 40u);
    }

    VQCmnStringList units;
    ASSERT_TRUE(units.create(Map | KeyText | DataString));
    const char *names[] = {"degC", "bar", "rpm", "A", "m3/h"};
    for (const char *name : names) {
        units.add(VQCmnString(name), name);
    }
    std::vector<std::string> walked;
    for (const VQCmnString &unit : units) {
        walked.emplace_back(unit.view());
    }
    std::vector<std::string> expected;
    for (const VQCmnString &unit : positionWalk(units)) {
        expected.emplace_back(unit.view());
    }
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(std::ranges::count(units, VQCmnString("rpm")), 1);
}

// Objects are shown without a reference for the caller, as getNext shows
// them.
TEST(TypedListRange, ShowsObjectsWithoutAddingReferences) {
    VQCmnList<NamedObject> devices;
    ASSERT_TRUE(devices.create(Map | KeyNone | DataObject));
    for (unsigned long i = 0; i < 5; ++i) {
        VQCmnRef<NamedObject> device(new NamedObject(("dev" + std::to_string(i)).c_str(), i),
                                     VQCmnAdopt);
        devices.add(device.get());
    }
    int shown = 0;
    for (NamedObject *device : devices) {
        EXPECT_EQ(device->getRefCount(), 1);
        ++shown;
    }
    EXPECT_EQ(shown, 5);
}

TEST(TypedListRange, EmptyAndNotCreatedListsHaveNothingToShow) {
    VQCmnDWORDList notCreated;
    VQCmnStringList empty;
    empty.create();
    EXPECT_TRUE(notCreated.begin() == notCreated.end());
    EXPECT_TRUE(empty.begin() == empty.end());
    for (const VQCmnString &text : empty) {
        ADD_FAILURE() << "an empty list showed " << text.view();
    }
}

// The position has moved on when the body runs, so the body may remove the
// entry it is at: in a list, in a map and for owned objects.
TEST(TypedListRange, TheBodyMayRemoveTheEntryItIsAt) {
    for (unsigned short type : {0x4011, 0x2021}) {
        SCOPED_TRACE(type);
        VQCmnDWORDList numbers;
        numbers.create(type);
        for (unsigned long i = 0; i < 30; ++i) {
            ASSERT_TRUE(type == 0x4011 ? numbers.add(i) : numbers.add(i, i));
        }
        for (unsigned long value : numbers) {
            if (value % 2 == 1) {
                EXPECT_EQ(numbers.removeObject(value), 1);
            }
        }
        std::vector<unsigned long> left = positionWalk(numbers);
        std::ranges::sort(left);
        std::vector<unsigned long> evens;
        for (unsigned long i = 0; i < 30; i += 2) {
            evens.push_back(i);
        }
        EXPECT_EQ(left, evens);
    }

    NamedObject::deleted = 0;
    VQCmnList<NamedObject> devices;
    devices.create();
    for (unsigned long i = 0; i < 4; ++i) {
        VQCmnRef<NamedObject> device(new NamedObject("d", i), VQCmnAdopt);
        devices.add(device.get());
    }
    for (NamedObject *device : devices) {
        devices.removeObject(device); // the last reference: deleted here
    }
    EXPECT_EQ(NamedObject::deleted, 4);
    EXPECT_EQ(devices.getCount(), 0u);
}

// Whether the calling thread holds sync, told without changing anything.
bool holds(VQCmnSync *sync) {
    if (sync->unlock() == 0) {
        return false;
    }
    sync->lock();
    return true;
}

// The guard holds the lock for its scope and then gives back everything the
// header took: for the owner, and for a second handle that lives on after
// the scope and took the auto-lock at its first operation.
TEST(ListLock, HoldsForTheScopeAndGivesBackTheAutoLockToo) {
    VQCmnDWORDList owner;
    owner.create(List | Lock | KeyNone | DataValue);
    VQCmnSync *sync = owner.getSyncObject();
    ASSERT_NE(sync, nullptr);
    VQCmnDWORDList handle(&owner);
    for (VQCmnDWORDList *list : {&owner, &handle}) {
        {
            VQCmnListLock batch(*list);
            EXPECT_TRUE(holds(sync));
            list->add(1);
            list->add(2);
        }
        EXPECT_FALSE(holds(sync)) << (list == &owner ? "owner" : "second handle");
    }
    // Without the guard the handle keeps the lock after its operation.
    handle.add(3);
    EXPECT_TRUE(holds(sync));
    handle.autoUnlock();
    EXPECT_FALSE(holds(sync));

    // An exception out of the scope gives everything back as well.
    try {
        VQCmnListLock batch(handle);
        handle.add(4);
        throw std::runtime_error("out of the batch");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(holds(sync));
    EXPECT_EQ(owner.getCount(), 6u);
}

// No lock to take: a list without Lock, a header without a list, a list
// destroyed in the scope (its lock went with it) and one created in it.
TEST(ListLock, DoesNothingWhereThereIsNoLockOfItsOwn) {
    VQCmnDWORDList plain;
    plain.create();
    {
        VQCmnListLock batch(plain);
        plain.add(1);
    }
    EXPECT_EQ(plain.getCount(), 1u);

    VQCmnDWORDList list;
    {
        VQCmnListLock batch(list);
        list.create(List | Lock | KeyNone | DataValue);
        list.add(1);
    }
    EXPECT_FALSE(holds(list.getSyncObject()));
    {
        VQCmnListLock batch(list);
        list.destroy();
    }
    EXPECT_FALSE(list.isInit());
}

// Writers add batches of three through handles of their own that live for
// the whole run, each batch under a guard; a reader walks under a guard. No
// batch is ever seen in part, and no handle keeps the lock between batches.
TEST(ListLock, BatchesAndWalksOfSeveralThreadsDoNotInterleave) {
    VQCmnDWORDList events;
    events.create(List | Lock | KeyNone | DataValue);
    constexpr unsigned long kWriters = 4;
    constexpr int kBatches = 200;
    std::vector<std::thread> threads;
    for (unsigned long writer = 0; writer < kWriters; ++writer) {
        threads.emplace_back([&events, writer] {
            VQCmnDWORDList handle(&events);
            for (int batch = 0; batch < kBatches; ++batch) {
                VQCmnListLock hold(handle);
                for (unsigned long i = 0; i < 3; ++i) {
                    handle.add(writer * 1000 + i);
                }
            }
        });
    }
    int partialWalks = 0;
    threads.emplace_back([&events, &partialWalks] {
        VQCmnDWORDList handle(&events);
        for (int walk = 0; walk < 50; ++walk) {
            VQCmnListLock hold(handle);
            unsigned long index = 0;
            for (unsigned long value : handle) {
                partialWalks += value % 1000 != index % 3;
                ++index;
            }
            partialWalks += index % 3 != 0;
        }
    });
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(partialWalks, 0);
    EXPECT_EQ(events.getCount(), kWriters * kBatches * 3);
}

// The standard guards take a VQCmnSync (and a header's own lock) by its
// lock and unlock.
TEST(ListLock, StandardGuardsWorkOnTheLocks) {
    VQCmnSync sync;
    {
        std::lock_guard<VQCmnSync> guard(sync);
        EXPECT_TRUE(holds(&sync));
        std::unique_lock<VQCmnSync> again(sync); // recursive
        again.unlock();
        EXPECT_TRUE(holds(&sync));
    }
    {
        std::scoped_lock guard(sync);
        EXPECT_TRUE(holds(&sync));
    }
    EXPECT_FALSE(holds(&sync));

    VQCmnStringList names;
    names.create(List | Lock | KeyNone | DataString);
    {
        std::lock_guard<VQCmnListHeader> guard(names);
        EXPECT_TRUE(holds(names.getSyncObject()));
    }
    EXPECT_FALSE(holds(names.getSyncObject()));
}

} // namespace
