// SPDX-License-Identifier: Apache-2.0
// Maps that grow: the table of chain counts and the move of every entry to
// its chain in the larger table.
#include "list/engine.h"
#include "platform/os/kernel.h"

#include <cstdint>

namespace {

using Chain = VQCmnListEngine::Chain;

// The hash an entry of a list with stored keys is filed by. An entry added
// with a key of another kind stored none: it goes where its stored key (0)
// hashes, which every lookup of it finds as well as before (none does).
unsigned long storedHash(unsigned short type, VQCmnListEntry *entry) {
    if (VQCmnListEngine::keyKind(type) == KeyText) {
        return VQCmnListEngine::keyBlock(entry)->hash;
    }
    return VQCmnListEngine::keyed(entry)->key >> 4;
}

void useChains(VQCmnListInfoMap &record, Chain *chains, unsigned long count) {
    record.buckets = chains;
    record.chains = static_cast<unsigned int>(count);
    record.hashSize = static_cast<unsigned short>(count > 0xFFFF ? 0xFFFF : count);
}

} // namespace

void VQCmnListEngine::setChainCount(VQCmnListHeader &list, unsigned long count,
                                    std::uint32_t load) {
    VQCmnListInfoMap &record = *map(list);
    Chain *fresh = makeChains(count, load);
    freeChains(record.buckets);
    useChains(record, fresh, count);
}

bool VQCmnListEngine::grow(VQCmnListHeader &list) noexcept {
    const unsigned short type = list.type;
    const bool objects = objectsKeyThemselves(type);
    // Entries without keys all hash to 0: more chains would stay empty.
    if (keyKind(type) == KeyNone && !objects) {
        return false;
    }
    VQCmnListInfoMap &record = *map(list);
    const unsigned long count = nextChainCount(record.chains);
    if (count == 0) {
        return false;
    }
    Chain *fresh = tryMakeChains(count, loadOf(record));
    if (!fresh) {
        return false;
    }
    const unsigned long long reciprocal = VQCmnListEngine::headOf(fresh).reciprocal;
    Chain *old = record.buckets;
    const unsigned long oldCount = record.chains;

    // An object's key costs a call and, for a text, a copy that may fail;
    // every new chain is known before the first entry moves, so that a
    // failure leaves the map as it was.
    std::uint32_t *targets = nullptr;
    if (objects) {
        targets = static_cast<std::uint32_t *>(
            vqcmn::os::heapAllocZeroed(record.entries ? record.entries : 1, sizeof(std::uint32_t)));
        bool known = targets != nullptr;
        unsigned long i = 0;
        for (unsigned long c = 0; known && c < oldCount; ++c) {
            for (VQCmnListEntry *entry = old[c].head; entry && known; entry = entry->next) {
                unsigned long hash = 0;
                // More entries than counted would be a count gone wrong.
                try {
                    known = i < record.entries &&
                            objectHash(type, reinterpret_cast<void *>(entry->data), hash);
                } catch (...) {
                    // An object whose key throws is not worth losing the map.
                    known = false;
                }
                if (known) {
                    targets[i++] = static_cast<std::uint32_t>(
                        VQCmnListInfoMap::chainIndex(hash, count, reciprocal));
                }
            }
        }
        if (!known) {
            vqcmn::os::heapFree(targets);
            freeChains(fresh);
            return false;
        }
    }

    unsigned long i = 0;
    for (unsigned long c = 0; c < oldCount; ++c) {
        VQCmnListEntry *entry = old[c].head;
        while (entry) {
            VQCmnListEntry *next = entry->next;
            entry->next = nullptr;
            const unsigned long target =
                objects ? targets[i++]
                        : VQCmnListInfoMap::chainIndex(storedHash(type, entry), count, reciprocal);
            append(fresh[target], entry);
            entry = next;
        }
    }
    vqcmn::os::heapFree(targets);
    freeChains(old);
    useChains(record, fresh, count);
    return true;
}
