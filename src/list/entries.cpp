// SPDX-License-Identifier: Apache-2.0
// Entries and blocks, and the ownership of each data kind: what making,
// destroying and replacing an entry does with the data it holds.
#include "list/engine.h"
#include "platform/os/kernel.h"

#include <vqcmn/object.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/variant.h>

#include <cstring>
#include <new>

namespace {

// Replacing a text or VARIANT in place swaps the stored object's contents
// with a fresh copy, so that a failed copy leaves the old one intact and the
// stored object keeps its address.
static_assert(sizeof(VQCmnString) == sizeof(char *), "VQCmnString is one pointer");
static_assert(sizeof(VQCmnVariant) == sizeof(VARIANT), "VQCmnVariant is a VARIANT");

template <class T> void swapBytes(T &first, T &second) noexcept {
    unsigned char held[sizeof(T)];
    std::memcpy(held, static_cast<void *>(&first), sizeof(T));
    std::memcpy(static_cast<void *>(&first), static_cast<void *>(&second), sizeof(T));
    std::memcpy(static_cast<void *>(&second), held, sizeof(T));
}

void *allocateOrThrow(std::size_t size) {
    void *block = vqcmn::os::heapAlloc(size);
    if (!block) {
        VQCmnListEngine::outOfMemory();
    }
    return block;
}

// A copy of a block of the library's heap, of its allocated size.
unsigned long copyMemory(const void *source) {
    if (!source) {
        return 0;
    }
    std::size_t size = vqcmn::os::heapBlockSize(source);
    void *copy = allocateOrThrow(size);
    std::memcpy(copy, source, size);
    return reinterpret_cast<unsigned long>(copy);
}

VQCmnVariant *copyVariant(const VARIANT *source) {
    void *place = allocateOrThrow(sizeof(VQCmnVariant));
    VQCmnVariant *copy = new (place) VQCmnVariant();
    if (source && VariantCopy(copy, source) == E_OUTOFMEMORY) {
        copy->~VQCmnVariant();
        vqcmn::os::heapFree(place);
        VQCmnListEngine::outOfMemory();
    }
    return copy;
}

void freeVariant(VQCmnVariant *variant) noexcept {
    if (variant) {
        variant->~VQCmnVariant();
        vqcmn::os::heapFree(variant);
    }
}

} // namespace

VQCmnString *VQCmnListEngine::copyText(const char *text) {
    void *place = allocateOrThrow(sizeof(VQCmnString));
    VQCmnString *copy = new (place) VQCmnString(text);
    // The string reports no failure: a text that came out empty from a text
    // that was not is a failed copy.
    if (text && *text && copy->isEmpty()) {
        freeText(copy);
        outOfMemory();
    }
    return copy;
}

VQCmnString *VQCmnListEngine::copyKey(const char *text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    if (length > 0xFFFFFFFFu) {
        outOfMemory();
    }
    auto *block = static_cast<KeyBlock *>(allocateOrThrow(sizeof(KeyBlock) + length + 1));
    new (&block->string) VQCmnString();
    block->hash = hashText(text);
    block->length = static_cast<std::uint32_t>(length);
    if (length) {
        std::memcpy(block->text(), text, length);
    }
    block->text()[length] = 0;
    // The string refers to the text inside the block; freeKey takes it back
    // before the string ends, so the string never frees it.
    block->string.adoptData(block->text());
    return &block->string;
}

void VQCmnListEngine::freeKey(VQCmnString *key) noexcept {
    if (key) {
        key->detachData();
        key->~VQCmnString();
        vqcmn::os::heapFree(key);
    }
}

void VQCmnListEngine::freeText(VQCmnString *text) noexcept {
    if (text) {
        text->~VQCmnString();
        vqcmn::os::heapFree(text);
    }
}

unsigned long VQCmnListEngine::makeData(unsigned short type, void *data) {
    switch (dataKind(type)) {
    case DataMemory:
        return copyMemory(data);
    case DataString: {
        return reinterpret_cast<unsigned long>(copyText(textOf(static_cast<VQCmnString *>(data))));
    }
    case DataObject:
        static_cast<VQCmnObject *>(data)->addRef();
        break;
    case DataVariant:
        return reinterpret_cast<unsigned long>(copyVariant(static_cast<const VARIANT *>(data)));
    case DataInterface:
        static_cast<IUnknown *>(data)->AddRef();
        break;
    default:
        break;
    }
    return reinterpret_cast<unsigned long>(data);
}

void VQCmnListEngine::releaseData(unsigned short type, unsigned long data) noexcept {
    void *held = reinterpret_cast<void *>(data);
    switch (dataKind(type)) {
    case DataMemory:
        vqcmn::os::heapFree(held);
        break;
    case DataString:
        freeText(static_cast<VQCmnString *>(held));
        break;
    case DataObject:
        if (held) {
            static_cast<VQCmnObject *>(held)->release();
        }
        break;
    case DataVariant:
        freeVariant(static_cast<VQCmnVariant *>(held));
        break;
    case DataInterface:
        if (held) {
            static_cast<IUnknown *>(held)->Release();
        }
        break;
    case DataOwned:
        delete static_cast<VQCmnData *>(held);
        break;
    default:
        break;
    }
}

void VQCmnListEngine::replaceData(unsigned short type, VQCmnListEntry *entry, void *data) {
    switch (dataKind(type)) {
    case DataString: {
        VQCmnString *fresh =
            static_cast<VQCmnString *>(reinterpret_cast<void *>(makeData(type, data)));
        swapBytes(*reinterpret_cast<VQCmnString *>(entry->data), *fresh);
        freeText(fresh);
        break;
    }
    case DataVariant: {
        VQCmnVariant *fresh =
            static_cast<VQCmnVariant *>(reinterpret_cast<void *>(makeData(type, data)));
        swapBytes(*static_cast<VARIANT *>(reinterpret_cast<VQCmnVariant *>(entry->data)),
                  *static_cast<VARIANT *>(fresh));
        freeVariant(fresh);
        break;
    }
    case DataOwned:
        // The entry keeps its record; the caller keeps the new one.
        break;
    default: {
        // Make the new data before the old goes, so that updating with the
        // object or block the entry already holds keeps it alive.
        unsigned long fresh = makeData(type, data);
        unsigned long old = entry->data;
        entry->data = fresh;
        releaseData(type, old);
        break;
    }
    }
}

void VQCmnListEngine::addBlock(VQCmnListHeader &list, unsigned long n) {
    std::size_t size = entrySize(list.type);
    if (n > (~std::size_t{0} - sizeof(VQCmnListBlock)) / size) {
        outOfMemory();
    }
    // Not zeroed by the heap: every entry is constructed cleared below.
    void *place = vqcmn::os::heapAlloc(sizeof(VQCmnListBlock) + n * size);
    if (!place) {
        outOfMemory();
    }
    auto *block = new (place) VQCmnListBlock();
    unsigned char *first = static_cast<unsigned char *>(place) + sizeof(VQCmnListBlock);
    withRecord(list, [&](auto &record) {
        VQCmnListEntry *entry = nullptr;
        for (unsigned long i = n; i-- > 0;) {
            VQCmnListEntry *made = hasKeyField(list.type) ? new (first + i * size)
                                                                VQCmnListEntryWithKey()
                                                          : new (first + i * size) VQCmnListEntry();
            made->next = entry ? entry : record.freeEntries;
            entry = made;
        }
        record.freeEntries = entry;
        block->next = record.blocks;
        record.blocks = block;
    });
}

void VQCmnListEngine::recycle(VQCmnListHeader &list, VQCmnListEntry *entry) noexcept {
    if (list.type & Blocks) {
        withRecord(list, [entry](auto &record) {
            entry->next = record.freeEntries;
            record.freeEntries = entry;
        });
    } else {
        vqcmn::os::heapFree(entry);
    }
}

VQCmnListEntry *VQCmnListEngine::allocate(VQCmnListHeader &list) {
    if (list.type & Blocks) {
        VQCmnListEntry *entry = nullptr;
        withRecord(list, [&](auto &record) {
            if (!record.freeEntries) {
                addBlock(list, record.entriesPerBlock);
            }
            entry = record.freeEntries;
            record.freeEntries = entry->next;
        });
        entry->next = nullptr;
        return entry;
    }
    void *place = allocateOrThrow(entrySize(list.type));
    if (hasKeyField(list.type)) {
        return new (place) VQCmnListEntryWithKey();
    }
    return new (place) VQCmnListEntry();
}

VQCmnListEntry *VQCmnListEngine::make(VQCmnListHeader &list, void *data, void *key,
                                      unsigned short kind) {
    VQCmnListEntry *entry = allocate(list);
    unsigned short storedKind = keyKind(list.type);
    try {
        if (storedKind == KeyNumber && kind == KeyNumber) {
            keyed(entry)->key = reinterpret_cast<unsigned long>(key);
        } else if (storedKind == KeyText && kind == KeyText) {
            keyed(entry)->key =
                reinterpret_cast<unsigned long>(copyKey(static_cast<const char *>(key)));
        }
        entry->data = makeData(list.type, data);
    } catch (...) {
        // Entries go back cleared, as the free chain keeps them.
        if (storedKind == KeyText) {
            freeKey(textKey(entry));
        }
        if (hasKeyField(list.type)) {
            keyed(entry)->key = 0;
        }
        entry->data = 0;
        recycle(list, entry);
        throw;
    }
    return entry;
}

void VQCmnListEngine::destroy(VQCmnListHeader &list, VQCmnListEntry *entry) {
    if (keyKind(list.type) == KeyText) {
        freeKey(textKey(entry));
    }
    if (hasKeyField(list.type)) {
        keyed(entry)->key = 0;
    }
    unsigned long data = entry->data;
    entry->data = 0;
    entry->next = nullptr;
    // The entry is put back before the data goes: releasing an object may run
    // code that uses this list again.
    recycle(list, entry);
    releaseData(list.type, data);
}

VQCmnListEntry *VQCmnListHeader::allocateEntry() {
    return VQCmnListEngine::allocate(*this);
}

VQCmnListEntry *VQCmnListHeader::createEntry(void *data, void *key, unsigned short keyKind) {
    return VQCmnListEngine::make(*this, data, key, keyKind);
}

void VQCmnListHeader::destroyEntry(VQCmnListEntry *entry) {
    VQCmnListEngine::destroy(*this, entry);
}

VQCmnListEntry *VQCmnListHeader::cloneEntry(VQCmnListEntry *entry) {
    void *data = reinterpret_cast<void *>(entry->data);
    switch (VQCmnListEngine::keyKind(type)) {
    case KeyNumber:
        return VQCmnListEngine::make(
            *this, data, reinterpret_cast<void *>(VQCmnListEngine::keyed(entry)->key), KeyNumber);
    case KeyText: {
        const char *key = VQCmnListEngine::textOf(VQCmnListEngine::textKey(entry));
        return VQCmnListEngine::make(*this, data, const_cast<char *>(key), KeyText);
    }
    default:
        return VQCmnListEngine::make(*this, data, nullptr, KeyNone);
    }
}
