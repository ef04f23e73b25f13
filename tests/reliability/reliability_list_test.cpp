// SPDX-License-Identifier: Apache-2.0
// Regressions found by the out-of-memory sweep in maps that file objects by
// the objects' own text keys (the element tree's child maps are of this
// kind): the key is copied out of the object for every add and update, and a
// copy that fails must not file the object where no lookup finds it.
#include <vqcmn/frame.h>
#include <vqcmn/list.h>
#include <vqcmn/object.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Keyed by its name; reports a name it could not copy (getKey 0).
class Named : public VQCmnObject {
public:
    explicit Named(const char *name) : VQCmnObject(TypeOTH), name_(name) {}
    int getKey(VQCmnString &key) override {
        key = name_.c_str();
        return static_cast<const char *>(key) != nullptr;
    }
    int hasKey(const char *key) override { return VQCmnString::areEqual(key, name_.c_str()); }
    int hasKeyType(unsigned long keyType) override { return keyType == 2; }

private:
    ~Named() override = default;
    std::string name_;
};

void *textKey(const char *text) {
    return const_cast<char *>(text);
}

// Counts the entries that hold object.
int entriesOf(VQCmnListHeader &map, VQCmnObject *object) {
    int held = 0;
    for (tagVQCmnListPosition *position = map.getStartPosition(); position;) {
        held += map.getNext(position) == object;
    }
    return held;
}

class ObjectKeyedMap : public ::testing::TestWithParam<unsigned short> {};

} // namespace

// The copy of the object's name fails: the add throws and files nothing, or it
// files the object where findKey finds it.
TEST_P(ObjectKeyedMap, AddThatCannotCopyTheKeyIsNeverLost) {
    for (long passes = 0; passes < 20; ++passes) {
        SCOPED_TRACE(passes);
        VQCmnListHeader map;
        VQCmnListConfig config(GetParam(), 4, 17);
        ASSERT_EQ(map.create(&config), 1);
        auto *object = new Named("object5");
        bool threw = false;
        long injected;
        {
            VQCmnTestAllocationFailures failures(passes, 1);
            try {
                map.add(object);
            } catch (const VQCmnException &error) {
                threw = true;
                EXPECT_EQ(error.code, 1ul);
            }
            injected = failures.injected();
        }
        void *found = map.findKey(textKey("object5"), KeyText);
        if (found != nullptr) {
            static_cast<VQCmnObject *>(found)->release();
        }
        EXPECT_EQ(entriesOf(map, object), threw ? 0 : 1);
        EXPECT_EQ(found, threw ? nullptr : object) << "filed where no lookup finds it";
        map.destroy();
        EXPECT_EQ(object->release(), 0);
        if (injected == 0) {
            break;
        }
    }
}

// Updating with an object already filed replaces its entry; a failed key copy
// must not add a second entry for it while reporting success.
TEST_P(ObjectKeyedMap, UpdateThatCannotCopyTheKeyAddsNoSecondEntry) {
    for (long passes = 0; passes < 20; ++passes) {
        SCOPED_TRACE(passes);
        VQCmnListHeader map;
        VQCmnListConfig config(GetParam(), 4, 17);
        ASSERT_EQ(map.create(&config), 1);
        auto *object = new Named("object3");
        map.add(object);
        bool threw = false;
        long injected;
        {
            VQCmnTestAllocationFailures failures(passes, 1);
            try {
                map.update(object);
            } catch (const VQCmnException &error) {
                threw = true;
                EXPECT_EQ(error.code, 1ul);
            }
            injected = failures.injected();
        }
        EXPECT_EQ(entriesOf(map, object), 1) << (threw ? "threw" : "reported success");
        EXPECT_EQ(map.getCount(), 1ul);
        map.destroy();
        EXPECT_EQ(object->release(), 0);
        if (injected == 0) {
            break;
        }
    }
}

// 0x2154: a locked map of objects by their text keys; 0x2354 adds blocks, as
// the element tree's child maps have.
INSTANTIATE_TEST_SUITE_P(Reliability, ObjectKeyedMap, ::testing::Values(0x2154, 0x2354));
