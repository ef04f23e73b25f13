// SPDX-License-Identifier: Apache-2.0
// Internals of the list engine shared by its source files: the chains of a
// record, the fields that full lists and maps have in common, linking and
// unlinking, and the out-of-memory exit.
#ifndef VQCMN_LIST_ENGINE_H
#define VQCMN_LIST_ENGINE_H

#include <vqcmn/list.h>

#include "platform/os/kernel.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

struct VQCmnListEngine {
    using Chain = VQCmnListInfoSimpleList;

    [[noreturn]] static void outOfMemory();

    static unsigned short keyKind(unsigned short type) { return type & KeyMask; }
    static unsigned short dataKind(unsigned short type) { return type & DataMask; }
    static bool hasKeyField(unsigned short type) { return keyKind(type) != KeyNone; }
    static std::size_t entrySize(unsigned short type) {
        return hasKeyField(type) ? sizeof(VQCmnListEntryWithKey) : sizeof(VQCmnListEntry);
    }
    static bool isMapType(unsigned short type) { return (type & Map) != 0; }
    static bool isFullListType(unsigned short type) {
        return (type & List) != 0 && (type & (Lock | Blocks | Counted)) != 0;
    }

    static VQCmnListEntryWithKey *keyed(VQCmnListEntry *entry) {
        return static_cast<VQCmnListEntryWithKey *>(entry);
    }
    static VQCmnString *textKey(const VQCmnListEntry *entry) {
        return reinterpret_cast<VQCmnString *>(
            static_cast<const VQCmnListEntryWithKey *>(entry)->key);
    }

    // The text of a string the list holds (null for none). A VQCmnString is
    // its text pointer alone; read inline, as every key test needs it.
    static const char *textOf(const VQCmnString *text) {
        static_assert(std::is_standard_layout_v<VQCmnString> &&
                          sizeof(VQCmnString) == sizeof(const char *),
                      "VQCmnString is one text pointer");
        return text ? *reinterpret_cast<const char *const *>(text) : nullptr;
    }

    // The hot paths below are inline and call no exported member: calls to
    // exported functions inside the shared library go through the PLT and
    // cannot be inlined.

    // The auto-lock's first step, without a call when nothing is to do.
    static void autoLock(VQCmnListHeader &list) {
        if ((list.state & VQCmnListHeader::kAutoLockMask) == VQCmnListHeader::kArmed) {
            list.autoLock();
        }
    }
    // The same for an operation that only reads: none when the calling
    // thread reads the list under a shared hold of its lock (lockShared,
    // VQCmnListReadLock), which the auto-lock would otherwise have to take
    // exclusively on top (the header stays armed).
    static void autoLockForReading(VQCmnListHeader &list) {
        if ((list.state & VQCmnListHeader::kAutoLockMask) == VQCmnListHeader::kArmed &&
            !readsShared(list)) {
            list.autoLock();
        }
    }
    // Whether the calling thread holds the list's lock shared.
    static bool readsShared(const VQCmnListHeader &list) noexcept;

    // hash = hash * 33 + byte over the text, bytes taken as signed whatever
    // the platform's char is, in 32-bit arithmetic that wraps. Four bytes at
    // a time, so that the chain of dependent steps is a quarter as long.
    static std::uint32_t hashText(const char *text) {
        return text ? hashText(text, std::strlen(text)) : 0;
    }
    static std::uint32_t hashText(const char *text, std::size_t length) {
        auto byte = [text](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(text[i])));
        };
        std::uint32_t hash = 0;
        std::size_t i = 0;
        for (; i + 4 <= length; i += 4) {
            hash = hash * (33u * 33u * 33u * 33u) +
                   (byte(i) * (33u * 33u * 33u) + byte(i + 1) * (33u * 33u) + byte(i + 2) * 33u +
                    byte(i + 3));
        }
        for (; i < length; ++i) {
            hash = hash * 33u + byte(i);
        }
        return hash;
    }
    static unsigned long hash(void *key, unsigned short kind) {
        if (kind == KeyNumber) {
            return reinterpret_cast<unsigned long>(key) >> 4;
        }
        return kind == KeyText ? hashText(static_cast<const char *>(key)) : 0;
    }

    // Texts equal as VQCmnString::areEqual has them: bytes, null equal to "".
    static bool sameText(const char *first, const char *second) {
        return std::strcmp(first ? first : "", second ? second : "") == 0;
    }

    // The key test of hasKey.
    static bool matches(const VQCmnListHeader &list, VQCmnListEntry *entry, void *key,
                        unsigned short kind) {
        switch (keyKind(list.type)) {
        case KeyNumber:
            return kind == KeyNumber && keyed(entry)->key == reinterpret_cast<unsigned long>(key);
        case KeyText:
            return kind == KeyText &&
                   sameText(textOf(textKey(entry)), static_cast<const char *>(key));
        case KeyNone:
            return dataKind(list.type) == DataObject && objectHasKey(entry, key, kind);
        default:
            return false;
        }
    }
    static bool objectHasKey(VQCmnListEntry *entry, void *key, unsigned short kind);
    // The entry with the key, null when none, in the chain that the key's
    // hash selects (stored in *chain); *previous (may be null) is the entry
    // before it. A text list compares the stored hash and length of each key
    // before its bytes, and hashes the text once for both.
    static VQCmnListEntry *locate(const VQCmnListHeader &list, void *key, unsigned short kind,
                                  Chain **chain, VQCmnListEntry **previous) {
        VQCmnListEntry *before = nullptr;
        VQCmnListEntry *entry;
        if (keyKind(list.type) == KeyText && kind == KeyText) {
            const char *text = key ? static_cast<const char *>(key) : "";
            const std::size_t length = std::strlen(text);
            const std::uint32_t hash = hashText(text, length);
            *chain = chainFor(list, hash);
            for (entry = (*chain)->head; entry && !hasTextKey(entry, text, hash, length);
                 entry = entry->next) {
                before = entry;
            }
        } else {
            *chain = chainFor(list, VQCmnListEngine::hash(key, kind));
            for (entry = (*chain)->head; entry && !matches(list, entry, key, kind);
                 entry = entry->next) {
                before = entry;
            }
        }
        if (previous) {
            *previous = before;
        }
        return entry;
    }
    // The key test of a text list for a text of that hash and length.
    static bool hasTextKey(const VQCmnListEntry *entry, const char *text, std::uint32_t hash,
                           std::size_t length) {
        const KeyBlock *block = keyBlock(entry);
        return block->hash == hash && block->length == length &&
               std::memcmp(const_cast<KeyBlock *>(block)->text(), text, length) == 0;
    }

    static void count(VQCmnListHeader &list, bool up) {
        withRecord(list, [up](auto &record) {
            countExactly(record, up);
            if (record.count == 0xFFFF) {
                return;
            }
            if (up) {
                ++record.count;
            } else if (record.count > 0) {
                --record.count;
            }
        });
    }
    // The exact count that a map keeps beside its 16-bit one.
    static void countExactly(VQCmnListInfoFullList &, bool) {}
    static void countExactly(VQCmnListInfoMap &record, bool up) {
        if (up) {
            ++record.entries;
        } else if (record.entries > 0) {
            --record.entries;
        }
    }
    // Sets both counts: the 16-bit one saturates at 0xFFFF.
    template <class Record> static void setCount(Record &record, unsigned long entries) {
        record.count = static_cast<unsigned short>(entries >= 0xFFFF ? 0xFFFF : entries);
        if constexpr (std::is_same_v<Record, VQCmnListInfoMap>) {
            record.entries = entries;
        }
    }

    // add's work after the chain is chosen, for the record of a full list or
    // map: a plain value without text key comes straight off the free chain,
    // everything else through make.
    template <class Record>
    static VQCmnListEntry *appendEntry(VQCmnListHeader &list, Record &record, Chain &chain,
                                       void *data, void *key, unsigned short kind) {
        unsigned short type = list.type;
        VQCmnListEntry *entry = record.freeEntries;
        if (entry && dataKind(type) == DataValue && keyKind(type) != KeyText) {
            // Entries on the free chain are cleared.
            record.freeEntries = entry->next;
            entry->next = nullptr;
            if (keyKind(type) == KeyNumber && kind == KeyNumber) {
                keyed(entry)->key = reinterpret_cast<unsigned long>(key);
            }
            entry->data = reinterpret_cast<unsigned long>(data);
        } else {
            entry = make(list, data, key, kind);
        }
        append(chain, entry);
        countExactly(record, true);
        if (record.count != 0xFFFF) {
            ++record.count;
        }
        record.dirty |= 1;
        return entry;
    }

    // ---- Growth (maps with Grows) -------------------------------------------

    // The most entries a growing map holds per chain before it grows, unless
    // setLoad gave it another load.
    static constexpr std::uint32_t kLoadFactor = 1;
    // Each prime the first above twice the one before, from the default 17.
    // A prime count keeps hash mod count spreading hashes that share factors
    // with a power of two: consecutive number keys (addresses 16 apart) and
    // text hashes alike. The last is below 2^31, where the reciprocal stays
    // exact.
    static constexpr unsigned long kChainCounts[] = {
        17,       37,       79,        163,       331,       673,        1361,
        2729,     5471,     10949,     21911,     43853,     87719,      175447,
        350899,   701819,   1403641,   2807303,   5614657,   11229331,   22458671,
        44917381, 89834777, 179669557, 359339171, 718678369, 1437356741,
    };

    // Grows the map after an add that took it past its load, when it can.
    static void growIfFull(VQCmnListHeader &list) {
        const VQCmnListInfoMap &record = *map(list);
        if ((list.type & Grows) &&
            record.entries > static_cast<unsigned long>(record.chains) * loadOf(record)) {
            grow(list);
        }
    }
    // The load of a map: the entries per chain it holds before it grows.
    static std::uint32_t loadOf(const VQCmnListInfoMap &record) {
        return headOf(record.buckets).load;
    }
    // Gives a created map another load (at least 1), from its next add on.
    // For maps whose lookups compare stored keys, where a longer chain costs
    // a compare of an entry rather than a call into an object, and whose
    // chains (16 bytes each) would weigh as much as their entries.
    static void setLoad(VQCmnListHeader &list, std::uint32_t load) {
        headOf(map(list)->buckets).load = load ? load : 1;
    }
    // Moves every entry to the chains of the next size of the prime table.
    // Gives up, leaving the map as it was, when there is no memory for the
    // new chains (or for an object's key), when the table ends, or when the
    // entries have no keys to spread by. False when it gave up.
    static bool grow(VQCmnListHeader &list) noexcept;
    // The chain count after count: the first prime of the table at least
    // twice count; 0 when the table has none.
    static unsigned long nextChainCount(unsigned long count) {
        for (unsigned long candidate : kChainCounts) {
            if (candidate >= 2 * count) {
                return candidate;
            }
        }
        return 0;
    }
    // Gives an empty map count chains and that load (clone copies into the
    // source's). Throws when out of memory, leaving the chains as they were.
    static void setChainCount(VQCmnListHeader &list, unsigned long count, std::uint32_t load);
    // The hash an object is filed by in a KeyNone map of objects, 0 for one
    // without a key of the map's kind. False when the object could not copy
    // its key out.
    static bool objectHash(unsigned short type, void *object, unsigned long &hash);

    // Hashes an object's own text key where it lies, without the copy that
    // getKey makes: true when it could, with the hash that hashText of the
    // copy would give, false when the object must be asked. A map of objects
    // filed by text asks it first for every object it files, finds or moves;
    // the element tree sets it once, at load, for the elements whose class
    // keeps the library's naming. Asked under the map's lock, so it may not
    // take the lock of any list.
    using TextKeyHashInPlace = bool (*)(VQCmnObject *object, std::uint32_t &hash) noexcept;
    static void setTextKeyHashInPlace(TextKeyHashInPlace hasher) noexcept;

    // allocateEntry, createEntry and destroyEntry.
    static VQCmnListEntry *allocate(VQCmnListHeader &list);
    static VQCmnListEntry *make(VQCmnListHeader &list, void *data, void *key, unsigned short kind);
    static void destroy(VQCmnListHeader &list, VQCmnListEntry *entry);

    static VQCmnListInfoMap *map(const VQCmnListHeader &list) {
        return static_cast<VQCmnListInfoMap *>(list.info);
    }
    static VQCmnListInfoFullList *fullList(const VQCmnListHeader &list) {
        return static_cast<VQCmnListInfoFullList *>(list.info);
    }

    // Calls apply(record) with the full list's or the map's record, whose
    // shared fields have the same names; false for a simple list.
    template <class Apply> static bool withRecord(const VQCmnListHeader &list, Apply apply) {
        if (!list.isInit()) {
            return false;
        }
        if (isMapType(list.type)) {
            apply(*map(list));
            return true;
        }
        if (isFullListType(list.type)) {
            apply(*fullList(list));
            return true;
        }
        return false;
    }

    // The chains of a created list: the record itself for a list.
    static Chain *firstChain(const VQCmnListHeader &list) {
        return isMapType(list.type) ? map(list)->buckets : static_cast<Chain *>(list.info);
    }
    static unsigned long chainCount(const VQCmnListHeader &list) {
        return isMapType(list.type) ? map(list)->chains : 1;
    }
    static Chain *chainFor(const VQCmnListHeader &list, unsigned long hash) {
        return isMapType(list.type) ? map(list)->chainOf(hash) : static_cast<Chain *>(list.info);
    }

    // What the block of a map's chains holds in front of them: the
    // reciprocal of their count (2^64 / count, rounded up) that chainOf
    // multiplies by, and the map's load.
    struct ChainsHead {
        std::uint64_t reciprocal;
        std::uint32_t load;
        std::uint32_t unused;
    };
    static_assert(sizeof(ChainsHead) == VQCmnListInfoMap::kChainsOffset);
    static ChainsHead &headOf(Chain *chains) {
        return *reinterpret_cast<ChainsHead *>(reinterpret_cast<char *>(chains) -
                                               VQCmnListInfoMap::kChainsOffset);
    }
    // A map's chains, zeroed, behind their head.
    static Chain *makeChains(unsigned long count, std::uint32_t load = kLoadFactor) {
        Chain *chains = tryMakeChains(count, load);
        if (!chains) {
            outOfMemory();
        }
        return chains;
    }
    // The same, null when out of memory. count is below 2^32.
    static Chain *tryMakeChains(unsigned long count, std::uint32_t load) noexcept {
        constexpr std::size_t offset = VQCmnListInfoMap::kChainsOffset;
        void *block = vqcmn::os::heapAllocZeroed(1, offset + count * sizeof(Chain));
        if (!block) {
            return nullptr;
        }
        auto *head = static_cast<ChainsHead *>(block);
        head->reciprocal = ~std::uint64_t{0} / count + 1;
        head->load = load;
        return reinterpret_cast<Chain *>(static_cast<char *>(block) + offset);
    }
    static void freeChains(Chain *chains) {
        if (chains) {
            vqcmn::os::heapFree(reinterpret_cast<char *>(chains) - VQCmnListInfoMap::kChainsOffset);
        }
    }
    // The first chain that is not empty, or null.
    static Chain *firstFilledChain(const VQCmnListHeader &list) {
        Chain *chain = firstChain(list);
        Chain *end = chain + chainCount(list);
        for (; chain != end; ++chain) {
            if (chain->head) {
                return chain;
            }
        }
        return nullptr;
    }

    static void append(Chain &chain, VQCmnListEntry *entry) {
        if (chain.tail) {
            chain.tail->next = entry;
        } else {
            chain.head = entry;
        }
        chain.tail = entry;
    }
    // previous is the entry before entry in chain, or null for the head.
    static void unlink(Chain &chain, VQCmnListEntry *previous, VQCmnListEntry *entry) {
        if (previous) {
            previous->next = entry->next;
        } else {
            chain.head = entry->next;
        }
        if (chain.tail == entry) {
            chain.tail = previous;
        }
        entry->next = nullptr;
    }

    // The map chain that ends with entry: the chain of its stored key (or, in
    // a large map of objects, of the object's own key) when that chain ends
    // with it, else found by looking at every chain's tail.
    static Chain *chainEndingWith(const VQCmnListHeader &list, VQCmnListEntry *entry);

    // The chain an object of a KeyNone map of objects is filed in: by its own
    // key, chain 0 when it has none of the map's kind. When the object cannot
    // copy its key out, filing throws out of memory and a search gets null
    // (it must look everywhere).
    static Chain *chainForObject(const VQCmnListHeader &list, void *object, bool filing);

    // Whether the list is a KeyNone list of objects filed by their own keys.
    static bool objectsKeyThemselves(unsigned short type) {
        return keyKind(type) == KeyNone && dataKind(type) == DataObject;
    }
    static unsigned short objectKeyKind(unsigned short type) {
        return (type & ObjectTextKey) ? KeyText : KeyNumber;
    }

    // Moves the entry of object from chain `from` (where its key filed it)
    // to the end of the chain `to`, where an add would file it now, keeping
    // the entry: no reference, count or entry changes hands, as after an add
    // and a removal of the old entry. False when `from` holds no entry of
    // it.
    static bool moveEntry(VQCmnListHeader &list, Chain &from, Chain &to, void *object);

    // Entry removal shared by the removing operations: unlink, destroy, count
    // down, dirty.
    static void removeEntry(VQCmnListHeader &list, Chain &chain, VQCmnListEntry *previous,
                            VQCmnListEntry *entry);

    // Written only when it changes: the record's line is read by every
    // lookup of the list, and a rename changes nothing else on it.
    static void markDirty(const VQCmnListHeader &list) {
        withRecord(list, [](auto &record) {
            if (!(record.dirty & 1)) {
                record.dirty |= 1;
            }
        });
    }

    // Builds a block of n entries and puts them in front of the free chain;
    // no lock taken. Throws when out of memory.
    static void addBlock(VQCmnListHeader &list, unsigned long n);

    // The data of a new entry by the data kind's ownership rule, and its
    // release. Both throw nothing but makeData's out-of-memory exception.
    static unsigned long makeData(unsigned short type, void *data);
    static void releaseData(unsigned short type, unsigned long data) noexcept;
    // Puts an entry that is linked nowhere back (free chain or heap).
    static void recycle(VQCmnListHeader &list, VQCmnListEntry *entry) noexcept;
    // A heap copy of text; throws when out of memory.
    static VQCmnString *copyText(const char *text);
    static void freeText(VQCmnString *text) noexcept;

    // A text key is one heap block: the VQCmnString that the entry's key
    // points to, the text's hash and length, and the text that the string
    // refers to. A lookup compares hash and length before any byte and
    // reaches the text without a further pointer. copyKey throws when out of
    // memory; freeKey takes a key of copyKey or null.
    struct KeyBlock {
        VQCmnString string;
        std::uint32_t hash;
        std::uint32_t length;
        char *text() { return reinterpret_cast<char *>(this + 1); }
    };
    static VQCmnString *copyKey(const char *text);
    static void freeKey(VQCmnString *key) noexcept;
    static const KeyBlock *keyBlock(const VQCmnListEntry *entry) {
        return reinterpret_cast<const KeyBlock *>(textKey(entry));
    }
    // Replaces the data of an entry in place, by data kind.
    static void replaceData(unsigned short type, VQCmnListEntry *entry, void *data);
};

#endif // VQCMN_LIST_ENGINE_H
