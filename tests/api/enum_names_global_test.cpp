// SPDX-License-Identifier: Apache-2.0
// The enumerator names as applications have always written them: global,
// plain integers that combine into type words and masks, and the same values
// as the names in namespace vqcmn, also where both are in sight.
#include <vqcmn/vqcmn.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {

static_assert(std::is_same_v<decltype(List), vqcmn::ListType>);
static_assert(std::is_same_v<decltype(Leaf), VQCmnObjectType>);
static_assert(std::is_same_v<decltype(Info), VQCmnTraceLevel>);
static_assert(std::is_same_v<decltype(GroupREF), VQCmnTraceGroup>);
static_assert(Map == vqcmn::Map && Root == vqcmn::Root && Debug == vqcmn::Debug &&
              GroupAll == vqcmn::GroupAll);
static_assert(sizeof(VQCmnListType) == 2 && sizeof(VQCmnObjectType) == 8 &&
              sizeof(VQCmnTraceLevel) == 2 && sizeof(VQCmnTraceGroup) == 8);

// Type words are built with | and passed as the integers the interface takes.
constexpr unsigned short kTagMap = Map | Lock | KeyText | DataObject;
static_assert(kTagMap == 0x2134);
constexpr unsigned long kItem = Leaf | 1;
static_assert(kItem == TypeITM);

TEST(EnumNamesGlobal, GlobalNamesCombineAndPassAsIntegers) {
    VQCmnStringList units;
    ASSERT_TRUE(units.create(List | KeyNone | DataString));
    units.add("degC");
    EXPECT_EQ(units.getType() & DataMask, DataString);
    EXPECT_TRUE(units.isList());

    VQCmnTrace *trace = getVQCmnTrace();
    ASSERT_NE(trace, nullptr);
    EXPECT_TRUE(trace->isOn(Error, GroupUser1 | GroupREF));
}

// A using-directive for the namespace makes no name ambiguous: the global
// name and the qualified one are the same enumerator.
TEST(EnumNamesGlobal, UsingTheNamespaceAsWellIsNotAmbiguous) {
    using namespace vqcmn;
    VQCmnDWORDList numbers;
    ASSERT_TRUE(numbers.create(Map | KeyNumber | DataValue));
    numbers.add(5, 9ul);
    EXPECT_EQ(numbers.findKey(9ul), 5u);
    EXPECT_EQ(Element | Branch, vqcmn::Branch);
    EXPECT_EQ(Warning, ::Warning);
}

} // namespace
