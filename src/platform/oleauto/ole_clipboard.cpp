// SPDX-License-Identifier: Apache-2.0
// Registered clipboard formats: a process-wide table of names, id 0xC000 for
// the first. Names compare without letter case (ASCII letters), as the
// system's atom table does.
#include "platform/oleauto/fork_hooks.h"
#include "platform/os/kernel.h"
#include "platform/oleauto/ole_internal.h"
#include "platform/oleauto/ole_shared_table.h"

#include <cstring>

namespace {

// An id is this base plus the entry's index. The ids end at 0xFFFF, so the table holds at most
// 0x10000 - 0xC000 = 16384 names.
constexpr UINT kFirstFormat = 0xC000;
constexpr std::size_t kMaxFormats = 0x10000 - kFirstFormat;

// Each entry is a heap copy owned by the table. The functions below only append, so an index, and
// with it the id, keeps its name. Both count and entries are read and changed under formats.lock.
vqcmn::ole::SharedTable<char *> formats;

bool equalNoCase(const char *first, const char *second) noexcept {
    for (;; ++first, ++second) {
        const auto a = vqcmn::ole::asciiLower(static_cast<unsigned char>(*first));
        const auto b = vqcmn::ole::asciiLower(static_cast<unsigned char>(*second));
        // Testing for a difference first means a zero in a is a zero in both, so neither string is
        // read past its terminator.
        if (a != b) {
            return false;
        }
        if (a == 0) {
            return true;
        }
    }
}

} // namespace

const vqcmn::os::ForkHooks vqcmn::ole::clipboardForkHooks =
    vqcmn::ole::sharedTableForkHooks<formats>();

UINT RegisterClipboardFormatA(LPCSTR lpszFormat) {
    if (lpszFormat == nullptr || *lpszFormat == 0) {
        return 0;
    }
    const vqcmn::os::MutexHold hold(formats.lock);
    for (std::size_t i = 0; i < formats.count; ++i) {
        if (equalNoCase(formats.entries[i], lpszFormat)) {
            return kFirstFormat + static_cast<UINT>(i);
        }
    }
    // Room is made before the name is copied, so a failure here leaves no copy to free. The count
    // grows last, once the entry holds a complete name.
    if (formats.count == kMaxFormats || !formats.makeRoom()) {
        return 0;
    }
    const std::size_t size = std::strlen(lpszFormat) + 1;
    char *copy = static_cast<char *>(vqcmn::os::heapAlloc(size));
    if (copy == nullptr) {
        return 0;
    }
    std::memcpy(copy, lpszFormat, size);
    formats.entries[formats.count] = copy;
    return kFirstFormat + static_cast<UINT>(formats.count++);
}

int GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount) {
    if (lpszFormatName == nullptr || cchMaxCount < 1 || format < kFirstFormat) {
        return 0;
    }
    const vqcmn::os::MutexHold hold(formats.lock);
    // The test against kFirstFormat above keeps this subtraction from wrapping.
    const std::size_t index = format - kFirstFormat;
    if (index >= formats.count) {
        return 0;
    }
    const char *name = formats.entries[index];
    std::size_t length = std::strlen(name);
    const auto room = static_cast<std::size_t>(cchMaxCount - 1);
    if (length > room) {
        // Stop before a UTF-8 character that would not fit whole.
        length = room;
        // With "aé" stored as 61 C3 A9 and cchMaxCount 3, room is 2 and name[2] is the
        // continuation byte A9, so length drops to 1 and only "a" is returned.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    if (length == 0) {
        return 0; // nothing would fit: a failure, and failures write nothing
    }
    std::memcpy(lpszFormatName, name, length);
    lpszFormatName[length] = 0;
    return static_cast<int>(length);
}
