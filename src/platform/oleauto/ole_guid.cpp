// SPDX-License-Identifier: Apache-2.0
// GUID text in the registry's form: braces, upper-case hex, Data4 byte by byte.
#include "platform/oleauto/task_memory.h"
#include "platform/os/kernel.h"
#include "platform/oleauto/ole_internal.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumString = {0x00000101, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// 32 hex digits, 4 hyphens and 2 braces, without the terminator.
constexpr int kGuidTextLength = 38;

// Writes the highest digit first and pads with zeros: 0x2A with 4 digits gives "002A". The
// returned pointer is the next free place, which lets the calls in writeGuid follow one another.
OLECHAR *writeHex(OLECHAR *out, std::uint32_t value, int digits) noexcept {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        *out++ = static_cast<OLECHAR>(kHex[(value >> shift) & 0xF]);
    }
    return out;
}

// Writes 39 units with the terminator and checks no size, so both callers provide that room
// beforehand.
void writeGuid(REFGUID guid, OLECHAR *out) noexcept {
    *out++ = u'{';
    out = writeHex(out, guid.Data1, 8);
    *out++ = u'-';
    out = writeHex(out, guid.Data2, 4);
    *out++ = u'-';
    out = writeHex(out, guid.Data3, 4);
    *out++ = u'-';
    out = writeHex(out, guid.Data4[0], 2);
    out = writeHex(out, guid.Data4[1], 2);
    *out++ = u'-';
    for (int i = 2; i < 8; ++i) {
        out = writeHex(out, guid.Data4[i], 2);
    }
    *out++ = u'}';
    *out = 0;
}

} // namespace

HRESULT StringFromIID(REFIID rclsid, LPOLESTR *lplpsz) {
    if (lplpsz == nullptr) {
        return E_INVALIDARG;
    }
    auto *text =
        static_cast<OLECHAR *>(vqcmn::ole::taskAlloc((kGuidTextLength + 1) * sizeof(OLECHAR)));
    *lplpsz = text;
    // The result pointer has already been set, so the caller sees null when the allocation fails.
    if (text == nullptr) {
        return E_OUTOFMEMORY;
    }
    writeGuid(rclsid, text);
    return S_OK;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    // A short buffer is refused untouched rather than filled in part: 38 is too small, 39 is
    // enough.
    if (lpsz == nullptr || cchMax < kGuidTextLength + 1) {
        return 0;
    }
    writeGuid(rguid, lpsz);
    // The count returned includes the terminator, so success gives 39.
    return kGuidTextLength + 1;
}
