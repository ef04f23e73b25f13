// SPDX-License-Identifier: Apache-2.0
// SAFEARRAY: one heap block holds a small prefix with the element type, the
// descriptor with its bounds, and the zeroed element data.
//
// The descriptor keeps the bounds in reverse order of SafeArrayCreate's
// argument, so rgsabound[0] is the right-most dimension and dimension 1
// (SafeArrayGetLBound(psa, 1), the first bound given to SafeArrayCreate) is
// rgsabound[cDims - 1]. rgIndices[0] is an index of dimension 1, and
// dimension 1 varies fastest in storage.
#include "platform/os/kernel.h"
#include "platform/oleauto/ole_internal.h"

#include <cstdint>
#include <cstring>

namespace ole = vqcmn::ole;

namespace {

// The descriptor's features do not tell VT_I4 from VT_R4, so the exact type is kept in front of
// it.
struct Prefix {
    VARTYPE vt;
};
constexpr std::size_t kAlignment = 16;
// A full alignment unit, though the prefix is smaller, so that the descriptor behind it keeps the
// block's 16-byte alignment.
constexpr std::size_t kPrefixSize = kAlignment;
static_assert(sizeof(Prefix) <= kPrefixSize);
// Keeps sizes far from any overflow of the size arithmetic.
constexpr std::uint64_t kMaxDataBytes = std::uint64_t{1} << 40;

std::size_t roundUp(std::size_t size) noexcept {
    // The mask works only because kAlignment is a power of two: 40 + 15 = 55, and clearing the low
    // four bits gives 48.
    return (size + kAlignment - 1) & ~(kAlignment - 1);
}

std::size_t descriptorSize(unsigned dims) noexcept {
    return offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND);
}

// Valid only for descriptors made by create, which puts the prefix directly in front of them; the
// result is also the address to hand to heapFree.
unsigned char *blockOf(SAFEARRAY *psa) noexcept {
    return reinterpret_cast<unsigned char *>(psa) - kPrefixSize;
}

VARTYPE storedType(SAFEARRAY *psa) noexcept {
    Prefix prefix;
    std::memcpy(&prefix, blockOf(psa), sizeof(prefix));
    return prefix.vt;
}

// The product cannot wrap for an array made by create, which bounds the total bytes. A dimension
// with no elements makes the count 0.
std::uint64_t elementCount(const SAFEARRAY *psa) noexcept {
    std::uint64_t count = 1;
    for (unsigned i = 0; i < psa->cDims; ++i) {
        count *= psa->rgsabound[i].cElements;
    }
    return count;
}

// SafeArrayCreate takes the bounds left-most first; a descriptor holds them
// the other way round.
enum class BoundOrder { LeftMostFirst, Descriptor };

SAFEARRAY *create(VARTYPE vt, unsigned dims, const SAFEARRAYBOUND *bounds,
                  BoundOrder order) noexcept {
    const ole::TypeInfo &type = ole::typeInfo(vt);
    const unsigned size = type.size;
    // Size 0 marks a type without storage, such as VT_EMPTY. The limit of 0xFFFF is what the
    // USHORT cDims can hold.
    if (size == 0 || dims == 0 || dims > 0xFFFF || bounds == nullptr) {
        return nullptr;
    }
    // The counts come from clients: a product that wraps would give an array
    // with far fewer bytes than its bounds claim.
    std::uint64_t bytes = size;
    for (unsigned i = 0; i < dims; ++i) {
        if (__builtin_mul_overflow(bytes, std::uint64_t{bounds[i].cElements}, &bytes)) {
            return nullptr;
        }
        // The upper bound (SafeArrayGetUBound) must be a LONG too, or it
        // would wrap to a number below the lower one.
        const std::int64_t upper =
            std::int64_t{bounds[i].lLbound} + std::int64_t{bounds[i].cElements} - 1;
        // Lower bound 2147483647 with 2 elements would end at 2147483648 and is refused. An empty
        // dimension at lower bound 0 ends at -1 and is accepted.
        if (upper > INT32_MAX || upper < INT32_MIN) {
            return nullptr;
        }
    }
    if (bytes > kMaxDataBytes) {
        return nullptr;
    }
    const std::size_t dataOffset = kPrefixSize + roundUp(descriptorSize(dims));
    // The zeroes matter: they read as null strings, null interface pointers and VT_EMPTY variants,
    // so the array can be released before any element has been stored.
    auto *block = static_cast<unsigned char *>(
        vqcmn::os::heapAllocZeroed(1, dataOffset + static_cast<std::size_t>(bytes)));
    if (block == nullptr) {
        return nullptr;
    }
    const Prefix prefix{vt};
    std::memcpy(block, &prefix, sizeof(prefix));
    auto *psa = reinterpret_cast<SAFEARRAY *>(block + kPrefixSize);
    psa->cDims = static_cast<USHORT>(dims);
    psa->fFeatures = type.arrayFeatures;
    psa->cbElements = size;
    psa->cLocks = 0;
    psa->pvData = block + dataOffset;
    // Bounds from a caller are reversed, while bounds from another descriptor are already in
    // storage order; reversing those again would swap the dimensions of a copy.
    for (unsigned i = 0; i < dims; ++i) {
        psa->rgsabound[i] = order == BoundOrder::Descriptor ? bounds[i] : bounds[dims - 1 - i];
    }
    return psa;
}

// Releases what the elements own but not the block itself. Types with none of these feature flags
// own nothing and are left alone.
void releaseElements(SAFEARRAY *psa) noexcept {
    const std::uint64_t count = elementCount(psa);
    if ((psa->fFeatures & FADF_BSTR) != 0) {
        BSTR *elements = static_cast<BSTR *>(psa->pvData);
        for (std::uint64_t i = 0; i < count; ++i) {
            SysFreeString(elements[i]);
            elements[i] = nullptr;
        }
    } else if ((psa->fFeatures & FADF_VARIANT) != 0) {
        VARIANT *elements = static_cast<VARIANT *>(psa->pvData);
        for (std::uint64_t i = 0; i < count; ++i) {
            VariantClear(&elements[i]);
        }
    } else if ((psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) {
        IUnknown **elements = static_cast<IUnknown **>(psa->pvData);
        for (std::uint64_t i = 0; i < count; ++i) {
            if (elements[i] != nullptr) {
                elements[i]->Release();
                elements[i] = nullptr;
            }
        }
    }
}

// The element's address, or null when an index is outside its bounds.
// indices[0] belongs to dimension 1, the last bound of the descriptor.
unsigned char *elementAt(SAFEARRAY *psa, const LONG *indices) noexcept {
    const unsigned dims = psa->cDims;
    std::uint64_t linear = 0;
    // Starts at the slowest dimension and scales by each further count. Creating with {3 elements
    // from 0} and {2 elements from 10} stores the second bound first, so indices {2, 11} give 1,
    // then 1 * 3 + 2 = 5; with 4-byte elements that is byte 20.
    for (unsigned i = 0; i < dims; ++i) {
        const SAFEARRAYBOUND &bound = psa->rgsabound[i];
        // Widened to 64 bits because the distance between two LONGs may not fit in a LONG.
        const std::int64_t offset = std::int64_t{indices[dims - 1 - i]} - bound.lLbound;
        if (offset < 0 || offset >= std::int64_t{bound.cElements}) {
            return nullptr;
        }
        linear = linear * bound.cElements + static_cast<std::uint64_t>(offset);
    }
    return static_cast<unsigned char *>(psa->pvData) + linear * psa->cbElements;
}

// Copies one element into fresh storage the way its type needs.
HRESULT copyElement(unsigned short features, ULONG size, const void *source,
                    void *target) noexcept {
    // The target is overwritten without being released, so it must not own anything yet.
    if ((features & FADF_BSTR) != 0) {
        BSTR text = *static_cast<const BSTR *>(source);
        BSTR copy = nullptr;
        if (text != nullptr) {
            // Copying by byte length keeps embedded zero characters and odd lengths. A null string
            // stays null and does not become an allocated empty one.
            copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
            if (copy == nullptr) {
                return E_OUTOFMEMORY;
            }
        }
        *static_cast<BSTR *>(target) = copy;
        return S_OK;
    }
    if ((features & FADF_VARIANT) != 0) {
        // VariantCopy clears its destination first, so a target holding arbitrary bytes must be
        // made a valid empty VARIANT before the call.
        VariantInit(static_cast<VARIANT *>(target));
        return VariantCopy(static_cast<VARIANT *>(target), static_cast<const VARIANT *>(source));
    }
    if ((features & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) {
        IUnknown *object = *static_cast<IUnknown *const *>(source);
        // The copy shares the object and holds a reference of its own, which the receiver must
        // release.
        if (object != nullptr) {
            object->AddRef();
        }
        *static_cast<IUnknown **>(target) = object;
        return S_OK;
    }
    std::memcpy(target, source, size);
    return S_OK;
}

} // namespace

SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound) {
    return create(vt, cDims, rgsabound, BoundOrder::LeftMostFirst);
}

SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    const SAFEARRAYBOUND bound{cElements, lLbound};
    return create(vt, 1, &bound, BoundOrder::LeftMostFirst);
}

HRESULT SafeArrayDestroy(SAFEARRAY *psa) {
    if (psa == nullptr) {
        return S_OK;
    }
    // A locked array is refused whole: no element has been released yet, and the caller still owns
    // it.
    if (__atomic_load_n(&psa->cLocks, __ATOMIC_ACQUIRE) != 0) {
        return DISP_E_ARRAYISLOCKED;
    }
    // Must come before the block is freed, because the elements lie in that same block.
    releaseElements(psa);
    vqcmn::os::heapFree(blockOf(psa));
    return S_OK;
}

// A null source counts as success with a null result. On failure the output stays null too, since
// it is set only once every element is copied.
HRESULT SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut) {
    if (ppsaOut == nullptr) {
        return E_INVALIDARG;
    }
    *ppsaOut = nullptr;
    if (psa == nullptr) {
        return S_OK;
    }
    // The bounds keep their descriptor order, so both arrays have the same layout and elements can
    // be copied by position without computing indices. The copy starts with no locks, whatever the
    // source holds.
    SAFEARRAY *copy = create(storedType(psa), psa->cDims, psa->rgsabound, BoundOrder::Descriptor);
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    const std::uint64_t count = elementCount(psa);
    const auto *source = static_cast<const unsigned char *>(psa->pvData);
    auto *target = static_cast<unsigned char *>(copy->pvData);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t offset = i * psa->cbElements;
        const HRESULT result =
            copyElement(psa->fFeatures, psa->cbElements, source + offset, target + offset);
        if (FAILED(result)) {
            // A partly filled copy can be destroyed normally, because elements not yet reached are
            // still zero.
            SafeArrayDestroy(copy);
            return result;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY *psa) {
    return psa == nullptr ? 0 : psa->cDims;
}

UINT SafeArrayGetElemsize(SAFEARRAY *psa) {
    return psa == nullptr ? 0 : psa->cbElements;
}

HRESULT SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt) {
    if (psa == nullptr || pvt == nullptr) {
        return E_INVALIDARG;
    }
    *pvt = storedType(psa);
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound) {
    if (psa == nullptr || plLbound == nullptr) {
        return E_INVALIDARG;
    }
    // Dimensions count from 1 and the descriptor runs backwards: with two dimensions, dimension 1
    // is rgsabound[1] and dimension 2 is rgsabound[0]. Letting 0 through would read one bound past
    // the end.
    if (nDim < 1 || nDim > psa->cDims) {
        return DISP_E_BADINDEX;
    }
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound) {
    if (psa == nullptr || plUbound == nullptr) {
        return E_INVALIDARG;
    }
    if (nDim < 1 || nDim > psa->cDims) {
        return DISP_E_BADINDEX;
    }
    // Lower bound -2000000000 with 3000000000 elements gives 999999999. An empty dimension reports
    // one less than its lower bound.
    const SAFEARRAYBOUND &bound = psa->rgsabound[psa->cDims - nDim];
    // Computed in 64 bits: a large count below a negative bound stays exact.
    *plUbound = static_cast<LONG>(std::int64_t{bound.lLbound} + bound.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY *psa) {
    if (psa == nullptr) {
        return E_INVALIDARG;
    }
    // This is a counter, not mutual exclusion: several holders may lock at once, and none waits
    // for another. What it does is make SafeArrayDestroy refuse the array.
    __atomic_add_fetch(&psa->cLocks, 1u, __ATOMIC_ACQ_REL);
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY *psa) {
    if (psa == nullptr) {
        return E_INVALIDARG;
    }
    ULONG locks = __atomic_load_n(&psa->cLocks, __ATOMIC_RELAXED);
    // The zero test and the decrement have to act on the same value; a plain subtraction could
    // wrap the count from 0 to its maximum. A failed exchange reloads locks, so the test runs
    // again on the fresh count.
    do {
        if (locks == 0) {
            return E_UNEXPECTED;
        }
    } while (!__atomic_compare_exchange_n(&psa->cLocks, &locks, locks - 1, true, __ATOMIC_ACQ_REL,
                                          __ATOMIC_RELAXED));
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY *psa, void **ppvData) {
    if (psa == nullptr || ppvData == nullptr) {
        return E_INVALIDARG;
    }
    // The lock outlives this call, and the caller gives it back through SafeArrayUnaccessData.
    // Until then the array cannot be destroyed under the pointer.
    SafeArrayLock(psa);
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY *psa) {
    return SafeArrayUnlock(psa);
}

// Takes no lock and copies nothing: the pointer leads into the array's own storage and dies with
// it.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY *psa, LONG *rgIndices, void **ppvData) {
    if (psa == nullptr || rgIndices == nullptr || ppvData == nullptr) {
        return E_INVALIDARG;
    }
    unsigned char *element = elementAt(psa, rgIndices);
    if (element == nullptr) {
        return DISP_E_BADINDEX;
    }
    *ppvData = element;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY *psa, LONG *rgIndices, void *pv) {
    if (psa == nullptr || rgIndices == nullptr || pv == nullptr) {
        return E_INVALIDARG;
    }
    const unsigned char *element = elementAt(psa, rgIndices);
    if (element == nullptr) {
        return DISP_E_BADINDEX;
    }
    SafeArrayLock(psa);
    // The caller receives its own copy: a string to free, a reference to release or a VARIANT to
    // clear. Whatever pv held before is overwritten, not released.
    const HRESULT result = copyElement(psa->fFeatures, psa->cbElements, element, pv);
    SafeArrayUnlock(psa);
    return result;
}

HRESULT SafeArrayPutElement(SAFEARRAY *psa, LONG *rgIndices, void *pv) {
    if (psa == nullptr || rgIndices == nullptr) {
        return E_INVALIDARG;
    }
    unsigned char *element = elementAt(psa, rgIndices);
    if (element == nullptr) {
        return DISP_E_BADINDEX;
    }
    // BSTR and interface arrays take the value itself, every other type a
    // pointer to it.
    const USHORT features = psa->fFeatures;
    // For strings and interfaces a null pv is a value in its own right and empties the element.
    if ((features & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) == 0 && pv == nullptr) {
        return E_INVALIDARG;
    }
    SafeArrayLock(psa);
    HRESULT result = S_OK;
    if ((features & FADF_BSTR) != 0) {
        BSTR copy = nullptr;
        // The string is pv itself, while copyElement expects a pointer to a string, hence the
        // address of pv.
        result = copyElement(features, psa->cbElements, &pv, &copy);
        if (SUCCEEDED(result)) {
            // The old string is freed only once the copy exists, so running out of memory leaves
            // the element as it was, and storing an element's own string back into it works.
            SysFreeString(*reinterpret_cast<BSTR *>(element));
            *reinterpret_cast<BSTR *>(element) = copy;
        }
    } else if ((features & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) {
        IUnknown *object = static_cast<IUnknown *>(pv);
        if (object != nullptr) {
            // Taken before the old reference is dropped: if both are the same object, releasing
            // first could destroy it.
            object->AddRef();
        }
        // The new pointer is in place before the old object's Release runs, so code run by that
        // Release does not find the outgoing pointer in the array.
        IUnknown *old = *reinterpret_cast<IUnknown **>(element);
        *reinterpret_cast<IUnknown **>(element) = object;
        if (old != nullptr) {
            old->Release();
        }
    } else if ((features & FADF_VARIANT) != 0) {
        // The element is already a valid VARIANT, so VariantCopy releases its old content. Calling
        // VariantInit first, as copyElement does for raw targets, would leak that content.
        result = VariantCopy(reinterpret_cast<VARIANT *>(element), static_cast<VARIANT *>(pv));
    } else {
        // Reads a full element from pv whatever the caller's variable is, so it must be at least
        // cbElements bytes long.
        std::memcpy(element, pv, psa->cbElements);
    }
    SafeArrayUnlock(psa);
    return result;
}
