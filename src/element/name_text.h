// SPDX-License-Identifier: Apache-2.0
// Moving the texts of names between strings without allocating.
//
// A rename copies the new text before it takes the name's lock and only
// exchanges pointers under it. When the rename must be undone (the parent
// could not file the child under its new name), the old text goes back into
// the very block it left: each thread keeps the last name block it released
// as a spare, and a copy that fits is made in it. So undoing a rename never
// needs memory, and a rename under a lasting shortage is done or undone,
// never half done.
#ifndef VQCMN_ELEMENT_NAME_TEXT_H
#define VQCMN_ELEMENT_NAME_TEXT_H

#include <vqcmn/string.h>

namespace vqcmn::element {

// Makes target a copy of text (null: empty), in this thread's spare block
// when it is large enough; false, target unchanged, when out of memory.
bool copyName(VQCmnString &target, const char *text) noexcept;
// Takes the block of text as this thread's spare (text is left empty) and
// frees the spare it replaces.
void keepAsSpare(VQCmnString &text) noexcept;

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_NAME_TEXT_H
