// SPDX-License-Identifier: Apache-2.0
// Keys and maps: the hash, the key test, and the keyed operations.
#include "list/engine.h"

#include <vqcmn/object.h>

#include <atomic>
#include <cstdint>

namespace {

// The caller's key, or the object's own key in a KeyNone list of objects.
// The text of a text key lives in `text` for as long as the caller needs it.
struct KeyArgument {
    // A number key travels in the pointer's own bits, so key 0 is a null pointer here. A text key
    // points to its first character, in the caller's buffer or in `text`.
    void *key;
    unsigned short kind;
    VQCmnString text;
};

// Whether the object gave its key of the list's kind: it has none of that
// kind (filed in chain 0), or it has a text key but could not copy it out,
// which is running out of memory, not a key to file by.
enum class ObjectKey { Had, None, Lost };

// Fills `argument` as if the caller had passed the object's key. The kind comes from the list's
// type, and the object is asked with hasKeyType before getKey, so for text a failing getKey can
// only mean Lost. For numbers both refusals mean None, since copying a number needs no memory.
ObjectKey objectKey(unsigned short type, void *object, KeyArgument &argument) {
    auto *held = static_cast<VQCmnObject *>(object);
    argument.kind = VQCmnListEngine::objectKeyKind(type);
    if (argument.kind == KeyText) {
        if (!held->hasKeyType(VQCmnObject::kTextKey)) {
            return ObjectKey::None;
        }
        if (!held->getKey(argument.text)) {
            return ObjectKey::Lost;
        }
        // The key points into argument.text, so it is valid only while `argument` lives and its
        // text is unchanged.
        argument.key = const_cast<char *>(static_cast<const char *>(argument.text));
        return ObjectKey::Had;
    }
    unsigned long number = 0;
    if (!held->hasKeyType(VQCmnObject::kNumberKey) || !held->getKey(number)) {
        return ObjectKey::None;
    }
    argument.key = reinterpret_cast<void *>(number);
    return ObjectKey::Had;
}

// Null until setTextKeyHashInPlace stores a function; while it is null, text keys are hashed from
// a copy.
std::atomic<VQCmnListEngine::TextKeyHashInPlace> textKeyHashInPlace{nullptr};

// The hash of the object's own key of the list's kind, when it has one.
ObjectKey objectKeyHash(unsigned short type, void *object, unsigned long &hash) {
    auto *held = static_cast<VQCmnObject *>(object);
    if (VQCmnListEngine::objectKeyKind(type) == KeyText) {
        std::uint32_t inPlace = 0;
        // The acquire pairs with the release in the setter, so whatever was written before the
        // function was installed is visible when it is called here.
        const auto hasher = textKeyHashInPlace.load(std::memory_order_acquire);
        // A hasher that returns false has not decided anything: the code goes on to the copying
        // path. When it does answer, its value must equal hashText of the same key, or one object
        // would be looked for in a different chain from the one it was filed in.
        if (hasher && hasher(held, inPlace)) {
            hash = inPlace;
            return ObjectKey::Had;
        }
        if (!held->hasKeyType(VQCmnObject::kTextKey)) {
            return ObjectKey::None;
        }
        VQCmnString text;
        if (!held->getKey(text)) {
            return ObjectKey::Lost;
        }
        hash = VQCmnListEngine::hashText(text);
        return ObjectKey::Had;
    }
    unsigned long number = 0;
    if (!held->hasKeyType(VQCmnObject::kNumberKey) || !held->getKey(number)) {
        return ObjectKey::None;
    }
    // Goes through the same hash function as a number key passed by a caller, so both ways of
    // naming the key lead to the same chain.
    hash = VQCmnListEngine::hash(reinterpret_cast<void *>(number), KeyNumber);
    return ObjectKey::Had;
}

// chainEndingWith compares with >, so a map of 64 chains is scanned tail by tail and one of 65
// asks the object for its key first.
constexpr unsigned long kTailsWorthAKey = 64;

} // namespace

// Picks the chain by the object's own key. With `filing` set, a key that cannot be copied ends in
// outOfMemory, and add dereferences the result untested, relying on that call not to return.
// Without it the caller gets null and must search more widely, as searchObject and chainEndingWith
// do.
VQCmnListEngine::Chain *VQCmnListEngine::chainForObject(const VQCmnListHeader &list, void *object,
                                                        bool filing) {
    unsigned long hash = 0;
    switch (objectKeyHash(list.type, object, hash)) {
    case ObjectKey::Had:
        return chainFor(list, hash);
    case ObjectKey::None:
        return firstChain(list);
    case ObjectKey::Lost:
        break;
    }
    if (filing) {
        outOfMemory();
    }
    return nullptr;
}

// An object without a key of the list's kind still counts as success and leaves the hash at 0;
// false is returned only for a key that could not be copied out.
bool VQCmnListEngine::objectHash(unsigned short type, void *object, unsigned long &hash) {
    hash = 0;
    return objectKeyHash(type, object, hash) != ObjectKey::Lost;
}

void VQCmnListEngine::setTextKeyHashInPlace(TextKeyHashInPlace hasher) noexcept {
    textKeyHashInPlace.store(hasher, std::memory_order_release);
}

// Finds the chain whose tail is this entry, which getNext needs because an entry does not record
// its chain. In a map it first tries the chain the key suggests and then scans all tails; null
// means the entry is no chain's tail. A list that is not a map has one chain, returned without
// looking at its tail.
VQCmnListEngine::Chain *VQCmnListEngine::chainEndingWith(const VQCmnListHeader &list,
                                                         VQCmnListEntry *entry) {
    if (!isMapType(list.type)) {
        return static_cast<Chain *>(list.info);
    }
    Chain *guess = nullptr;
    switch (keyKind(list.type)) {
    case KeyNumber:
        guess = chainFor(list, hash(reinterpret_cast<void *>(keyed(entry)->key), KeyNumber));
        break;
    case KeyText:
        // The hash kept with the text key is used, so the text need not be hashed again.
        guess = chainFor(list, keyBlock(entry)->hash);
        break;
    default:
        // Asking an object for its key costs more than looking at a few
        // dozen tails, so only large maps of objects ask.
        if (objectsKeyThemselves(list.type) && chainCount(list) > kTailsWorthAKey) {
            // Passing false for `filing` turns a key that cannot be copied into a null guess, and
            // the scan below takes over.
            guess = chainForObject(list, reinterpret_cast<void *>(entry->data), false);
        }
        break;
    }
    // An entry added with a key of another kind than the map's is filed by
    // that key's hash, so the guess must be confirmed.
    if (guess && guess->tail == entry) {
        return guess;
    }
    Chain *chain = firstChain(list);
    Chain *end = chain + chainCount(list);
    for (; chain != end; ++chain) {
        if (chain->tail == entry) {
            return chain;
        }
    }
    return nullptr;
}

// `previous` must be the entry just before `entry` in `chain`, or null when it is the head.
// Destroying comes last because the entry has to be out of the chain before it goes away.
void VQCmnListEngine::removeEntry(VQCmnListHeader &list, Chain &chain, VQCmnListEntry *previous,
                                  VQCmnListEntry *entry) {
    unlink(chain, previous, entry);
    count(list, false);
    markDirty(list);
    destroy(list, entry);
}

// Relinks the first entry of `from` that holds this object to the tail of `to`. With A, B, C in
// `from`, moving B leaves A, C there. The entry itself is kept, so positions pointing to it stay
// good and the count does not change. False means `from` does not hold the object.
bool VQCmnListEngine::moveEntry(VQCmnListHeader &list, Chain &from, Chain &to, void *object) {
    VQCmnListEntry *previous = nullptr;
    VQCmnListEntry *entry = from.head;
    while (entry && entry->data != reinterpret_cast<unsigned long>(object)) {
        previous = entry;
        entry = entry->next;
    }
    if (!entry) {
        return false;
    }
    unlink(from, previous, entry);
    append(to, entry);
    markDirty(list);
    return true;
}

unsigned long VQCmnListHeader::hashKey(void *key, unsigned short keyKind) const {
    return VQCmnListEngine::hash(key, keyKind);
}

// Asks for the key type before comparing, so an object without a key of that kind matches nothing.
// Kinds other than text and number match nothing either.
bool VQCmnListEngine::objectHasKey(VQCmnListEntry *entry, void *key, unsigned short kind) {
    auto *object = reinterpret_cast<VQCmnObject *>(entry->data);
    if (kind == KeyText) {
        return object->hasKeyType(VQCmnObject::kTextKey) &&
               object->hasKey(static_cast<const char *>(key));
    }
    if (kind == KeyNumber) {
        return object->hasKeyType(VQCmnObject::kNumberKey) &&
               object->hasKey(reinterpret_cast<unsigned long>(key));
    }
    return false;
}

int VQCmnListHeader::hasKey(VQCmnListEntry *entry, void *key, unsigned short keyKind) const {
    return entry && VQCmnListEngine::matches(*this, entry, key, keyKind) ? 1 : 0;
}

// In a keyed list the list's own key kind decides what is written and `keyKind` is not looked at:
// `out` must point to an unsigned long for number keys and to a VQCmnString for text keys. Only a
// KeyNone list passes `keyKind` on, to ask the held object.
int VQCmnListHeader::getKey(VQCmnListEntry *entry, unsigned short keyKind, void **out) const {
    if (!out || !entry) {
        return 0;
    }
    switch (VQCmnListEngine::keyKind(type)) {
    case KeyNone:
        return getObjectKey(reinterpret_cast<void *>(entry->data), keyKind, out);
    case KeyNumber:
        *reinterpret_cast<unsigned long *>(out) = VQCmnListEngine::keyed(entry)->key;
        return 1;
    case KeyText:
        *reinterpret_cast<VQCmnString *>(out) =
            VQCmnListEngine::textOf(VQCmnListEngine::textKey(entry));
        return 1;
    default:
        return 0;
    }
}

int VQCmnListHeader::getObjectKey(void *object, unsigned short keyKind, void **out) const {
    if (!out || !object || VQCmnListEngine::dataKind(type) != DataObject) {
        return 0;
    }
    auto *held = static_cast<VQCmnObject *>(object);
    if (keyKind == KeyText) {
        // An object that cannot copy its text key out says so with 0.
        return held->hasKeyType(VQCmnObject::kTextKey) &&
                       held->getKey(*reinterpret_cast<VQCmnString *>(out))
                   ? 1
                   : 0;
    }
    if (keyKind == KeyNumber) {
        unsigned long number = 0;
        if (held->hasKeyType(VQCmnObject::kNumberKey) && held->getKey(number)) {
            *reinterpret_cast<unsigned long *>(out) = number;
            return 1;
        }
    }
    return 0;
}

// `found` is cleared before any early return, and it is what tells a stored 0 from no match, as
// both return null.
void *VQCmnListHeader::findKeyGenerally(void *key, unsigned short keyKind, int *found) {
    if (found) {
        *found = 0;
    }
    if (!isInit()) {
        return nullptr;
    }
    VQCmnListEngine::autoLockForReading(*this);
    VQCmnListEngine::Chain *chain = nullptr;
    VQCmnListEntry *entry = VQCmnListEngine::locate(*this, key, keyKind, &chain, nullptr);
    if (!entry) {
        return nullptr;
    }
    if (VQCmnListEngine::dataKind(type) == DataObject) {
        // The caller receives a reference of its own to the object and has to release it.
        reinterpret_cast<VQCmnObject *>(entry->data)->addRef();
    }
    if (found) {
        *found = 1;
    }
    return reinterpret_cast<void *>(entry->data);
}

// Takes out one entry per call; others filed under an equal key stay.
int VQCmnListHeader::removeKey(void *key, unsigned short keyKind) {
    if (!isInit()) {
        return 0;
    }
    VQCmnListEngine::autoLock(*this);
    VQCmnListEngine::Chain *chain = nullptr;
    VQCmnListEntry *previous = nullptr;
    VQCmnListEntry *entry = VQCmnListEngine::locate(*this, key, keyKind, &chain, &previous);
    if (!entry) {
        return 0;
    }
    VQCmnListEngine::removeEntry(*this, *chain, previous, entry);
    return 1;
}

// Replaces the data of the entry found under the key, keeping its position, or adds a new entry
// when there is none. In a KeyNone list the caller's key is ignored in favour of the object's own.
tagVQCmnListPosition *VQCmnListHeader::update(void *data, void *key, unsigned short keyKind) {
    if (!isInit()) {
        return nullptr;
    }
    // Must live until add returns, because argument.key may point into its text.
    KeyArgument argument{key, keyKind, VQCmnString()};
    if (VQCmnListEngine::keyKind(type) == KeyNone) {
        if (VQCmnListEngine::dataKind(type) != DataObject || !data) {
            return nullptr;
        }
        switch (objectKey(type, data, argument)) {
        case ObjectKey::Had:
            break;
        case ObjectKey::None:
            // No key of the list's kind: nothing can match; filed in chain 0.
            argument.key = nullptr;
            argument.kind = KeyNone;
            break;
        case ObjectKey::Lost:
            VQCmnListEngine::outOfMemory();
        }
    } else if (!data && (VQCmnListEngine::dataKind(type) == DataObject ||
                         VQCmnListEngine::dataKind(type) == DataInterface)) {
        return nullptr;
    }
    VQCmnListEngine::autoLock(*this);
    VQCmnListEngine::Chain *chain = nullptr;
    if (VQCmnListEntry *entry =
            VQCmnListEngine::locate(*this, argument.key, argument.kind, &chain, nullptr)) {
        VQCmnListEngine::replaceData(type, entry, data);
        VQCmnListEngine::markDirty(*this);
        return reinterpret_cast<tagVQCmnListPosition *>(entry);
    }
    return add(data, argument.key, argument.kind);
}
