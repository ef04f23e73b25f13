// SPDX-License-Identifier: Apache-2.0
// Out-of-memory sweep of the list engine over every data kind and the main
// shapes (lists and maps, keys by number and text, blocks, counts, locks),
// and of the event pool. Each run replays one sequence of operations (create,
// adds across a block boundary, push, update, removal, clone, ensureType)
// against a model that takes an operation only when it returned; after a
// failure the list must hold exactly what the model holds, count included,
// and every object and interface exactly the references its entries hold.
#include "list/list_test_support.h"
#include "reliability/oom_sweep.h"

#include <vqcmn/diagtext.h>
#include <vqcmn/eventpool.h>
#include <vqcmn/list.h>
#include <vqcmn/testing.h>
#include <vqcmn/variant.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace oomsweep;
using listtest::CountingUnknown;
using listtest::NamedObject;

namespace {

constexpr int kValues = 16;

using Model = std::vector<std::pair<std::string, std::string>>;

// The values every run files: one of each data kind per index, made before
// the switch is armed so that only the engine's allocations fail.
struct Values {
    Values() {
        for (int i = 0; i < kValues; ++i) {
            const std::string index = std::to_string(i);
            texts.emplace_back(("text " + index).c_str());
            memory.push_back("bytes " + index);
            variants.emplace_back(("variant " + index).c_str());
            objects.push_back(new NamedObject(("object" + index).c_str(), 16ul * (i + 1)));
            interfaces.push_back(std::make_unique<CountingUnknown>());
            textKeys.push_back("key " + index);
        }
        // Described now: describing allocates, and the model must not draw
        // from the switch while it is armed.
        for (VQCmnVariant &variant : variants) {
            VQCmnString text;
            variantTexts.emplace_back(variantWithType2string(&text, &variant, LOCALE_INVARIANT));
        }
    }
    ~Values() {
        for (NamedObject *object : objects) {
            EXPECT_EQ(object->getRefCount(), 1);
            object->release();
        }
    }
    Values(const Values &) = delete;
    Values &operator=(const Values &) = delete;

    std::vector<VQCmnString> texts;
    std::vector<std::string> memory;
    std::vector<VQCmnVariant> variants;
    std::vector<NamedObject *> objects;
    std::vector<std::unique_ptr<CountingUnknown>> interfaces;
    std::vector<std::string> textKeys;
    std::vector<std::string> variantTexts;
};

// One list type word under test and how the sequence reaches its entries.
struct Shape {
    unsigned short type;

    unsigned short data() const { return type & DataMask; }
    unsigned short key() const { return type & KeyMask; }
    bool map() const { return (type & Map) != 0; }
    // Maps of objects without stored keys file each object by its own key.
    bool keyed() const { return key() != KeyNone || (map() && (type & ObjectTextKey)); }
};

class Sequence {
public:
    Sequence(const Shape &shape, Values &values) : shape_(shape), values_(values) {}

    void *data(int i) const {
        switch (shape_.data()) {
        case DataValue:
            return listtest::asData(1000ul + i);
        case DataString:
            return &values_.texts[i];
        case DataObject:
            return values_.objects[i];
        case DataVariant:
            return &values_.variants[i];
        case DataInterface:
            return values_.interfaces[i].get();
        default:
            return nullptr;
        }
    }
    void *key(int i) const {
        if (shape_.key() == KeyNumber) {
            return listtest::asData(16ul * (i + 1));
        }
        if (shape_.key() == KeyText) {
            return listtest::asKey(values_.textKeys[i].c_str());
        }
        return nullptr;
    }
    // The key as the model writes it.
    std::string keyText(int i) const {
        if (shape_.key() == KeyNumber) {
            return std::to_string(16ul * (i + 1));
        }
        if (shape_.key() == KeyText) {
            return values_.textKeys[i];
        }
        if (shape_.keyed()) {
            return "object" + std::to_string(i);
        }
        return "";
    }
    // The data as the model writes it.
    std::string valueText(void *data) const {
        switch (shape_.data()) {
        case DataValue:
            return std::to_string(listtest::asValue(data));
        case DataMemory:
            return static_cast<const char *>(data);
        case DataString: {
            const char *text = *static_cast<VQCmnString *>(data);
            return text ? text : "<null>";
        }
        case DataVariant: {
            VQCmnString text;
            return variantWithType2string(&text, static_cast<VARIANT *>(data), LOCALE_INVARIANT);
        }
        default:
            return std::to_string(listtest::asValue(data));
        }
    }
    std::string valueText(int i) const {
        if (shape_.data() == DataMemory) {
            return values_.memory[i];
        }
        if (shape_.data() == DataVariant) {
            return values_.variantTexts[i];
        }
        return valueText(data(i));
    }

    void add(VQCmnListHeader &list, Model &model, int i) {
        tagVQCmnListPosition *position;
        if (shape_.data() == DataMemory) {
            std::string &bytes = values_.memory[i];
            position = list.addMemory(bytes.data(), bytes.size() + 1, key(i), shape_.key());
        } else {
            position = list.add(data(i), key(i), shape_.key());
        }
        EXPECT_NE(position, nullptr);
        model.emplace_back(keyText(i), valueText(i));
    }

    // The walk of a list, or of a map in chain order (compared as a set).
    Model walk(VQCmnListHeader &list) const {
        Model entries;
        for (tagVQCmnListPosition *position = list.getStartPosition(); position;) {
            std::string keyText;
            void *data;
            if (shape_.key() == KeyNumber) {
                unsigned long number = 0;
                data = list.getNext(position, KeyNumber, reinterpret_cast<void **>(&number));
                keyText = std::to_string(number);
            } else if (shape_.key() == KeyText || shape_.keyed()) {
                VQCmnString text;
                data = list.getNext(position, KeyText, reinterpret_cast<void **>(&text));
                const char *chars = text;
                keyText = chars ? chars : "";
            } else {
                data = list.getNext(position);
            }
            entries.emplace_back(keyText, valueText(data));
        }
        return entries;
    }

    void expectHolds(VQCmnListHeader &list, Model model) const {
        if (!list.isInit()) {
            EXPECT_TRUE(model.empty());
            return;
        }
        Model entries = walk(list);
        if (shape_.map()) {
            std::sort(entries.begin(), entries.end());
            std::sort(model.begin(), model.end());
        }
        EXPECT_EQ(entries, model);
        EXPECT_EQ(list.getCount(), model.size());
    }

    // Every object and interface holds the creator's reference and one per
    // entry that files it.
    void expectReferences(const Model &first, const Model &second) const {
        if (shape_.data() != DataObject && shape_.data() != DataInterface) {
            return;
        }
        for (int i = 0; i < kValues; ++i) {
            const std::string value = valueText(i);
            long held = 1;
            for (const Model *model : {&first, &second}) {
                held += std::count_if(model->begin(), model->end(),
                                      [&](const auto &entry) { return entry.second == value; });
            }
            const long count = shape_.data() == DataObject ? values_.objects[i]->getRefCount()
                                                           : values_.interfaces[i]->count;
            EXPECT_EQ(count, held) << "value " << i;
        }
    }

private:
    const Shape &shape_;
    Values &values_;
};

std::vector<Shape> shapes() {
    std::vector<Shape> all;
    for (unsigned short data :
         {DataValue, DataMemory, DataString, DataObject, DataVariant, DataInterface}) {
        for (unsigned short frame : {0x4010, 0x4130, 0x4620, 0x2130, 0x2320, 0x2010}) {
            all.push_back({static_cast<unsigned short>(frame | data)});
        }
    }
    return all;
}

void sweepShapes(const std::vector<Shape> &tested) {
    Values values;
    for (const Shape &shape : tested) {
        char name[32];
        std::snprintf(name, sizeof name, "list type 0x%04X", shape.type);
        sweep(name, [&](long point, long failures) {
            Sequence sequence(shape, values);
            VQCmnListHeader list;
            VQCmnListHeader copy;
            Model model;
            Model copyModel;
            {
                VQCmnListConfig config(shape.type, 4, 7);
                EXPECT_EQ(copy.create(&config), 1);
                for (int i = 14; i < kValues; ++i) {
                    sequence.add(copy, copyModel, i);
                }
            }
            bool cloning = false;
            bool ensuring = false;
            const Outcome outcome = attempt(point, failures, [&] {
                VQCmnListConfig config(shape.type, 4, 7);
                EXPECT_EQ(list.create(&config), 1);
                for (int i = 0; i < 9; ++i) {
                    sequence.add(list, model, i);
                }
                if (!shape.map() && shape.key() == KeyNone) {
                    EXPECT_NE(list.push(sequence.data(9)), nullptr);
                    model.emplace(model.begin(), sequence.keyText(9), sequence.valueText(9));
                    EXPECT_EQ(list.removeHead(), 1);
                    model.erase(model.begin());
                }
                if (shape.keyed() && shape.data() != DataMemory) {
                    // Replace the value filed under key 3, then add under key 10.
                    const int replacing = shape.key() == KeyNone ? 3 : 11;
                    EXPECT_NE(list.update(sequence.data(replacing), sequence.key(3), shape.key()),
                              nullptr);
                    if (shape.key() == KeyNone) {
                        model[3].second = sequence.valueText(3);
                    } else {
                        model[3].second = sequence.valueText(11);
                    }
                    EXPECT_NE(list.update(sequence.data(10), sequence.key(10), shape.key()),
                              nullptr);
                    model.emplace_back(sequence.keyText(10), sequence.valueText(10));
                    EXPECT_EQ(
                        list.removeKey(shape.key() == KeyNone
                                           ? listtest::asKey(("object" + std::to_string(5)).c_str())
                                           : sequence.key(5),
                                       shape.key() == KeyNone ? static_cast<unsigned short>(KeyText)
                                                              : shape.key()),
                        1);
                    model.erase(model.begin() + 5);
                }
                cloning = true;
                EXPECT_EQ(copy.clone(list), 1);
                cloning = false;
                copyModel = model;
                if ((shape.type & Counted) == 0) {
                    ensuring = true;
                    list.ensureType(Counted);
                    ensuring = false;
                    model.clear();
                }
            });
            if (outcome.threw) {
                expectOutOfMemory(outcome, failures);
                if (cloning) {
                    // The clone destroyed its target before copying: what the
                    // target held is gone, and the copy stops empty.
                    copyModel.clear();
                }
            } else if (outcome.injected != 0) {
                // Only a lock's event may fail unseen (it is made later).
                EXPECT_FALSE(cloning || ensuring);
            }
            sequence.expectHolds(list, model);
            sequence.expectHolds(copy, copyModel);
            sequence.expectReferences(model, copyModel);
            if (ensuring && outcome.threw) {
                EXPECT_EQ(list.getType() & Counted, 0);
            }
            return outcome.injected;
        });
    }
}

} // namespace

TEST(OomSweep, ListsOfEveryKind) {
    sweepShapes(shapes());
}

// Maps that file objects by the objects' own keys copy each key while adding,
// updating and removing.
TEST(OomSweep, MapsFiledByTheObjectsOwnKeys) {
    sweepShapes({{0x2154}, {0x2354}});
}

// The pool under a shortage: a handle it cannot file stays the caller's, a
// handle it cannot make is null, and every event made is closed exactly once.
TEST(OomSweep, EventPool) {
    // A pool's own lock draws its event from the process pool and gives it
    // back there: let that event exist before counting.
    { VQCmnEventPool warmUp; }
    const long liveBefore = VQCmnTestLiveEventCount();
    sweep("event pool", [&](long point, long failures) {
        void *spare[3] = {vqcmn::os::eventCreate(), vqcmn::os::eventCreate(),
                          vqcmn::os::eventCreate()};
        std::vector<void *> owned;
        Outcome outcome;
        {
            VQCmnEventPool pool;
            outcome = attempt(point, failures, [&] {
                for (void *&event : spare) {
                    pool.pushEvent(event);
                    event = nullptr;
                }
                for (int i = 0; i < 5; ++i) {
                    owned.push_back(pool.popEvent());
                }
            });
            if (outcome.threw) {
                expectOutOfMemory(outcome, failures);
            }
            for (void *event : owned) {
                if (event != nullptr) {
                    EXPECT_TRUE(vqcmn::os::eventSet(event));
                    EXPECT_EQ(vqcmn::os::eventWait(event, 0), vqcmn::os::WaitResult::Signaled);
                    pool.pushEvent(event);
                }
            }
            if (outcome.injected == 0) {
                EXPECT_EQ(std::count(owned.begin(), owned.end(), nullptr), 0);
            }
        }
        for (void *event : spare) {
            if (event != nullptr) {
                vqcmn::os::eventClose(event);
            }
        }
        EXPECT_EQ(VQCmnTestLiveEventCount(), liveBefore);
        return outcome.injected;
    });
}

// A lock made while no event can be had still works under contention later.
TEST(OomSweep, ContendedLockWithoutEvent) {
    { VQCmnSync warmUp; }
    const long liveBefore = VQCmnTestLiveEventCount();
    sweep("lock", [&](long point, long failures) {
        std::unique_ptr<VQCmnSync> lock;
        Outcome outcome = attempt(point, failures, [&] { lock = std::make_unique<VQCmnSync>(); });
        EXPECT_EQ(lock->lock(), 1);
        int value = 0;
        std::thread other([&] {
            lock->lock();
            ++value;
            lock->unlock();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++value;
        EXPECT_EQ(lock->unlock(), 1);
        other.join();
        EXPECT_EQ(value, 2);
        lock.reset();
        EXPECT_EQ(VQCmnTestLiveEventCount(), liveBefore);
        return outcome.injected;
    });
}
