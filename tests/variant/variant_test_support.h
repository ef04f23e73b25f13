// SPDX-License-Identifier: Apache-2.0
// Test helpers for VARIANT values: BSTRs from UTF-16 literals (embedded zeros
// kept), one-dimensional arrays from element lists, and VARIANTs that own
// them.
#ifndef VQCMN_TESTS_VARIANT_TEST_SUPPORT_H
#define VQCMN_TESTS_VARIANT_TEST_SUPPORT_H

#include <vqcmn/oleauto.h>
#include <vqcmn/variant.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace varianttest {

// A BSTR of exactly the units of text (zeros included); null text gives null.
inline BSTR makeBstr(std::u16string_view text) {
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// A variant that takes over bstr (null included).
inline VQCmnVariant takeBstr(BSTR bstr) {
    VQCmnVariant variant;
    variant.vt = VT_BSTR;
    variant.bstrVal = bstr;
    return variant;
}

// A variant with a BSTR of the units of text; pass a literal with an
// embedded zero as u"..."sv so that its whole length counts.
inline VQCmnVariant bstrVariant(std::u16string_view text) {
    return takeBstr(makeBstr(text));
}

// A variant that owns array, typed VT_ARRAY | elementType.
inline VQCmnVariant arrayVariant(VARTYPE elementType, SAFEARRAY *array) {
    VQCmnVariant variant;
    variant.vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    variant.parray = array;
    return variant;
}

// A vector of a plain (non-owning) elementType from lower on, each element
// stored through SafeArrayPutElement.
template <typename T>
SAFEARRAY *makeVector(VARTYPE elementType, LONG lower, std::initializer_list<T> values) {
    SAFEARRAY *array = SafeArrayCreateVector(elementType, lower, static_cast<ULONG>(values.size()));
    EXPECT_NE(array, nullptr);
    LONG index = lower;
    for (T value : values) {
        EXPECT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
        ++index;
    }
    return array;
}

template <typename T>
VQCmnVariant vectorVariant(VARTYPE elementType, LONG lower, std::initializer_list<T> values) {
    return arrayVariant(elementType, makeVector(elementType, lower, values));
}

// A vector of BSTRs made from the texts (a null pointer gives a null element).
inline VQCmnVariant bstrVectorVariant(LONG lower, std::initializer_list<const char16_t *> texts) {
    SAFEARRAY *array = SafeArrayCreateVector(VT_BSTR, lower, static_cast<ULONG>(texts.size()));
    EXPECT_NE(array, nullptr);
    BSTR *elements = nullptr;
    EXPECT_EQ(SafeArrayAccessData(array, reinterpret_cast<void **>(&elements)), S_OK);
    std::size_t i = 0;
    for (const char16_t *text : texts) {
        elements[i++] = text ? SysAllocString(text) : nullptr;
    }
    SafeArrayUnaccessData(array);
    return arrayVariant(VT_BSTR, array);
}

// A two-dimensional array of VT_I4 with the values in storage order.
inline VQCmnVariant matrixVariant(ULONG first, ULONG second, std::initializer_list<LONG> stored) {
    SAFEARRAYBOUND bounds[2] = {{first, 0}, {second, 0}};
    SAFEARRAY *array = SafeArrayCreate(VT_I4, 2, bounds);
    EXPECT_NE(array, nullptr);
    LONG *data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(array, reinterpret_cast<void **>(&data)), S_OK);
    std::size_t i = 0;
    for (LONG value : stored) {
        data[i++] = value;
    }
    SafeArrayUnaccessData(array);
    return arrayVariant(VT_I4, array);
}

inline DECIMAL makeDecimal(unsigned long long low, unsigned scale, bool negative) {
    DECIMAL value;
    std::memset(&value, 0, sizeof value);
    value.Lo64 = low;
    value.scale = static_cast<BYTE>(scale);
    value.sign = negative ? DECIMAL_NEG : 0;
    return value;
}

} // namespace varianttest

#endif // VQCMN_TESTS_VARIANT_TEST_SUPPORT_H
