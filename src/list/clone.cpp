// SPDX-License-Identifier: Apache-2.0
// Copying a whole list: same type, same chains, same order.
#include "list/engine.h"

int VQCmnListHeader::clone(VQCmnListHeader &source) {
    if (!source.isInit() || VQCmnListEngine::dataKind(source.type) == DataOwned) {
        return 0;
    }
    if (isInit() && VQCmnListEngine::dataKind(type) == DataOwned) {
        return 0;
    }
    // Cloning a list into a header of that same list would destroy the source.
    if (this == &source || (isInit() && info == source.info)) {
        return 0;
    }
    source.autoLock();

    VQCmnListConfig config(source.type);
    VQCmnListEngine::withRecord(
        source, [&](auto &record) { config.entriesPerBlock = record.entriesPerBlock; });
    if (VQCmnListEngine::isMapType(source.type)) {
        config.hashSize = VQCmnListEngine::map(source)->hashSize;
    }
    destroy();
    create(&config);
    // Entries are copied into the same chain numbers, so a grown map's copy
    // needs as many chains; it grows from the source's load.
    if (VQCmnListEngine::isMapType(type)) {
        const VQCmnListInfoMap &from = *VQCmnListEngine::map(source);
        if (from.chains != VQCmnListEngine::map(*this)->chains) {
            VQCmnListEngine::setChainCount(*this, from.chains, VQCmnListEngine::loadOf(from));
        } else {
            VQCmnListEngine::setLoad(*this, VQCmnListEngine::loadOf(from));
        }
    }

    unsigned long copied = 0;
    try {
        VQCmnListEngine::Chain *from = VQCmnListEngine::firstChain(source);
        VQCmnListEngine::Chain *to = VQCmnListEngine::firstChain(*this);
        unsigned long chains = VQCmnListEngine::chainCount(source);
        for (unsigned long i = 0; i < chains; ++i) {
            for (VQCmnListEntry *entry = from[i].head; entry; entry = entry->next) {
                VQCmnListEngine::append(to[i], cloneEntry(entry));
                ++copied;
            }
        }
    } catch (...) {
        // A half copy is no copy: the list stays created and empty.
        removeAll();
        throw;
    }
    VQCmnListEngine::withRecord(*this, [copied](auto &record) {
        VQCmnListEngine::setCount(record, copied);
        record.dirty |= 1;
    });
    return 1;
}
