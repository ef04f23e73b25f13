// VQCmnElement: renaming, and keeping the parent's maps in step with it.
#include <vqcmn/element.h>

#include "element/child_list.h"
#include "element/element_text.h"
#include "element/memory_shortage.h"

using vqcmn::element::ChildList;
using vqcmn::element::isCreated;
using vqcmn::element::ShortageWatch;

namespace {

// The list of this parent in which a child of that kind lives; null for a
// child of no kind with a list.
ChildList *listForKind(VQCmnElement *parentElement, VQCmnElement *child) {
    if (child->is(Leaf)) {
        return parentElement->getLeafList();
    }
    if (child->is(Branch)) {
        return parentElement->getBranchList();
    }
    if (child->is(AdditionalElement)) {
        return parentElement->getAdditionalList();
    }
    return nullptr;
}

} // namespace

long VQCmnElement::setName(unsigned long newName) {
    // The numeric name has 32 bits; a wider number would be cut.
    if (newName == 0 || newName > 0xFFFFFFFFul) {
        return E_INVALIDARG;
    }
    unsigned long oldName = 0;
    getName(oldName);
    if (oldName == newName) {
        return S_OK;
    }
    VQCmnElement *above = getParentBranch();
    long result = S_OK;
    if (above) {
        ShortageWatch watch;
        VQCmnString hex;
        hex.format("%8.8X", static_cast<unsigned int>(newName));
        if (!above->isUniqueChildName(vqcmn::element::textOf(hex), this)) {
            result = hex.isEmpty() || watch.happened() ? E_OUTOFMEMORY : OPC_E_DUPLICATENAME;
        }
    }
    if (result == S_OK && !setElementName(newName)) {
        result = E_FAIL;
    }
    if (result == S_OK && above) {
        long changed = above->changeChildName(this, oldName);
        if (changed < 0) {
            setElementName(oldName);
            result = changed;
        }
    }
    if (above) {
        above->release();
    }
    if (result == S_OK) {
        clearTraceId();
    }
    return result;
}

long VQCmnElement::setName(const char *newName) {
    if (!newName) {
        return E_INVALIDARG;
    }
    ShortageWatch watch;
    VQCmnString oldName;
    getName(oldName);
    if (watch.happened()) {
        return E_OUTOFMEMORY;
    }
    if (VQCmnString::areEqual(oldName, newName)) {
        return S_OK;
    }
    long result = validateName(newName, 1);
    if (result < 0) {
        return result == OPC_E_DUPLICATENAME && watch.happened() ? E_OUTOFMEMORY : result;
    }
    if (!setElementName(newName)) {
        return watch.happened() ? E_OUTOFMEMORY : E_FAIL;
    }
    VQCmnElement *above = getParentBranch();
    if (above) {
        long changed = above->changeChildName(this, vqcmn::element::textOf(oldName));
        above->release();
        if (changed < 0) {
            setElementName(vqcmn::element::textOf(oldName));
            return changed;
        }
    }
    clearTraceId();
    return S_OK;
}

long VQCmnElement::changeChildName(VQCmnElement *child, unsigned long oldName) {
    if (!child || oldName == 0) {
        return E_INVALIDARG;
    }
    // A number-named child answers to its number and to its decimal text, so
    // maps filed either way need it filed again.
    ChildList *list = listForKind(this, child);
    if (!isCreated(list) || !list->isMap()) {
        return S_OK;
    }
    return refileChild(list, child);
}

long VQCmnElement::changeChildName(VQCmnElement *child, const char *oldName) {
    if (!child || !oldName) {
        return E_INVALIDARG;
    }
    // A map filed by numbers is not moved by a new text.
    ChildList *list = listForKind(this, child);
    if (!isCreated(list) || !list->isMap() || (list->getType() & ObjectTextKey) == 0) {
        return S_OK;
    }
    return refileChild(list, child);
}

// The child answers to its new name already, so its old entry cannot be
// found by name: the walk finds it by identity. The new entry is made before
// the old one goes, so that running out of memory leaves the child filed
// (under its old name, which setName then restores) and never lost.
long VQCmnElement::refileChild(VQCmnList<VQCmnElement> *list, VQCmnElement *child) {
    ChildList handle(list);
    tagVQCmnListPosition *oldEntry = vqcmn::element::findChildPosition(handle, child);
    if (!oldEntry) {
        return S_OK;
    }
    ShortageWatch watch;
    tagVQCmnListPosition *newEntry = nullptr;
    try {
        newEntry = handle.AddTail(child);
    } catch (const VQCmnException &) {
        return E_OUTOFMEMORY;
    }
    if (watch.happened()) {
        // The key copy failed, so the new entry sits in the wrong chain.
        handle.removeAt(newEntry);
        return E_OUTOFMEMORY;
    }
    handle.removeAt(oldEntry);
    return S_OK;
}
