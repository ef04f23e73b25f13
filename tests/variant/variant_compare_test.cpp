// SPDX-License-Identifier: Apache-2.0
// Tests of VQCmnVariant::areEqual, areEqualArrays and operator==.
#include <vqcmn/oleauto.h>
#include <vqcmn/variant.h>

#include "variant/variant_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using namespace std::string_view_literals;
using varianttest::bstrVariant;
using varianttest::bstrVectorVariant;
using varianttest::makeDecimal;
using varianttest::matrixVariant;
using varianttest::vectorVariant;

// Compares pairs of variants through areEqual, areEqualArrays and operator== and checks the int
// result, 1 for equal and 0 for not. Ordinary pairs sit in PairCase tables that a loop runs
// through more than one entry point, so the ways to compare must agree. Null pointers, references
// and malformed arrays are built by hand in the later tests. Those use plain VARIANT structs,
// which release nothing, so two of them may share one pointer while something else owns the data.
// The function here sets just the type code and leaves the value as the default constructor made
// it.
VQCmnVariant ofType(VARTYPE type) {
    VQCmnVariant v;
    v.vt = type;
    return v;
}

// Holds both variants by value, so their BSTRs and arrays live as long as the case table and go
// with it.
struct PairCase {
    const char *name;
    VQCmnVariant first;
    VQCmnVariant second;
    // The exact int the comparison must return, 1 or 0, not just a truth value.
    int equal;
};

// Equality means same type and same bits, not same number: 15 at scale 1 and 150 at scale 2 are
// both 1.5, yet unequal. BSTRs are the looser case, since a null one equals an empty one.
TEST(VariantAreEqual, ComparesTypeAndValueBitByBit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The C++ type of each argument picks the variant type: 5L gives VT_I4, 5u VT_UI4, a plain int
    // VT_BOOL and 12345LL VT_CY. 1L << 40 and 1L << 41 both have 32 zero low bits, so a comparison
    // of four bytes would wrongly call them equal.
    const PairCase cases[] = {
        {"same I4", VQCmnVariant(5L), VQCmnVariant(5L), 1},
        {"I4 against UI4 of the same bits", VQCmnVariant(5L), VQCmnVariant(5u), 0},
        {"different I4", VQCmnVariant(5L), VQCmnVariant(6L), 0},
        {"BOOL 1 against VARIANT_TRUE", VQCmnVariant(1), VQCmnVariant(-1), 0},
        {"BOOL true", VQCmnVariant(-1), VQCmnVariant(-1), 1},
        {"I1", VQCmnVariant('x'), VQCmnVariant('x'), 1},
        {"UI1", VQCmnVariant(static_cast<unsigned char>(1)),
         VQCmnVariant(static_cast<unsigned char>(2)), 0},
        {"I2", VQCmnVariant(static_cast<short>(-3)), VQCmnVariant(static_cast<short>(-3)), 1},
        {"R4 +0 against -0", VQCmnVariant(0.0f), VQCmnVariant(-0.0f), 0},
        {"R4 equal", VQCmnVariant(1.5f), VQCmnVariant(1.5f), 1},
        {"R8 +0 against -0", VQCmnVariant(0.0), VQCmnVariant(-0.0), 0},
        {"R8 NaN against its own bits", VQCmnVariant(nan), VQCmnVariant(nan), 1},
        {"CY", VQCmnVariant(12345LL), VQCmnVariant(12345LL), 1},
        {"CY against R8", VQCmnVariant(12345LL), VQCmnVariant(1.2345), 0},
        {"I8 beyond 32 bits", VQCmnVariant(1L << 40), VQCmnVariant(1L << 40), 1},
        {"I8 differing in the high half", VQCmnVariant(1L << 40), VQCmnVariant(1L << 41), 0},
        {"UI8", VQCmnVariant(1ul << 40), VQCmnVariant(1ul << 40), 1},
        {"DECIMAL", VQCmnVariant(makeDecimal(15, 1, false)),
         VQCmnVariant(makeDecimal(15, 1, false)), 1},
        {"DECIMAL of another scale", VQCmnVariant(makeDecimal(15, 1, false)),
         VQCmnVariant(makeDecimal(150, 2, false)), 0},
        {"DECIMAL of another sign", VQCmnVariant(makeDecimal(15, 1, false)),
         VQCmnVariant(makeDecimal(15, 1, true)), 0},
        {"BSTR", VQCmnVariant("abc"), VQCmnVariant("abc"), 1},
        {"BSTR letter case", VQCmnVariant("abc"), VQCmnVariant("ABC"), 0},
        {"empty BSTR against null BSTR", VQCmnVariant(""), varianttest::takeBstr(nullptr), 1},
        {"text behind an embedded NUL counts", bstrVariant(u"ab\0c"sv), bstrVariant(u"ab\0d"sv), 0},
        {"embedded NUL against the shorter text", bstrVariant(u"ab\0c"sv), bstrVariant(u"ab"), 0},
        {"two empty variants", VQCmnVariant(), VQCmnVariant(), 0},
        {"two VT_NULL", ofType(VT_NULL), ofType(VT_NULL), 0},
        {"two of an unknown type", ofType(0x7FF0), ofType(0x7FF0), 0},
    };
    for (const PairCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VQCmnVariant::areEqual(&c.first, &c.second), c.equal);
        // The swapped call shows that the order of the operands does not matter.
        EXPECT_EQ(VQCmnVariant::areEqual(&c.second, &c.first), c.equal);
        EXPECT_EQ(c.first == c.second, c.equal);
        // The casts select the overloads for a plain VARIANT by reference and, below, by pointer;
        // without them the VQCmnVariant form would be tested again.
        EXPECT_EQ(c.first == static_cast<const VARIANT &>(c.second), c.equal);
        EXPECT_EQ(c.first == static_cast<const VARIANT *>(&c.second), c.equal);
    }
}

TEST(VariantAreEqual, AVariantEqualsItselfAndNullEqualsOnlyNull) {
    VQCmnVariant empty;
    // The same address on both sides gives 1 even for VT_EMPTY, although two separate empty
    // variants compare as 0 in the table above.
    EXPECT_EQ(VQCmnVariant::areEqual(&empty, &empty), 1);
    EXPECT_EQ(empty == empty, 1);
    // Two null pointers count as equal; a single null gives 0 on either side.
    EXPECT_EQ(VQCmnVariant::areEqual(nullptr, nullptr), 1);
    EXPECT_EQ(VQCmnVariant::areEqual(&empty, nullptr), 0);
    EXPECT_EQ(VQCmnVariant::areEqual(nullptr, &empty), 0);
    EXPECT_EQ(empty == static_cast<const VARIANT *>(nullptr), 0);
}

TEST(VariantAreEqualArrays, ComparesOneDimensionalArraysByElements) {
    auto emptyOf = [](VARTYPE element) {
        VQCmnVariant v;
        // init makes a real vector with no elements, not a null array, so these pairs compare
        // existing descriptors.
        v.init(static_cast<unsigned short>(VT_ARRAY | element));
        return v;
    };
    // Bounds count as well as contents: {1, 2} from index 0 and {1, 2} from index 1 hold the same
    // bytes but are unequal. Arrays of two dimensions give 0 even with the same contents.
    const PairCase cases[] = {
        {"two empty arrays made by init", emptyOf(VT_I4), emptyOf(VT_I4), 1},
        {"empty arrays of different element types", emptyOf(VT_I4), emptyOf(VT_UI4), 0},
        {"I4", vectorVariant<LONG>(VT_I4, 0, {1, 2, 3}), vectorVariant<LONG>(VT_I4, 0, {1, 2, 3}),
         1},
        {"I4 last element differs", vectorVariant<LONG>(VT_I4, 0, {1, 2, 3}),
         vectorVariant<LONG>(VT_I4, 0, {1, 2, 4}), 0},
        {"other lower bound", vectorVariant<LONG>(VT_I4, 0, {1, 2}),
         vectorVariant<LONG>(VT_I4, 1, {1, 2}), 0},
        {"other length", vectorVariant<LONG>(VT_I4, 0, {1, 2}),
         vectorVariant<LONG>(VT_I4, 0, {1, 2, 3}), 0},
        {"R8 by bytes", vectorVariant<double>(VT_R8, 0, {0.0}),
         vectorVariant<double>(VT_R8, 0, {-0.0}), 0},
        {"UI1", vectorVariant<unsigned char>(VT_UI1, 5, {1, 255}),
         vectorVariant<unsigned char>(VT_UI1, 5, {1, 255}), 1},
        {"CY", vectorVariant<LONGLONG>(VT_CY, 0, {12345}),
         vectorVariant<LONGLONG>(VT_CY, 0, {12345}), 1},
        {"DECIMAL", vectorVariant<DECIMAL>(VT_DECIMAL, 0, {makeDecimal(1, 0, false)}),
         vectorVariant<DECIMAL>(VT_DECIMAL, 0, {makeDecimal(1, 0, false)}), 1},
        {"BSTR", bstrVectorVariant(0, {u"a", u"bc"}), bstrVectorVariant(0, {u"a", u"bc"}), 1},
        {"BSTR letter case", bstrVectorVariant(0, {u"a", u"bc"}),
         bstrVectorVariant(0, {u"a", u"bC"}), 0},
        {"null BSTR element against empty", bstrVectorVariant(0, {nullptr, u"x"}),
         bstrVectorVariant(0, {u"", u"x"}), 1},
        {"two null BSTR elements", bstrVectorVariant(0, {nullptr}), bstrVectorVariant(0, {nullptr}),
         1},
        {"null BSTR element against text", bstrVectorVariant(0, {nullptr}),
         bstrVectorVariant(0, {u"x"}), 0},
        {"two-dimensional arrays", matrixVariant(2, 2, {1, 2, 3, 4}),
         matrixVariant(2, 2, {1, 2, 3, 4}), 0},
        {"array against a scalar", vectorVariant<LONG>(VT_I4, 0, {1}), VQCmnVariant(1L), 0},
    };
    for (const PairCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VQCmnVariant::areEqualArrays(&c.first, &c.second), c.equal);
        // areEqual must give the same answer for array types as the direct call, also when just
        // one side is an array.
        EXPECT_EQ(VQCmnVariant::areEqual(&c.first, &c.second), c.equal);
    }
}

TEST(VariantAreEqualArrays, BstrElementsCompareUpToTheirFirstNul) {
    // Unlike single BSTRs, array elements end at their first NUL.
    SAFEARRAY *first = SafeArrayCreateVector(VT_BSTR, 0, 1);
    SAFEARRAY *second = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG index = 0;
    // Both texts have four units and differ only in the last, behind the NUL. bstrVectorVariant
    // would not do here, because SysAllocString stops at the first NUL and the differing unit
    // would never be stored.
    BSTR a = varianttest::makeBstr(u"ab\0x"sv);
    BSTR b = varianttest::makeBstr(u"ab\0y"sv);
    // For VT_BSTR the BSTR itself is passed, not its address, and the array stores its own copy.
    // That is why a and b are freed below.
    ASSERT_EQ(SafeArrayPutElement(first, &index, a), S_OK);
    ASSERT_EQ(SafeArrayPutElement(second, &index, b), S_OK);
    SysFreeString(a);
    SysFreeString(b);
    VQCmnVariant x = varianttest::arrayVariant(VT_BSTR, first);
    VQCmnVariant y = varianttest::arrayVariant(VT_BSTR, second);
    EXPECT_EQ(VQCmnVariant::areEqualArrays(&x, &y), 1);
}

TEST(VariantAreEqualArrays, VariantArraysAreNeverEqualNotEvenToACopy) {
    SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VQCmnVariant element(1L);
    LONG index = 0;
    ASSERT_EQ(SafeArrayPutElement(array, &index, &element), S_OK);
    VQCmnVariant original = varianttest::arrayVariant(VT_VARIANT, array);
    VQCmnVariant copy(original);
    // A failed copy would also compare as unequal, so the copy has to be known to hold an array
    // before the 0 means anything.
    ASSERT_NE(copy.parray, nullptr);
    EXPECT_EQ(VQCmnVariant::areEqualArrays(&original, &copy), 0);
    EXPECT_EQ(original == copy, 0);
    // The same object on both sides still gives 1 through operator==, even for an element type
    // that is otherwise never equal.
    EXPECT_EQ(original == original, 1);

    // Error codes have a plain 4-byte storage, but are not among the
    // element types that compare.
    VQCmnVariant errors = vectorVariant<SCODE>(VT_ERROR, 0, {5});
    VQCmnVariant errorsCopy(errors);
    ASSERT_NE(errorsCopy.parray, nullptr);
    EXPECT_EQ(VQCmnVariant::areEqualArrays(&errors, &errorsCopy), 0);
    EXPECT_EQ(errors == errorsCopy, 0);
}

TEST(VariantAreEqualArrays, NullArraysAndBadInput) {
    VQCmnVariant nullArray;
    nullArray.vt = VT_ARRAY | VT_I4;
    VQCmnVariant otherNull(nullArray);
    VQCmnVariant filled = vectorVariant<LONG>(VT_I4, 0, {1});
    // Two null arrays of the same type are equal, while a null one against a filled one is not,
    // whichever comes first.
    EXPECT_EQ(VQCmnVariant::areEqualArrays(&nullArray, &otherNull), 1);
    EXPECT_EQ(VQCmnVariant::areEqualArrays(&nullArray, &filled), 0);
    EXPECT_EQ(VQCmnVariant::areEqualArrays(&filled, &nullArray), 0);
    EXPECT_EQ(VQCmnVariant::areEqualArrays(nullptr, &filled), 0);
    EXPECT_EQ(VQCmnVariant::areEqualArrays(&filled, nullptr), 0);

    // A scalar is not an array, whatever the other variant is.
    VQCmnVariant scalar(1L);
    // Unlike areEqual, areEqualArrays gives 0 here although both arguments are the same address.
    EXPECT_EQ(VQCmnVariant::areEqualArrays(&scalar, &scalar), 0);

    // Arrays by reference hold a pointer to the array pointer: never equal,
    // and never read as an array.
    SAFEARRAY *shared = filled.parray;
    VARIANT byReference;
    VariantInit(&byReference);
    byReference.vt = VT_ARRAY | VT_BYREF | VT_I4;
    byReference.pparray = &shared;
    // A struct copy duplicates the bits, so both variants hold the very same pparray and the
    // result is still 0.
    VARIANT sameReference = byReference;
    EXPECT_EQ(VQCmnVariant::areEqualArrays(&byReference, &sameReference), 0);
    EXPECT_EQ(VQCmnVariant::areEqual(&byReference, &sameReference), 0);

    // Scalars by reference are not compared either, even when they point at
    // the same value.
    LONG value = 5;
    VARIANT scalarReference;
    VariantInit(&scalarReference);
    scalarReference.vt = VT_BYREF | VT_I4;
    scalarReference.plVal = &value;
    VARIANT sameScalarReference = scalarReference;
    EXPECT_EQ(VQCmnVariant::areEqual(&scalarReference, &sameScalarReference), 0);

    // A descriptor without dimensions: its bounds cannot be read.
    SAFEARRAY noDimensions;
    std::memset(&noDimensions, 0, sizeof noDimensions);
    // Four bytes is the right element size for VT_I4, so the 0 expected below does not come from a
    // size mismatch.
    noDimensions.cbElements = 4;
    noDimensions.fFeatures = FADF_STATIC;
    VARIANT withoutBounds;
    VariantInit(&withoutBounds);
    withoutBounds.vt = VT_ARRAY | VT_I4;
    withoutBounds.parray = &noDimensions;
    VARIANT alsoWithoutBounds = withoutBounds;
    EXPECT_EQ(VQCmnVariant::areEqualArrays(&withoutBounds, &alsoWithoutBounds), 0);

    // An array whose elements are not what the type code says.
    VQCmnVariant doubles = vectorVariant<double>(VT_R8, 0, {1.0});
    // Copies just the VARIANT struct, so the array is shared and doubles remains its owner under
    // the true type. Relabelling doubles itself would make it release the array under the wrong
    // type.
    VARIANT mislabelled = doubles;
    mislabelled.vt = VT_ARRAY | VT_I4;
    // Both sides share one array of 8-byte elements under a type with 4-byte elements; even the
    // identical pointer must not make them equal.
    VARIANT mislabelledToo = mislabelled;
    EXPECT_EQ(VQCmnVariant::areEqualArrays(&mislabelled, &mislabelledToo), 0);
}

} // namespace
