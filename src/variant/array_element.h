// SPDX-License-Identifier: Apache-2.0
// What an array's descriptor must look like for its elements to be read as
// the element type that a VARIANT's type code names.
//
// A VARIANT's type code and the array it points at are set by different
// hands; code that reads elements checks first that the array's element size
// and ownership flags fit the type, so that a mismatched array is never read
// or written beyond its elements' storage, nor its BSTRs taken for numbers.
#ifndef VQCMN_VARIANT_ARRAY_ELEMENT_H
#define VQCMN_VARIANT_ARRAY_ELEMENT_H

#include <vqcmn/oleauto.h>

#include "platform/oleauto/ole_type_table.h"

namespace vqcmn::variant {

// The storage size of one element of a plain (non-owning) scalar type, or of
// a BSTR; 0 for every other type. The interfaces, VARIANTs and error codes
// that an array may also hold are none of these: their values are never read
// here as numbers or texts.
inline unsigned elementSizeOf(VARTYPE type) noexcept {
    const ole::TypeInfo &info = ole::typeInfo(type);
    return ole::isNumberKind(info.kind) || info.kind == ole::TypeKind::Text ? info.size : 0;
}

// True when array (not null) holds elements of type: the element size
// matches, and the array owns BSTRs exactly when type is VT_BSTR and no
// other kind of owned element (interfaces, VARIANTs, records) at all.
inline bool arrayHoldsElementsOf(SAFEARRAY *array, VARTYPE type) noexcept {
    const unsigned size = elementSizeOf(type);
    if (size == 0 || SafeArrayGetElemsize(array) != size) {
        return false;
    }
    const unsigned owning = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;
    const unsigned expected = type == VT_BSTR ? FADF_BSTR : 0u;
    return (array->fFeatures & owning) == expected;
}

} // namespace vqcmn::variant

#endif // VQCMN_VARIANT_ARRAY_ELEMENT_H
