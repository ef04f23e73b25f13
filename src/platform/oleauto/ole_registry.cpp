// SPDX-License-Identifier: Apache-2.0
// The registry, read only: the classes root holds the default values of
// "Interface\{iid}" that the application registered. The table is small and
// read rarely (trace texts), so a locked array searched in order serves.
#include "platform/oleauto/fork_hooks.h"
#include "platform/os/kernel.h"
#include "platform/oleauto/ole_internal.h"
#include "platform/oleauto/ole_shared_table.h"

#include <cstring>

namespace {

// The table owns each name, a heap copy that is never null or empty. Entries are moved by plain
// memcpy, so there is no destructor, and whoever drops an entry must free its name first.
struct InterfaceName {
    IID iid;
    char *name;
};

vqcmn::ole::SharedTable<InterfaceName> names;

// The pointer aims into the table's array. It goes stale once the lock is released, because
// growing the array or removing an entry moves entries.
InterfaceName *findEntry(REFIID iid) noexcept VQCMN_REQUIRES(names.lock) {
    for (std::size_t i = 0; i < names.count; ++i) {
        if (IsEqualIID(names.entries[i].iid, iid)) {
            return &names.entries[i];
        }
    }
    return nullptr;
}

int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Setting bit 0x20 folds 'A'-'F' onto 'a'-'f': 'B' (0x42) becomes 'b' (0x62) and gives 11.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads "{8-4-4-4-12}" in either letter case.
bool parseGuid(const char *text, IID &iid) noexcept {
    static constexpr char kPattern[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    BYTE bytes[16];
    int nibble = 0;
    for (int i = 0; kPattern[i] != 0; ++i) {
        if (kPattern[i] != 'x') {
            // A text that is too short fails here or in hexValue at its terminator, so nothing
            // past its end is read.
            if (text[i] != kPattern[i]) {
                return false;
            }
            continue;
        }
        const int value = hexValue(text[i]);
        if (value < 0) {
            return false;
        }
        // The high digit comes first and overwrites the whole byte, which is why bytes needs no
        // initial value: "1F" stores 0x10, then 0x1F.
        bytes[nibble / 2] =
            static_cast<BYTE>(nibble % 2 == 0 ? value << 4 : bytes[nibble / 2] | value);
        ++nibble;
    }
    if (text[sizeof(kPattern) - 1] != 0) {
        return false;
    }
    // The first three fields are numbers written most significant digit first, so shifts build
    // them whatever the host's byte order.
    iid.Data1 =
        (ULONG{bytes[0]} << 24) | (ULONG{bytes[1]} << 16) | (ULONG{bytes[2]} << 8) | bytes[3];
    iid.Data2 = static_cast<USHORT>((bytes[4] << 8) | bytes[5]);
    iid.Data3 = static_cast<USHORT>((bytes[6] << 8) | bytes[7]);
    std::memcpy(iid.Data4, bytes + 8, 8);
    return true;
}

// Only the text is folded, so the prefix must be given in lower case.
bool startsWithNoCase(const char *text, const char *prefix) noexcept {
    for (; *prefix != 0; ++prefix, ++text) {
        if (vqcmn::ole::asciiLower(static_cast<unsigned char>(*text)) !=
            static_cast<char16_t>(*prefix)) {
            return false;
        }
    }
    return true;
}

} // namespace

const vqcmn::os::ForkHooks vqcmn::ole::registryForkHooks =
    vqcmn::ole::sharedTableForkHooks<names>();

HRESULT VQCmnRegisterInterfaceName(REFIID iid, const char *name) {
    char *copy = nullptr;
    if (name != nullptr && *name != 0) {
        // Copying before the lock is taken means a failed allocation leaves any earlier
        // registration untouched.
        const std::size_t size = std::strlen(name) + 1;
        copy = static_cast<char *>(vqcmn::os::heapAlloc(size));
        if (copy == nullptr) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(copy, name, size);
    }
    const vqcmn::os::MutexHold hold(names.lock);
    InterfaceName *entry = findEntry(iid);
    if (entry != nullptr) {
        vqcmn::os::heapFree(entry->name);
        // With no new name the entry is removed by moving the last one into its slot, so order is
        // not kept: removing A from A, B, C leaves C, B.
        if (copy != nullptr) {
            entry->name = copy;
        } else {
            *entry = names.entries[--names.count];
        }
        return S_OK;
    }
    if (copy == nullptr) {
        return S_OK;
    }
    if (!names.makeRoom()) {
        vqcmn::os::heapFree(copy);
        return E_OUTOFMEMORY;
    }
    names.entries[names.count++] = InterfaceName{iid, copy};
    return S_OK;
}

LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR value, LONG *valueSize) {
    if (key != HKEY_CLASSES_ROOT) {
        return ERROR_INVALID_HANDLE;
    }
    if (value != nullptr && valueSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    static constexpr char kInterface[] = "interface\\";
    IID iid;
    if (subKey == nullptr || !startsWithNoCase(subKey, kInterface) ||
        !parseGuid(subKey + sizeof(kInterface) - 1, iid)) {
        return ERROR_FILE_NOT_FOUND;
    }
    // Held until the name is copied out, since a registration on another thread could free it.
    const vqcmn::os::MutexHold hold(names.lock);
    const InterfaceName *entry = findEntry(iid);
    if (entry == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    const std::size_t needed = std::strlen(entry->name) + 1;
    if (valueSize == nullptr) {
        return ERROR_SUCCESS;
    }
    // The size is both input and output, so the caller's capacity is saved before the needed size
    // replaces it. For "IFoo" and a capacity of 4, the caller gets 5 and ERROR_MORE_DATA, with
    // nothing copied.
    const LONG available = *valueSize;
    *valueSize = static_cast<LONG>(needed);
    if (value == nullptr) {
        return ERROR_SUCCESS;
    }
    if (available < 0 || static_cast<std::size_t>(available) < needed) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(value, entry->name, needed);
    return ERROR_SUCCESS;
}
