// SPDX-License-Identifier: Apache-2.0
// VARIANT lifetime: init, clear, deep copy. A VARIANT owns its BSTR, its
// array and one reference on its interface; by-reference VARIANTs own
// nothing.
#include "platform/oleauto/ole_internal.h"

#include <cstring>

namespace ole = vqcmn::ole;

namespace {

void zeroVariant(VARIANTARG *v) noexcept {
    // Zeroing the value as well leaves interface and array pointers null, so
    // whatever type is set afterwards can be cleared safely.
    std::memset(static_cast<void *>(v), 0, sizeof(VARIANT));
}

// A by-value view (owning nothing) of the value a by-reference VARIANT of any
// type but VT_VARIANT points at. A type that cannot be referred to, or a null
// pointer, is an invalid argument.
HRESULT referencedValue(const VARIANT &reference, VARIANT &view) noexcept {
    const VARTYPE vt = reference.vt;
    const VARTYPE base = vt & ~VT_BYREF;
    if ((vt & VT_BYREF) == 0 || !ole::isValidVariantType(vt) || base == VT_VARIANT ||
        reference.byref == nullptr) {
        return E_INVALIDARG;
    }
    zeroVariant(&view);
    if ((base & VT_ARRAY) != 0) {
        view.parray = *reference.pparray;
    } else if (base == VT_DECIMAL) {
        view.decVal = *reference.pdecVal;
    } else {
        std::memcpy(&view.llVal, reference.byref, ole::elementSize(base));
    }
    view.vt = base;
    return S_OK;
}

} // namespace

void VariantInit(VARIANTARG *pvarg) {
    if (pvarg != nullptr) {
        zeroVariant(pvarg);
    }
}

HRESULT VariantClear(VARIANTARG *pvarg) {
    if (pvarg == nullptr) {
        return E_INVALIDARG;
    }
    const VARTYPE vt = pvarg->vt;
    if (!ole::isValidVariantType(vt)) {
        return DISP_E_BADVARTYPE;
    }
    if ((vt & VT_BYREF) == 0) {
        if ((vt & VT_ARRAY) != 0) {
            const HRESULT result = SafeArrayDestroy(pvarg->parray);
            if (FAILED(result)) {
                return result;
            }
        } else {
            const ole::Ownership owned = ole::typeInfo(vt).ownership;
            if (owned == ole::Ownership::Text) {
                SysFreeString(pvarg->bstrVal);
            } else if (owned == ole::Ownership::Interface && pvarg->punkVal != nullptr) {
                pvarg->punkVal->Release();
            }
        }
    }
    zeroVariant(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc) {
    if (pvargDest == nullptr || pvargSrc == nullptr) {
        return E_INVALIDARG;
    }
    const VARTYPE vt = pvargSrc->vt;
    if (!ole::isValidVariantType(vt)) {
        return DISP_E_BADVARTYPE;
    }
    if (pvargDest == pvargSrc) {
        return S_OK;
    }
    // Read the source before clearing: it may live inside what the
    // destination owns.
    VARIANT copy;
    std::memcpy(static_cast<void *>(&copy), pvargSrc, sizeof(VARIANT));
    HRESULT result = S_OK;
    if ((vt & VT_BYREF) == 0) {
        if ((vt & VT_ARRAY) != 0) {
            result = SafeArrayCopy(pvargSrc->parray, &copy.parray);
        } else {
            const ole::Ownership owned = ole::typeInfo(vt).ownership;
            if (owned == ole::Ownership::Text) {
                // A null BSTR becomes an allocated empty one.
                copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                                     SysStringByteLen(pvargSrc->bstrVal));
                if (copy.bstrVal == nullptr) {
                    result = E_OUTOFMEMORY;
                }
            } else if (owned == ole::Ownership::Interface && copy.punkVal != nullptr) {
                copy.punkVal->AddRef();
            }
        }
    }
    if (FAILED(result)) {
        VariantClear(pvargDest);
        return result;
    }
    const HRESULT cleared = VariantClear(pvargDest);
    if (FAILED(cleared)) {
        VariantClear(&copy);
        return cleared;
    }
    std::memcpy(static_cast<void *>(pvargDest), &copy, sizeof(VARIANT));
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT *pvarDest, const VARIANTARG *pvargSrc) {
    if (pvarDest == nullptr || pvargSrc == nullptr) {
        return E_INVALIDARG;
    }
    if ((pvargSrc->vt & VT_BYREF) == 0) {
        return VariantCopy(pvarDest, pvargSrc);
    }
    // A by-value view of what the reference points at; VariantCopy then makes
    // it the destination's own, which also works when both are the same.
    // Through a referenced VARIANT that refers on, the value is the innermost
    // one (a second VARIANT in the chain is refused).
    const VARIANT *reference = pvargSrc;
    if (pvargSrc->vt == (VT_BYREF | VT_VARIANT) && pvargSrc->pvarVal != nullptr) {
        reference = pvargSrc->pvarVal;
    }
    VARIANT view;
    HRESULT result = S_OK;
    if ((reference->vt & VT_BYREF) == 0) {
        std::memcpy(static_cast<void *>(&view), reference, sizeof(VARIANT));
    } else {
        result = referencedValue(*reference, view);
    }
    if (FAILED(result)) {
        return result;
    }
    VARIANT copy;
    VariantInit(&copy);
    result = VariantCopy(&copy, &view);
    if (FAILED(result)) {
        return result;
    }
    const HRESULT cleared = VariantClear(pvarDest);
    if (FAILED(cleared)) {
        VariantClear(&copy);
        return cleared;
    }
    std::memcpy(static_cast<void *>(pvarDest), &copy, sizeof(VARIANT));
    return S_OK;
}
