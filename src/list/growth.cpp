// Maps that grow: the table of chain counts and the move of every entry to
// its chain in the larger table.
#include "list/engine.h"
#include "platform/kernel.h"

#include <cstdint>

namespace {

using Chain = VQCmnListEngine::Chain;

// Each prime the first above twice the one before, from the default 17. A
// prime count keeps hash mod count spreading hashes that share factors with
// a power of two: consecutive number keys (addresses 16 apart) and text
// hashes alike. The last is below 2^31, where the reciprocal stays exact.
constexpr unsigned long kChainCounts[] = {
    17,      37,       79,       163,      331,      673,       1361,      2729,      5471,
    10949,   21911,    43853,    87719,    175447,   350899,    701819,    1403641,   2807303,
    5614657, 11229331, 22458671, 44917381, 89834777, 179669557, 359339171, 718678369, 1437356741,
};

unsigned long long reciprocalOf(const Chain *chains) {
    return *reinterpret_cast<const unsigned long long *>(reinterpret_cast<const char *>(chains) -
                                                         VQCmnListInfoMap::kChainsOffset);
}

// The hash an entry of a list with stored keys is filed by. An entry added
// with a key of another kind stored none: it goes where its stored key (0)
// hashes, which every lookup of it finds as well as before (none does).
unsigned long storedHash(unsigned short type, VQCmnListEntry *entry) {
    if (VQCmnListEngine::keyKind(type) == KeyText) {
        return VQCmnListEngine::hashText(VQCmnListEngine::textOf(VQCmnListEngine::textKey(entry)));
    }
    return VQCmnListEngine::keyed(entry)->key >> 4;
}

void useChains(VQCmnListInfoMap &record, Chain *chains, unsigned long count) {
    record.buckets = chains;
    record.chains = static_cast<unsigned int>(count);
    record.hashSize = static_cast<unsigned short>(count > 0xFFFF ? 0xFFFF : count);
}

} // namespace

unsigned long VQCmnListEngine::nextChainCount(unsigned long count) {
    for (unsigned long candidate : kChainCounts) {
        if (candidate >= 2 * count) {
            return candidate;
        }
    }
    return 0;
}

void VQCmnListEngine::setChainCount(VQCmnListHeader &list, unsigned long count) {
    VQCmnListInfoMap &record = *map(list);
    Chain *fresh = makeChains(count);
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
    Chain *fresh = tryMakeChains(count);
    if (!fresh) {
        return false;
    }
    const unsigned long long reciprocal = reciprocalOf(fresh);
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
