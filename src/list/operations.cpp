// SPDX-License-Identifier: Apache-2.0
// Adding, walking, finding and removing entries.
#include "list/engine.h"
#include "platform/os/kernel.h"

#include <cstring>

namespace {

using Chain = VQCmnListEngine::Chain;

// A position is the entry's address under an opaque type, so null stands for the end of a walk or
// for no entry.
VQCmnListEntry *entryAt(tagVQCmnListPosition *position) {
    return reinterpret_cast<VQCmnListEntry *>(position);
}

tagVQCmnListPosition *positionOf(VQCmnListEntry *entry) {
    return reinterpret_cast<tagVQCmnListPosition *>(entry);
}

// Objects and interfaces are called through the pointer, so null is no datum.
bool refusesData(unsigned short type, void *data) {
    unsigned short kind = VQCmnListEngine::dataKind(type);
    return !data && (kind == DataObject || kind == DataInterface);
}

} // namespace

// Maps choose a chain first, while other lists put everything in the one chain that `info` points
// to. Returns null for an uninitialised list or refused data.
tagVQCmnListPosition *VQCmnListHeader::add(void *data, void *key, unsigned short keyKind) {
    if (!isInit() || refusesData(type, data)) {
        return nullptr;
    }
    VQCmnListEngine::autoLock(*this);
    if (VQCmnListEngine::isMapType(type)) {
        // An object that keys itself is filed by its own key, and the `key` argument then plays no
        // part in choosing the chain. Lookup by object relies on the same choice.
        Chain *chain = VQCmnListEngine::objectsKeyThemselves(type)
                           ? VQCmnListEngine::chainForObject(*this, data, true)
                           : VQCmnListEngine::chainFor(*this, VQCmnListEngine::hash(key, keyKind));
        VQCmnListEntry *entry = VQCmnListEngine::appendEntry(*this, *VQCmnListEngine::map(*this),
                                                             *chain, data, key, keyKind);
        // The entry is still used after this call, so growing the map has to leave entries at
        // their addresses.
        VQCmnListEngine::growIfFull(*this);
        return positionOf(entry);
    }
    Chain &chain = *static_cast<Chain *>(info);
    if (VQCmnListEngine::isFullListType(type)) {
        return positionOf(VQCmnListEngine::appendEntry(*this, *VQCmnListEngine::fullList(*this),
                                                       chain, data, key, keyKind));
    }
    VQCmnListEntry *entry = VQCmnListEngine::make(*this, data, key, keyKind);
    VQCmnListEngine::append(chain, entry);
    return positionOf(entry);
}

// Copies the caller's bytes into a temporary heap block, because add sizes its own copy by the
// block it is given. A null source is accepted only with size 0.
tagVQCmnListPosition *VQCmnListHeader::addMemory(void *source, unsigned long size, void *key,
                                                 unsigned short keyKind) {
    if (!isInit() || VQCmnListEngine::dataKind(type) != DataMemory || (!source && size)) {
        return nullptr;
    }
    void *block = vqcmn::os::heapAlloc(size);
    if (!block) {
        VQCmnListEngine::outOfMemory();
    }
    // add copies the block by its allocated size: the slack must not carry
    // stray bytes into the list.
    std::memset(block, 0, vqcmn::os::heapBlockSize(block));
    if (size) {
        std::memcpy(block, source, size);
    }
    tagVQCmnListPosition *position;
    try {
        position = add(block, key, keyKind);
    } catch (...) {
        // The temporary block belongs to this method whether add succeeds, returns null or throws,
        // so it is freed on both paths.
        vqcmn::os::heapFree(block);
        throw;
    }
    vqcmn::os::heapFree(block);
    return position;
}

// Only for unkeyed lists with a single chain: the new entry has no key to be filed or found by,
// and a map has no one front to put it at.
tagVQCmnListPosition *VQCmnListHeader::push(void *data) {
    if (!isInit() || VQCmnListEngine::isMapType(type) ||
        VQCmnListEngine::keyKind(type) != KeyNone || refusesData(type, data)) {
        return nullptr;
    }
    VQCmnListEngine::autoLock(*this);
    Chain &chain = *static_cast<Chain *>(info);
    VQCmnListEntry *entry = VQCmnListEngine::make(*this, data, nullptr, KeyNone);
    entry->next = chain.head;
    chain.head = entry;
    // The first entry of an empty list is both head and tail. Without this the next append would
    // find a head but no tail.
    if (!chain.tail) {
        chain.tail = entry;
    }
    VQCmnListEngine::count(*this, true);
    VQCmnListEngine::markDirty(*this);
    return positionOf(entry);
}

// Returns null for an empty list as well as for a stored 0, so a caller that keeps zeros has to
// test for emptiness first.
void *VQCmnListHeader::pop() {
    if (!isInit()) {
        return nullptr;
    }
    unsigned short kind = VQCmnListEngine::dataKind(type);
    // The other kinds would hand out what the removal destroys.
    if (kind != DataValue && kind != DataObject) {
        return nullptr;
    }
    tagVQCmnListPosition *start = getStartPosition();
    if (!start) {
        return nullptr;
    }
    void *data = reinterpret_cast<void *>(entryAt(start)->data);
    if (kind == DataObject) {
        // Must happen before removeHead, which destroys the entry and gives up what the list holds
        // of the object.
        VQCmnListEngine::makeData(type, data);
    }
    removeHead();
    return data;
}

// The data is only looked at: no reference is added for an object, and it stays owned by the list.
void *VQCmnListHeader::getHead() {
    tagVQCmnListPosition *start = getStartPosition();
    return start ? reinterpret_cast<void *>(entryAt(start)->data) : nullptr;
}

tagVQCmnListPosition *VQCmnListHeader::getStartPosition() {
    if (!isInit()) {
        return nullptr;
    }
    VQCmnListEngine::autoLockForReading(*this);
    Chain *chain = VQCmnListEngine::firstFilledChain(*this);
    return chain ? positionOf(chain->head) : nullptr;
}

// Returns the data at `position` and moves `position` on to the following entry, or to null at the
// end. As it has already moved on, the entry just returned may be removed without upsetting the
// walk.
void *VQCmnListHeader::getNext(tagVQCmnListPosition *&position, unsigned short keyKind,
                               void **key) const {
    VQCmnListEntry *entry = entryAt(position);
    if (!entry) {
        return nullptr;
    }
    VQCmnListEntry *next = entry->next;
    if (key) {
        getKey(entry, keyKind, key);
    }
    // Chains are linked only within themselves. With chains A, B / empty / C, the step after B
    // finds no next entry, passes the empty chain and goes on at C.
    if (!next && VQCmnListEngine::isMapType(type)) {
        // Go on with the next chain that is not empty.
        if (Chain *chain = VQCmnListEngine::chainEndingWith(*this, entry)) {
            Chain *end = VQCmnListEngine::firstChain(*this) + VQCmnListEngine::chainCount(*this);
            for (++chain; chain != end && !next; ++chain) {
                next = chain->head;
            }
        }
    }
    position = positionOf(next);
    return reinterpret_cast<void *>(entry->data);
}

// Entries have no numbers, so this walks from the start: index 2 takes three steps. `key` is
// rewritten at each step and ends with the key of the last entry visited.
void *VQCmnListHeader::getIndex(unsigned long index, unsigned short keyKind, void **key) {
    tagVQCmnListPosition *position = getStartPosition();
    void *data = nullptr;
    for (unsigned long counter = 0; counter <= index && position; ++counter) {
        data = getNext(position, keyKind, key);
    }
    return data;
}

// Strings are equal by their text, so a caller's separate copy finds the entry. Every other kind
// compares the stored word, which for objects and memory means the same address.
int VQCmnListHeader::hasObject(VQCmnListEntry *entry, void *data) const {
    if (!entry) {
        return 0;
    }
    if (VQCmnListEngine::dataKind(type) == DataString) {
        return VQCmnListEngine::sameText(
            VQCmnListEngine::textOf(reinterpret_cast<VQCmnString *>(entry->data)),
            VQCmnListEngine::textOf(static_cast<VQCmnString *>(data)));
    }
    return entry->data == reinterpret_cast<unsigned long>(data);
}

namespace {

struct Found {
    Chain *chain;
    VQCmnListEntry *previous;
    VQCmnListEntry *entry;
};

// Searches the half-open range from `chain` to `end` and stops at the first match. `previous`
// starts again at null for each chain, so null there means the match is a head, as removeEntry
// expects.
template <class Match> Found searchChains(Chain *chain, Chain *end, Match match) {
    for (; chain != end; ++chain) {
        VQCmnListEntry *previous = nullptr;
        for (VQCmnListEntry *entry = chain->head; entry; previous = entry, entry = entry->next) {
            if (match(entry)) {
                return {chain, previous, entry};
            }
        }
    }
    return {nullptr, nullptr, nullptr};
}

// The search of findObject and removeObject: in a map of objects that file
// themselves by their own keys only the object's chain, elsewhere everything.
Found searchObject(const VQCmnListHeader &list, unsigned short type, void *data) {
    auto match = [&](VQCmnListEntry *entry) { return list.hasObject(entry, data) != 0; };
    Chain *first = VQCmnListEngine::firstChain(list);
    if (VQCmnListEngine::isMapType(type) && VQCmnListEngine::objectsKeyThemselves(type) && data) {
        // An object is looked for only where its present key leads; if it is not there, no wider
        // search follows. An object whose key changed therefore has to be moved to its new chain
        // before it can be found. A null chain means the key could not be copied, and then all
        // chains are searched.
        if (Chain *chain = VQCmnListEngine::chainForObject(list, data, false)) {
            return searchChains(chain, chain + 1, match);
        }
    }
    return searchChains(first, first + VQCmnListEngine::chainCount(list), match);
}

} // namespace

tagVQCmnListPosition *VQCmnListHeader::findObject(void *data) {
    if (!isInit()) {
        return nullptr;
    }
    VQCmnListEngine::autoLockForReading(*this);
    return positionOf(searchObject(*this, type, data).entry);
}

int VQCmnListHeader::removeObject(void *data) {
    if (!isInit()) {
        return 0;
    }
    VQCmnListEngine::autoLock(*this);
    Found found = searchObject(*this, type, data);
    if (!found.entry) {
        return 0;
    }
    VQCmnListEngine::removeEntry(*this, *found.chain, found.previous, found.entry);
    return 1;
}

// The position is compared with the entries' addresses and not followed, so one that is not in
// this list returns 0. The search is also what supplies the chain and the preceding entry, which a
// singly linked list needs for unlinking.
int VQCmnListHeader::removeAt(tagVQCmnListPosition *position) {
    if (!isInit() || !position) {
        return 0;
    }
    VQCmnListEngine::autoLock(*this);
    VQCmnListEntry *wanted = entryAt(position);
    Chain *first = VQCmnListEngine::firstChain(*this);
    Found found = searchChains(first, first + VQCmnListEngine::chainCount(*this),
                               [wanted](VQCmnListEntry *entry) { return entry == wanted; });
    if (!found.entry) {
        return 0;
    }
    VQCmnListEngine::removeEntry(*this, *found.chain, found.previous, found.entry);
    return 1;
}

int VQCmnListHeader::removeHead() {
    if (!isInit()) {
        return 0;
    }
    VQCmnListEngine::autoLock(*this);
    Chain *chain = VQCmnListEngine::firstFilledChain(*this);
    if (!chain) {
        return 0;
    }
    // A head has nothing before it, hence the null. In a map this is the head of the first chain
    // that is not empty, the same entry getStartPosition gives.
    VQCmnListEngine::removeEntry(*this, *chain, nullptr, chain->head);
    return 1;
}

// Empties the chains first and then frees the blocks. Entries that own something have to be
// destroyed one by one while the blocks they lie in still exist.
void VQCmnListHeader::removeAll() {
    if (!isInit()) {
        return;
    }
    VQCmnListEngine::autoLock(*this);
    // Plain values with number keys or no keys leave nothing to release, so in a list with blocks
    // the walk over the entries can be skipped. A text key is owned memory and rules that out.
    bool blocks = (type & Blocks) != 0;
    bool ownsNothing =
        VQCmnListEngine::dataKind(type) == DataValue && VQCmnListEngine::keyKind(type) != KeyText;
    Chain *chain = VQCmnListEngine::firstChain(*this);
    Chain *end = chain + VQCmnListEngine::chainCount(*this);
    for (; chain != end; ++chain) {
        VQCmnListEntry *entry = chain->head;
        chain->head = nullptr;
        chain->tail = nullptr;
        if (blocks && ownsNothing) {
            // The blocks go as a whole below; their entries hold nothing.
            continue;
        }
        while (entry) {
            // Read before destroy, after which the entry may no longer be touched.
            VQCmnListEntry *next = entry->next;
            VQCmnListEngine::destroy(*this, entry);
            entry = next;
        }
    }
    VQCmnListEngine::withRecord(*this, [](auto &record) {
        VQCmnListEngine::setCount(record, 0);
        // Free entries lie inside the blocks released below, so the chain of them must be dropped
        // too, or a later add could take an entry from freed memory.
        record.freeEntries = nullptr;
        VQCmnListBlock *block = record.blocks;
        record.blocks = nullptr;
        while (block) {
            VQCmnListBlock *next = block->next;
            vqcmn::os::heapFree(block);
            block = next;
        }
        record.dirty |= 1;
    });
}
