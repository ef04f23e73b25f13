// SPDX-License-Identifier: Apache-2.0
// A process-wide table of the stand-in (registered clipboard formats,
// interface names): entries in one heap array that doubles when full, under
// one lock, which the fork hooks hold across a fork so that the child finds
// the table whole.
#ifndef VQCMN_PLATFORM_OLE_SHARED_TABLE_H
#define VQCMN_PLATFORM_OLE_SHARED_TABLE_H

#include "platform/os/annotated_mutex.h"
#include "platform/os/kernel.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace vqcmn::ole {

template <typename Entry> struct SharedTable {
    static_assert(std::is_trivially_copyable_v<Entry>, "entries move by memcpy");

    os::AnnotatedMutex lock;
    Entry *entries VQCMN_GUARDED_BY(lock) = nullptr;
    std::size_t count VQCMN_GUARDED_BY(lock) = 0;
    std::size_t capacity VQCMN_GUARDED_BY(lock) = 0;

    // Room for one more entry; false, with the table unchanged, when out of
    // memory.
    bool makeRoom() noexcept VQCMN_REQUIRES(lock) {
        if (count < capacity) {
            return true;
        }
        const std::size_t grown = capacity == 0 ? 16 : capacity * 2;
        auto *moved = static_cast<Entry *>(os::heapAlloc(grown * sizeof(Entry)));
        if (moved == nullptr) {
            return false;
        }
        if (count != 0) {
            std::memcpy(moved, entries, count * sizeof(Entry));
        }
        os::heapFree(entries);
        entries = moved;
        capacity = grown;
        return true;
    }
};

// The lock is taken in prepare and given back in parent or child: a hold
// across two handlers, which the analysis cannot follow.
template <auto &table> void holdSharedTable() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    table.lock.lock();
}

template <auto &table> void giveBackSharedTable() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    table.lock.unlock();
}

// The fork hooks of one table (a variable with static storage).
template <auto &table> constexpr os::ForkHooks sharedTableForkHooks() noexcept {
    return {&holdSharedTable<table>, &giveBackSharedTable<table>, &giveBackSharedTable<table>};
}

} // namespace vqcmn::ole

#endif // VQCMN_PLATFORM_OLE_SHARED_TABLE_H
