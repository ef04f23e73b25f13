// SPDX-License-Identifier: Apache-2.0
// Keys and maps: the hash, chains, lookups, removal and update by key.
#include "list/list_test_support.h"

#include <vqcmn/list.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <string>

using namespace listtest;

TEST(ListKeys, Hash) {
    VQCmnListHeader list;
    EXPECT_EQ(list.hashKey(asKey("abc"), KeyText), 108966ul);
    EXPECT_EQ(list.hashKey(nullptr, KeyText), 0ul);
    EXPECT_EQ(list.hashKey(asKey(""), KeyText), 0ul);
    // Bytes from 0x80 up count as negative, in 32-bit arithmetic.
    EXPECT_EQ(list.hashKey(asKey("\xE4"), KeyText), 0xFFFFFFE4ul);
    EXPECT_EQ(list.hashKey(asKey("A\xE4"), KeyText), 0x00000845ul);
    // Texts of every length and every byte value, against the plain rule.
    std::string text;
    for (int length = 0; length < 40; ++length) {
        std::uint32_t expected = 0;
        for (char c : text) {
            expected = expected * 33u + static_cast<std::uint32_t>(static_cast<signed char>(c));
        }
        EXPECT_EQ(list.hashKey(asKey(text.c_str()), KeyText), expected) << length;
        text += static_cast<char>(1 + (length * 97) % 255);
    }
    EXPECT_EQ(list.hashKey(asData(0x1234), KeyNumber), 0x123ul);
    // The whole pointer-sized key is shifted.
    EXPECT_EQ(list.hashKey(asData(0x123456789ABCDEF0ul), KeyNumber), 0x0123456789ABCDEFul);
    EXPECT_EQ(list.hashKey(asKey("abc"), KeyNone), 0ul);
    EXPECT_EQ(list.hashKey(asKey("abc"), 0), 0ul);
}

TEST(ListKeys, NumberKeysPickChainsByShiftedKeyModuloSize) {
    Made map(0x2021);
    // 0x10 and 0x120 share chain 1; 0x0 is chain 0, 0x20 chain 2.
    for (unsigned long key : {0x20ul, 0x120ul, 0x0ul, 0x10ul}) {
        map.list.add(asData(key + 1), asData(key), KeyNumber);
    }
    EXPECT_EQ(walkNumberKeys(map.list), (std::vector<unsigned long>{0x0, 0x120, 0x10, 0x20}));
    // A key that differs only beyond 32 bits is another key.
    map.list.add(asData(5), asData(0x100000010ul), KeyNumber);
    EXPECT_EQ(asValue(map.list.findKey(asData(0x10), KeyNumber)), 0x11ul);
    EXPECT_EQ(asValue(map.list.findKey(asData(0x100000010ul), KeyNumber)), 5ul);
}

// The chain is found by multiplying with a reciprocal instead of dividing:
// a walk, which goes chain by chain, shows that every 32-bit hash lands in
// the chain its modulo names, whatever the chain count.
TEST(ListKeys, ChainOfAHashIsItsModuloForEveryChainCount) {
    const std::uint32_t hashes[] = {0xFFFFFFFFu, 0u,     1021u,       1u,
                                    0x80000000u, 16u,    65536u,      0x7FFFFFFFu,
                                    1020u,       65535u, 0x9E3779B9u, 0xFFFFFFFEu};
    for (unsigned count : {1u, 2u, 3u, 7u, 17u, 1000u, 1021u, 4099u, 65521u, 65535u}) {
        SCOPED_TRACE(count);
        Made map(0x2021, static_cast<unsigned short>(count));
        std::vector<std::pair<std::uint32_t, unsigned long>> expected;
        for (std::uint32_t hash : hashes) {
            unsigned long key = static_cast<unsigned long>(hash) << 4;
            map.list.add(asData(1), asData(key), KeyNumber);
            expected.emplace_back(hash % count, key);
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<unsigned long> keys;
        for (const auto &entry : expected) {
            keys.push_back(entry.second);
        }
        EXPECT_EQ(walkNumberKeys(map.list), keys);
    }
}

TEST(ListKeys, FindKeyTellsStoredZeroFromMissing) {
    for (unsigned short type : {0x2021, 0x4021, 0x2031, 0x4031}) {
        Made map(type);
        bool text = (type & KeyMask) == KeyText;
        void *seven = text ? asKey("seven") : asData(7);
        void *eight = text ? asKey("eight") : asData(8);
        unsigned short kind = text ? KeyText : KeyNumber;
        map.list.add(asData(0), seven, kind);
        map.list.add(asData(80), eight, kind);
        int found = -1;
        EXPECT_EQ(map.list.findKey(seven, kind, &found), nullptr);
        EXPECT_EQ(found, 1) << std::hex << type;
        EXPECT_EQ(asValue(map.list.findKey(eight, kind, &found)), 80ul);
        EXPECT_EQ(found, 1);
        EXPECT_EQ(map.list.findKey(text ? asKey("nine") : asData(9), kind, &found), nullptr);
        EXPECT_EQ(found, 0);
        EXPECT_EQ(map.list.findKey(eight, kind), asData(80));
    }
}

TEST(ListKeys, WrongKeyKindsNeverMatch) {
    Made numbers(0x2021);
    numbers.list.add(asData(1), asData(0), KeyNumber);
    Made texts(0x2031);
    texts.list.add(asData(2), asKey(""), KeyText);
    int found = 1;
    // A null text and the number 0 are the same bits; only the kind tells.
    EXPECT_EQ(numbers.list.findKey(nullptr, KeyText, &found), nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(texts.list.findKey(nullptr, KeyNumber, &found), nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(texts.list.findKey(nullptr, KeyText, &found), asData(2));
    EXPECT_EQ(numbers.list.removeKey(nullptr, KeyText), 0);
    EXPECT_EQ(texts.list.removeKey(asData(0), KeyNone), 0);
    EXPECT_EQ(numbers.list.getCount(), 1ul);
    EXPECT_EQ(texts.list.getCount(), 1ul);

    // A list of plain values without keys matches no key at all.
    Made plain(0x2011);
    plain.list.add(asData(3), asData(0x30), KeyNumber);
    EXPECT_EQ(plain.list.findKey(asData(0x30), KeyNumber, &found), nullptr);
    EXPECT_EQ(found, 0);
}

TEST(ListKeys, TextKeysAreCaseSensitiveCopies) {
    Made map(0x2031, 1021);
    std::string key = "Item";
    map.list.add(asData(1), asKey(key.c_str()), KeyText);
    key[0] = 'X';
    EXPECT_EQ(map.list.findKey(asKey("Item"), KeyText), asData(1));
    EXPECT_EQ(map.list.findKey(asKey("item"), KeyText), nullptr);
    VQCmnString fetched;
    tagVQCmnListPosition *position = map.list.getStartPosition();
    map.list.getNext(position, KeyText, reinterpret_cast<void **>(&fetched));
    EXPECT_STREQ(static_cast<const char *>(fetched), "Item");
}

TEST(ListKeys, RemoveKeyFromTheMiddleAndEndOfAChain) {
    Made map(0x2021);
    // One chain (1): 0x10, 0x120, 0x230.
    for (unsigned long key : {0x10ul, 0x120ul, 0x230ul}) {
        map.list.add(asData(key), asData(key), KeyNumber);
    }
    EXPECT_EQ(map.list.removeKey(asData(0x230), KeyNumber), 1);
    // The tail went back to 0x120: a new entry follows it.
    map.list.add(asData(0x340), asData(0x340), KeyNumber);
    EXPECT_EQ(walkNumberKeys(map.list), (std::vector<unsigned long>{0x10, 0x120, 0x340}));
    EXPECT_EQ(map.list.removeKey(asData(0x120), KeyNumber), 1);
    EXPECT_EQ(map.list.removeKey(asData(0x120), KeyNumber), 0);
    EXPECT_EQ(walkNumberKeys(map.list), (std::vector<unsigned long>{0x10, 0x340}));
    EXPECT_EQ(map.list.getCount(), 2ul);
    EXPECT_EQ(map.list.isDirty(), 1);
}

TEST(ListKeys, UpdateReplacesInPlaceOrAppendsToTheChain) {
    Made map(0x4033);
    VQCmnString first("first"), second("second"), third("third");
    map.list.add(&first, asKey("a"), KeyText);
    map.list.add(&second, asKey("b"), KeyText);
    tagVQCmnListPosition *before = map.list.findObject(&second);
    auto *stored = static_cast<VQCmnString *>(map.list.findKey(asKey("b"), KeyText));
    map.list.setDirty(0);

    EXPECT_EQ(map.list.update(&third, asKey("b"), KeyText), before);
    EXPECT_EQ(map.list.isDirty(), 1);
    // The same stored string, with the new text.
    EXPECT_EQ(map.list.findKey(asKey("b"), KeyText), stored);
    EXPECT_EQ(walkTexts(map.list), (std::vector<std::string>{"first", "third"}));

    tagVQCmnListPosition *added = map.list.update(&second, asKey("c"), KeyText);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(walkTexts(map.list), (std::vector<std::string>{"first", "third", "second"}));
    EXPECT_EQ(map.list.getCount(), 3ul);

    // Without keys there is nothing to update by.
    Made plain(0x4011);
    EXPECT_EQ(plain.list.update(asData(1), asData(0x10), KeyNumber), nullptr);
    EXPECT_EQ(plain.list.getCount(), 0ul);
}

TEST(ListKeys, ObjectsFiledByTheirOwnKeys) {
    NamedObject::deleted = 0;
    auto *alpha = new NamedObject("alpha", 0x100);
    auto *beta = new NamedObject("beta", 0x200);
    auto *keyless = new NamedObject("none", 0x300, true);
    for (unsigned short type : {0x2214, 0x2254, 0x4014, 0x4054}) {
        Made map(type);
        bool text = (type & ObjectTextKey) != 0;
        for (NamedObject *object : {alpha, beta, keyless}) {
            ASSERT_NE(map.list.add(object), nullptr);
        }
        // Lookups take the caller's key kind as it is: a map finds by the
        // kind it files by, a list by both.
        bool list = (type & List) != 0;
        if (text || list) {
            auto *found = static_cast<NamedObject *>(map.list.findKey(asKey("beta"), KeyText));
            EXPECT_EQ(found, beta);
            EXPECT_EQ(beta->getRefCount(), 3);
            found->release();
        }
        if (!text || list) {
            EXPECT_EQ(map.list.findKey(asData(0x100), KeyNumber), alpha);
            alpha->release();
        }
        EXPECT_EQ(map.list.findKey(asKey("none"), KeyText), nullptr);
        EXPECT_EQ(map.list.findKey(asData(0x300), KeyNumber), nullptr);

        // The object without key lives in chain 0, where findObject looks.
        EXPECT_NE(map.list.findObject(keyless), nullptr);
        EXPECT_EQ(map.list.removeObject(keyless), 1);
        EXPECT_EQ(map.list.removeObject(keyless), 0);

        // getKey of such a list asks the object.
        VQCmnString name;
        unsigned long number = 0;
        tagVQCmnListPosition *position = map.list.findObject(alpha);
        auto *entry = reinterpret_cast<VQCmnListEntry *>(position);
        EXPECT_EQ(map.list.getKey(entry, KeyText, reinterpret_cast<void **>(&name)), 1);
        EXPECT_EQ(map.list.getKey(entry, KeyNumber, reinterpret_cast<void **>(&number)), 1);
        EXPECT_STREQ(static_cast<const char *>(name), "alpha");
        EXPECT_EQ(number, 0x100ul);

        // update finds the entry by the object's own key.
        EXPECT_EQ(map.list.update(beta), map.list.findObject(beta));
        EXPECT_EQ(beta->getRefCount(), 2);
        EXPECT_EQ(map.list.getCount(), 2ul) << std::hex << type << text;
    }
    EXPECT_EQ(NamedObject::deleted, 0);
    for (NamedObject *object : {alpha, beta, keyless}) {
        EXPECT_EQ(object->getRefCount(), 1);
        object->release();
    }
    EXPECT_EQ(NamedObject::deleted, 3);
}

TEST(ListKeys, GetObjectKeyOnlyForObjectLists) {
    auto *object = new NamedObject("x", 1);
    Made values(0x2021);
    unsigned long number = 0;
    EXPECT_EQ(values.list.getObjectKey(object, KeyNumber, reinterpret_cast<void **>(&number)), 0);
    Made objects(0x2014);
    EXPECT_EQ(objects.list.getObjectKey(object, KeyNumber, nullptr), 0);
    EXPECT_EQ(objects.list.getObjectKey(object, KeyNone, reinterpret_cast<void **>(&number)), 0);
    EXPECT_EQ(objects.list.getObjectKey(object, KeyNumber, reinterpret_cast<void **>(&number)), 1);
    EXPECT_EQ(number, 1ul);
    object->release();
}

TEST(ListKeys, WalkOfObjectsFiledByTheirOwnKeysVisitsEachOnce) {
    std::vector<NamedObject *> objects;
    for (unsigned long i = 0; i < 200; ++i) {
        objects.push_back(new NamedObject(("n" + std::to_string(i * 7)).c_str(), i << 4));
    }
    objects.push_back(new NamedObject("keyless", 0, true));
    for (unsigned short chains : {17, 1021}) {
        for (unsigned short type : {0x2214, 0x2254}) {
            Made map(type, chains);
            for (NamedObject *object : objects) {
                map.list.add(object);
            }
            std::vector<void *> visited;
            for (tagVQCmnListPosition *position = map.list.getStartPosition(); position;) {
                visited.push_back(map.list.getNext(position));
            }
            std::sort(visited.begin(), visited.end());
            std::vector<void *> expected(objects.begin(), objects.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(visited, expected) << chains << " chains, type " << std::hex << type;
        }
    }
    for (NamedObject *object : objects) {
        EXPECT_EQ(object->getRefCount(), 1);
        object->release();
    }
}
