// SPDX-License-Identifier: Apache-2.0
// Tests of VQCmnVariant's construction, assignment, init, clear, copyTo,
// changeDatatype and toString, with their out-of-memory paths.
#include <vqcmn/oleauto.h>
#include <vqcmn/testing.h>
#include <vqcmn/variant.h>

#include "variant/variant_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace {

using namespace std::string_view_literals;
using varianttest::bstrVariant;
using varianttest::makeDecimal;

// Checks how a variant takes on, copies, hands over, converts and drops its value. Small readers
// here fetch the raw content, a BSTR with its full stored length or the bytes of the value union,
// so the checks mostly look at type and bits directly. One table drives the typed constructors and
// assignments, and separate tests cover text, copies, moves, init and conversion. Two kinds of
// state reach beyond a single variant: a VQCmnTestAllocationFailures object makes allocations fail
// while it lives, and the default locale has to be put back after a change.
std::u16string bstrText(BSTR bstr) {
    return std::u16string(bstr, SysStringLen(bstr));
}

// The low `bytes` bytes of the value union.
std::uint64_t valueBits(const VARIANT &variant, unsigned bytes) {
    // Starting from zero leaves the bytes beyond the requested count at 0, so a short -2 reads as
    // 0xFFFE whatever the rest of the union holds. The count must not exceed 8, the size of bits,
    // and the expected values assume little-endian storage.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &variant.llVal, bytes);
    return bits;
}

// Widens the 32-bit pattern with zeros to match what valueBits returns for 4 bytes: 1.5f gives
// 0x3FC00000. Comparing bits also tells -0.0f (0x80000000) from 0.0f, which == would not.
std::uint64_t floatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The 8-byte counterpart: 2.25 gives 0x4002000000000000.
std::uint64_t doubleBits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Each typed argument once as a constructor and once as an assignment over a
// variant that held a BSTR (which the assignment must release: the leak
// checker of the sanitizer build sees it otherwise).
struct TypedCase {
    const char *name;
    // A plain function pointer is enough because the lambdas that fill it capture nothing.
    VQCmnVariant (*construct)();
    void (*assign)(VQCmnVariant &);
    VARTYPE type;
    // The width of the stored type; only this many bytes of the union are compared.
    unsigned bytes;
    // The expected pattern, zero-extended and not sign-extended: the signed char -5 is 0xFB with a
    // width of 1.
    std::uint64_t bits;
};

// Pastes the expression itself into both lambdas, so it keeps its C++ type and overload resolution
// picks the form under test. Passing the value through a common field would convert it first and
// lose that. The stringized expression names the case in failure messages.
#define TYPED_CASE(expression, type, bytes, bits)                                                  \
    TypedCase {                                                                                    \
#expression,                                                                               \
            [] { return VQCmnVariant(expression); }, [](VQCmnVariant &                             \
                                                        target) { target = (expression); }, type,  \
                                                                                         bytes,    \
                                                                                         bits      \
    }

// The long cases sit on both sides of the 32-bit limits. 0x80000000L is one above the largest
// 32-bit value and becomes VT_I8, as does -0x80000001L, one below the smallest; 0xFFFFFFFFul still
// fits VT_UI4, and 0x100000000ul needs VT_UI8.
const TypedCase kTypedCases[] = {
    TYPED_CASE('A', VT_I1, 1, 0x41),
    TYPED_CASE(static_cast<char>(-1), VT_I1, 1, 0xFF),
    TYPED_CASE(static_cast<signed char>(-5), VT_I1, 1, 0xFB),
    TYPED_CASE(static_cast<unsigned char>(255), VT_UI1, 1, 0xFF),
    TYPED_CASE(static_cast<short>(-2), VT_I2, 2, 0xFFFE),
    TYPED_CASE(static_cast<unsigned short>(65535), VT_UI2, 2, 0xFFFF),
    // int is VT_BOOL with the low 16 bits as they are: 1 stays 1.
    TYPED_CASE(1, VT_BOOL, 2, 0x0001),
    TYPED_CASE(-1, VT_BOOL, 2, 0xFFFF),
    TYPED_CASE(0x12345, VT_BOOL, 2, 0x2345),
    TYPED_CASE(0xFFFFFFFFu, VT_UI4, 4, 0xFFFFFFFF),
    TYPED_CASE(static_cast<std::uint32_t>(7), VT_UI4, 4, 7),
    TYPED_CASE(-7L, VT_I4, 4, 0xFFFFFFF9),
    TYPED_CASE(static_cast<long>(std::numeric_limits<std::int32_t>::min()), VT_I4, 4, 0x80000000),
    TYPED_CASE(static_cast<long>(std::numeric_limits<std::int32_t>::max()), VT_I4, 4, 0x7FFFFFFF),
    // Beyond 32 bits a long keeps its width.
    TYPED_CASE(0x80000000L, VT_I8, 8, 0x80000000),
    TYPED_CASE(-0x80000001L, VT_I8, 8, 0xFFFFFFFF7FFFFFFFull),
    TYPED_CASE(0xFFFFFFFFul, VT_UI4, 4, 0xFFFFFFFF),
    TYPED_CASE(0x100000000ul, VT_UI8, 8, 0x100000000ull),
    TYPED_CASE(1.5f, VT_R4, 4, floatBits(1.5f)),
    TYPED_CASE(-0.0f, VT_R4, 4, floatBits(-0.0f)),
    TYPED_CASE(2.25, VT_R8, 8, doubleBits(2.25)),
    // long long is the currency's scaled integer: 12345 is 1.2345.
    TYPED_CASE(12345LL, VT_CY, 8, 12345),
    TYPED_CASE(-1LL, VT_CY, 8, 0xFFFFFFFFFFFFFFFFull),
};

#undef TYPED_CASE

TEST(VariantTyped, ConstructorsAndAssignmentsStoreTypeAndValue) {
    for (const TypedCase &c : kTypedCases) {
        SCOPED_TRACE(c.name);
        const VQCmnVariant built = c.construct();
        EXPECT_EQ(built.vt, c.type);
        EXPECT_EQ(valueBits(built, c.bytes), c.bits);

        // Starting from a BSTR, the assignment has to replace both an owned value and a different
        // type code.
        VQCmnVariant target("old content");
        c.assign(target);
        EXPECT_EQ(target.vt, c.type);
        EXPECT_EQ(valueBits(target, c.bytes), c.bits);
    }
}

TEST(VariantTyped, CurrencyAmountIsTheArgumentOverTenThousand) {
    VQCmnVariant amount(12345LL);
    VQCmnVariant text;
    // The invariant locale fixes the decimal separator as a point, so the expected text does not
    // depend on the default locale.
    ASSERT_EQ(VQCmnVariant::changeDatatype(amount, VT_BSTR, LOCALE_INVARIANT, text), 1);
    EXPECT_EQ(bstrText(text.bstrVal), u"1.2345");
}

TEST(VariantTyped, DecimalIsCopiedWholeAndTyped) {
    const DECIMAL value = makeDecimal(123456789012345ull, 4, true);
    VQCmnVariant built(value);
    VQCmnVariant assigned(5L);
    // A DECIMAL fills the whole VARIANT and its first two bytes overlap vt. Copying the value
    // therefore overwrites the type, which has to be set after the copy; makeDecimal leaves those
    // bytes zero, so a wrong order would show as VT_EMPTY.
    assigned = value;
    for (const VQCmnVariant *v : {&built, &assigned}) {
        EXPECT_EQ(v->vt, VT_DECIMAL);
        EXPECT_EQ(v->decVal.Lo64, 123456789012345ull);
        EXPECT_EQ(v->decVal.Hi32, 0u);
        EXPECT_EQ(v->decVal.scale, 4);
        EXPECT_EQ(v->decVal.sign, DECIMAL_NEG);
    }
}

TEST(VariantText, TextBecomesUtf16Bstr) {
    // The input is UTF-8. The four bytes of the last case are one code point above U+FFFF and
    // become a surrogate pair, so the BSTR has two units.
    const struct {
        const char *text;
        std::u16string expected;
    } cases[] = {
        {"abc", u"abc"},
        {"", u""},
        {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", u"gr\u00FC\u00DF \u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        VQCmnVariant built(c.text);
        VQCmnVariant assigned(1.0);
        assigned = c.text;
        for (const VQCmnVariant *v : {&built, &assigned}) {
            ASSERT_EQ(v->vt, VT_BSTR);
            // The empty text is an empty BSTR, not a null one.
            ASSERT_NE(v->bstrVal, nullptr);
            EXPECT_EQ(bstrText(v->bstrVal), c.expected);
        }
    }
}

TEST(VariantNullSource, ConstructsEmptyAndAssignsNothing) {
    // The null pointers need a type: a bare nullptr would fit the text form and the VARIANT
    // pointer form equally well.
    const char *noText = nullptr;
    const VARIANT *noVariant = nullptr;
    VQCmnVariant fromText(noText);
    VQCmnVariant fromVariant(noVariant);
    EXPECT_EQ(fromText.vt, VT_EMPTY);
    EXPECT_EQ(fromVariant.vt, VT_EMPTY);

    VQCmnVariant five(5L);
    // Assigning null is a no-op and not a clear; the old VT_I4 value has to survive both lines.
    five = noText;
    five = noVariant;
    EXPECT_EQ(five.vt, VT_I4);
    EXPECT_EQ(five.lVal, 5);
}

TEST(VariantCopy, CopiesAreDeepForEveryCopyForm) {
    VQCmnVariant source = bstrVariant(u"ab\0cd"sv);
    // Seen through this reference the source is a plain VARIANT, which selects the VARIANT
    // overloads and not the copy constructor of the class.
    const VARIANT &plain = source;
    VQCmnVariant byReference(plain);
    VQCmnVariant byPointer(static_cast<const VARIANT *>(&source));
    VQCmnVariant byObject(source);
    // The targets start as VT_I4, so finding VT_BSTR afterwards proves that the assignment took
    // effect.
    VQCmnVariant assignedObject(1L), assignedConst(1L), assignedPlain(1L), assignedPointer(1L);
    assignedObject = source;
    assignedConst = static_cast<const VQCmnVariant &>(source);
    assignedPlain = plain;
    assignedPointer = static_cast<const VARIANT *>(&source);
    for (const VQCmnVariant *copy : {&byReference, &byPointer, &byObject, &assignedObject,
                                     &assignedConst, &assignedPlain, &assignedPointer}) {
        ASSERT_EQ(copy->vt, VT_BSTR);
        // Each copy must own a BSTR of its own; a shared pointer would be freed more than once
        // when the variants are destroyed.
        EXPECT_NE(copy->bstrVal, source.bstrVal);
        // The embedded zero and what follows it survive the copy.
        EXPECT_EQ(bstrText(copy->bstrVal), std::u16string(u"ab\0cd", 5));
    }
}

TEST(VariantCopy, AssignmentReturnsTheObjectAndSurvivesSelfAssignment) {
    VQCmnVariant v("keep");
    EXPECT_EQ(&(v = v), &v);
    // Self-assignment can also arrive through a plain VARIANT pointer or reference. Releasing the
    // old value first would destroy the source in those forms too.
    const VARIANT *self = &v;
    EXPECT_EQ(&(v = self), &v);
    EXPECT_EQ(&(v = *self), &v);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(bstrText(v.bstrVal), u"keep");
    EXPECT_EQ(&(v = 3.0), &v);
    EXPECT_EQ(&(v = "x"), &v);
}

TEST(VariantCopy, SourceInsideTheOldContentIsCopiedBeforeItGoes) {
    // A variant holding an array of VARIANTs, assigned one of its own
    // elements: the element must be read before the array is released.
    SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    ASSERT_NE(array, nullptr);
    VQCmnVariant element("inner");
    LONG index = 0;
    // The array stores a deep copy, so element keeps its own BSTR and the text read later comes
    // from the array.
    ASSERT_EQ(SafeArrayPutElement(array, &index, &element), S_OK);
    VQCmnVariant holder = varianttest::arrayVariant(VT_VARIANT, array);
    void *inner = nullptr;
    // inner points into the array's own storage; nothing is copied here.
    ASSERT_EQ(SafeArrayPtrOfIndex(array, &index, &inner), S_OK);

    // This releases the array, so inner dangles from here on and must not be used again.
    holder = *static_cast<const VARIANT *>(inner);
    ASSERT_EQ(holder.vt, VT_BSTR);
    EXPECT_EQ(bstrText(holder.bstrVal), u"inner");
}

// Standard containers such as std::vector move elements on growth only if the move cannot throw,
// and otherwise copy them, which here would mean deep copies.
static_assert(std::is_nothrow_move_constructible_v<VQCmnVariant> &&
              std::is_nothrow_move_assignable_v<VQCmnVariant>);

// A move hands the content itself on (the same BSTR, array, all 16 bytes of a
// DECIMAL) without allocating, and leaves the source VT_EMPTY and zero.
TEST(VariantMove, HandsTheContentOnAndLeavesTheSourceEmpty) {
    VQCmnVariant text = bstrVariant(u"ab\0cd"sv);
    // The raw pointers are noted before the moves so that the checks can tell a handed-over value
    // from an equal copy.
    const BSTR bstr = text.bstrVal;
    VQCmnVariant array = varianttest::vectorVariant<LONG>(VT_I4, 3, {7, 8});
    SAFEARRAY *const data = array.parray;
    DECIMAL wide = makeDecimal(0x9ABCDEF012345678ull, 5, true);
    // Hi32 lies outside the 64 bits of Lo64, so a move that carried only eight bytes of value
    // would be caught.
    wide.Hi32 = 0x12345678u;
    const VQCmnVariant decimal(wide);
    // The copy is the one moved from; decimal stays intact as the value to compare with.
    VQCmnVariant decimalSource(decimal);
    VQCmnVariant target("old");
    {
        // Allocations fail while this lives, so everything that needs memory has to be built above
        // this block.
        VQCmnTestAllocationFailures shortage(0, 1000);
        VQCmnVariant movedText(std::move(text));
        EXPECT_EQ(movedText.vt, VT_BSTR);
        EXPECT_EQ(movedText.bstrVal, bstr);
        VQCmnVariant movedDecimal(std::move(decimalSource));
        EXPECT_TRUE(movedDecimal == decimal);
        target = std::move(array); // releases "old"
        EXPECT_EQ(target.vt, VT_ARRAY | VT_I4);
        EXPECT_EQ(target.parray, data);
        // Zero injected failures means that the moves did not even try to allocate; succeeding
        // despite a failure would not be enough.
        EXPECT_EQ(shortage.injected(), 0);

        static const char zeros[sizeof(VARIANT)] = {};
        for (const VQCmnVariant *source : {&text, &array, &decimalSource}) {
            EXPECT_EQ(source->vt, VT_EMPTY);
            // Compares all bytes of the struct, so leftovers of the 16-byte DECIMAL or of a stale
            // pointer would show even with vt already VT_EMPTY.
            EXPECT_EQ(std::memcmp(static_cast<const VARIANT *>(source), zeros, sizeof zeros), 0);
        }
        // The moved text keeps what follows its embedded zero.
        EXPECT_EQ(bstrText(movedText.bstrVal), std::u16string(u"ab\0cd", 5));
    }
    // A moved-from variant is usable.
    text = 4.5;
    EXPECT_EQ(text.dblVal, 4.5);
}

TEST(VariantMove, MovingOntoItselfKeepsTheValue) {
    VQCmnVariant v("keep");
    const BSTR bstr = v.bstrVal;
    VQCmnVariant &same = v;
    // A move normally leaves its source empty. With source and target being one object, doing so
    // would wipe the value, so the same BSTR must still be there.
    EXPECT_EQ(&(v = std::move(same)), &v);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(v.bstrVal, bstr);
    EXPECT_EQ(bstrText(v.bstrVal), u"keep");
}

TEST(VariantConversionOperators, GiveTheObjectsOwnAddress) {
    VQCmnVariant v(1L);
    const VQCmnVariant &constant = v;
    EXPECT_EQ(static_cast<VARIANT *>(v), static_cast<VARIANT *>(&v));
    EXPECT_EQ(static_cast<const VARIANT *>(constant), static_cast<const VARIANT *>(&v));
    // Equal sizes mean that the class adds no data to VARIANT, so its address can be handed to
    // functions that expect a VARIANT.
    static_assert(sizeof(VQCmnVariant) == sizeof(VARIANT));
}

TEST(VariantClear, ReleasesAndLeavesEmpty) {
    VQCmnVariant text("text");
    text.clear();
    EXPECT_EQ(text.vt, VT_EMPTY);
    VQCmnVariant array;
    array.init(VT_ARRAY | VT_BSTR);
    array.Clear();
    EXPECT_EQ(array.vt, VT_EMPTY);
    // A type the platform does not know holds nothing to release.
    VQCmnVariant unknown;
    // Only the type code changes, to one that clear cannot release by type; the variant must still
    // end up as VT_EMPTY.
    unknown.vt = 0x7FF0;
    unknown.clear();
    EXPECT_EQ(unknown.vt, VT_EMPTY);
}

TEST(VariantInit, GivesTheZeroValueOfEachScalarType) {
    const VARTYPE types[] = {VT_EMPTY, VT_I1,  VT_UI1, VT_I2,   VT_UI2,  VT_BOOL,
                             VT_I4,    VT_UI4, VT_INT, VT_UINT, VT_R4,   VT_R8,
                             VT_DATE,  VT_CY,  VT_I8,  VT_UI8,  VT_ERROR};
    for (VARTYPE type : types) {
        SCOPED_TRACE(type);
        VQCmnVariant v;
        v.init(type);
        EXPECT_EQ(v.vt, type);
        // Checks the full eight bytes even for narrow types, so init must leave no stray bytes
        // behind. For the floating types all bits zero is +0.0.
        EXPECT_EQ(v.ullVal, 0u);
    }
}

TEST(VariantInit, DecimalIsZeroAndStaysDecimal) {
    VQCmnVariant v;
    v.init(VT_DECIMAL);
    EXPECT_EQ(v.vt, VT_DECIMAL);
    EXPECT_EQ(v.decVal.Lo64, 0u);
    EXPECT_EQ(v.decVal.Hi32, 0u);
    // signscale covers scale and sign in one field. It has to be zero because areEqual compares
    // representations: a zero with another scale would not equal the one built below.
    EXPECT_EQ(v.decVal.signscale, 0u);
    VQCmnVariant zero(makeDecimal(0, 0, false));
    EXPECT_EQ(VQCmnVariant::areEqual(&v, &zero), 1);
}

TEST(VariantInit, BstrIsEmptyNotNull) {
    VQCmnVariant v;
    v.init(VT_BSTR);
    ASSERT_EQ(v.vt, VT_BSTR);
    // SysStringLen gives 0 for a null BSTR as well, so the length check alone could not tell null
    // from empty.
    ASSERT_NE(v.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(v.bstrVal), 0u);
}

TEST(VariantInit, ArrayTypesGetAnEmptyVectorFromZero) {
    for (VARTYPE element : {VT_I4, VT_BSTR, VT_VARIANT, VT_DECIMAL}) {
        SCOPED_TRACE(element);
        VQCmnVariant v;
        v.init(static_cast<unsigned short>(VT_ARRAY | element));
        EXPECT_EQ(v.vt, VT_ARRAY | element);
        ASSERT_NE(v.parray, nullptr);
        EXPECT_EQ(SafeArrayGetDim(v.parray), 1u);
        // Both start at 7, a value no correct result has, so a bound that was never written cannot
        // pass.
        LONG lower = 7, upper = 7;
        EXPECT_EQ(SafeArrayGetLBound(v.parray, 1, &lower), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(v.parray, 1, &upper), S_OK);
        EXPECT_EQ(lower, 0);
        // The element count is upper - lower + 1, here -1 - 0 + 1 = 0.
        EXPECT_EQ(upper, -1);
    }
}

TEST(VariantInit, TypesWithoutValueAreSafeToClear) {
    // Interfaces, records and references are left null, arrays that cannot
    // be made (of VT_EMPTY, by reference) have a null array.
    const unsigned short types[] = {
        VT_NULL,
        VT_DISPATCH,
        VT_UNKNOWN,
        VT_VARIANT,
        VT_RECORD,
        VT_BYREF | VT_I4,
        VT_BYREF | VT_BSTR,
        VT_BYREF | VT_VARIANT,
        VT_ARRAY | VT_EMPTY,
        VT_ARRAY | VT_BYREF | VT_I4,
        0x0FFF,
        0xFFFF,
    };
    for (unsigned short type : types) {
        SCOPED_TRACE(type);
        VQCmnVariant v;
        v.init(type);
        EXPECT_EQ(v.vt, type);
        // byref shares its storage with the other pointers of the union, so this one check also
        // covers parray for the array types and the interface pointers.
        EXPECT_EQ(v.byref, nullptr);
        // Clearing has to cope with a type that promises a pointer while the value is null.
        v.clear();
        EXPECT_EQ(v.vt, VT_EMPTY);
    }
}

TEST(VariantOutOfMemory, FailedAllocationsLeaveTheTypeWithANullValue) {
    {
        // The inner block limits the shortage, so that source below can be built with memory
        // available again.
        VQCmnTestAllocationFailures fail(0, 1000);
        VQCmnVariant text("abc");
        EXPECT_EQ(text.vt, VT_BSTR);
        EXPECT_EQ(text.bstrVal, nullptr);
        VQCmnVariant empty;
        empty.init(VT_BSTR);
        EXPECT_EQ(empty.vt, VT_BSTR);
        EXPECT_EQ(empty.bstrVal, nullptr);
        VQCmnVariant array;
        array.init(VT_ARRAY | VT_I4);
        EXPECT_EQ(array.vt, VT_ARRAY | VT_I4);
        EXPECT_EQ(array.parray, nullptr);
        // Without this check the null values could have some other cause; it shows that
        // allocations were attempted and refused.
        EXPECT_GT(fail.injected(), 0);
    }
    VQCmnVariant source("abc");
    // Must come after source, whose text would otherwise be null and leave the copy nothing to
    // allocate.
    VQCmnTestAllocationFailures fail(0, 1000);
    VQCmnVariant copy(source);
    // A failed copy ends as VT_EMPTY, unlike the failed construction from text above, which keeps
    // VT_BSTR with a null pointer.
    EXPECT_EQ(copy.vt, VT_EMPTY);
    VARIANT destination;
    EXPECT_EQ(source.copyTo(&destination), 0);
    // destination was never initialised, so VT_EMPTY shows that copyTo sets it up even when it
    // returns 0, and the caller may clear it in both cases.
    EXPECT_EQ(destination.vt, VT_EMPTY);
}

TEST(VariantCopyTo, InitialisesWithoutReleasingAndCopiesDeeply) {
    VQCmnVariant source = varianttest::bstrVectorVariant(0, {u"a", u"bc"});
    VARIANT destination;
    // Whatever destination held is not released (this would crash if it were).
    std::memset(&destination, 0xCD, sizeof destination);
    destination.vt = VT_BSTR;
    // copyTo treats destination as raw memory, unlike an assignment. A caller whose destination
    // still owns something has to clear it first, or that content leaks.
    ASSERT_EQ(source.copyTo(&destination), 1);
    EXPECT_EQ(destination.vt, VT_ARRAY | VT_BSTR);
    EXPECT_NE(destination.parray, source.parray);
    EXPECT_EQ(VQCmnVariant::areEqual(&destination, &source), 1);
    // A plain VARIANT has no destructor, so the deep copy must be released by hand.
    VariantClear(&destination);
    EXPECT_EQ(source.copyTo(nullptr), 0);
}

TEST(VariantChangeDatatype, ConvertsInPlaceAndKeepsTheValueOnFailure) {
    VQCmnVariant v(2.5);
    ASSERT_EQ(v.changeDatatype(VT_I4), 1);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 2); // half to even

    VQCmnVariant text("not a number");
    // No number can be read from this text. The in-place conversion must not give up the old BSTR
    // before the new value exists.
    EXPECT_EQ(text.changeDatatype(VT_R8), 0);
    ASSERT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(bstrText(text.bstrVal), u"not a number");

    VQCmnVariant big(1e10);
    // 1e10 is beyond the 32-bit maximum of 2147483647, so the conversion reports failure instead
    // of wrapping or clamping.
    EXPECT_EQ(big.changeDatatype(VT_I4), 0);
    EXPECT_EQ(big.vt, VT_R8);
}

TEST(VariantChangeDatatype, StaticFormsTakeSourceTypeThenDestination) {
    VQCmnVariant source(1.5);
    // Starts with a BSTR, so the conversion has to replace existing content in the destination.
    VQCmnVariant destination("old");
    ASSERT_EQ(VQCmnVariant::changeDatatype(source, VT_BSTR, destination), 1);
    EXPECT_EQ(bstrText(destination.bstrVal), u"1.5");
    EXPECT_EQ(source.vt, VT_R8);

    // The same source gives a decimal comma under locale 0x0407 and a point under 0x0409, so the
    // locale argument really reaches the conversion.
    ASSERT_EQ(VQCmnVariant::changeDatatype(source, VT_BSTR, 0x0407, destination), 1);
    EXPECT_EQ(bstrText(destination.bstrVal), u"1,5");
    ASSERT_EQ(VQCmnVariant::changeDatatype(source, VT_BSTR, 0x0409, destination), 1);
    EXPECT_EQ(bstrText(destination.bstrVal), u"1.5");

    VQCmnVariant german("2,25");
    VQCmnVariant number;
    // The locale works for parsing as well: under 0x0407 the comma in "2,25" is the decimal
    // separator.
    ASSERT_EQ(VQCmnVariant::changeDatatype(german, VT_R8, 0x0407, number), 1);
    EXPECT_EQ(number.dblVal, 2.25);

    VQCmnVariant mismatch("abc");
    EXPECT_EQ(VQCmnVariant::changeDatatype(mismatch, VT_I4, number), 0);
    // number still has the type from the successful conversion above; a failure leaves the
    // destination as it was.
    EXPECT_EQ(number.vt, VT_R8);
    EXPECT_EQ(VQCmnVariant::changeDatatype(nullptr, VT_I4, number), 0);
    EXPECT_EQ(VQCmnVariant::changeDatatype(mismatch, VT_I4, 0x0409, nullptr), 0);
}

TEST(VariantToString, UsesTheSystemDefaultLocale) {
    VQCmnVariant v(1.5);
    VQCmnString text;
    EXPECT_STREQ(v.toString(&text), "1.5");
    // The setter returns the locale it replaces, which is restored two lines below. The check in
    // between is an EXPECT and not an ASSERT, so a mismatch does not leave the test early and skip
    // the restore.
    const LCID previous = VQCmnSetDefaultLocale(0x0407);
    EXPECT_STREQ(v.toString(&text), "1,5");
    VQCmnSetDefaultLocale(previous);
    VQCmnVariant array = varianttest::vectorVariant<LONG>(VT_I4, 0, {1, 2});
    // The bounds come first, then the elements: two values from index 0 give [0,1].
    EXPECT_STREQ(array.toString(&text), "[0,1] (1, 2)");
    // 5000000000 does not fit 32 bits, so this prints a VT_I8 value and the next line a VT_UI8
    // one; both must keep all their digits.
    EXPECT_STREQ(VQCmnVariant(5000000000L).toString(&text), "5000000000");
    EXPECT_STREQ(VQCmnVariant(0x100000000ul).toString(&text), "4294967296");
}

} // namespace
