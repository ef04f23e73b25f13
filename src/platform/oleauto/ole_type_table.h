// SPDX-License-Identifier: Apache-2.0
// The one description of the VARIANT base types (a VARTYPE without flags):
// how many bytes a value takes, what kind of value it is, what a VARIANT or
// an array holding it owns, and its name. Code that only asks a property of
// a type reads it here; code that does per-type work (reading and storing
// values, formatting them) keeps its own switch and asks the table which
// branch a type takes.
//
// The table is constexpr and header-only so that lookups fold into their
// callers (conversions, comparisons and texts run them once per value) and
// so that test and fuzz programs, which see none of the library's internal
// symbols, read the same table.
#ifndef VQCMN_PLATFORM_OLE_TYPE_TABLE_H
#define VQCMN_PLATFORM_OLE_TYPE_TABLE_H

#include <vqcmn/oleauto.h>

#include <cstddef>
#include <iterator>

namespace vqcmn::ole {

// What a value is when it is read: the conversions read a value as one of
// these before rounding it into its target.
enum class TypeKind : unsigned char {
    None, // no type a VARIANT holds
    Empty,
    Null,
    // The numbers (a boolean counts as one); isNumberKind relies on their order.
    Signed,
    Unsigned,
    Real, // VT_R4, VT_R8 and VT_DATE
    Currency,
    Decimal,
    Bool,
    Error,   // an SCODE: converts to nothing but itself, and is neither compared nor shown
    Text,    // a BSTR
    Object,  // an interface pointer
    Variant, // a VARIANT, only behind a reference or in an array
};

constexpr bool isNumberKind(TypeKind kind) noexcept {
    return kind >= TypeKind::Signed && kind <= TypeKind::Bool;
}

// What a value of the type owns, which is how a VARIANT or an array element
// holding it is copied and cleared. A VARIANT by reference owns nothing
// whatever its type.
enum class Ownership : unsigned char {
    Nothing,   // copied bit for bit, nothing to release
    Text,      // a BSTR: copied into a new allocation, freed
    Interface, // one reference: taken by a copy, released by a clear
    Variant,   // a VARIANT element: copied and cleared as a VARIANT
};

// Which of the trace's diagnostic texts name the type.
enum class TypeText : unsigned char {
    None,   // shown as a bare type code
    Values, // a value is marked with the name, the type code alone is not
    Full,   // the type code, its values and arrays of it
};

struct TypeInfo {
    VARTYPE type;
    // Null for a code that names no VARIANT type.
    const char *name;
    // The bytes of a value: of an array element, and of what a VARIANT by
    // reference points at. 0 for a type without storage, which therefore can
    // neither be an array's elements nor be referred to.
    unsigned char size;
    TypeKind kind;
    Ownership ownership;
    // A VARIANT may hold the type by value.
    bool byValue;
    // The fFeatures of a SAFEARRAY of the type; 0 for a type without storage.
    USHORT arrayFeatures;
    TypeText text;
};

namespace type_table {

using K = TypeKind;
using O = Ownership;
using T = TypeText;
// The sizes of one pointer, one DECIMAL and one VARIANT.
constexpr unsigned char kPointer = sizeof(void *);
constexpr unsigned char kDecimal = sizeof(DECIMAL);
constexpr unsigned char kVariant = sizeof(VARIANT);
// The fFeatures of arrays: interface arrays are marked as carrying an
// interface identifier, the others as carrying their type.
constexpr USHORT kPlain = FADF_HAVEVARTYPE;
constexpr USHORT kBstrs = FADF_HAVEVARTYPE | FADF_BSTR;
constexpr USHORT kVariants = FADF_HAVEVARTYPE | FADF_VARIANT;
constexpr USHORT kUnknowns = FADF_HAVEIID | FADF_UNKNOWN;
constexpr USHORT kDispatches = FADF_HAVEIID | FADF_DISPATCH;

// Indexed by the type code; "value": a VARIANT may hold the type by value.
// clang-format off
inline constexpr TypeInfo kTypes[] = {
    // type       name        size      kind         owns          value  array        text
    {VT_EMPTY,    "EMPTY",    0,        K::Empty,    O::Nothing,   true,  0,           T::Full},
    {VT_NULL,     "NULL",     0,        K::Null,     O::Nothing,   true,  0,           T::None},
    {VT_I2,       "I2",       2,        K::Signed,   O::Nothing,   true,  kPlain,      T::Full},
    {VT_I4,       "I4",       4,        K::Signed,   O::Nothing,   true,  kPlain,      T::Full},
    {VT_R4,       "R4",       4,        K::Real,     O::Nothing,   true,  kPlain,      T::Full},
    {VT_R8,       "R8",       8,        K::Real,     O::Nothing,   true,  kPlain,      T::Full},
    {VT_CY,       "CY",       8,        K::Currency, O::Nothing,   true,  kPlain,      T::Full},
    {VT_DATE,     "DATE",     8,        K::Real,     O::Nothing,   true,  kPlain,      T::Full},
    {VT_BSTR,     "BSTR",     kPointer, K::Text,     O::Text,      true,  kBstrs,      T::Full},
    {VT_DISPATCH, "DISPATCH", kPointer, K::Object,   O::Interface, true,  kDispatches, T::None},
    {VT_ERROR,    "ERROR",    4,        K::Error,    O::Nothing,   true,  kPlain,      T::None},
    {VT_BOOL,     "BOOL",     2,        K::Bool,     O::Nothing,   true,  kPlain,      T::Full},
    {VT_VARIANT,  "VARIANT",  kVariant, K::Variant,  O::Variant,   false, kVariants,   T::None},
    {VT_UNKNOWN,  "UNKNOWN",  kPointer, K::Object,   O::Interface, true,  kUnknowns,   T::None},
    {VT_DECIMAL,  "DECIMAL",  kDecimal, K::Decimal,  O::Nothing,   true,  kPlain,      T::Full},
    {15,          nullptr,    0,        K::None,     O::Nothing,   false, 0,           T::None},
    {VT_I1,       "I1",       1,        K::Signed,   O::Nothing,   true,  kPlain,      T::Full},
    {VT_UI1,      "UI1",      1,        K::Unsigned, O::Nothing,   true,  kPlain,      T::Full},
    {VT_UI2,      "UI2",      2,        K::Unsigned, O::Nothing,   true,  kPlain,      T::Full},
    {VT_UI4,      "UI4",      4,        K::Unsigned, O::Nothing,   true,  kPlain,      T::Full},
    // A long beyond 32 bits becomes a 64-bit integer, which the texts show as
    // a number; the type code alone has no text.
    {VT_I8,       "I8",       8,        K::Signed,   O::Nothing,   true,  kPlain,      T::Values},
    {VT_UI8,      "UI8",      8,        K::Unsigned, O::Nothing,   true,  kPlain,      T::Values},
    {VT_INT,      "INT",      4,        K::Signed,   O::Nothing,   true,  kPlain,      T::Full},
    {VT_UINT,     "UINT",     4,        K::Unsigned, O::Nothing,   true,  kPlain,      T::Full},
};
// clang-format on

// Every code beyond the table, and every code with flags.
inline constexpr TypeInfo kNoType{0xFFFF, nullptr, 0, K::None, O::Nothing, false, 0, T::None};

constexpr bool indexedByType() noexcept {
    for (std::size_t i = 0; i < std::size(kTypes); ++i) {
        if (kTypes[i].type != i) {
            return false;
        }
    }
    return true;
}
static_assert(indexedByType(), "each entry stands at its type code");

} // namespace type_table

// The entry of a base type; a code with flags, or one that names no type,
// has no name, no size and no kind.
constexpr const TypeInfo &typeInfo(VARTYPE base) noexcept {
    return base < std::size(type_table::kTypes) ? type_table::kTypes[base] : type_table::kNoType;
}

// A base type that a VARIANT may hold by value.
constexpr bool isValueType(VARTYPE base) noexcept {
    return typeInfo(base).byValue;
}

// Element size of a SAFEARRAY of vt, 0 for types an array cannot hold. The
// same types, and only they, may be referred to by a VARIANT.
constexpr unsigned elementSize(VARTYPE vt) noexcept {
    return typeInfo(vt).size;
}

// A type code a VARIANT may carry (flags included): a value type by value,
// a type with storage by reference or as an array's elements (VT_VARIANT
// among them, VT_EMPTY and VT_NULL not).
constexpr bool isValidVariantType(VARTYPE vt) noexcept {
    if ((vt & (VT_VECTOR | VT_RESERVED)) != 0) {
        return false;
    }
    const TypeInfo &base = typeInfo(vt & VT_TYPEMASK);
    return (vt & (VT_ARRAY | VT_BYREF)) == 0 ? base.byValue : base.size != 0;
}

} // namespace vqcmn::ole

#endif // VQCMN_PLATFORM_OLE_TYPE_TABLE_H
