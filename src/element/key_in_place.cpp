// SPDX-License-Identifier: Apache-2.0
// Which element classes keep the library's key test, and the test in place.
#include "element/key_in_place.h"

#include "element/name_readers.h"
#include "element/virtual_entries.h"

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

} // namespace vqcmn::element
