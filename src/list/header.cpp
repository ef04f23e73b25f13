// SPDX-License-Identifier: Apache-2.0
// The list header: creation and destruction of records, handles, the
// auto-lock, the count and the dirty flag.
#include "list/engine.h"
#include "frame/on_heap.h"
#include "platform/os/kernel.h"
#include "sync/shared_access.h"

#include <new>

namespace {

// A type create accepts: exactly one of List and Map, not NotCreated, Grows
// only with Map.
bool isCreatableType(unsigned short type) {
    if ((type & NotCreated) || ((type & Grows) && !(type & Map))) {
        return false;
    }
    bool list = (type & List) != 0;
    bool map = (type & Map) != 0;
    return list != map;
}

} // namespace

void VQCmnListEngine::outOfMemory() {
    // Does not return, so callers such as allocateOrThrow can use their block afterwards without
    // another check.
    throw VQCmnException(1, "Out of memory");
}

VQCmnListInfoFullList::~VQCmnListInfoFullList() {
    // The record owns its sync object, so destroying a half-built record in create also gives back
    // a sync already made.
    vqcmn::frame::destroyOnHeap(sync);
}

VQCmnListInfoMap::~VQCmnListInfoMap() {
    vqcmn::frame::destroyOnHeap(sync);
}

VQCmnListHeader::VQCmnListHeader() : info(nullptr), type(NotCreated), state(kArmed) {}

// A copy is a second handle on the same record, without kOwner. No references are counted, so the
// owner must outlive every use of the copy.
VQCmnListHeader::VQCmnListHeader(const VQCmnListHeader &other)
    : info(other.info), type(other.type), state(kArmed) {}

VQCmnListHeader::~VQCmnListHeader() {
    if (!isInit()) {
        return;
    }
    // Handles that do not own the list must also give back a held auto-lock, or it would stay
    // taken for the others.
    autoUnlock();
    if (state & kOwner) {
        destroy();
    }
}

VQCmnListHeader &VQCmnListHeader::operator=(const VQCmnListHeader &other) {
    // Assigning a list to itself, or a handle of this very list, must not
    // destroy the list that the result would then point to.
    if (this == &other || (isInit() && info == other.info)) {
        return *this;
    }
    if (isInit()) {
        autoUnlock();
        if (state & kOwner) {
            destroy();
        }
    }
    info = other.info;
    type = other.type;
    // Ownership does not pass on assignment: the source keeps it, and this handle starts with its
    // auto-lock armed.
    state = kArmed;
    return *this;
}

int VQCmnListHeader::create(VQCmnListConfig *config) {
    if (isInit() || !config || !isCreatableType(config->type)) {
        return 0;
    }
    unsigned short listType = config->type;
    unsigned short hashSize = config->hashSize ? config->hashSize : 17;
    // A default is needed because allocate takes an entry straight after adding a block, and a
    // block of 0 entries would give it none.
    unsigned char entriesPerBlock = config->entriesPerBlock ? config->entriesPerBlock : 10;

    if (VQCmnListEngine::isMapType(listType)) {
        VQCmnListInfoMap *record = vqcmn::frame::createOnHeap<VQCmnListInfoMap>();
        try {
            if (listType & Lock) {
                record->sync = vqcmn::frame::createOnHeap<VQCmnSync>();
            }
            record->buckets = VQCmnListEngine::makeChains(hashSize);
        } catch (...) {
            vqcmn::frame::destroyOnHeap(record);
            throw;
        }
        // Both fields start equal. When the map grows, chains holds the real number and hashSize
        // stops at 0xFFFF: with 70000 chains it reads 65535.
        record->hashSize = hashSize;
        record->chains = hashSize;
        record->entriesPerBlock = entriesPerBlock;
        listType |= Blocks;
        // Set only once everything that can throw is done, so a failed create leaves the header
        // uncreated.
        info = record;
    } else if (VQCmnListEngine::isFullListType(listType)) {
        VQCmnListInfoFullList *record = vqcmn::frame::createOnHeap<VQCmnListInfoFullList>();
        try {
            if (listType & Lock) {
                record->sync = vqcmn::frame::createOnHeap<VQCmnSync>();
            }
        } catch (...) {
            vqcmn::frame::destroyOnHeap(record);
            throw;
        }
        record->entriesPerBlock = entriesPerBlock;
        info = record;
    } else {
        info = vqcmn::frame::createOnHeap<VQCmnListInfoSimpleList>();
    }
    type = listType;
    // The creating header owns the record and starts with its auto-lock off, unlike copies, until
    // doAutoLock(1) arms it.
    state = kOwner | kOff;
    return 1;
}

// The lock taken here is never given back: it goes with the list (so the
// analysis, which expects it given back, does not look here).
void VQCmnListHeader::destroy() VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    if (!isInit()) {
        return;
    }
    lock();
    removeAll();
    autoUnlock();
    if (VQCmnListEngine::isMapType(type)) {
        VQCmnListInfoMap *record = VQCmnListEngine::map(*this);
        VQCmnListEngine::setCount(*record, 0);
        VQCmnListEngine::freeChains(record->buckets);
        vqcmn::frame::destroyOnHeap(record);
    } else if (VQCmnListEngine::isFullListType(type)) {
        VQCmnListInfoFullList *record = VQCmnListEngine::fullList(*this);
        record->count = 0;
        vqcmn::frame::destroyOnHeap(record);
    } else {
        vqcmn::frame::destroyOnHeap(static_cast<VQCmnListInfoSimpleList *>(info));
    }
    info = nullptr;
    type = NotCreated;
}

int VQCmnListHeader::isOwner() const {
    return isInit() && (state & kOwner) != 0 ? 1 : 0;
}

// Lets go of the record without destroying it, even if this header was the owner. The unlock comes
// first because it needs info and type.
void VQCmnListHeader::detach() {
    if (!isInit()) {
        return;
    }
    autoUnlock();
    state = kArmed;
    type = NotCreated;
    info = nullptr;
}

void VQCmnListHeader::ensureType(unsigned short bits) {
    if ((bits & NotCreated) || (type & bits) == bits) {
        return;
    }
    if (!isInit()) {
        type |= bits;
        return;
    }
    // Only the type is carried over, not the entries: an existing list is replaced by an empty
    // one. Asking a List for Map sets both bits, which is refused below, so that list stays
    // unchanged.
    VQCmnListConfig config(type | bits);
    // A type that create would refuse must not cost the list it replaces.
    if (!isCreatableType(config.type)) {
        return;
    }
    // The new list is made before the old one goes, so that running out of
    // memory leaves the old list as it was.
    VQCmnListHeader fresh;
    fresh.create(&config);
    destroy();
    info = fresh.info;
    type = fresh.type;
    state = fresh.state;
    // Cleared so that the destructor of fresh does not destroy the record just taken over.
    fresh.info = nullptr;
    fresh.type = NotCreated;
}

// The lock is made with the list and found through it: the analysis sees the
// header as the lock and takes these two on trust.
void VQCmnListHeader::lock() VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    if (VQCmnSync *sync = getSyncObject()) {
        sync->lock();
    }
}

void VQCmnListHeader::unlock() VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    if (VQCmnSync *sync = getSyncObject()) {
        sync->unlock();
    }
}

void VQCmnListHeader::lockShared() {
    if (VQCmnSync *sync = getSyncObject()) {
        sync->lockShared();
    }
}

void VQCmnListHeader::unlockShared() {
    if (VQCmnSync *sync = getSyncObject()) {
        sync->unlockShared();
    }
}

bool VQCmnListEngine::readsShared(const VQCmnListHeader &list) noexcept {
    const vqcmn::sync::ThreadState *state = vqcmn::sync::peekThreadState();
    if (!state) {
        return false;
    }
    const VQCmnSync *sync = list.getSyncObject();
    return sync && vqcmn::sync::SharedAccess::holdsShared(*sync, *state);
}

// The auto-lock's hold ends in autoUnlock or a handle's destructor, which the
// analysis cannot follow.
void VQCmnListHeader::autoLock() VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    if ((state & kAutoLockMask) == kArmed) {
        lock();
        state = static_cast<unsigned char>((state & ~kAutoLockMask) | kHeld);
    }
}

void VQCmnListHeader::autoUnlock() VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    if ((state & kAutoLockMask) == kHeld) {
        unlock();
        state = static_cast<unsigned char>((state & ~kAutoLockMask) | kArmed);
    }
}

void VQCmnListHeader::doAutoLock(int on) {
    if (on) {
        if ((state & kAutoLockMask) == kOff) {
            state = static_cast<unsigned char>((state & ~kAutoLockMask) | kArmed);
        }
        return;
    }
    // The hold must be released before the state turns off, because autoUnlock acts only on a held
    // state.
    autoUnlock();
    state = static_cast<unsigned char>(state | kOff);
}

VQCmnSync *VQCmnListHeader::getSyncObject() const {
    if (!isInit() || !(type & Lock)) {
        return nullptr;
    }
    VQCmnSync *sync = nullptr;
    VQCmnListEngine::withRecord(*this, [&](auto &record) { sync = record.sync; });
    return sync;
}

void VQCmnListHeader::updateCount(int up) {
    VQCmnListEngine::count(*this, up != 0);
}

unsigned long VQCmnListHeader::getCount() {
    if (!isInit()) {
        return 0;
    }
    VQCmnListEngine::autoLockForReading(*this);
    if (type & Grows) {
        return VQCmnListEngine::map(*this)->entries;
    }
    unsigned long stored = 0xFFFF;
    VQCmnListEngine::withRecord(*this, [&](auto &record) { stored = record.count; });
    if (stored != 0xFFFF) {
        return stored;
    }
    unsigned long counted = 0;
    VQCmnListEngine::Chain *chain = VQCmnListEngine::firstChain(*this);
    VQCmnListEngine::Chain *end = chain + VQCmnListEngine::chainCount(*this);
    for (; chain != end; ++chain) {
        for (VQCmnListEntry *entry = chain->head; entry; entry = entry->next) {
            ++counted;
        }
    }
    return counted;
}

int VQCmnListHeader::isEmpty() {
    // A grown map may have many empty chains to look through; its exact
    // count answers at once.
    if (isInit() && (type & Grows)) {
        VQCmnListEngine::autoLockForReading(*this);
        return VQCmnListEngine::map(*this)->entries == 0;
    }
    return getStartPosition() == nullptr;
}

int VQCmnListHeader::setDirty(int dirty) {
    return VQCmnListEngine::withRecord(*this, [dirty](auto &record) {
        // Changes only the lowest bit and keeps the rest: clearing a value of 5 leaves 4. The flag
        // sits in the record, so all handles of the list share it.
        record.dirty = static_cast<unsigned char>(dirty ? (record.dirty | 1) : (record.dirty & ~1));
    });
}

int VQCmnListHeader::isDirty() const {
    // Stays 1, reporting dirty, if withRecord finds no record to read.
    int dirty = 1;
    VQCmnListEngine::withRecord(*this, [&](auto &record) { dirty = record.dirty & 1; });
    return dirty;
}

int VQCmnListHeader::createBlock(unsigned long n) {
    // Zero is refused because addBlock would then set the free chain to null and lose the entries
    // waiting there.
    if (n == 0 || !isInit() || !(type & Blocks)) {
        return 0;
    }
    autoLock();
    VQCmnListEngine::addBlock(*this, n);
    return 1;
}

int VQCmnListHeader::setDefaultBlockElements(unsigned char n) {
    if (n == 0 || !(type & (Blocks | Map))) {
        return 0;
    }
    // Applies to blocks that allocate adds later; existing blocks keep their size.
    return VQCmnListEngine::withRecord(*this, [n](auto &record) { record.entriesPerBlock = n; });
}
