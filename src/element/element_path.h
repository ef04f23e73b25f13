// SPDX-License-Identifier: Apache-2.0
// The path functions of element_path.cpp that the lookups share: splitting a
// path at a delimiter of a set that the caller already has, and looking for
// one in a name.
#ifndef VQCMN_ELEMENT_ELEMENT_PATH_H
#define VQCMN_ELEMENT_ELEMENT_PATH_H

namespace vqcmn::element {

// Whether text holds a character of set (characters of the thread's code
// page); false for an empty or null set.
bool holdsAnyOf(const char *text, const char *set);

// What VQCmnElement::reducePath does, with the tree's delimiter set given.
void splitPath(char *path, const char *delimiters, char *&head, char *&tail, int fromStart);

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_ELEMENT_PATH_H
