// SPDX-License-Identifier: Apache-2.0
// Maps that grow (type bit Grows): chains follow the entries, keys stay
// findable, positions stay valid, the count is exact past 65,535, and a map
// that cannot grow for want of memory keeps working.
#include "list/list_test_support.h"

#include "list/engine.h"

#include <vqcmn/typedlist.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using listtest::asData;
using listtest::asKey;
using listtest::asValue;
using listtest::NamedObject;

constexpr unsigned short kNumberMap = Map | Grows | KeyNumber | DataValue;
constexpr unsigned short kTextMap = Map | Grows | KeyText | DataValue;
constexpr unsigned short kObjectMap = Map | Grows | Lock | ObjectTextKey | KeyNone | DataObject;

const VQCmnListInfoMap &record(const VQCmnListHeader &list) {
    return *VQCmnListEngine::map(list);
}

unsigned long longestChain(const VQCmnListHeader &list) {
    unsigned long longest = 0;
    const VQCmnListInfoMap &map = record(list);
    for (unsigned long c = 0; c < map.chains; ++c) {
        unsigned long length = 0;
        for (VQCmnListEntry *entry = map.buckets[c].head; entry; entry = entry->next) {
            ++length;
        }
        longest = std::max(longest, length);
    }
    return longest;
}

std::string tagName(unsigned long i) {
    char text[24];
    std::snprintf(text, sizeof text, "Tag%06lu", i);
    return text;
}

// Number keys 16 apart, as addresses are.
unsigned long numberKey(unsigned long i) {
    return 0x10000 + 16 * i;
}

// A named object whose text key copy reports a failure, as elements do.
class CarefulObject : public NamedObject {
public:
    CarefulObject(const std::string &name, unsigned long number)
        : NamedObject(name.c_str(), number), name_(name) {}
    int getKey(VQCmnString &key) override {
        key = name_.c_str();
        return key.isEmpty() ? 0 : 1;
    }
    using NamedObject::getKey;

private:
    std::string name_;
};

class ListGrow : public ::testing::Test {
protected:
    void make(unsigned short type, unsigned short chains = 17) {
        VQCmnListConfig config(type, 10, chains);
        ASSERT_EQ(map.create(&config), 1);
    }
    VQCmnListHeader map;
};

// The reduction by reciprocal must be exact at every size the map can reach.
TEST(ListGrowChains, ReciprocalReductionIsExactForEveryChainCount) {
    std::vector<unsigned long> counts = {1, 2, 3, 17, 65535, 65536, 0xFFFFFFFFul};
    for (unsigned long count = 17; count != 0; count = VQCmnListEngine::nextChainCount(count)) {
        counts.push_back(count);
    }
    ASSERT_GT(counts.size(), 20u) << "the table reaches past a billion chains";
    std::uint32_t state = 1;
    for (unsigned long count : counts) {
        const unsigned long long reciprocal = ~0ull / count + 1;
        for (int i = 0; i < 20000; ++i) {
            state = state * 1664525u + 1013904223u;
            const unsigned long hash = i < 4 ? 0xFFFFFFFFul - static_cast<unsigned long>(i) : state;
            ASSERT_EQ(VQCmnListInfoMap::chainIndex(hash, count, reciprocal), hash % count)
                << "hash " << hash << " count " << count;
        }
    }
}

TEST_F(ListGrow, NumberKeysSpreadOnePerChainAndStayFindable) {
    make(kNumberMap);
    std::vector<tagVQCmnListPosition *> positions;
    for (unsigned long i = 0; i < 10000; ++i) {
        positions.push_back(map.add(asData(i * 3), asData(numberKey(i)), KeyNumber));
    }
    EXPECT_EQ(map.getCount(), 10000u);
    EXPECT_GE(record(map).chains, 10000u);
    EXPECT_LE(record(map).chains, 40000u);
    // Consecutive hashes modulo a prime above their number: one per chain.
    EXPECT_EQ(longestChain(map), 1u);
    for (unsigned long i = 0; i < 10000; ++i) {
        int found = 0;
        ASSERT_EQ(asValue(map.findKey(asData(numberKey(i)), KeyNumber, &found)), i * 3);
        ASSERT_EQ(found, 1);
        // The position taken at the add still holds the entry.
        tagVQCmnListPosition *position = positions[i];
        ASSERT_EQ(asValue(map.getNext(position)), i * 3);
    }
    EXPECT_EQ(map.findKey(asData(numberKey(10000)), KeyNumber), nullptr);
    // A position from before the growth removes its own entry.
    EXPECT_EQ(map.removeAt(positions[17]), 1);
    EXPECT_EQ(map.findKey(asData(numberKey(17)), KeyNumber), nullptr);
    EXPECT_EQ(map.getCount(), 9999u);
}

TEST_F(ListGrow, TextKeysSpreadAndStayFindable) {
    VQCmnStringList texts;
    VQCmnListConfig config(Map | Grows | KeyText | DataString);
    ASSERT_EQ(texts.create(&config), 1);
    std::vector<tagVQCmnListPosition *> positions;
    for (unsigned long i = 0; i < 20000; ++i) {
        const std::string name = tagName(i);
        VQCmnString value(("value " + name).c_str());
        positions.push_back(
            static_cast<VQCmnListHeader &>(texts).add(&value, asKey(name.c_str()), KeyText));
        ASSERT_NE(positions.back(), nullptr);
    }
    EXPECT_EQ(texts.getCount(), 20000u);
    EXPECT_GE(record(texts).chains, 20000u);
    EXPECT_LE(longestChain(texts), 8u);
    for (unsigned long i = 0; i < 20000; i += 7) {
        const std::string name = tagName(i);
        VQCmnString found;
        ASSERT_EQ(texts.findKey(name.c_str(), &found), 1);
        ASSERT_STREQ(static_cast<const char *>(found), ("value " + name).c_str());
        tagVQCmnListPosition *position = positions[i];
        ASSERT_STREQ(static_cast<const char *>(texts.getNext(position)), ("value " + name).c_str());
    }
    EXPECT_EQ(texts.removeKey(tagName(42).c_str()), 1);
    EXPECT_EQ(texts.findKey(tagName(42).c_str(), nullptr), 0);
}

TEST_F(ListGrow, ObjectsFiledByTheirOwnKeysStayFindableAndRemovable) {
    make(kObjectMap);
    std::vector<NamedObject *> objects;
    for (unsigned long i = 0; i < 3000; ++i) {
        objects.push_back(new NamedObject(tagName(i).c_str(), i));
        ASSERT_NE(map.add(objects.back()), nullptr);
    }
    EXPECT_GE(record(map).chains, 3000u);
    EXPECT_LE(longestChain(map), 8u);
    for (unsigned long i = 0; i < 3000; ++i) {
        auto *found = static_cast<NamedObject *>(map.findKey(asKey(tagName(i).c_str()), KeyText));
        ASSERT_EQ(found, objects[i]);
        found->release();
        ASSERT_NE(map.findObject(objects[i]), nullptr);
    }
    const int deletedBefore = NamedObject::deleted;
    for (unsigned long i = 0; i < 3000; i += 2) {
        ASSERT_EQ(map.removeObject(objects[i]), 1);
    }
    EXPECT_EQ(map.getCount(), 1500u);
    map.removeAll();
    for (NamedObject *object : objects) {
        object->release();
    }
    EXPECT_EQ(NamedObject::deleted - deletedBefore, 3000);
}

TEST_F(ListGrow, DuplicateKeysKeepTheirOrderAcrossGrowth) {
    make(kNumberMap);
    map.add(asData(1), asData(numberKey(5)), KeyNumber);
    map.add(asData(2), asData(numberKey(5)), KeyNumber);
    for (unsigned long i = 100; i < 1100; ++i) {
        map.add(asData(i), asData(numberKey(i)), KeyNumber);
    }
    ASSERT_GT(record(map).chains, 1000u);
    EXPECT_EQ(asValue(map.findKey(asData(numberKey(5)), KeyNumber)), 1u);
    EXPECT_EQ(map.removeKey(asData(numberKey(5)), KeyNumber), 1);
    EXPECT_EQ(asValue(map.findKey(asData(numberKey(5)), KeyNumber)), 2u);
}

TEST_F(ListGrow, WalksOfAGrownMapVisitEveryEntryOnceAlsoWhileRemoving) {
    make(kTextMap);
    for (unsigned long i = 0; i < 5000; ++i) {
        map.add(asData(i + 1), asKey(tagName(i).c_str()), KeyText);
    }
    std::vector<unsigned long> values = listtest::walkValues(map);
    std::sort(values.begin(), values.end());
    ASSERT_EQ(values.size(), 5000u);
    for (unsigned long i = 0; i < 5000; ++i) {
        ASSERT_EQ(values[i], i + 1);
    }
    unsigned long visited = 0;
    for (tagVQCmnListPosition *position = map.getStartPosition(); position; ++visited) {
        tagVQCmnListPosition *here = position;
        map.getNext(position);
        ASSERT_EQ(map.removeAt(here), 1);
    }
    EXPECT_EQ(visited, 5000u);
    EXPECT_EQ(map.getCount(), 0u);
    EXPECT_EQ(map.isEmpty(), 1);
    // Never shrinks; fills again.
    const unsigned long chains = record(map).chains;
    map.add(asData(7), asKey("again"), KeyText);
    EXPECT_EQ(record(map).chains, chains);
    EXPECT_EQ(map.isEmpty(), 0);
    EXPECT_EQ(asValue(map.findKey(asKey("again"), KeyText)), 7u);
}

TEST_F(ListGrow, AMapWithoutTheBitKeepsItsChains) {
    make(Map | KeyNumber | DataValue);
    for (unsigned long i = 0; i < 1000; ++i) {
        map.add(asData(i), asData(numberKey(i)), KeyNumber);
    }
    EXPECT_EQ(record(map).chains, 17u);
    EXPECT_EQ(record(map).hashSize, 17u);
    EXPECT_EQ(asValue(map.findKey(asData(numberKey(999)), KeyNumber)), 999u);
}

TEST(ListGrowType, GrowsIsAcceptedOnlyWithMap) {
    VQCmnListHeader list;
    VQCmnListConfig listConfig(List | Grows | Counted | KeyNumber | DataValue);
    EXPECT_EQ(list.create(&listConfig), 0);
    EXPECT_EQ(list.isInit(), 0);

    VQCmnListHeader map;
    VQCmnListConfig mapConfig(kNumberMap);
    ASSERT_EQ(map.create(&mapConfig), 1);
    EXPECT_EQ(map.getType(), kNumberMap | Blocks);

    // ensureType adds the bit to a map (made anew, empty) but not to a list.
    VQCmnListHeader plainMap;
    VQCmnListConfig plainConfig(Map | KeyNumber | DataValue);
    plainMap.create(&plainConfig);
    plainMap.add(asData(1), asData(0x10), KeyNumber);
    plainMap.ensureType(Grows);
    EXPECT_EQ(plainMap.getType() & Grows, Grows);
    EXPECT_EQ(plainMap.getCount(), 0u);
    for (unsigned long i = 0; i < 100; ++i) {
        plainMap.add(asData(i), asData(numberKey(i)), KeyNumber);
    }
    EXPECT_GT(record(plainMap).chains, 17u);

    VQCmnListHeader counted;
    VQCmnListConfig countedConfig(List | Counted | KeyNumber | DataValue);
    counted.create(&countedConfig);
    counted.add(asData(1), asData(0x10), KeyNumber);
    counted.ensureType(Grows);
    EXPECT_EQ(counted.getType() & Grows, 0);
    EXPECT_EQ(counted.getCount(), 1u);
}

// A shortage that lasts through many adds: every growth fails, the map stays
// at its chains and keeps finding; once memory is back the next add grows it.
TEST_F(ListGrow, ALastingShortageLeavesTheMapWorkingAtItsSize) {
    make(kNumberMap);
    ASSERT_EQ(map.createBlock(2000), 1);
    {
        VQCmnTestAllocationFailures shortage(0, 1L << 30);
        for (unsigned long i = 0; i < 2000; ++i) {
            ASSERT_NE(map.add(asData(i), asData(numberKey(i)), KeyNumber), nullptr);
        }
        EXPECT_GT(shortage.injected(), 1000);
    }
    EXPECT_EQ(record(map).chains, 17u);
    EXPECT_EQ(map.getCount(), 2000u);
    for (unsigned long i = 0; i < 2000; ++i) {
        ASSERT_EQ(asValue(map.findKey(asData(numberKey(i)), KeyNumber)), i);
    }
    map.add(asData(2000), asData(numberKey(2000)), KeyNumber);
    EXPECT_EQ(record(map).chains, 37u);
    EXPECT_EQ(asValue(map.findKey(asData(numberKey(1999)), KeyNumber)), 1999u);
}

// Growing a map of objects copies each object's text key: a failure at any
// allocation of the growing add leaves a whole map, grown or not.
TEST_F(ListGrow, AShortageAtAnyStepOfAnObjectMapsGrowthLosesNothing) {
    int refused = 0, keptSize = 0, grew = 0;
    for (long passes = 0; grew == 0; ++passes) {
        ASSERT_LT(passes, 200) << "the map never grew";
        VQCmnListHeader objects;
        VQCmnListConfig config(kObjectMap);
        ASSERT_EQ(objects.create(&config), 1);
        objects.createBlock(40);
        std::vector<NamedObject *> held;
        for (unsigned long i = 0; i < 18; ++i) {
            held.push_back(new CarefulObject(tagName(i), i));
        }
        for (unsigned long i = 0; i < 17; ++i) {
            objects.add(held[i]);
        }
        ASSERT_EQ(record(objects).chains, 17u);
        bool added = true;
        {
            VQCmnTestAllocationFailures shortage(passes, 1L << 30);
            try {
                objects.add(held[17]);
            } catch (const VQCmnException &) {
                added = false;
            }
        }
        const unsigned long expected = added ? 18 : 17;
        const bool grown = record(objects).chains != 17;
        refused += added ? 0 : 1;
        keptSize += added && !grown ? 1 : 0;
        grew += grown ? 1 : 0;
        EXPECT_EQ(objects.getCount(), expected) << passes;
        EXPECT_EQ(listtest::walkCount(objects), expected) << passes;
        for (unsigned long i = 0; i < expected; ++i) {
            auto *found =
                static_cast<NamedObject *>(objects.findKey(asKey(tagName(i).c_str()), KeyText));
            ASSERT_EQ(found, held[i]) << passes;
            found->release();
        }
        objects.destroy();
        for (NamedObject *object : held) {
            object->release();
        }
    }
    // The add itself failed, the growth gave up at a later step, and the
    // growth went through: every outcome was met.
    EXPECT_GT(refused, 0);
    EXPECT_GT(keptSize, 0);
    EXPECT_GT(grew, 0);
}

TEST_F(ListGrow, ACloneOfAGrownMapHasItsChainsAndItsExactCount) {
    make(kNumberMap);
    for (unsigned long i = 0; i < 70000; ++i) {
        map.add(asData(i), asData(numberKey(i)), KeyNumber);
    }
    ASSERT_GT(record(map).chains, 65535u);
    EXPECT_EQ(record(map).hashSize, 0xFFFF);
    VQCmnListHeader copy;
    ASSERT_EQ(copy.clone(map), 1);
    EXPECT_EQ(record(copy).chains, record(map).chains);
    EXPECT_EQ(copy.getCount(), 70000u);
    for (unsigned long i = 0; i < 70000; i += 13) {
        ASSERT_EQ(asValue(copy.findKey(asData(numberKey(i)), KeyNumber)), i);
    }
    copy.add(asData(1), asData(numberKey(70000)), KeyNumber);
    EXPECT_EQ(copy.getCount(), 70001u);
}

// A map given a load of two holds up to two entries per chain before it
// grows, finds them all, and passes the load on to its clone.
TEST_F(ListGrow, AMapOfLoadTwoGrowsAtTwoPerChainAndItsCloneKeepsTheLoad) {
    make(kNumberMap);
    VQCmnListEngine::setLoad(map, 2);
    for (unsigned long i = 0; i < 10000; ++i) {
        map.add(asData(i), asData(numberKey(i)), KeyNumber);
        ASSERT_LE(map.getCount(), 2ul * record(map).chains);
    }
    EXPECT_GT(record(map).chains, 17u);
    EXPECT_LT(record(map).chains, 10000u);
    for (unsigned long i = 0; i < 10000; ++i) {
        ASSERT_EQ(asValue(map.findKey(asData(numberKey(i)), KeyNumber)), i);
    }
    VQCmnListHeader copy;
    ASSERT_EQ(copy.clone(map), 1);
    EXPECT_EQ(record(copy).chains, record(map).chains);
    for (unsigned long i = 10000; i < 20000; ++i) {
        copy.add(asData(i), asData(numberKey(i)), KeyNumber);
    }
    EXPECT_LE(copy.getCount(), 2ul * record(copy).chains);
    EXPECT_LT(record(copy).chains, 20000u);
    for (unsigned long i = 0; i < 20000; i += 7) {
        ASSERT_EQ(asValue(copy.findKey(asData(numberKey(i)), KeyNumber)), i);
    }
    // A map of the default load grows at one per chain.
    VQCmnListHeader plain;
    VQCmnListConfig config(kNumberMap, 10, 17);
    ASSERT_EQ(plain.create(&config), 1);
    for (unsigned long i = 0; i < 10000; ++i) {
        plain.add(asData(i), asData(numberKey(i)), KeyNumber);
    }
    EXPECT_GE(record(plain).chains, 10000u);
}

TEST_F(ListGrow, AMillionEntriesCountExactlyAndStayOnePerChain) {
    make(kNumberMap);
    constexpr unsigned long kMillion = 1000000;
    for (unsigned long i = 0; i < kMillion; ++i) {
        map.add(asData(i), asData(numberKey(i)), KeyNumber);
    }
    EXPECT_EQ(map.getCount(), kMillion);
    EXPECT_GE(record(map).chains, kMillion);
    EXPECT_EQ(longestChain(map), 1u);
    for (unsigned long i = 0; i < kMillion; i += 97) {
        ASSERT_EQ(asValue(map.findKey(asData(numberKey(i)), KeyNumber)), i);
    }
    for (unsigned long i = 0; i < kMillion; i += 2) {
        ASSERT_EQ(map.removeKey(asData(numberKey(i)), KeyNumber), 1);
    }
    EXPECT_EQ(map.getCount(), kMillion / 2);
    EXPECT_EQ(listtest::walkCount(map), kMillion / 2);

    VQCmnListHeader texts;
    VQCmnListConfig config(kTextMap);
    ASSERT_EQ(texts.create(&config), 1);
    for (unsigned long i = 0; i < kMillion; ++i) {
        texts.add(asData(i), asKey(tagName(i).c_str()), KeyText);
    }
    EXPECT_EQ(texts.getCount(), kMillion);
    EXPECT_LE(longestChain(texts), 10u);
    for (unsigned long i = 0; i < kMillion; i += 97) {
        ASSERT_EQ(asValue(texts.findKey(asKey(tagName(i).c_str()), KeyText)), i);
    }
}

} // namespace
