// SPDX-License-Identifier: Apache-2.0
// What each data kind owns: copies made and freed, references taken and
// given back, records deleted.
#include "list/list_test_support.h"

#include <vqcmn/list.h>
#include <vqcmn/variant.h>

#include <cstring>

using namespace listtest;

TEST(ListOwnership, ObjectsAreCountedByTheList) {
    // The counter is static and shared with the other tests of the program, so it must start from
    // zero here.
    NamedObject::deleted = 0;
    auto *first = new NamedObject("first", 0x10);
    auto *second = new NamedObject("second", 0x20);
    {
        // The inner scope ends the map and its copy before the final checks, so their remaining
        // references are given back by then.
        Made map(0x2024);
        map.list.add(first, asData(1), KeyNumber);
        // One reference belongs to this test from construction and the other to the map.
        EXPECT_EQ(first->getRefCount(), 2);

        // A lookup hands the caller a reference.
        EXPECT_EQ(map.list.findKey(asData(1), KeyNumber), first);
        EXPECT_EQ(first->getRefCount(), 3);
        // This gives back the lookup's reference. Without it the later counts would all be one too
        // high and the object would never be deleted.
        first->release();

        // Updating with the object the entry holds keeps it alive and counted
        // once; with another one swaps the references.
        map.list.update(first, asData(1), KeyNumber);
        EXPECT_EQ(first->getRefCount(), 2);
        map.list.update(second, asData(1), KeyNumber);
        EXPECT_EQ(first->getRefCount(), 1);
        EXPECT_EQ(second->getRefCount(), 2);

        // The map now holds first under key 2 and second under key 1. Each has two references, and
        // the clone adds a third to both.
        map.list.add(first, asData(2), KeyNumber);
        VQCmnListHeader copy;
        copy.clone(map.list);
        EXPECT_EQ(first->getRefCount(), 3);
        EXPECT_EQ(second->getRefCount(), 3);
        // Only the map's reference goes. The test and the copy still hold one each.
        EXPECT_EQ(map.list.removeObject(first), 1);
        EXPECT_EQ(first->getRefCount(), 2);
    }
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(second->getRefCount(), 1);

    // pop hands over the list's reference: the count does not change.
    Made list(0x4014);
    list.list.add(first);
    EXPECT_EQ(list.list.pop(), first);
    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_EQ(list.list.getCount(), 0ul);
    // This is the reference that pop handed over, so the test's own is the only one left on first.
    first->release();

    // The list's reference may be the last one.
    list.list.add(second);
    // The test gives up its own reference, which leaves the list as sole owner. removeAll then
    // drops the count to 0 and the object deletes itself.
    second->release();
    EXPECT_EQ(NamedObject::deleted, 0);
    list.list.removeAll();
    EXPECT_EQ(NamedObject::deleted, 1);
    first->release();
    EXPECT_EQ(NamedObject::deleted, 2);
}

TEST(ListOwnership, InterfacesAreCountedWithAddRefAndRelease) {
    // These start at count 1 and never delete themselves, so they can live on the stack. They are
    // declared outside the scope because the lists release them when it ends.
    CountingUnknown first, second;
    {
        Made map(0x2036);
        map.list.add(&first, asKey("a"), KeyText);
        EXPECT_EQ(first.count, 2);
        // Storing the same interface again must balance its AddRef and Release. The count stays at
        // 2.
        map.list.update(&first, asKey("a"), KeyText);
        EXPECT_EQ(first.count, 2);
        map.list.update(&second, asKey("a"), KeyText);
        EXPECT_EQ(first.count, 1);
        EXPECT_EQ(second.count, 2);
        VQCmnListHeader copy;
        copy.clone(map.list);
        EXPECT_EQ(second.count, 3);
        // No reference for lookups of interfaces, and pop refuses.
        EXPECT_EQ(map.list.findKey(asKey("a"), KeyText), &second);
        // The unchanged count below shows that the refused pop neither removed the entry nor
        // released the interface.
        EXPECT_EQ(map.list.pop(), nullptr);
        EXPECT_EQ(second.count, 3);
        EXPECT_EQ(map.list.add(nullptr, asKey("b"), KeyText), nullptr);
    }
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 1);
}

TEST(ListOwnership, OwnedRecordsAreDeletedWithTheirEntries) {
    // The records write to this counter from their destructors, so it has to outlive the map.
    int destroyed = 0;
    {
        Made map(0x2027);
        map.list.add(new OwnedRecord(&destroyed), asData(1), KeyNumber);
        map.list.add(new OwnedRecord(&destroyed), asData(2), KeyNumber);
        // Unlike object and interface lists, this kind accepts null. It counts as an entry but has
        // nothing to delete.
        map.list.add(nullptr, asData(3), KeyNumber);
        EXPECT_EQ(map.list.pop(), nullptr);
        EXPECT_EQ(map.list.getCount(), 3ul);
        // update replaces nothing: the caller keeps the new record.
        auto *kept = new OwnedRecord(&destroyed);
        auto *stored = map.list.findKey(asData(1), KeyNumber);
        // update returns a position although it keeps the stored record, so a non-null result does
        // not mean that the map took the new one.
        EXPECT_NE(map.list.update(kept, asData(1), KeyNumber), nullptr);
        EXPECT_EQ(map.list.findKey(asData(1), KeyNumber), stored);
        // kept was never taken over by the map, so the test must delete it, which is the first of
        // the three destructions.
        delete kept;
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(map.list.removeKey(asData(2), KeyNumber), 1);
        EXPECT_EQ(destroyed, 2);
    }
    // Leaving the scope deletes the record under key 1. The null entry adds nothing, so 2 becomes
    // 3.
    EXPECT_EQ(destroyed, 3);
}

TEST(ListOwnership, StringsAreCopied) {
    Made list(0x4033);
    VQCmnString text("value");
    list.list.add(&text, asKey("k"), KeyText);
    text = "changed";
    auto *stored = static_cast<VQCmnString *>(list.list.findKey(asKey("k"), KeyText));
    // The entry holds its own string, so changing text after the add does not reach it.
    ASSERT_NE(stored, &text);
    EXPECT_STREQ(static_cast<const char *>(*stored), "value");
    // Found by contents, not by address.
    VQCmnString probe("value");
    EXPECT_NE(list.list.findObject(&probe), nullptr);
    // text now reads "changed", and no entry has those contents even though this very object was
    // passed to add.
    EXPECT_EQ(list.list.findObject(&text), nullptr);
    EXPECT_EQ(list.list.pop(), nullptr);
    EXPECT_EQ(list.list.getCount(), 1ul);
    // A null string is stored as the empty text.
    list.list.add(nullptr, asKey("n"), KeyText);
    VQCmnString empty;
    EXPECT_NE(list.list.findObject(&empty), nullptr);
}

TEST(ListOwnership, VariantsAreDeepCopiesReplacedInPlace) {
    Made map(0x2035);
    VQCmnVariant text("first");
    map.list.add(&text, asKey("v"), KeyText);
    auto *stored = static_cast<VQCmnVariant *>(map.list.findKey(asKey("v"), KeyText));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->vt, VT_BSTR);
    // Different pointers with equal contents show that the string behind the variant was copied,
    // not just its address.
    EXPECT_NE(stored->bstrVal, text.bstrVal);
    EXPECT_EQ(VQCmnVariant::areEqual(stored, &text), 1);

    VQCmnVariant number(42l);
    map.list.update(&number, asKey("v"), KeyText);
    // update writes into the variant that the entry already has. A pointer from an earlier lookup
    // stays good and sees the type go from VT_BSTR to VT_I4.
    EXPECT_EQ(map.list.findKey(asKey("v"), KeyText), stored);
    EXPECT_EQ(stored->vt, VT_I4);
    EXPECT_EQ(stored->lVal, 42);
    EXPECT_EQ(map.list.pop(), nullptr);

    VQCmnListHeader copy;
    copy.clone(map.list);
    auto *copied = static_cast<VQCmnVariant *>(copy.findKey(asKey("v"), KeyText));
    EXPECT_NE(copied, stored);
    EXPECT_EQ(VQCmnVariant::areEqual(copied, stored), 1);
}

TEST(ListOwnership, MemoryBlocksAreCopiedByTheirAllocatedSize) {
    Made map(0x2022);
    // add is given no length, so the block has to come from allocateMemory for its size to be
    // known.
    auto *block = static_cast<char *>(allocateMemory(16));
    std::memcpy(block, "block of bytes!", 16);
    map.list.add(block, asData(0x10), KeyNumber);
    // Clearing the caller's block proves that the map reads from a copy of its own.
    std::memset(block, 0, 16);
    auto *stored = static_cast<char *>(map.list.findKey(asData(0x10), KeyNumber));
    EXPECT_STREQ(stored, "block of bytes!");
    std::memcpy(block, "second", 7);
    map.list.update(block, asData(0x10), KeyNumber);
    // The block is looked up again after the update instead of reusing stored, since the entry may
    // by then hold another block.
    EXPECT_STREQ(static_cast<char *>(map.list.findKey(asData(0x10), KeyNumber)), "second");
    EXPECT_EQ(map.list.pop(), nullptr);
    // The map copied the bytes both times, so the original is still the test's to free.
    freeMemory(block);
}
