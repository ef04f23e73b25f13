// SPDX-License-Identifier: Apache-2.0
// Out of memory in every allocation of the engine: the exception, a list that
// stays as it was (or whole), nothing leaked (checked by the leak sanitizer
// in the asan build, and here by reference counts and walks).
#include "list/list_test_support.h"

#include <vqcmn/list.h>
#include <vqcmn/typedlist.h>
#include <vqcmn/variant.h>

#include <memory>
#include <string>

using namespace listtest;

namespace {

struct State {
    VQCmnListHeader list;
    VQCmnListHeader copy;
    std::vector<std::string> before;
};

std::unique_ptr<State> stringMap(unsigned short type, int entries) {
    auto state = std::make_unique<State>();
    VQCmnListConfig config(type, 3, 7);
    EXPECT_EQ(state->list.create(&config), 1);
    for (int i = 0; i < entries; ++i) {
        VQCmnString text(("text " + std::to_string(i)).c_str());
        std::string key = "key " + std::to_string(i);
        state->list.add(&text, asKey(key.c_str()), KeyText);
    }
    state->before = walkTexts(state->list);
    return state;
}

// The count agrees with a walk, and every text survived.
void expectWhole(VQCmnListHeader &list, const std::vector<std::string> &texts) {
    EXPECT_EQ(list.getCount(), walkCount(list));
    EXPECT_EQ(walkTexts(list), texts);
}

} // namespace

TEST(ListMemory, CreateOfEveryRecordKind) {
    for (unsigned short type : {0x4011, 0x4211, 0x4111, 0x2021, 0x2131}) {
        forEachAllocationFailure([] { return std::make_unique<VQCmnListHeader>(); },
                                 [type](auto &list) {
                                     VQCmnListConfig config(type);
                                     list->create(&config);
                                 },
                                 [type](auto &list, bool threw) {
                                     EXPECT_EQ(list->isInit(), threw ? 0 : 1) << std::hex << type;
                                     if (!threw) {
                                         list->add(asData(1), asData(0x10), KeyNumber);
                                         EXPECT_EQ(list->getCount(), 1ul);
                                     }
                                 });
    }
}

TEST(ListMemory, AddWithTextKeyAndStringData) {
    // Arguments are made before the switch is armed: only the list's own
    // allocations may fail.
    VQCmnString text("new text");
    for (unsigned short type : {0x2033, 0x4033, 0x4433}) {
        forEachAllocationFailure(
            [type] { return stringMap(type, 3); },
            [&text](auto &state) { state->list.add(&text, asKey("new key"), KeyText); },
            [](auto &state, bool threw) {
                std::vector<std::string> expected = state->before;
                if (!threw) {
                    expected = walkTexts(state->list);
                    EXPECT_EQ(expected.size(), state->before.size() + 1);
                    EXPECT_NE(state->list.findKey(asKey("new key"), KeyText), nullptr);
                } else {
                    EXPECT_EQ(state->list.findKey(asKey("new key"), KeyText), nullptr);
                }
                expectWhole(state->list, expected);
            });
    }
}

TEST(ListMemory, UpdateReplacingAndAdding) {
    VQCmnString text("replacement");
    for (const char *key : {"key 1", "key 9"}) {
        forEachAllocationFailure(
            [] { return stringMap(0x2033, 3); },
            [key, &text](auto &state) { state->list.update(&text, asKey(key), KeyText); },
            [key](auto &state, bool threw) {
                auto *stored = static_cast<VQCmnString *>(state->list.findKey(asKey(key), KeyText));
                if (threw) {
                    // The old text is kept, or the key is still missing.
                    if (stored) {
                        EXPECT_STREQ(static_cast<const char *>(*stored), "text 1");
                    }
                    expectWhole(state->list, state->before);
                } else {
                    ASSERT_NE(stored, nullptr);
                    EXPECT_STREQ(static_cast<const char *>(*stored), "replacement");
                    EXPECT_EQ(state->list.getCount(), walkCount(state->list));
                }
            });
    }
}

TEST(ListMemory, CloneLeavesAnEmptyListOrAWholeCopy) {
    forEachAllocationFailure([] { return stringMap(0x2033, 12); },
                             [](auto &state) { state->copy.clone(state->list); },
                             [](auto &state, bool threw) {
                                 expectWhole(state->list, state->before);
                                 if (threw) {
                                     EXPECT_EQ(walkCount(state->copy), 0ul);
                                     EXPECT_EQ(state->copy.getCount(), 0ul);
                                 } else {
                                     expectWhole(state->copy, state->before);
                                 }
                             });
}

TEST(ListMemory, ObjectsKeepTheirCountsWhenAnEntryFails) {
    auto *object = new NamedObject("obj", 0x10);
    forEachAllocationFailure(
        [] {
            auto state = std::make_unique<State>();
            VQCmnListConfig config(0x2054, 2, 17);
            state->list.create(&config);
            return state;
        },
        [object](auto &state) {
            for (int i = 0; i < 3; ++i) {
                state->list.add(object);
            }
            state->copy.clone(state->list);
        },
        [object](auto &state, bool) {
            unsigned long held = walkCount(state->list) + walkCount(state->copy);
            EXPECT_EQ(object->getRefCount(), static_cast<long>(1 + held));
        });
    EXPECT_EQ(object->getRefCount(), 1);
    object->release();
}

TEST(ListMemory, EntriesOneByOneAndReservedBlocks) {
    for (unsigned short type : {0x4111, 0x4211}) {
        forEachAllocationFailure(
            [type] {
                auto state = std::make_unique<State>();
                VQCmnListConfig config(type, 2, 17);
                state->list.create(&config);
                return state;
            },
            [](auto &state) {
                for (unsigned long i = 0; i < 5; ++i) {
                    state->list.add(asData(i));
                    state->list.push(asData(100 + i));
                }
                state->list.createBlock(4);
            },
            [](auto &state, bool threw) {
                EXPECT_EQ(state->list.getCount(), walkCount(state->list));
                if (!threw) {
                    EXPECT_EQ(state->list.getCount(), 10ul);
                }
            });
    }
}

TEST(ListMemory, VariantAndMemoryCopies) {
    VQCmnVariant text("a text long enough to need its own block");
    VQCmnVariant other("another text");
    forEachAllocationFailure(
        [] {
            auto state = std::make_unique<State>();
            VQCmnListConfig config(0x2035);
            state->list.create(&config);
            return state;
        },
        [&text, &other](auto &state) {
            state->list.add(&text, asKey("v"), KeyText);
            state->list.update(&other, asKey("v"), KeyText);
        },
        [](auto &state, bool threw) {
            auto *stored = static_cast<VQCmnVariant *>(state->list.findKey(asKey("v"), KeyText));
            EXPECT_EQ(state->list.getCount(), walkCount(state->list));
            if (stored) {
                // Never an empty BSTR filed as if the copy had worked.
                ASSERT_EQ(stored->vt, VT_BSTR);
                EXPECT_NE(stored->bstrVal, nullptr);
            }
            if (!threw) {
                EXPECT_NE(stored, nullptr);
            }
        });

    const char bytes[] = "some bytes";
    forEachAllocationFailure(
        [] {
            auto state = std::make_unique<State>();
            VQCmnListConfig config(0x4012);
            state->list.create(&config);
            return state;
        },
        [&bytes](auto &state) { state->list.addMemory(const_cast<char *>(bytes), sizeof bytes); },
        [&bytes](auto &state, bool threw) {
            EXPECT_EQ(state->list.getCount(), threw ? 0ul : 1ul);
            if (!threw) {
                EXPECT_STREQ(static_cast<char *>(state->list.getHead()), bytes);
            }
        });
}

TEST(ListMemory, EnsureTypeAndTypedStringAdd) {
    forEachAllocationFailure(
        [] {
            auto list = std::make_unique<VQCmnStringList>();
            list->create();
            list->add("one");
            return list;
        },
        [](auto &list) {
            list->add("two");
            list->ensureType(Lock);
        },
        [](auto &list, bool threw) {
            if (threw) {
                // The list it was, with "one" and maybe "two".
                EXPECT_EQ(list->getType(), 0x4013);
                VQCmnString head = list->getHead();
                EXPECT_STREQ(static_cast<const char *>(head), "one");
                EXPECT_EQ(list->getCount(), walkCount(*list));
            } else {
                EXPECT_EQ(list->getType(), 0x4113);
                EXPECT_NE(list->getSyncObject(), nullptr);
                EXPECT_EQ(list->getCount(), 0ul);
            }
        });
}
