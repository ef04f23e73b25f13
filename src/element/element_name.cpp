// SPDX-License-Identifier: Apache-2.0
// The naming interface and the two naming classes.
#include <vqcmn/elementname.h>

#include "element/memory_shortage.h"
#include "element/name_readers.h"
#include "element/name_text.h"

namespace {

// Formats a name that is never empty; an empty result means the copy ran
// out of memory.
void formatAddress(VQCmnString &text, const void *address) {
    text.format("%p", address);
    if (text.isEmpty()) {
        // A ShortageWatch set around the call then sees the failure; getKey, for one, returns 0
        // instead of offering an empty key.
        vqcmn::element::noteMemoryShortage();
    }
}

void formatNumber(VQCmnString &text, std::uint32_t number) {
    // The cast matches the argument to %lu whatever type std::uint32_t is. Even the number 0 gives
    // one character, "0", so an empty text cannot be a real name.
    text.format("%lu", static_cast<unsigned long>(number));
    if (text.isEmpty()) {
        vqcmn::element::noteMemoryShortage();
    }
}

} // namespace

// ---- VQCmnElementIName: named by the owner's address --------------------------

VQCmnElementIName::~VQCmnElementIName() = default;

void VQCmnElementIName::getName(VQCmnString &name) {
    formatAddress(name, getObjectCmnElementIName());
}

// Needs an unsigned long wide enough to hold a pointer.
void VQCmnElementIName::getName(unsigned long &name) {
    name = reinterpret_cast<unsigned long>(getObjectCmnElementIName());
}

VQCmnString VQCmnElementIName::getName() {
    VQCmnString text;
    formatAddress(text, getObjectCmnElementIName());
    return text;
}

// Must give the same value as getName(unsigned long &), because VQCmnElement files by that one in
// getKey and compares with this one in hasKey.
unsigned long VQCmnElementIName::getNameInt() {
    return reinterpret_cast<unsigned long>(getObjectCmnElementIName());
}

// No two living owners share an address, so isUniqueChildName accepts such a child without
// searching its siblings.
int VQCmnElementIName::isUniqueName() const {
    return 1;
}

// Called by the setters after the new name is stored, so an override already reads the new one.
void VQCmnElementIName::onSetName() {}

// The name follows from the address and cannot be set; 0 reports the refusal.
int VQCmnElementIName::setElementName(unsigned long) {
    return 0;
}

int VQCmnElementIName::setElementName(const char *) {
    return 0;
}

const char *VQCmnElementIName::getIntTraceId() {
    VQCmnObject *owner = getObjectCmnElementIName();
    return owner ? owner->getObjTraceId() : "";
}

VQCmnObject *VQCmnElementIName::getObjectCmnElementIName() {
    return nullptr;
}

// ---- VQCmnElementNameInt ------------------------------------------------------------

VQCmnElementNameInt::VQCmnElementNameInt() : nameInt(0) {}

VQCmnElementNameInt::VQCmnElementNameInt(const VQCmnElementNameInt &other)
    : VQCmnElementIName(other), nameInt(other.nameInt.load(std::memory_order_relaxed)) {}

VQCmnElementNameInt &VQCmnElementNameInt::operator=(const VQCmnElementNameInt &other) {
    // Relaxed order is enough, as the number stands alone and no other data is published with it.
    // onSetName is not run on this way.
    nameInt.store(other.nameInt.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

VQCmnElementNameInt::~VQCmnElementNameInt() = default;

void VQCmnElementNameInt::getName(VQCmnString &text) {
    // The number is loaded once, so a rename on another thread yields the old or the new number,
    // never a mixture.
    formatNumber(text, nameInt.load(std::memory_order_relaxed));
}

void VQCmnElementNameInt::getName(unsigned long &number) {
    number = nameInt.load(std::memory_order_relaxed);
}

VQCmnString VQCmnElementNameInt::getName() {
    VQCmnString text;
    formatNumber(text, nameInt.load(std::memory_order_relaxed));
    return text;
}

unsigned long VQCmnElementNameInt::getNameInt() {
    return nameInt.load(std::memory_order_relaxed);
}

// Two elements may bear the same number, so the siblings have to be searched.
int VQCmnElementNameInt::isUniqueName() const {
    return 0;
}

int VQCmnElementNameInt::setElementName(unsigned long number) {
    // The field holds 32 bits: 4294967295 is accepted, while 4294967296 would be cut to 0 and is
    // refused, with the old name kept and no hook run.
    if (number > 0xFFFFFFFFul) {
        return 0;
    }
    nameInt.store(static_cast<std::uint32_t>(number), std::memory_order_relaxed);
    onSetName();
    return 1;
}

// ---- VQCmnElementNameString -----------------------------------------------------

VQCmnElementNameString::VQCmnElementNameString() = default;

VQCmnElementNameString::VQCmnElementNameString(const VQCmnElementNameString &other)
    : VQCmnElementIName(other) {
    // A constructor has no result to return, so a failed copy is reported through the shortage
    // count.
    if (!vqcmn::element::readName(other.name, name)) {
        vqcmn::element::noteMemoryShortage();
    }
}

// The copy is made before it is published, as every store of a name.
VQCmnElementNameString &VQCmnElementNameString::operator=(const VQCmnElementNameString &other) {
    if (this != &other) {
        VQCmnString copy;
        if (!vqcmn::element::readName(other.name, copy)) {
            vqcmn::element::noteMemoryShortage();
        }
        // publishName hands back the text that was replaced; copy adopts it and so disposes of it
        // at the end of the block.
        char *old = vqcmn::element::publishName(name, copy.detachData());
        copy.adoptData(old);
    }
    return *this;
}

VQCmnElementNameString::~VQCmnElementNameString() = default;

void VQCmnElementNameString::getName(VQCmnString &text) {
    // Asked to read the name into itself, there is nothing to copy, and source and target would be
    // the same string.
    if (&text == &name) {
        return;
    }
    if (!vqcmn::element::readName(name, text)) {
        vqcmn::element::noteMemoryShortage();
    }
}

VQCmnString VQCmnElementNameString::getName() {
    VQCmnString text;
    // The qualified call bypasses virtual dispatch, so a derived class's override of the other
    // getName does not change this result.
    VQCmnElementNameString::getName(text);
    return text;
}

int VQCmnElementNameString::isUniqueName() const {
    return 0;
}

int VQCmnElementNameString::setElementName(const char *text) {
    VQCmnString copy;
    // The copy comes first so that a failure leaves the old name in place and onSetName unrun.
    if (!vqcmn::element::copyName(copy, text)) {
        vqcmn::element::noteMemoryShortage();
        return 0;
    }
    // The inner calls run first: the new text leaves copy, is published, and the old text comes
    // back into copy.
    copy.adoptData(vqcmn::element::publishName(name, copy.detachData()));
    // The old text becomes the spare that an undo of this store fits into.
    vqcmn::element::keepAsSpare(copy);
    onSetName();
    return 1;
}
