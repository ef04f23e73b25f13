// SPDX-License-Identifier: Apache-2.0
// Planted for the link-level layering check: a file of string that calls the
// element tree without including its header, an edge no include shows.
class VQCmnElement;

namespace vqcmn::element {
bool canHaveChildren(VQCmnElement *element);
}

bool plantedUpwardCall(VQCmnElement *element) {
    return vqcmn::element::canHaveChildren(element);
}
