// SPDX-License-Identifier: Apache-2.0
// The key lent to a child for one question of its parent's map.
#include "element/filed_key.h"

namespace vqcmn::element {

namespace {

struct Loan {
    const VQCmnElement *element = nullptr;
    VQCmnString *text = nullptr;
    unsigned long number = 0;
};
thread_local Loan loan;

} // namespace

LentKey::LentKey(const VQCmnElement *element, VQCmnString *text, unsigned long number) {
    loan = {element, text, number};
}

LentKey::~LentKey() {
    loan = {};
}

bool hasLentKey(const VQCmnElement *element) {
    return loan.element && loan.element == element;
}

bool takeLentKey(const VQCmnElement *element, VQCmnString &out) {
    if (!loan.element || loan.element != element || !loan.text) {
        return false;
    }
    // Moved, not copied: the question cannot run out of memory.
    out.swap(*loan.text);
    loan = {};
    return true;
}

bool takeLentKey(const VQCmnElement *element, unsigned long &out) {
    if (!loan.element || loan.element != element || loan.text) {
        return false;
    }
    out = loan.number;
    loan = {};
    return true;
}

} // namespace vqcmn::element
