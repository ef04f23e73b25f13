// SPDX-License-Identifier: Apache-2.0
// Reading a text name while another thread renames, without a shared count.
//
// A name's block is never changed once published: a rename copies the new
// text into a block of its own and swaps the name's pointer. The only danger
// is the old block's end while a reader still copies from it. Each thread
// that reads names owns one slot (a cache line of its own) in which it
// announces the block it is copying (a hazard pointer); a rename that swapped
// a block out waits until no slot announces it before it frees or reuses it.
// A reader holds its slot for one copy only and takes no lock meanwhile, so
// the wait is short and can take part in no deadlock. A lookup thus writes
// only its own slot, never a line that other readers write too.
#ifndef VQCMN_ELEMENT_NAME_READERS_H
#define VQCMN_ELEMENT_NAME_READERS_H

#include <vqcmn/string.h>

#include "sync/thread_state.h"

#include <cstddef>
#include <cstdint>

namespace vqcmn::element {

// Copies the text of name into target (target empty for an empty name);
// false when the copy ran out of memory (target then empty).
bool readName(const VQCmnString &name, VQCmnString &target) noexcept;

// Whether name's text equals text, by the rule of VQCmnString::areEqual
// (null equals ""); compared in place, without allocating.
bool nameEquals(const VQCmnString &name, const char *text) noexcept;
// The same for a caller that has its thread's state at hand
// (sync::currentThreadState(), one thread-local access for a whole lookup);
// null borrows one for the call.
bool nameEquals(const VQCmnString &name, const char *text, sync::ThreadState *state) noexcept;

// Copies name's text, its zero included, into buffer when it fits in size
// bytes ("" for an empty name): true then, false (buffer untouched) when it
// does not fit. No allocation; state as for nameEquals.
bool copyNameInto(const VQCmnString &name, char *buffer, std::size_t size,
                  sync::ThreadState *state) noexcept;

// The hash of name's text by the rule of VQCmnListEngine::hashText, read in
// place; state as for nameEquals.
std::uint32_t nameHash(const VQCmnString &name, sync::ThreadState *state) noexcept;

// Puts block (a heap block of a NUL-terminated text, or null) in place of
// name's text and returns the old block once no reader can still be copying
// it.
char *publishName(VQCmnString &name, char *block) noexcept;

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_NAME_READERS_H
