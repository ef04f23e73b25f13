// SPDX-License-Identifier: Apache-2.0
// Whether a class keeps one of the library's virtual functions, read from its
// virtual table (the Itanium C++ ABI of g++ and clang): the library then does
// the work of that function itself instead of calling through the table.
//
// A pointer to a virtual member function holds one plus the entry's offset
// in bytes, and no adjustment of `this`; the entry is compared with the
// library's own definition, named by its symbol. A wrong answer can only be
// "overridden", which makes the library call the class as before.
#ifndef VQCMN_ELEMENT_VIRTUAL_ENTRIES_H
#define VQCMN_ELEMENT_VIRTUAL_ENTRIES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vqcmn::element {

using Vtable = const void *const *;

// The virtual table of the (polymorphic) subobject.
inline Vtable vtableOf(const void *subobject) noexcept {
    return *static_cast<const Vtable *>(subobject);
}

// The entry of a virtual member function in the table of the class it is
// called through, or -1 for anything else.
template <class Member> std::ptrdiff_t entryOf(Member member) noexcept {
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(Member) == sizeof(Representation), "a pointer to member of two words");
    std::memcpy(&representation, &member, sizeof representation);
    if ((representation.pointer & 1) == 0 || representation.adjustment != 0) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>((representation.pointer - 1) / sizeof(void *));
}

// Whether the subobject's class keeps definition for member.
template <class Member>
bool keeps(const void *subobject, Member member, void (*definition)()) noexcept {
    const std::ptrdiff_t entry = entryOf(member);
    return entry >= 0 && vtableOf(subobject)[entry] == reinterpret_cast<const void *>(definition);
}

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_VIRTUAL_ENTRIES_H
