// SPDX-License-Identifier: Apache-2.0
// Small text helpers of the element code.
#ifndef VQCMN_ELEMENT_ELEMENT_TEXT_H
#define VQCMN_ELEMENT_ELEMENT_TEXT_H

#include <vqcmn/string.h>

namespace vqcmn::element {

// The text of a string, "" for an empty one (which holds no block).
inline const char *textOf(const VQCmnString &text) {
    const char *chars = text;
    return chars ? chars : "";
}

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_ELEMENT_TEXT_H
