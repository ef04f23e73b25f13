// SPDX-License-Identifier: Apache-2.0
// VQCmnElement: renaming, and keeping the parent's maps in step with it.
//
// A rename of a child tests the new name, stores it and files the child
// again in its parent's map while it holds the parent's lists of the child's
// set of names, so that no add or other rename of that name comes between
// and no lookup sees the child filed under a name it no longer bears. A
// rename of an element without parent marks its store (see linkTo), so that
// an add that read the old name files it again.
#include <vqcmn/element.h>

#include "element/child_list.h"
#include "element/element_text.h"
#include "element/filed_key.h"
#include "element/memory_shortage.h"
#include "element/refusal_trace.h"
#include "element/tree_locks.h"
#include "list/engine.h"
#include "platform/os/kernel.h"

using vqcmn::element::ChildList;
using vqcmn::element::isCreated;
using vqcmn::element::ShortageWatch;
using vqcmn::element::traceRefusal;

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

// Sent round again: the parent changed between reading and locking it.
constexpr long kParentChanged = 1;

} // namespace

int VQCmnElement::storeName(const NameValue &name) {
    return name.text ? setElementName(name.text) : setElementName(name.number);
}

long VQCmnElement::changeName(const char *testName, const NameValue &to, const NameValue &from) {
    for (;;) {
        VQCmnElement *above = getParentBranch();
        if (!above) {
            // One store at a time: an odd count is held by the rename that
            // made it odd, and only that rename makes it even again.
            VQCmnObjectLock::lock(this);
            bool linked = parent != nullptr;
            std::uint32_t changes = nameChanges.load(std::memory_order_acquire);
            bool busy = !linked && (changes & 1) != 0;
            if (!linked && !busy) {
                nameChanges.store(changes + 1, std::memory_order_relaxed);
            }
            VQCmnObjectLock::unlock(this);
            if (busy) {
                vqcmn::os::yieldProcessor();
            }
            if (linked || busy) {
                continue;
            }
            ShortageWatch watch;
            int stored = storeName(to);
            nameChanges.fetch_add(1, std::memory_order_release);
            if (!stored) {
                return watch.happened() ? E_OUTOFMEMORY : E_FAIL;
            }
            return S_OK;
        }
        long result = S_OK;
        {
            vqcmn::element::NameSetLock names(above, this);
            // Compared under the pool lock rather than asked of
            // getParentBranch: the reference it would take and give back
            // writes the parent's first line, which every lookup through
            // the parent reads.
            VQCmnObjectLock::lock(this);
            const bool moved = parent != above;
            VQCmnObjectLock::unlock(this);
            ShortageWatch watch;
            if (moved) {
                result = kParentChanged;
            } else if (!above->isUniqueChildName(testName, this)) {
                result = watch.happened() ? E_OUTOFMEMORY : OPC_E_DUPLICATENAME;
            } else if (!storeName(to)) {
                result = watch.happened() ? E_OUTOFMEMORY : E_FAIL;
            } else {
                long changed = from.text ? above->changeChildName(this, from.text)
                                         : above->changeChildName(this, from.number);
                if (changed < 0) {
                    storeName(from);
                    result = changed;
                }
            }
        }
        above->release();
        if (result != kParentChanged) {
            return result;
        }
    }
}

long VQCmnElement::setName(unsigned long newName) {
    // The numeric name has 32 bits; a wider number would be cut.
    if (newName == 0 || newName > 0xFFFFFFFFul) {
        traceRefusal(this, "setName", "not a name", nullptr, newName ? "too wide" : "0");
        return E_INVALIDARG;
    }
    unsigned long oldName = 0;
    getName(oldName);
    if (oldName == newName) {
        return S_OK;
    }
    // The uniqueness test reads the new number as eight hexadecimal digits.
    ShortageWatch watch;
    VQCmnString hex;
    hex.format("%8.8X", static_cast<unsigned int>(newName));
    if (hex.isEmpty() || watch.happened()) {
        return E_OUTOFMEMORY;
    }
    long result = changeName(hex, NameValue{nullptr, newName}, NameValue{nullptr, oldName});
    if (result == S_OK) {
        clearTraceId();
    } else if (vqcmn::element::refusalsTraced()) {
        VQCmnString names;
        names.format("%lu to %lu (tested as %s)", oldName, newName, vqcmn::element::textOf(hex));
        VQCmnElement *above = getParentBranch();
        traceRefusal(this, "setName",
                     result == OPC_E_DUPLICATENAME ? "name taken"
                     : result == E_FAIL            ? "the naming class stores no number"
                     : result == E_INVALIDARG      ? "the parent cannot file the old name"
                                                   : "out of memory",
                     above, vqcmn::element::textOf(names));
        if (above) {
            above->release();
        }
    }
    return result;
}

long VQCmnElement::setName(const char *newName) {
    if (!newName) {
        traceRefusal(this, "setName", "not a name", nullptr, "null");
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
    long result = validateName(newName, 0);
    if (result >= 0) {
        result = changeName(newName, NameValue{newName, 0},
                            NameValue{vqcmn::element::textOf(oldName), 0});
    }
    if (result == S_OK) {
        clearTraceId();
        return S_OK;
    }
    if (!vqcmn::element::refusalsTraced()) {
        return result;
    }
    VQCmnString names;
    names.format("\"%s\" to \"%s\"", vqcmn::element::textOf(oldName), newName);
    VQCmnElement *above = getParentBranch();
    traceRefusal(this, "setName",
                 result == OPC_E_DUPLICATENAME ? "name taken"
                 : result == E_INVALIDARG      ? "empty, or holds a delimiter or bad character"
                 : result == E_FAIL            ? "the naming class stores no text"
                                               : "out of memory",
                 above, vqcmn::element::textOf(names));
    if (above) {
        above->release();
    }
    return result;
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
    return refileChild(list, child, NameValue{nullptr, oldName});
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
    return refileChild(list, child, NameValue{oldName, 0});
}

// The child answers to its new name already; its old entry is in the chain
// of the old key, which the child is lent for the one question the removal
// asks (element/filed_key.h). In a map whose children file themselves by
// their keys the entry moves from the old key's chain to the new one's, and
// keeps its reference (no count of the child or of the map is written).
// Elsewhere the new entry is made before the old one goes, so that running
// out of memory leaves the child filed (under its old name, which setName
// then restores) and never lost. The key copies are made before anything
// changes.
long VQCmnElement::refileChild(VQCmnList<VQCmnElement> *list, VQCmnElement *child,
                               const NameValue &old) {
    ChildList handle(list);
    bool textKeys = (list->getType() & ObjectTextKey) != 0;
    VQCmnString probeKey;
    VQCmnString removeKey;
    if (textKeys) {
        VQCmnString number;
        const char *text = old.text;
        if (!text) {
            number.format("%lu", old.number);
            text = vqcmn::element::textOf(number);
        }
        // Plain copies: this thread's spare block is kept for undoing the
        // store (element/name_text.h).
        probeKey = text;
        removeKey = text;
        if (*text && (probeKey.isEmpty() || removeKey.isEmpty())) {
            return E_OUTOFMEMORY;
        }
    }
    unsigned long oldNumber = old.text ? 0 : old.number;
    if (handle.isMap() && VQCmnListEngine::objectsKeyThemselves(handle.getType())) {
        handle.autoLock();
        VQCmnListEngine::Chain *from;
        {
            vqcmn::element::LentKey lent(child, textKeys ? &probeKey : nullptr, oldNumber);
            from = VQCmnListEngine::chainForObject(handle, child, false);
        }
        if (from) {
            VQCmnListEngine::Chain *to = VQCmnListEngine::chainForObject(handle, child, false);
            if (!to) {
                // The child could not copy its new key out.
                return E_OUTOFMEMORY;
            }
            if (VQCmnListEngine::moveEntry(handle, *from, *to, child)) {
                return S_OK;
            }
        }
    }
    tagVQCmnListPosition *oldEntry;
    {
        vqcmn::element::LentKey lent(child, textKeys ? &probeKey : nullptr, oldNumber);
        oldEntry = handle.findObject(child);
    }
    if (!oldEntry) {
        // Filed under no key that the old name gives, or not at all.
        oldEntry = vqcmn::element::findChildPosition(handle, child);
        if (!oldEntry) {
            return S_OK;
        }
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
    int removed;
    {
        vqcmn::element::LentKey lent(child, textKeys ? &removeKey : nullptr, oldNumber);
        removed = handle.removeObject(child);
    }
    if (!removed) {
        // The map moved the old entry on the way (a map that grows files its
        // entries again by their present keys): found by a walk.
        handle.removeAt(vqcmn::element::findChildPosition(handle, child, newEntry));
    }
    return S_OK;
}
