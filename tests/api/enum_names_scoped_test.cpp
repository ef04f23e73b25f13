// SPDX-License-Identifier: Apache-2.0
// An application that switched the global enumerator names off: its own
// classes are called Lock, Info, List, ... and it names the library's values
// by their namespace. This file compiling is half of the test: every header
// of the library is included, and each inline function in them must find its
// names without the global ones.
#define VQCMN_NO_GLOBAL_ENUMERATORS
#include <vqcmn/vqcmn.h>
#include <vqcmn/listlock.h>
#include <vqcmn/ref.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <type_traits>

// The names an application picks for its own classes.
class Lock {
public:
    int taken = 0;
};
struct Info {
    const char *text;
};
struct Error {};
struct Debug {};
class List {};
class Map {};
struct Root {};
struct Leaf {};
struct Branch {};
struct Element {};
enum Severity { Warning, GroupAll };

namespace {

static_assert(std::is_class_v<::Lock> && std::is_class_v<::Element>);
static_assert(std::is_same_v<VQCmnListType, vqcmn::ListType>);
static_assert(std::is_same_v<VQCmnObjectType, vqcmn::ObjectType>);
static_assert(std::is_same_v<VQCmnTraceLevel, vqcmn::TraceLevel>);
static_assert(std::is_same_v<VQCmnTraceGroup, vqcmn::TraceGroup>);

class Device : public VQCmnObject {
public:
    Device() : VQCmnObject(vqcmn::TypeOTH) {}
    Lock lock; // the application's own Lock, also inside a library class
};

class Tag : public VQCmnElement, public VQCmnElementNameString {
public:
    explicit Tag(const char *tagName) : VQCmnElement(vqcmn::Leaf) { setElementName(tagName); }
    Leaf shape;
};

class Area : public VQCmnElement, public VQCmnElementNameString, public VQCmnElementListLeaf {
public:
    Area() : VQCmnElement(vqcmn::Root | vqcmn::Branch), VQCmnElementListLeaf(0x2040) {
        setElementName("Area");
    }
};

TEST(EnumNamesScoped, QualifiedNamesWorkBesideTheApplicationsOwn) {
    Info info{"application"};
    Lock lock;
    ++lock.taken;
    EXPECT_EQ(lock.taken, 1);
    EXPECT_STREQ(info.text, "application");
    EXPECT_EQ(Warning, 0);

    // Number keys take the inline lookup of list.h.
    VQCmnDWORDList table;
    ASSERT_TRUE(table.create(vqcmn::Map | vqcmn::Lock | vqcmn::KeyNumber | vqcmn::DataValue));
    table.add(42, 7ul);
    EXPECT_EQ(table.findKey(7ul), 42u);
    {
        VQCmnListLock hold(table);
        unsigned long sum = 0;
        for (unsigned long value : table) {
            sum += value;
        }
        EXPECT_EQ(sum, 42u);
    }

    VQCmnList<Device> devices;
    ASSERT_TRUE(devices.create(vqcmn::List | vqcmn::KeyText | vqcmn::DataObject));
    VQCmnRef<Device> device(new Device, VQCmnAdopt);
    devices.add(device.get(), "pump");
    VQCmnRef found(devices.findKey("pump"), VQCmnAdopt);
    EXPECT_TRUE(found == device);
    EXPECT_EQ(device->is(vqcmn::TypeOTH), 1);

    VQCmnRef<Area> area(new Area, VQCmnAdopt);
    VQCmnRef<Tag> tag(new Tag("T1"), VQCmnAdopt);
    ASSERT_EQ(area->addLeaf(tag.get()), 1);
    VQCmnRef leaf(area->findLeaf("T1", 0), VQCmnAdopt);
    EXPECT_EQ(leaf->is(vqcmn::Leaf), 1);
    area->removeAllLeaves(1);

    VQCmnTrace *trace = getVQCmnTrace();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->isOn(vqcmn::Error, vqcmn::GroupUser1), true);
    EXPECT_EQ(trace->writeLine(vqcmn::Debug, vqcmn::GroupUser1, "[APP]", "off"), 0);
}

} // namespace
