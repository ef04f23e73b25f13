// SPDX-License-Identifier: Apache-2.0
// The key under which a map still files a child that was just renamed.
//
// A map of elements files each child in the chain of its name, and the list
// engine asks the child itself for that name. Right after a rename the child
// answers to its new name, but its old entry sits in the chain of the old
// one. To take that entry out by its key rather than by a walk of the whole
// map, the refiling thread lends the child its old key for exactly one
// question: the next getKey of that child on this thread gives the lent key.
// The parent's list is locked meanwhile, so no other thread asks.
#ifndef VQCMN_ELEMENT_FILED_KEY_H
#define VQCMN_ELEMENT_FILED_KEY_H

#include <vqcmn/string.h>

class VQCmnElement;

namespace vqcmn::element {

// Lends element the key text (moved out of text at the question) or number
// for one getKey on this thread, until the scope ends.
class LentKey {
public:
    LentKey(const VQCmnElement *element, VQCmnString *text, unsigned long number);
    ~LentKey();
    LentKey(const LentKey &) = delete;
    LentKey &operator=(const LentKey &) = delete;
};

// Whether element has a key lent on this thread (its next getKey gives it).
bool hasLentKey(const VQCmnElement *element);

// The lent key of element, when there is one: true, and the key in out.
bool takeLentKey(const VQCmnElement *element, VQCmnString &out);
bool takeLentKey(const VQCmnElement *element, unsigned long &out);

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_FILED_KEY_H
