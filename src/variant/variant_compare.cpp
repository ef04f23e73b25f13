// SPDX-License-Identifier: Apache-2.0
// Value comparison of VARIANTs: bit patterns for numbers, bytes for BSTRs,
// elements for one-dimensional arrays.
#include <vqcmn/variant.h>

#include "platform/oleauto/ole_type_table.h"
#include "variant/array_element.h"

#include <cstdint>
#include <cstring>

namespace {

// NUL-terminated UTF-16 texts, exact; a null text is the empty one.
bool wideTextsEqual(const OLECHAR *first, const OLECHAR *second) noexcept {
    static const OLECHAR kEmpty[1] = {0};
    first = first ? first : kEmpty;
    second = second ? second : kEmpty;
    while (*first != 0 && *first == *second) {
        ++first;
        ++second;
    }
    return *first == *second;
}

bool bstrsEqual(BSTR first, BSTR second) noexcept {
    // By byte length and bytes, so that text behind an embedded NUL counts.
    const UINT length = SysStringByteLen(first);
    if (length != SysStringByteLen(second)) {
        return false;
    }
    return length == 0 || std::memcmp(first, second, length) == 0;
}

// The value's bytes as bit patterns: +0.0 and -0.0 differ, a NaN equals its
// own copy. The rest of the union may hold anything.
bool sameBits(const VARIANT &first, const VARIANT &second, unsigned size) noexcept {
    switch (size) {
    case 1:
        return first.bVal == second.bVal;
    case 2:
        return first.uiVal == second.uiVal;
    case 4:
        return first.ulVal == second.ulVal;
    case 8:
        return first.ullVal == second.ullVal;
    default: // a DECIMAL, which covers the (equal) type codes as well
        return std::memcmp(&first.decVal, &second.decVal, sizeof(DECIMAL)) == 0;
    }
}

// Element types whose arrays compare byte by byte.
bool comparesAsBytes(VARTYPE type) noexcept {
    return type != VT_BSTR && vqcmn::variant::elementSizeOf(type) != 0;
}

bool oneDimensionBounds(SAFEARRAY *array, LONG &lower, LONG &upper) noexcept {
    return SafeArrayGetDim(array) == 1 && SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) &&
           SUCCEEDED(SafeArrayGetUBound(array, 1, &upper));
}

bool elementsEqual(VARTYPE type, const void *first, const void *second,
                   std::uint64_t count) noexcept {
    if (count == 0) {
        return true;
    }
    if (type == VT_BSTR) {
        const BSTR *a = static_cast<const BSTR *>(first);
        const BSTR *b = static_cast<const BSTR *>(second);
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!wideTextsEqual(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return std::memcmp(first, second, count * vqcmn::variant::elementSizeOf(type)) == 0;
}

} // namespace

int VQCmnVariant::areEqual(const VARIANT *first, const VARIANT *second) {
    if (!first || !second) {
        return first == second ? 1 : 0;
    }
    if (first == second) {
        return 1;
    }
    if (first->vt != second->vt) {
        return 0;
    }
    if ((first->vt & VT_ARRAY) != 0) {
        return areEqualArrays(first, second);
    }
    const vqcmn::ole::TypeInfo &type = vqcmn::ole::typeInfo(first->vt);
    if (type.kind == vqcmn::ole::TypeKind::Text) {
        return bstrsEqual(first->bstrVal, second->bstrVal) ? 1 : 0;
    }
    // Empty, null, error and interface values and references never compare
    // equal.
    return vqcmn::ole::isNumberKind(type.kind) && sameBits(*first, *second, type.size) ? 1 : 0;
}

int VQCmnVariant::areEqualArrays(const VARIANT *first, const VARIANT *second) {
    if (!first || !second) {
        return 0;
    }
    // Both must be arrays held by value: a by-reference type holds a pointer
    // to the array pointer, and a scalar holds no array pointer at all.
    const VARTYPE type = first->vt;
    if ((type & VT_ARRAY) == 0 || (type & VT_BYREF) != 0 || second->vt != type) {
        return 0;
    }
    SAFEARRAY *a = first->parray;
    SAFEARRAY *b = second->parray;
    if (!a || !b) {
        return !a && !b ? 1 : 0;
    }
    LONG lowerA = 0, upperA = 0, lowerB = 0, upperB = 0;
    if (!oneDimensionBounds(a, lowerA, upperA) || !oneDimensionBounds(b, lowerB, upperB) ||
        lowerA != lowerB || upperA != upperB) {
        return 0;
    }
    const VARTYPE elementType = static_cast<VARTYPE>(type & ~VT_ARRAY);
    if (elementType != VT_BSTR && !comparesAsBytes(elementType)) {
        return 0;
    }
    if (!vqcmn::variant::arrayHoldsElementsOf(a, elementType) ||
        !vqcmn::variant::arrayHoldsElementsOf(b, elementType)) {
        return 0;
    }
    void *dataA = nullptr;
    void *dataB = nullptr;
    if (FAILED(SafeArrayAccessData(a, &dataA))) {
        return 0;
    }
    if (FAILED(SafeArrayAccessData(b, &dataB))) {
        SafeArrayUnaccessData(a);
        return 0;
    }
    const std::int64_t count = static_cast<std::int64_t>(upperA) - lowerA + 1;
    // A descriptor that claims elements but has no data is not read.
    const bool equal =
        count <= 0 || (dataA && dataB &&
                       elementsEqual(elementType, dataA, dataB, static_cast<std::uint64_t>(count)));
    SafeArrayUnaccessData(b);
    SafeArrayUnaccessData(a);
    return equal ? 1 : 0;
}

int VQCmnVariant::operator==(const VQCmnVariant &other) const {
    return areEqual(this, &other);
}

int VQCmnVariant::operator==(const VARIANT &other) const {
    return areEqual(this, &other);
}

int VQCmnVariant::operator==(const VARIANT *other) const {
    return areEqual(this, other);
}
