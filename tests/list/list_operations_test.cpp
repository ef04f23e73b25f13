// SPDX-License-Identifier: Apache-2.0
// Adding, walking, finding, removing and cloning entries, in lists and maps.
#include "list/list_test_support.h"

#include <vqcmn/list.h>

#include <algorithm>
#include <string>

using namespace listtest;

namespace {

using Values = std::vector<unsigned long>;

// Keys that land in the given chains of a 17-chain map (key >> 4 = chain).
void addInChains(VQCmnListHeader &map, std::initializer_list<unsigned long> chains) {
    // Each entry's data is chain * 100 plus the number of entries already in the map, so a walked
    // value shows both its chain and its place in the insertion order. For {16, 5, 0, 5, 16, 9}
    // the data are 1600, 501, 2, 503, 1604 and 905. The key is the chain shifted left by 4, which
    // the map's hash turns back into the chain.
    for (unsigned long chain : chains) {
        map.add(asData(chain * 100 + map.getCount()), asData(chain << 4), KeyNumber);
    }
}

} // namespace

TEST(ListOperations, AddAppendsPushPrepends) {
    // The four list types must behave alike here. The type is streamed in hex into the walk check
    // so that a failure names the one that broke.
    for (unsigned short type : {0x4011, 0x4111, 0x4211, 0x4411}) {
        Made made(type);
        for (unsigned long value : {'A', 'B', 'C'}) {
            made.list.add(asData(value));
        }
        // push goes in front of the three added entries, so index 0 is 'D' and 'A' moves from
        // index 0 to index 1.
        made.list.push(asData('D'));
        EXPECT_EQ(walkValues(made.list), (Values{'D', 'A', 'B', 'C'})) << std::hex << type;
        EXPECT_EQ(made.list.getIndex(0), asData('D'));
        EXPECT_EQ(made.list.getIndex(1), asData('A'));
        // Past the end: the last entry.
        EXPECT_EQ(made.list.getIndex(10), asData('C'));
        EXPECT_EQ(made.list.getHead(), asData('D'));
        EXPECT_EQ(made.list.getCount(), 4ul);
    }
    Made empty(0x4011);
    EXPECT_EQ(empty.list.getIndex(0), nullptr);
    EXPECT_EQ(empty.list.getHead(), nullptr);
    // push makes the tail of an empty list too.
    empty.list.push(asData(1));
    // This add has to link behind the pushed entry. If push had set only the head, the 2 would be
    // lost from the walk.
    empty.list.add(asData(2));
    EXPECT_EQ(walkValues(empty.list), (Values{1, 2}));
}

TEST(ListOperations, OperationsThatDoNotApply) {
    // push has no meaning where the place of an entry follows from its key, or where an entry
    // needs a key that push cannot supply. Both the map and the keyed list answer null.
    Made map(0x2011);
    EXPECT_EQ(map.list.push(asData(1)), nullptr);
    Made keyed(0x4021);
    EXPECT_EQ(keyed.list.push(asData(1)), nullptr);
    EXPECT_EQ(keyed.list.addMemory(asData(1), 4), nullptr);
    Made values(0x4011);
    // An empty list and a stored 0 both make pop return null, so the return value cannot tell them
    // apart. The count checked below shows that the second pop did remove its entry.
    EXPECT_EQ(values.list.pop(), nullptr);
    values.list.add(asData(0));
    // A stored 0 is still popped.
    EXPECT_EQ(values.list.pop(), nullptr);
    EXPECT_EQ(values.list.getCount(), 0ul);
    Made objects(0x4014);
    // A list of objects refuses null for add and push and makes no entry, unlike the value list
    // above, which takes 0 as ordinary data.
    EXPECT_EQ(objects.list.add(nullptr), nullptr);
    EXPECT_EQ(objects.list.push(nullptr), nullptr);
    EXPECT_EQ(objects.list.getCount(), 0ul);
    // No entry holds anything and has no key.
    Made strings(0x4033);
    EXPECT_EQ(strings.list.hasObject(nullptr, nullptr), 0);
    EXPECT_EQ(strings.list.hasKey(nullptr, const_cast<char *>("k"), KeyText), 0);
}

TEST(ListOperations, RemoveAtTheTailKeepsAppending) {
    Made made(0x4011);
    for (unsigned long value : {1ul, 2ul, 3ul}) {
        made.list.add(asData(value));
    }
    // findObject returns the position of the entry whose data matches, and removeAt takes that
    // position. Entry 3 is the tail, so removing it must move the tail back to entry 2.
    tagVQCmnListPosition *last = made.list.findObject(asData(3));
    EXPECT_EQ(made.list.removeAt(last), 1);
    // If the tail still pointed at the removed entry, this 4 would be linked behind it and never
    // be reached by the walk.
    made.list.add(asData(4));
    EXPECT_EQ(walkValues(made.list), (Values{1, 2, 4}));
    EXPECT_EQ(made.list.removeObject(asData(1)), 1);
    // The only 1 is already gone, so the same call now reports 0.
    EXPECT_EQ(made.list.removeObject(asData(1)), 0);
    EXPECT_EQ(made.list.removeHead(), 1);
    EXPECT_EQ(walkValues(made.list), (Values{4}));
    EXPECT_EQ(made.list.removeHead(), 1);
    EXPECT_EQ(made.list.removeHead(), 0);
    // The list was emptied one entry at a time, so head and tail must both have been reset for
    // this add to start afresh.
    made.list.add(asData(5));
    EXPECT_EQ(walkValues(made.list), (Values{5}));
}

TEST(ListOperations, PositionsOfAnotherListAreNotFound) {
    Made first(0x2021), second(0x2021);
    // Both maps get an equal key and equal data, so only the identity of the position can show
    // that it belongs to the other map.
    first.list.add(asData(1), asData(0x10), KeyNumber);
    second.list.add(asData(1), asData(0x10), KeyNumber);
    tagVQCmnListPosition *foreign = second.list.getStartPosition();
    EXPECT_EQ(first.list.removeAt(foreign), 0);
    EXPECT_EQ(first.list.removeAt(nullptr), 0);
    EXPECT_EQ(first.list.getCount(), 1ul);
    EXPECT_EQ(second.list.getCount(), 1ul);
    // The refused call on the first map must leave the position usable in the map that it came
    // from.
    EXPECT_EQ(second.list.removeAt(foreign), 1);
}

TEST(ListOperations, MapWalkVisitsChainsInOrderAcrossEmptyOnes) {
    Made map(0x2021);
    EXPECT_EQ(map.list.getStartPosition(), nullptr);
    EXPECT_EQ(map.list.isEmpty(), 1);
    addInChains(map.list, {16, 5, 0, 5, 16, 9});
    // Chain 0, then 5 (in insertion order), 9, 16.
    EXPECT_EQ(walkValues(map.list), (Values{2, 501, 503, 905, 1600, 1604}));

    // Only the last chain filled, and a map of one chain.
    Made last(0x2021);
    // Chain 16 is the last of the 17, so the start position must skip sixteen empty chains and the
    // walk must then stop without reading past the chain table.
    addInChains(last.list, {16});
    EXPECT_EQ(walkValues(last.list), (Values{1600}));
    Made one(0x2021, 1);
    // With one chain the keys no longer separate the entries, so the walk gives plain insertion
    // order: 300, 101, 202.
    addInChains(one.list, {3, 1, 2});
    EXPECT_EQ(walkValues(one.list), (Values{300, 101, 202}));
}

TEST(ListOperations, MapWalkAfterEntriesWithForeignKeyKinds) {
    // Entries added with a key of another kind are filed by that key's hash
    // without storing it; the walk must still find its way on.
    Made map(0x2021, 1021);
    map.list.add(asData(1), asKey("text"), KeyText);
    map.list.add(asData(2), asData(0x20), KeyNumber);
    map.list.add(asData(3), asKey("other"), KeyText);
    Values values = walkValues(map.list);
    // The chains of the text keys depend on their hash, so the walk order is not fixed. Sorting
    // leaves only the question of whether each entry was visited once.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (Values{1, 2, 3}));
}

TEST(ListOperations, HeadAndPopOfAMapWhoseOnlyEntriesAreInChainFive) {
    Made map(0x2021);
    addInChains(map.list, {5, 5});
    // Both calls must pass over the empty chains 0 to 4. The data are 500 and 501, and pop takes
    // the one added first.
    EXPECT_EQ(map.list.getHead(), asData(500));
    EXPECT_EQ(map.list.pop(), asData(500));
    EXPECT_EQ(walkValues(map.list), (Values{501}));
}

TEST(ListOperations, RemovingEachEntryRightAfterGetNextEmptiesTheList) {
    for (unsigned short type : {0x4011, 0x2021}) {
        Made made(type);
        for (unsigned long i = 0; i < 200; ++i) {
            // The keys are multiples of 48, so key >> 4 gives 0, 3, 6 and so on, which spreads the
            // map's entries over its chains. The data start at 1 and are all different, so
            // removeObject can match only the entry just visited.
            made.list.add(asData(i + 1), asData(i * 48), KeyNumber);
        }
        Values visited;
        for (tagVQCmnListPosition *position = made.list.getStartPosition(); position;) {
            // getNext moves position on to the following entry before it returns the data. That is
            // why the current entry can be removed inside the loop without losing the way.
            void *data = made.list.getNext(position);
            visited.push_back(asValue(data));
            EXPECT_EQ(made.list.removeObject(data), 1);
        }
        std::sort(visited.begin(), visited.end());
        Values expected(200);
        for (unsigned long i = 0; i < 200; ++i) {
            expected[i] = i + 1;
        }
        EXPECT_EQ(visited, expected) << std::hex << type;
        EXPECT_EQ(made.list.isEmpty(), 1);
        EXPECT_EQ(made.list.getCount(), 0ul);
    }
}

TEST(ListOperations, CloneOfSeventyThousandEntriesCountsByWalking) {
    Made source(0x4211);
    // 70000 is more than a 16-bit counter can hold (65535), so a count kept in such a field would
    // come out wrong.
    for (unsigned long i = 0; i < 70000; ++i) {
        source.list.add(asData(i));
    }
    VQCmnListHeader copy;
    EXPECT_EQ(copy.clone(source.list), 1);
    EXPECT_EQ(copy.getCount(), 70000ul);
    EXPECT_EQ(walkCount(copy), 70000ul);
    // An index past the end gives the last entry, so a copy that was one entry short would answer
    // 69998 here instead of 69999.
    EXPECT_EQ(copy.getIndex(69999), asData(69999));
    EXPECT_EQ(copy.isDirty(), 1);
}

TEST(ListOperations, CloneKeepsChainsOrderKeysAndSizes) {
    Made source(0x2031, 5);
    // With three elements to a block, the seven entries below need more than one block, so clone
    // has to carry on across block borders.
    source.list.setDefaultBlockElements(3);
    for (const char *key : {"d", "a", "c", "b", "e", "f", "g"}) {
        // The data is the character code of the key, for example 100 for "d", so the lookups below
        // can work out what to expect.
        source.list.add(asData(static_cast<unsigned long>(key[0])), asKey(key), KeyText);
    }
    // The copy goes into a header that held another list.
    Made copy(0x4011);
    copy.list.add(asData(99));
    EXPECT_EQ(copy.list.clone(source.list), 1);
    EXPECT_EQ(copy.list.getType(), source.list.getType());
    // Equal walks need the same chains and the same order within each chain. They also show that
    // the 99 from the copy's former list is gone.
    EXPECT_EQ(walkValues(copy.list), walkValues(source.list));
    EXPECT_EQ(copy.list.getCount(), 7ul);
    for (const char *key : {"a", "b", "c", "d", "e", "f", "g"}) {
        EXPECT_EQ(copy.list.findKey(asKey(key), KeyText),
                  asData(static_cast<unsigned long>(key[0])));
    }
}

TEST(ListOperations, CloneOfStringsIsIndependent) {
    Made source(0x4013);
    VQCmnString text("one");
    source.list.add(&text);
    VQCmnListHeader copy;
    // The next statement writes through the copy's head, so a failed clone has to end the test
    // here.
    ASSERT_EQ(copy.clone(source.list), 1);
    *static_cast<VQCmnString *>(copy.getHead()) = "changed";
    EXPECT_EQ(walkTexts(source.list), (std::vector<std::string>{"one"}));
    EXPECT_EQ(walkTexts(copy), (std::vector<std::string>{"changed"}));
}

TEST(ListOperations, CloneRefusals) {
    Made target(0x4011);
    target.list.add(asData(1));
    VQCmnListHeader notCreated;
    // The refusal must come before the target is cleared, as its one entry has to survive.
    EXPECT_EQ(target.list.clone(notCreated), 0);
    EXPECT_EQ(walkValues(target.list), (Values{1}));
    Made owned(0x4017);
    // Lists of this type refuse both roles, as the source of a clone and as its destination.
    EXPECT_EQ(target.list.clone(owned.list), 0);
    EXPECT_EQ(owned.list.clone(target.list), 0);
    // Into itself or into a handle of itself.
    EXPECT_EQ(target.list.clone(target.list), 0);
    // The handle shares target's list. A clone that emptied its destination first would destroy
    // the entries it was about to copy.
    VQCmnListHeader handle(target.list);
    EXPECT_EQ(handle.clone(target.list), 0);
    EXPECT_EQ(walkValues(target.list), (Values{1}));
}

TEST(ListOperations, AddMemoryCopiesTheCallersBytes) {
    Made made(0x4012);
    const char bytes[] = "0123456789";
    // sizeof counts the terminating zero, 11 bytes in all, so the stored copy can be compared as a
    // C string.
    ASSERT_NE(made.list.addMemory(const_cast<char *>(bytes), sizeof bytes), nullptr);
    auto *stored = static_cast<const char *>(made.list.getHead());
    EXPECT_NE(stored, bytes);
    EXPECT_STREQ(stored, bytes);
    EXPECT_EQ(made.list.isDirty(), 1);
    // A null pointer with a length has nothing to copy from and is refused. With length 0 it makes
    // an entry, which is the second one counted below.
    EXPECT_EQ(made.list.addMemory(nullptr, 4), nullptr);
    EXPECT_NE(made.list.addMemory(nullptr, 0), nullptr);
    EXPECT_EQ(made.list.getCount(), 2ul);
}
