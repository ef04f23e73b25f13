// SPDX-License-Identifier: Apache-2.0
// The list header: creation, handles, the auto-lock, counts, dirty flag and
// blocks.
#include "list/list_test_support.h"

#include <vqcmn/list.h>
#include <vqcmn/testing.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <thread>

using namespace listtest;

namespace {

VQCmnListHeader *makeList(VQCmnListHeader &list, unsigned short type, unsigned char entries = 10,
                          unsigned short chains = 17) {
    VQCmnListConfig config(type, entries, chains);
    EXPECT_EQ(list.create(&config), 1);
    return &list;
}

void addValues(VQCmnListHeader &list, unsigned long from, unsigned long to) {
    for (unsigned long value = from; value < to; ++value) {
        list.add(asData(value));
    }
}

// Another thread that tries to take a list's lock.
class LockProbe {
public:
    explicit LockProbe(VQCmnListHeader &owner)
        : thread_([this, &owner] {
              owner.lock();
              got_ = true;
              owner.unlock();
          }) {}
    ~LockProbe() { thread_.join(); }
    LockProbe(const LockProbe &) = delete;
    LockProbe &operator=(const LockProbe &) = delete;

    bool gotWithin(std::chrono::milliseconds wait) {
        auto until = std::chrono::steady_clock::now() + wait;
        while (!got_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got_;
    }

private:
    std::atomic<bool> got_{false};
    std::thread thread_;
};

constexpr std::chrono::milliseconds kBlocked{50};
constexpr std::chrono::milliseconds kFree{10000};

} // namespace

TEST(ListCore, HeaderNeverCreatedRefusesEverything) {
    VQCmnListHeader list;
    EXPECT_EQ(list.isInit(), 0);
    EXPECT_EQ(list.getType(), 0x8000);
    EXPECT_EQ(list.isList(), 0);
    EXPECT_EQ(list.isMap(), 0);
    EXPECT_EQ(list.getSyncObject(), nullptr);
    EXPECT_EQ(list.add(asData(1)), nullptr);
    EXPECT_EQ(list.findKey(asData(1), KeyNumber), nullptr);
    EXPECT_EQ(list.getStartPosition(), nullptr);
    EXPECT_EQ(list.removeHead(), 0);
    EXPECT_EQ(list.getCount(), 0ul);
    list.removeAll();
    list.destroy();
    list.detach();
    EXPECT_EQ(list.getType(), 0x8000);
}

TEST(ListCore, CreateAcceptsOnlyOneOfListAndMap) {
    struct Case {
        unsigned short type;
        int result;
        unsigned short typeAfter;
    } cases[] = {
        {0x4011, 1, 0x4011},                                           // the default list
        {0x2021, 1, 0x2221},                                           // a map always gets Blocks
        {0x4111, 1, 0x4111}, {0x4431, 1, 0x4431}, {0x6011, 0, 0x8000}, // both
        {0x0011, 0, 0x8000},                                           // neither
        {0xC011, 0, 0x8000},                                           // NotCreated
    };
    for (const Case &test : cases) {
        VQCmnListHeader list;
        VQCmnListConfig config(test.type);
        EXPECT_EQ(list.create(&config), test.result) << std::hex << test.type;
        EXPECT_EQ(list.getType(), test.typeAfter) << std::hex << test.type;
    }
    VQCmnListHeader list;
    EXPECT_EQ(list.create(nullptr), 0);
    VQCmnListConfig config;
    EXPECT_EQ(list.create(&config), 1);
    EXPECT_EQ(list.getType(), 0x4011);
    EXPECT_EQ(list.create(&config), 0);
    EXPECT_EQ(list.isList(), 1);
}

TEST(ListCore, DirtyFlagOfSimpleAndFullLists) {
    VQCmnListHeader simple;
    makeList(simple, 0x4011);
    EXPECT_EQ(simple.isDirty(), 1);
    EXPECT_EQ(simple.setDirty(0), 0);
    EXPECT_EQ(simple.isDirty(), 1);

    VQCmnListHeader full;
    makeList(full, 0x4411);
    EXPECT_EQ(full.isDirty(), 0);
    full.add(asData(1));
    EXPECT_EQ(full.isDirty(), 1);
    EXPECT_EQ(full.setDirty(0), 1);
    EXPECT_EQ(full.isDirty(), 0);
    full.removeHead();
    EXPECT_EQ(full.isDirty(), 1);
}

TEST(ListCore, BlockSizesAndReservations) {
    VQCmnListHeader simple;
    makeList(simple, 0x4011);
    EXPECT_EQ(simple.setDefaultBlockElements(5), 0);
    EXPECT_EQ(simple.createBlock(5), 0);

    VQCmnListHeader locked;
    makeList(locked, 0x4111);
    EXPECT_NE(locked.getSyncObject(), nullptr);
    EXPECT_EQ(locked.setDefaultBlockElements(5), 0);

    VQCmnListHeader map;
    makeList(map, 0x2021);
    EXPECT_EQ(map.setDefaultBlockElements(0), 0);
    EXPECT_EQ(map.setDefaultBlockElements(5), 1);
    EXPECT_EQ(map.createBlock(0), 0);
    {
        // The first add makes a block of 5; four more need no allocation.
        VQCmnTestAllocationFailures failures(1, 1000);
        for (unsigned long key = 0; key < 5; ++key) {
            map.add(asData(key), asData(key << 4), KeyNumber);
        }
        EXPECT_THROW(map.add(asData(9), asData(0x90), KeyNumber), VQCmnException);
    }
    EXPECT_EQ(map.getCount(), 5ul);

    // A reservation of 3 serves three adds without allocating.
    VQCmnListHeader blocks;
    makeList(blocks, 0x4211);
    EXPECT_EQ(blocks.createBlock(3), 1);
    {
        VQCmnTestAllocationFailures failures(0, 1000);
        addValues(blocks, 0, 3);
        EXPECT_THROW(blocks.add(asData(3)), VQCmnException);
    }
    EXPECT_EQ(walkValues(blocks), (std::vector<unsigned long>{0, 1, 2}));
}

TEST(ListCore, RemoveAllGivesBlocksBack) {
    VQCmnListHeader map;
    makeList(map, 0x2021);
    map.add(asData(1), asData(0x10), KeyNumber);
    map.add(asData(2), asData(0x20), KeyNumber);
    {
        // Spare entries of the first block: no allocation needed.
        VQCmnTestAllocationFailures failures(0, 1000);
        map.add(asData(3), asData(0x30), KeyNumber);
    }
    map.removeAll();
    EXPECT_EQ(map.getCount(), 0ul);
    {
        VQCmnTestAllocationFailures failures(0, 1000);
        EXPECT_THROW(map.add(asData(1), asData(0x10), KeyNumber), VQCmnException);
    }
    EXPECT_EQ(map.getCount(), 0ul);
    map.add(asData(1), asData(0x10), KeyNumber);
    EXPECT_EQ(walkValues(map), (std::vector<unsigned long>{1}));
}

TEST(ListCore, SecondHandlesShareAndNeverDestroy) {
    VQCmnListHeader owner;
    makeList(owner, 0x4011);
    owner.add(asData(7));
    {
        VQCmnListHeader assigned;
        assigned = owner;
        VQCmnListHeader copied(owner);
        EXPECT_EQ(assigned.getType(), 0x4011);
        copied.add(asData(8));
    }
    EXPECT_EQ(walkValues(owner), (std::vector<unsigned long>{7, 8}));

    // Assigning a handle of the same list, or the list itself, keeps it.
    VQCmnListHeader handle(owner);
    owner = handle;
    VQCmnListHeader &same = owner;
    owner = same;
    EXPECT_EQ(walkValues(owner), (std::vector<unsigned long>{7, 8}));

    // A handle assigned to another list leaves the first one alone; the
    // owner assigned elsewhere destroys its own.
    VQCmnListHeader other;
    makeList(other, 0x4011);
    other.add(asData(1));
    handle = other;
    EXPECT_EQ(walkValues(owner), (std::vector<unsigned long>{7, 8}));
    owner = other;
    EXPECT_EQ(owner.getType(), 0x4011);
    EXPECT_EQ(walkValues(owner), (std::vector<unsigned long>{1}));

    handle.detach();
    EXPECT_EQ(handle.isInit(), 0);
    EXPECT_EQ(walkValues(other), (std::vector<unsigned long>{1}));
}

TEST(ListCore, SecondHandleHoldsLockFromFirstOperationToAutoUnlock) {
    VQCmnListHeader owner;
    makeList(owner, 0x4111);
    {
        VQCmnListHeader handle(owner);
        {
            // Armed, but nothing taken yet.
            LockProbe probe(owner);
            EXPECT_TRUE(probe.gotWithin(kFree));
        }
        handle.add(asData(1));
        LockProbe probe(owner);
        EXPECT_FALSE(probe.gotWithin(kBlocked));
        // The owner's thread can go on using the list meanwhile.
        EXPECT_EQ(owner.getCount(), 1ul);
        handle.autoUnlock();
        EXPECT_TRUE(probe.gotWithin(kFree));
    }
    {
        std::optional<VQCmnListHeader> handle(std::in_place, owner);
        handle->getCount();
        LockProbe probe(owner);
        EXPECT_FALSE(probe.gotWithin(kBlocked));
        handle.reset();
        // Its end gave the lock back.
        EXPECT_TRUE(probe.gotWithin(kFree));
    }
    // A handle that never took the lock gives back nothing at its end: the
    // owner's own hold stays.
    owner.lock();
    { VQCmnListHeader idle(owner); }
    {
        LockProbe probe(owner);
        EXPECT_FALSE(probe.gotWithin(kBlocked));
        owner.unlock();
        EXPECT_TRUE(probe.gotWithin(kFree));
    }
}

TEST(ListCore, DoAutoLockSwitchesTheHandleOffAndOn) {
    VQCmnListHeader owner;
    makeList(owner, 0x4111);
    VQCmnListHeader handle(owner);
    handle.getCount();
    handle.doAutoLock(0);
    {
        LockProbe probe(owner);
        EXPECT_TRUE(probe.gotWithin(kFree));
    }
    handle.getCount();
    {
        LockProbe probe(owner);
        EXPECT_TRUE(probe.gotWithin(kFree));
    }
    handle.doAutoLock(1);
    handle.getCount();
    LockProbe probe(owner);
    EXPECT_FALSE(probe.gotWithin(kBlocked));
    handle.autoUnlock();
    EXPECT_TRUE(probe.gotWithin(kFree));
}

TEST(ListCore, EnsureType) {
    VQCmnListHeader list;
    makeList(list, 0x4011);
    addValues(list, 0, 3);
    list.ensureType(DataValue);
    EXPECT_EQ(list.getCount(), 3ul);

    list.ensureType(Lock);
    EXPECT_EQ(list.getType(), 0x4111);
    EXPECT_NE(list.getSyncObject(), nullptr);
    EXPECT_EQ(list.getCount(), 0ul);

    // Bits that would make no valid list, and NotCreated, are refused.
    list.add(asData(1));
    list.ensureType(Map);
    list.ensureType(0x8000);
    EXPECT_EQ(list.getType(), 0x4111);
    EXPECT_EQ(list.getCount(), 1ul);

    VQCmnListHeader notCreated;
    notCreated.ensureType(Lock);
    EXPECT_EQ(notCreated.isInit(), 0);
    EXPECT_EQ(notCreated.getType(), 0x8100);
}

TEST(ListCore, CountSwitchesToWalkingAtFFFF) {
    VQCmnListHeader list;
    makeList(list, 0x4211);
    addValues(list, 0, 65534);
    EXPECT_EQ(list.getCount(), 65534ul);
    list.add(asData(65534));
    EXPECT_EQ(list.getCount(), 65535ul);
    addValues(list, 65535, 70000);
    EXPECT_EQ(list.getCount(), 70000ul);
    for (int i = 0; i < 5000; ++i) {
        list.removeHead();
    }
    EXPECT_EQ(list.getCount(), 65000ul);
    list.removeAll();
    EXPECT_EQ(list.getCount(), 0ul);
    addValues(list, 0, 3);
    EXPECT_EQ(list.getCount(), 3ul);
    EXPECT_EQ(list.isEmpty(), 0);
    list.removeAll();
    EXPECT_EQ(list.isEmpty(), 1);
}
