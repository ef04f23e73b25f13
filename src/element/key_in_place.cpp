// SPDX-License-Identifier: Apache-2.0
// Which element classes keep the library's key test, and the test in place.
#include "element/key_in_place.h"

#include "element/filed_key.h"
#include "element/name_readers.h"
#include "element/virtual_entries.h"
#include "list/engine.h"

#include <cstdint>
#include <cstring>

// The library's own definitions, named by their symbols so that their
// addresses can be compared with the entries of a class's virtual table
// (taking the address of a virtual member function gives a table offset).
extern "C" {
void vqcmnObjectHasKeyType() __asm__("_ZN11VQCmnObject10hasKeyTypeEm");
void vqcmnElementHasKeyText() __asm__("_ZN12VQCmnElement6hasKeyEPKc");
void vqcmnElementFindLeaf() __asm__("_ZN12VQCmnElement8findLeafEPKci");
void vqcmnElementFindBranch() __asm__("_ZN12VQCmnElement10findBranchEPKci");
void vqcmnNameStringGetName() __asm__("_ZN22VQCmnElementNameString7getNameER11VQCmnString");
void vqcmnElementGetKeyText() __asm__("_ZN12VQCmnElement6getKeyER11VQCmnString");
void vqcmnElementValidateName() __asm__("_ZN12VQCmnElement12validateNameEPKci");
}

namespace vqcmn::element {

namespace {

// The name member, reached through a class that may name it.
struct NameAccess : VQCmnElementNameString {
    static const VQCmnString &of(const VQCmnElementNameString *naming) {
        return naming->*(&NameAccess::name);
    }
};

// Stored in keyVtable for a class whose name is not compared in place.
const char kAskTheElement = 0;

// The element's naming part, when it sits at a fixed distance that its own
// virtual table gives (offset to top: the element is the top of its object)
// and every function of the key test is the library's; null otherwise.
const void *inPlaceVtable(VQCmnElement *element) {
    auto *naming = dynamic_cast<VQCmnElementNameString *>(element);
    if (!naming || dynamic_cast<void *>(element) != static_cast<void *>(element)) {
        return nullptr;
    }
    VQCmnObject *object = element;
    if (!keeps(object, &VQCmnObject::hasKeyType, vqcmnObjectHasKeyType) ||
        !keeps(object, static_cast<int (VQCmnObject::*)(const char *)>(&VQCmnObject::hasKey),
               vqcmnElementHasKeyText) ||
        !keeps(naming,
               static_cast<void (VQCmnElementNameString::*)(VQCmnString &)>(
                   &VQCmnElementNameString::getName),
               vqcmnNameStringGetName)) {
        return nullptr;
    }
    Vtable vtable = vtableOf(naming);
    const auto offsetToTop = reinterpret_cast<const std::ptrdiff_t *>(vtable)[-2];
    if (reinterpret_cast<char *>(element) - offsetToTop != reinterpret_cast<char *>(naming)) {
        return nullptr;
    }
    return vtable;
}

} // namespace

const VQCmnString *KeyInPlace::nameInPlace(VQCmnElement *element) noexcept {
    const void *vtable = element->keyVtable.load(std::memory_order_acquire);
    if (!vtable) {
        vtable = inPlaceVtable(element);
        if (!vtable) {
            vtable = &kAskTheElement;
        }
        element->keyVtable.store(vtable, std::memory_order_release);
    }
    if (vtable == &kAskTheElement) {
        return nullptr;
    }
    // The naming part's own table pointer must still be the one seen: an
    // element filed while a constructor of its class still ran has another.
    const auto offsetToTop = static_cast<const std::ptrdiff_t *>(vtable)[-2];
    auto *naming = reinterpret_cast<const VQCmnElementNameString *>(
        reinterpret_cast<char *>(element) - offsetToTop);
    if (vtableOf(naming) != vtable) {
        return nullptr;
    }
    return &NameAccess::of(naming);
}

bool KeyInPlace::hasTextKey(VQCmnElement *element, const char *text, sync::ThreadState *state) {
    if (const VQCmnString *name = nameInPlace(element)) {
        return nameEquals(*name, text, state);
    }
    return element->hasKeyType(VQCmnObject::kTextKey) && element->hasKey(text);
}

// Only an element's virtual table holds VQCmnElement::getKey, so the entry
// tells an element from any other object before any member of the element
// is read. A key lent for a refiling is the element's answer then, not its
// name.
bool KeyInPlace::hashTextKey(VQCmnObject *object, std::uint32_t &hash) noexcept {
    if (!keeps(object, static_cast<int (VQCmnObject::*)(VQCmnString &)>(&VQCmnObject::getKey),
               vqcmnElementGetKeyText)) {
        return false;
    }
    auto *element = static_cast<VQCmnElement *>(object);
    const VQCmnString *name = nameInPlace(element);
    if (!name || hasLentKey(element)) {
        return false;
    }
    hash = nameHash(*name, sync::currentThreadState());
    return true;
}

namespace {

// Maps of elements hash their names in place from the library's load on.
const bool textKeysHashedInPlace =
    (VQCmnListEngine::setTextKeyHashInPlace(&KeyInPlace::hashTextKey), true);

} // namespace

// The virtual finds by path, told apart from the typed templates of the same
// names.
using FindByPath = VQCmnElement *(VQCmnElement::*)(const char *, int);

bool KeyInPlace::keepsFindLeaf(VQCmnElement *element) noexcept {
    return keeps(static_cast<VQCmnObject *>(element), FindByPath(&VQCmnElement::findLeaf),
                 vqcmnElementFindLeaf);
}

bool KeyInPlace::keepsFindBranch(VQCmnElement *element) noexcept {
    return keeps(static_cast<VQCmnObject *>(element), FindByPath(&VQCmnElement::findBranch),
                 vqcmnElementFindBranch);
}

bool KeyInPlace::keepsValidateName(VQCmnElement *element) noexcept {
    return keeps(static_cast<VQCmnObject *>(element), &VQCmnElement::validateName,
                 vqcmnElementValidateName);
}

} // namespace vqcmn::element
