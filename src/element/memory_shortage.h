// SPDX-License-Identifier: Apache-2.0
// A per-thread count of the name and path copies that ran out of memory.
//
// Lookups answer "not found" both when nothing bears a name and when a copy
// that the search needed could not be made. The uniqueness test must tell the
// two apart (a failed copy must never let a duplicate in), so every copy that
// fails is counted here, and the test compares the count before and after its
// lookups. The count lives per thread because the lookups run on the caller's
// thread and other threads' failures are none of its business.
#ifndef VQCMN_ELEMENT_MEMORY_SHORTAGE_H
#define VQCMN_ELEMENT_MEMORY_SHORTAGE_H

namespace vqcmn::element {

void noteMemoryShortage() noexcept;
unsigned long memoryShortages() noexcept;

// Notes whether any copy failed on this thread during its lifetime.
class ShortageWatch {
public:
    ShortageWatch() : before(memoryShortages()) {}
    bool happened() const { return memoryShortages() != before; }

private:
    unsigned long before;
};

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_MEMORY_SHORTAGE_H
