// Keys and maps: the hash, the key test, and the keyed operations.
#include "list/engine.h"

#include <vqcmn/object.h>

#include <cstdint>

namespace {

std::uint32_t hashText(const char *text) {
    std::uint32_t hash = 0;
    if (text) {
        for (; *text; ++text) {
            // Bytes count as signed whatever the platform's char is.
            hash = hash * 33u + static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(*text)));
        }
    }
    return hash;
}

// The caller's key, or the object's own key in a KeyNone list of objects.
// The text of a text key lives in `text` for as long as the caller needs it.
struct KeyArgument {
    void *key;
    unsigned short kind;
    VQCmnString text;
};

// False when the object has no key of the list's kind.
bool objectKey(const VQCmnListHeader &list, unsigned short type, void *object, KeyArgument &argument) {
    unsigned short kind = VQCmnListEngine::objectKeyKind(type);
    if (kind == KeyText) {
        if (!list.getObjectKey(object, KeyText, reinterpret_cast<void **>(&argument.text))) {
            return false;
        }
        argument.key = const_cast<char *>(static_cast<const char *>(argument.text));
    } else {
        unsigned long number = 0;
        if (!list.getObjectKey(object, KeyNumber, reinterpret_cast<void **>(&number))) {
            return false;
        }
        argument.key = reinterpret_cast<void *>(number);
    }
    argument.kind = kind;
    return true;
}

} // namespace

VQCmnListEngine::Chain *VQCmnListEngine::chainForObject(const VQCmnListHeader &list, void *object) {
    KeyArgument argument{nullptr, KeyNone, VQCmnString()};
    if (!objectKey(list, list.type, object, argument)) {
        return firstChain(list);
    }
    return chainFor(list, list.hashKey(argument.key, argument.kind));
}

VQCmnListEngine::Chain *VQCmnListEngine::chainEndingWith(const VQCmnListHeader &list,
                                                         VQCmnListEntry *entry) {
    if (!isMapType(list.type)) {
        return static_cast<Chain *>(list.info);
    }
    Chain *guess = nullptr;
    switch (keyKind(list.type)) {
    case KeyNumber:
        guess = chainFor(list, list.hashKey(reinterpret_cast<void *>(keyed(entry)->key), KeyNumber));
        break;
    case KeyText:
        guess = chainFor(list, hashText(textOf(textKey(entry))));
        break;
    default:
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

void VQCmnListEngine::removeEntry(VQCmnListHeader &list, Chain &chain, VQCmnListEntry *previous,
                                  VQCmnListEntry *entry) {
    unlink(chain, previous, entry);
    list.updateCount(0);
    markDirty(list);
    list.destroyEntry(entry);
}

unsigned long VQCmnListHeader::hashKey(void *key, unsigned short keyKind) const {
    switch (keyKind) {
    case KeyNumber:
        return reinterpret_cast<unsigned long>(key) >> 4;
    case KeyText:
        return hashText(static_cast<const char *>(key));
    default:
        return 0;
    }
}

int VQCmnListHeader::hasKey(VQCmnListEntry *entry, void *key, unsigned short keyKind) const {
    switch (VQCmnListEngine::keyKind(type)) {
    case KeyNumber:
        return keyKind == KeyNumber && VQCmnListEngine::keyed(entry)->key == reinterpret_cast<unsigned long>(key);
    case KeyText:
        return keyKind == KeyText &&
               VQCmnString::areEqual(VQCmnListEngine::textOf(VQCmnListEngine::textKey(entry)),
                                     static_cast<const char *>(key));
    case KeyNone: {
        if (VQCmnListEngine::dataKind(type) != DataObject) {
            return 0;
        }
        auto *object = reinterpret_cast<VQCmnObject *>(entry->data);
        if (keyKind == KeyText) {
            return object->hasKeyType(2) && object->hasKey(static_cast<const char *>(key)) ? 1 : 0;
        }
        if (keyKind == KeyNumber) {
            return object->hasKeyType(1) && object->hasKey(reinterpret_cast<unsigned long>(key)) ? 1 : 0;
        }
        return 0;
    }
    default:
        return 0;
    }
}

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
        *reinterpret_cast<VQCmnString *>(out) = VQCmnListEngine::textOf(VQCmnListEngine::textKey(entry));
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
        if (!held->hasKeyType(2)) {
            return 0;
        }
        held->getKey(*reinterpret_cast<VQCmnString *>(out));
        return 1;
    }
    if (keyKind == KeyNumber) {
        unsigned long number = 0;
        if (held->hasKeyType(1) && held->getKey(number)) {
            *reinterpret_cast<unsigned long *>(out) = number;
            return 1;
        }
    }
    return 0;
}

void *VQCmnListHeader::findKey(void *key, unsigned short keyKind, int *found) {
    if (found) {
        *found = 0;
    }
    if (!isInit()) {
        return nullptr;
    }
    autoLock();
    VQCmnListEntry *entry = VQCmnListEngine::chainFor(*this, hashKey(key, keyKind))->head;
    if (VQCmnListEngine::keyKind(type) == KeyNumber) {
        // The common case of number maps, without the general key test.
        unsigned long number = reinterpret_cast<unsigned long>(key);
        if (keyKind != KeyNumber) {
            return nullptr;
        }
        while (entry && VQCmnListEngine::keyed(entry)->key != number) {
            entry = entry->next;
        }
    } else {
        while (entry && !hasKey(entry, key, keyKind)) {
            entry = entry->next;
        }
    }
    if (!entry) {
        return nullptr;
    }
    if (VQCmnListEngine::dataKind(type) == DataObject) {
        reinterpret_cast<VQCmnObject *>(entry->data)->addRef();
    }
    if (found) {
        *found = 1;
    }
    return reinterpret_cast<void *>(entry->data);
}

int VQCmnListHeader::removeKey(void *key, unsigned short keyKind) {
    if (!isInit()) {
        return 0;
    }
    autoLock();
    VQCmnListEngine::Chain &chain = *VQCmnListEngine::chainFor(*this, hashKey(key, keyKind));
    VQCmnListEntry *previous = nullptr;
    for (VQCmnListEntry *entry = chain.head; entry; previous = entry, entry = entry->next) {
        if (hasKey(entry, key, keyKind)) {
            VQCmnListEngine::removeEntry(*this, chain, previous, entry);
            return 1;
        }
    }
    return 0;
}

tagVQCmnListPosition *VQCmnListHeader::update(void *data, void *key, unsigned short keyKind) {
    if (!isInit()) {
        return nullptr;
    }
    KeyArgument argument{key, keyKind, VQCmnString()};
    if (VQCmnListEngine::keyKind(type) == KeyNone) {
        if (VQCmnListEngine::dataKind(type) != DataObject || !data) {
            return nullptr;
        }
        if (!objectKey(*this, type, data, argument)) {
            // No key of the list's kind: nothing can match; filed in chain 0.
            argument.key = nullptr;
            argument.kind = KeyNone;
        }
    } else if (!data && (VQCmnListEngine::dataKind(type) == DataObject ||
                         VQCmnListEngine::dataKind(type) == DataInterface)) {
        return nullptr;
    }
    autoLock();
    VQCmnListEngine::Chain &chain = *VQCmnListEngine::chainFor(*this, hashKey(argument.key, argument.kind));
    for (VQCmnListEntry *entry = chain.head; entry; entry = entry->next) {
        if (hasKey(entry, argument.key, argument.kind)) {
            VQCmnListEngine::replaceData(type, entry, data);
            VQCmnListEngine::markDirty(*this);
            return reinterpret_cast<tagVQCmnListPosition *>(entry);
        }
    }
    return add(data, argument.key, argument.kind);
}
