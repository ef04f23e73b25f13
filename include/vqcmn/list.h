// SPDX-License-Identifier: Apache-2.0
// The list and map engine: VQCmnListHeader and its records.
//
// A VQCmnListHeader is a small handle (a record pointer, a 16-bit type word and
// a state byte) on a list or hash map that lives on the library's heap. The
// type word chooses list or map, a lock of the list's own, block allocation of
// entries, the key kind of the entries and the data kind, which says who owns
// what an entry holds: plain values are stored as they are, memory blocks,
// strings and VARIANTs are copied and freed, objects and interfaces are
// reference-counted, owned records are deleted with their entry.
//
// The header that created a list owns it and destroys it; a header assigned
// or copied from another one is a second handle of the same list that never
// destroys it and must not outlive it. An owner does not lock by itself: its
// users call lock()/unlock(). A second handle takes the list's lock at its
// first operation and keeps it until autoUnlock(), detach() or its end, so a
// thread can do several operations under one hold. Walks with positions take
// no lock and must run under the list's lock.
//
// A map whose type has Grows keeps about one entry per chain: when an add
// takes its entries past the chain count, it moves every entry, in one pass
// under the list's lock, to about twice as many chains (a table of primes,
// so that consecutive number hashes and text hashes keep spreading). Keys
// hash as always; entries never move in memory, so positions stay valid
// across a growth. A walk that adds to the map it walks may meet an entry
// twice or miss one once the map has grown, as entries change chains; a walk
// that only removes is safe. A growing map counts its entries exactly (also
// beyond 65,535), may pass 65,535 chains and never shrinks. When there is no
// memory to grow, it stays as it is and keeps working; it tries again at a
// later add. Grows is accepted only with Map.
//
// Entry data and number keys are pointer-sized (unsigned long). Running out of
// memory while making a list, block or entry throws VQCmnException(1,
// "Out of memory") and leaves the list as it was; every other failure is
// reported by result (0 or null). Operations other than create, destroy,
// detach, ensureType, clone, assignment, the type queries, getSyncObject,
// lock and unlock on a header that is not created return their failure result.
#ifndef VQCMN_LIST_H
#define VQCMN_LIST_H

#include <vqcmn/export.h>
#include <vqcmn/frame.h>
#include <vqcmn/string.h>
#include <vqcmn/sync.h>
#include <vqcmn/thread_annotations.h>

class VQCmnObject;
class VQCmnData;
class VQCmnVariant;
struct VQCmnListEngine;

// The type word of a list: one of List and Map, optional Grows (maps only),
// Counted, Blocks, Lock and ObjectTextKey, one key kind (mask 0x0030) and one
// data kind (mask 0x0007). The enumerators are plain integers that combine
// with |; they are also global names unless VQCMN_NO_GLOBAL_ENUMERATORS is
// defined (then vqcmn::List, vqcmn::Lock, ...).
namespace vqcmn {
enum ListType : unsigned short {
    NotCreated = 0x8000,
    List = 0x4000,
    Map = 0x2000,
    Grows = 0x1000,
    Counted = 0x0400,
    Blocks = 0x0200,
    Lock = 0x0100,
    ObjectTextKey = 0x0040,
    KeyMask = 0x0030,
    KeyNone = 0x0010,
    KeyNumber = 0x0020,
    KeyText = 0x0030,
    DataMask = 0x0007,
    DataValue = 1,
    DataMemory = 2,
    DataString = 3,
    DataObject = 4,
    DataVariant = 5,
    DataInterface = 6,
    DataOwned = 7,
};
} // namespace vqcmn
using VQCmnListType = vqcmn::ListType;
#ifndef VQCMN_NO_GLOBAL_ENUMERATORS
using enum vqcmn::ListType;
#endif

// The argument of create.
class VQCMN_API VQCmnListConfig {
public:
    VQCmnListConfig() : type(0x4011), entriesPerBlock(10), hashSize(17) {}
    VQCmnListConfig(unsigned short listType, unsigned char entries = 10, unsigned short chains = 17)
        : type(listType), entriesPerBlock(entries), hashSize(chains) {}

    unsigned short type;
    // Entries per allocation block; 0 means 10.
    unsigned char entriesPerBlock;
    // Chains of a map; 0 means 17.
    unsigned short hashSize;
};

class VQCMN_API VQCmnListEntry {
public:
    VQCmnListEntry() : data(0), next(nullptr) {}

    // The value, or the pointer to what the entry holds.
    unsigned long data;
    VQCmnListEntry *next;
};

class VQCMN_API VQCmnListEntryWithKey : public VQCmnListEntry {
public:
    VQCmnListEntryWithKey() : key(0) {}

    // The number, or a pointer to the VQCmnString the entry owns.
    unsigned long key;
};

// One heap allocation: this link to the block allocated before, followed by
// the block's entries.
class VQCMN_API VQCmnListBlock {
public:
    VQCmnListBlock() : next(nullptr) {}

    VQCmnListBlock *next;
};

// The record of a simple list; also the pair (head, tail) of one map chain.
class VQCMN_API VQCmnListInfoSimpleList {
public:
    VQCmnListInfoSimpleList() : head(nullptr), tail(nullptr) {}

    VQCmnListEntry *head;
    VQCmnListEntry *tail;
};

// The record of a list with Lock, Blocks or Counted. Its destructor destroys
// and frees the lock.
class VQCMN_API VQCmnListInfoFullList : public VQCmnListInfoSimpleList {
public:
    VQCmnListInfoFullList()
        : sync(nullptr), freeEntries(nullptr), blocks(nullptr), count(0), entriesPerBlock(10),
          dirty(0) {}
    ~VQCmnListInfoFullList();
    VQCmnListInfoFullList(const VQCmnListInfoFullList &) = default;
    VQCmnListInfoFullList &operator=(const VQCmnListInfoFullList &) = default;

    VQCmnSync *sync;
    VQCmnListEntry *freeEntries;
    VQCmnListBlock *blocks;
    // 0xFFFF: too many to count, getCount walks.
    unsigned short count;
    unsigned char entriesPerBlock;
    unsigned char dirty;
};

// The record of a map. Its destructor destroys and frees the lock.
class VQCMN_API VQCmnListInfoMap {
public:
    VQCmnListInfoMap()
        : buckets(nullptr), sync(nullptr), freeEntries(nullptr), blocks(nullptr), count(0),
          hashSize(17), entriesPerBlock(10), dirty(0), chains(17), entries(0) {}
    ~VQCmnListInfoMap();
    VQCmnListInfoMap(const VQCmnListInfoMap &) = default;
    VQCmnListInfoMap &operator=(const VQCmnListInfoMap &) = default;

    // hash modulo count for a 32-bit hash, by two multiplications with
    // reciprocal = 2^64 / count rounded up, instead of a division; exact for
    // every count below 2^32.
    static unsigned long chainIndex(unsigned long hash, unsigned long count,
                                    unsigned long long reciprocal) {
        if (hash > 0xFFFFFFFFul) {
            return hash % count;
        }
        __extension__ typedef unsigned __int128 Wide;
        const unsigned long long fraction = reciprocal * hash;
        return static_cast<unsigned long>((static_cast<Wide>(fraction) * count) >> 64);
    }
    // The chain of a hash. Every lookup pays for it, so the engine keeps the
    // reciprocal of the chain count in the chains' block, kChainsOffset bytes
    // in front of buckets.
    VQCmnListInfoSimpleList *chainOf(unsigned long hash) const {
        const unsigned long long reciprocal = *reinterpret_cast<const unsigned long long *>(
            reinterpret_cast<const char *>(buckets) - kChainsOffset);
        return &buckets[chainIndex(hash, chains, reciprocal)];
    }
    static constexpr unsigned long kChainsOffset = 16;

    // `chains` chains.
    VQCmnListInfoSimpleList *buckets;
    VQCmnSync *sync;
    VQCmnListEntry *freeEntries;
    VQCmnListBlock *blocks;
    // 0xFFFF: too many to count, getCount walks (a growing map reads entries).
    unsigned short count;
    // The chain count; 0xFFFF once a growing map has passed 65,535 chains.
    unsigned short hashSize;
    unsigned char entriesPerBlock;
    unsigned char dirty;
    // The chain count, also beyond 65,535.
    unsigned int chains;
    // The exact number of entries.
    unsigned long entries;
};

// The position of a walk: the address of an entry, null at the end. Valid
// until its entry is removed.
struct tagVQCmnListPosition;

class VQCMN_API VQCMN_CAPABILITY("list lock") VQCmnListHeader {
public:
    VQCmnListHeader();
    // A second handle of other's list, as assignment makes it.
    VQCmnListHeader(const VQCmnListHeader &other);
    // Gives back a held auto-lock; the owner destroys the list.
    ~VQCmnListHeader();
    // Gives up this header's own list (destroying it when owner), then becomes
    // an armed second handle of other's list.
    VQCmnListHeader &operator=(const VQCmnListHeader &other);

    // 1 when created; 0 when created already or config is null or names
    // neither List nor Map. Throws when out of memory.
    int create(VQCmnListConfig *config);
    // Removes every entry and frees the list, also through a second handle.
    void destroy();
    // Forgets the list without touching it.
    void detach();
    // Makes sure every bit is in the type; a created list is made anew, empty,
    // when bits are missing. Bits holding NotCreated are refused.
    void ensureType(unsigned short bits);

    int isInit() const { return (type & vqcmn::NotCreated) == 0; }
    int isList() const { return isInit() && (type & vqcmn::List) != 0; }
    int isMap() const { return isInit() && (type & vqcmn::Map) != 0; }
    unsigned short getType() const { return type; }
    // 1 when this header created its list (and destroys it at its end), 0
    // for a second handle or a header without a list.
    int isOwner() const;

    // The list's own lock (type Lock); nothing otherwise. State is untouched.
    void lock() VQCMN_ACQUIRE();
    void unlock() VQCMN_RELEASE();
    // The list's lock in shared mode (VQCmnSync::lockShared), for a thread
    // that only reads: the operations that only read (findKey, findObject,
    // getStartPosition and the walks from it, getHead, getIndex, getCount,
    // isEmpty) then auto-lock nothing, through any header of the list. A
    // writing operation under it takes the lock exclusively on top (see
    // VQCmnSync for when that waits for ever). State is untouched.
    void lockShared() VQCMN_ACQUIRE_SHARED();
    void unlockShared() VQCMN_RELEASE_SHARED();
    // Takes the lock when armed; gives back a lock the auto-lock holds. The
    // analysis does not see these: the hold lasts until autoUnlock or a
    // handle's destructor, in another function.
    void autoLock();
    void autoUnlock();
    // 0: give back a held auto-lock and stop auto-locking; nonzero: arm again.
    void doAutoLock(int on);
    VQCmnSync *getSyncObject() const;

    // Counts by walking for a simple list and beyond 65,534 entries.
    unsigned long getCount();
    int isEmpty();

    // 1 for a full list or map, 0 for a simple list (which is always dirty).
    int setDirty(int dirty);
    int isDirty() const;

    // Reserves a block of n entries ahead (Blocks only); 1 when done.
    int createBlock(unsigned long n);
    // The size of blocks made later (Blocks or Map only); 1 when stored.
    int setDefaultBlockElements(unsigned char n);

    // ---- Keys -------------------------------------------------------------
    // key is read by keyKind: a number (KeyNumber), a text (KeyText), nothing.

    unsigned long hashKey(void *key, unsigned short keyKind) const;
    // Whether the entry has that key; wrong key kinds never match.
    int hasKey(VQCmnListEntry *entry, void *key, unsigned short keyKind) const;
    // Fetches the entry's key into *out: an unsigned long for number keys, a
    // VQCmnString for text keys. A list with stored keys answers with its own
    // kind; a KeyNone list of objects asks the object for keyKind.
    int getKey(VQCmnListEntry *entry, unsigned short keyKind, void **out) const;
    // The object's own key of keyKind into *out (DataObject lists only); 0
    // when it has none of that kind or cannot copy its text key out.
    int getObjectKey(void *object, unsigned short keyKind, void **out) const;
    // The data of the first entry with the key, null when none; an object
    // comes with a reference for the caller. *found (may be null) tells a
    // stored 0 from a missing key.
    void *findKey(void *key, unsigned short keyKind, int *found = nullptr) {
        // A number key among values in a list that needs no auto-lock now (the
        // item tables of a server) is looked up inline; all else out of line.
        // Qualified names: an application may have switched the global ones
        // off and use List, Map, ... for its own.
        const bool quick = (type & (vqcmn::NotCreated | vqcmn::KeyMask)) == vqcmn::KeyNumber &&
                           (type & vqcmn::DataMask) != vqcmn::DataObject &&
                           keyKind == vqcmn::KeyNumber && (state & kAutoLockMask) != kArmed;
        if (!quick) {
            return findKeyGenerally(key, keyKind, found);
        }
        const unsigned long number = reinterpret_cast<unsigned long>(key);
        const VQCmnListEntry *entry =
            (type & vqcmn::Map)
                ? static_cast<const VQCmnListInfoMap *>(info)->chainOf(number >> 4)->head
                : static_cast<const VQCmnListInfoSimpleList *>(info)->head;
        // Most lookups of a map that is not overfull end at the chain's first
        // entry: that test stands before the walk.
        if (entry && static_cast<const VQCmnListEntryWithKey *>(entry)->key != number) {
            do {
                entry = entry->next;
            } while (entry && static_cast<const VQCmnListEntryWithKey *>(entry)->key != number);
        }
        if (found) {
            *found = entry != nullptr;
        }
        return entry ? reinterpret_cast<void *>(entry->data) : nullptr;
    }
    int removeKey(void *key, unsigned short keyKind);
    // Replaces the data of the entry with the key, or adds one. In a KeyNone
    // list of objects the object's own key is used; other KeyNone lists give
    // null.
    tagVQCmnListPosition *update(void *data, void *key = nullptr, unsigned short keyKind = 0);

    // ---- Entries ------------------------------------------------------------

    // Appends (to the key's chain in a map); duplicates are allowed. Null is
    // refused for objects and interfaces, here and in push and update.
    tagVQCmnListPosition *add(void *data, void *key = nullptr, unsigned short keyKind = 0);
    // Adds a copy of size bytes of source (DataMemory lists only).
    tagVQCmnListPosition *addMemory(void *source, unsigned long size, void *key = nullptr,
                                    unsigned short keyKind = 0);
    // Puts an entry without key in front (KeyNone lists only, not maps).
    tagVQCmnListPosition *push(void *data);
    // Removes the first entry and hands over its value or the list's reference
    // on its object; null for other data kinds, which would hand out what the
    // removal destroys.
    void *pop();
    // The first entry's data; no reference is added.
    void *getHead();
    tagVQCmnListPosition *getStartPosition();
    // The data at position, which moves on (across empty chains of a map);
    // takes no lock. With key, the entry's key is fetched as getKey does.
    void *getNext(tagVQCmnListPosition *&position, unsigned short keyKind = 0,
                  void **key = nullptr) const;
    // The data of entry number index; past the end the last entry's.
    void *getIndex(unsigned long index, unsigned short keyKind = 0, void **key = nullptr);
    tagVQCmnListPosition *findObject(void *data);
    // Texts compare by contents in a DataString list, all else by value.
    int hasObject(VQCmnListEntry *entry, void *data) const;
    // A position of another list is not found: 0.
    int removeAt(tagVQCmnListPosition *position);
    int removeHead();
    int removeObject(void *data);
    // Removes every entry; blocks go back to the heap.
    void removeAll();
    // Makes this header the owner of a copy of source (destroying what it had);
    // 0 when source is not created or either holds DataOwned entries.
    int clone(VQCmnListHeader &source);

protected:
    friend struct VQCmnListEngine;

    // Does nothing: callers test isInit first.
    void checkInit() const {}
    // findKey for every list but the number-keyed ones it handles inline.
    void *findKeyGenerally(void *key, unsigned short keyKind, int *found);
    VQCmnListEntry *allocateEntry();
    VQCmnListEntry *createEntry(void *data, void *key, unsigned short keyKind);
    void destroyEntry(VQCmnListEntry *entry);
    VQCmnListEntry *cloneEntry(VQCmnListEntry *entry);
    void updateCount(int up);

    // VQCmnListInfoSimpleList, VQCmnListInfoFullList or VQCmnListInfoMap.
    void *info;
    unsigned short type;
    // Bits 0-1: the auto-lock (armed, held, off). Bit 7: the header owns
    // the record.
    unsigned char state;
    static constexpr unsigned char kAutoLockMask = 0x03;
    static constexpr unsigned char kArmed = 1;
    static constexpr unsigned char kHeld = 2;
    static constexpr unsigned char kOff = 3;
    static constexpr unsigned char kOwner = 0x80;
};

#endif // VQCMN_LIST_H
