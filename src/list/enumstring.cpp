// SPDX-License-Identifier: Apache-2.0
// Filling a string list from a COM string enumerator.
#include "list/engine.h"

#include <vqcmn/oleauto.h>
#include <vqcmn/platform.h>
#include <vqcmn/typedlist.h>

#include <algorithm>
#include <climits>

namespace {

constexpr unsigned long kTooLong = 0x3FFFFFFF;
// A UTF-16 unit needs at most 3 bytes of UTF-8 (a surrogate pair 4 for two).
constexpr unsigned long kBytesPerUnit = 3;

// The fetched text in the thread's code page into text; empty for null, for a
// text too long to convert, or when the conversion fails. False when there is
// no memory for the buffer.
bool narrowText(const OLECHAR *wide, VQCmnString &text) {
    if (!wide) {
        return true;
    }
    unsigned long units = 0;
    while (wide[units] && units < kTooLong) {
        ++units;
    }
    if (units >= kTooLong) {
        return true;
    }
    // The conversion takes the buffer's size as an int: a buffer beyond its
    // range would be passed as a negative size.
    unsigned long size = std::min<unsigned long>((units + 1) * kBytesPerUnit, INT_MAX);
    char *buffer = text.getBuffer(size);
    if (!buffer) {
        return false;
    }
    int written = WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, buffer, static_cast<int>(size),
                                      nullptr, nullptr);
    if (written <= 0) {
        text.empty();
    }
    return true;
}

} // namespace

void enumString2stringList(IEnumString *enumerator, VQCmnStringList *list) {
    if (!enumerator || !list) {
        return;
    }
    enumerator->Reset();
    for (;;) {
        LPOLESTR fetched = nullptr;
        ULONG count = 0;
        HRESULT result = enumerator->Next(1, &fetched, &count);
        if (FAILED(result) || count == 0) {
            break;
        }
        VQCmnString text;
        bool converted = narrowText(fetched, text);
        CoTaskMemFree(fetched);
        // No room for the converted text is running out of memory, not an
        // empty string to file.
        if (!converted) {
            VQCmnListEngine::outOfMemory();
        }
        list->add(text);
    }
}
