// SPDX-License-Identifier: Apache-2.0
// Comparing a child's name with a lookup's text without calling the child.
//
// A lookup tests the children of a chain one after another. Asking each one
// (hasKeyType, hasKey, getName: three calls through its virtual table, and a
// copy of its name) costs more than the comparison itself, and the virtual
// table pointer shares its cache line with the reference count, which every
// other thread's addRef of that child takes away. An element whose class
// keeps the library's hasKeyType, hasKey(const char *) and
// VQCmnElementNameString::getName(VQCmnString &) answers exactly as its name
// text compares, so its name is compared where it is (under the reader's
// slot, as getName reads it), reading only lines behind the count. Which
// classes keep those functions is read once per element from its virtual
// tables (the Itanium C++ ABI of g++ and clang) and stored in the element;
// every other class is asked as before.
#ifndef VQCMN_ELEMENT_KEY_IN_PLACE_H
#define VQCMN_ELEMENT_KEY_IN_PLACE_H

#include <vqcmn/element.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vqcmn::sync {
struct ThreadState;
} // namespace vqcmn::sync

namespace vqcmn::element {

struct KeyInPlace {
    // Whether element answers to the name text, as hasKeyType(VQCmnObject::kTextKey) and
    // hasKey(text) would say; state is the calling thread's (null: none).
    static bool hasTextKey(VQCmnElement *element, const char *text, sync::ThreadState *state);
    // The hash of object's text key, when it is an element whose class keeps
    // the name's getName and VQCmnElement::getKey, read in place: the
    // list engine's TextKeyHashInPlace. False for anything else.
    static bool hashTextKey(VQCmnObject *object, std::uint32_t &hash) noexcept;
    // The element's name, when its class keeps the name's getName and the
    // comparison may read it in place; null otherwise.
    static const VQCmnString *nameInPlace(VQCmnElement *element) noexcept;

    // Whether the element's class keeps VQCmnElement's findLeaf (findBranch),
    // so that a lookup may take the step into it itself.
    static bool keepsFindLeaf(VQCmnElement *element) noexcept;
    static bool keepsFindBranch(VQCmnElement *element) noexcept;
    // Whether it keeps VQCmnElement's validateName.
    static bool keepsValidateName(VQCmnElement *element) noexcept;

    // Whether the element links to a parent, read from the link word without
    // the pool lock (a find from a root, the usual start, needs no more).
    static bool hasParent(VQCmnElement *element) noexcept {
        return std::atomic_ref<VQCmnElement *>(element->parent).load(std::memory_order_acquire) !=
               nullptr;
    }

    // Where the comparison's hint sits in the element, in bytes from its start.
    static std::size_t hintOffset(const VQCmnElement *element) noexcept {
        return static_cast<std::size_t>(reinterpret_cast<const char *>(&element->keyVtable) -
                                        reinterpret_cast<const char *>(element));
    }
};

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_KEY_IN_PLACE_H
