// SPDX-License-Identifier: Apache-2.0
// Byte arrays and texts: VariantChangeType turns a VT_ARRAY | VT_UI1 into a
// BSTR of the same bytes and back, the way binary data travels as text
// between Automation clients.
#include "platform/oleauto/ole_internal.h"

#include <cstring>

namespace vqcmn::ole {

HRESULT bstrFromByteArray(SAFEARRAY *array, BSTR &out) noexcept {
    if (array == nullptr) {
        return E_INVALIDARG;
    }
    // One dimension of plain bytes, whatever the VARIANT's type code claims.
    constexpr unsigned owning =
        FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;
    if (SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1 ||
        (array->fFeatures & owning) != 0) {
        return DISP_E_TYPEMISMATCH;
    }
    void *data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        return E_INVALIDARG;
    }
    const ULONG count = array->rgsabound[0].cElements;
    HRESULT result = S_OK;
    if (data == nullptr && count != 0) {
        result = E_INVALIDARG;
    } else {
        out = SysAllocStringByteLen(static_cast<LPCSTR>(data), count);
        result = out == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    SafeArrayUnaccessData(array);
    return result;
}

HRESULT byteArrayFromBstr(BSTR text, SAFEARRAY *&out) noexcept {
    const UINT count = SysStringByteLen(text);
    out = SafeArrayCreateVector(VT_UI1, 0, count);
    if (out == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (count != 0) {
        std::memcpy(out->pvData, text, count);
    }
    return S_OK;
}

} // namespace vqcmn::ole
