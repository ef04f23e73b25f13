// SPDX-License-Identifier: Apache-2.0
// The string list and the number list: typed arguments and results over the
// untyped engine.
#include "list/engine.h"

#include <vqcmn/typedlist.h>

namespace {

// Puts typed string and number lists over the engine's void pointers by casting arguments on the
// way in and results on the way out. A number travels in the pointer itself, while a string
// travels as the address of a VQCmnString that must outlive the call. Text results come back as
// copies, and the string paths compare a copy with its source to tell lack of memory from an empty
// text. createTyped checks the list's data kind first, because these casts depend on it.
void *numberKey(unsigned long key) {
    return reinterpret_cast<void *>(key);
}
void *textKey(const char *key) {
    return const_cast<char *>(key);
}
// Points at the caller's own string, so the result is good only as long as that string lives.
void *stringData(const VQCmnString &text) {
    return const_cast<VQCmnString *>(&text);
}

// The string class reports no failure: a copy that came out empty from a
// text that was not is running out of memory.
bool copyFailed(const char *text, const VQCmnString &copy) {
    // A source "abc" with an empty copy is a failure; a null or empty source never is.
    return text && *text && copy.isEmpty();
}

// A text argument as the VQCmnString the engine copies from; a copy that
// fails must not be filed as an empty text.
VQCmnString argumentText(const char *text) {
    VQCmnString argument(text);
    if (copyFailed(text, argument)) {
        VQCmnListEngine::outOfMemory();
    }
    return argument;
}

const char *heldText(void *data) {
    return VQCmnListEngine::textOf(static_cast<const VQCmnString *>(data));
}

// A string the list holds, as a new copy; empty for none (and, as every
// string copy, when out of memory).
VQCmnString copyOf(void *data) {
    return VQCmnString(heldText(data));
}

// findKey's answer: a text found but not copied into the caller's string
// is not reported as found.
int assignFound(void *data, int found, VQCmnString *text) {
    // Without a target the caller asks only whether the key exists, and no copy can fail.
    if (!text) {
        return found;
    }
    *text = heldText(data);
    // The target has been overwritten by now even when the answer is 0.
    return copyFailed(heldText(data), *text) ? 0 : found;
}

} // namespace

// Only the data kind bits must agree; the other flags in listType go on to the configuration
// unchanged. A list type of another data kind gives 0 and nothing is created.
int VQCmnTypedListBase::createTyped(unsigned short listType, unsigned short dataKind) {
    if ((listType & DataMask) != dataKind) {
        return 0;
    }
    VQCmnListConfig config(listType);
    return create(&config);
}

// ---- VQCmnStringList --------------------------------------------------------

int VQCmnStringList::add(const char *text) {
    // The temporary lives until the end of this full expression, so the pointer taken from it
    // stays good throughout the inner add.
    return add(argumentText(text));
}

// The engine answers with a position, and null for a refusal; the caller sees only 1 or 0.
int VQCmnStringList::add(const VQCmnString &text) {
    return VQCmnListHeader::add(stringData(text)) != nullptr;
}

int VQCmnStringList::add(const VQCmnString &text, unsigned long key) {
    return VQCmnListHeader::add(stringData(text), numberKey(key), KeyNumber) != nullptr;
}

int VQCmnStringList::add(const VQCmnString &text, const char *key) {
    return VQCmnListHeader::add(stringData(text), textKey(key), KeyText) != nullptr;
}

tagVQCmnListPosition *VQCmnStringList::AddTail(const char *text) {
    // A named local keeps the string alive while the engine copies from its address.
    VQCmnString argument = argumentText(text);
    return VQCmnListHeader::add(stringData(argument));
}

int VQCmnStringList::push(const char *text) {
    return push(argumentText(text));
}

// Gives 0 for maps and keyed lists, which the engine's push refuses.
int VQCmnStringList::push(const VQCmnString &text) {
    return VQCmnListHeader::push(stringData(text)) != nullptr;
}

// Replaces the text of the first entry found under the key, or adds a new entry when there is
// none.
int VQCmnStringList::update(const VQCmnString &text, unsigned long key) {
    return VQCmnListHeader::update(stringData(text), numberKey(key), KeyNumber) != nullptr;
}

int VQCmnStringList::update(const VQCmnString &text, const char *key) {
    return VQCmnListHeader::update(stringData(text), textKey(key), KeyText) != nullptr;
}

// A missing key and a stored empty text both give an empty string; the overloads that return int
// tell them apart.
VQCmnString VQCmnStringList::findKey(unsigned long key) {
    return copyOf(VQCmnListHeader::findKey(numberKey(key), KeyNumber));
}

VQCmnString VQCmnStringList::findKey(const char *key) {
    return copyOf(VQCmnListHeader::findKey(textKey(key), KeyText));
}

int VQCmnStringList::findKey(unsigned long key, VQCmnString *text) {
    int found = 0;
    void *data = VQCmnListHeader::findKey(numberKey(key), KeyNumber, &found);
    return assignFound(data, found, text);
}

int VQCmnStringList::findKey(const char *key, VQCmnString *text) {
    int found = 0;
    void *data = VQCmnListHeader::findKey(textKey(key), KeyText, &found);
    return assignFound(data, found, text);
}

// Compares by text, so any string with equal text finds the entry, not just the one that was
// added.
tagVQCmnListPosition *VQCmnStringList::findObject(const VQCmnString &text) {
    return VQCmnListHeader::findObject(stringData(text));
}

// Takes out the first entry with this text; duplicates stay.
int VQCmnStringList::removeObject(const VQCmnString &text) {
    return VQCmnListHeader::removeObject(stringData(text));
}

int VQCmnStringList::removeKey(unsigned long key) {
    return VQCmnListHeader::removeKey(numberKey(key), KeyNumber);
}

int VQCmnStringList::removeKey(const char *key) {
    return VQCmnListHeader::removeKey(textKey(key), KeyText);
}

VQCmnString VQCmnStringList::getHead() {
    return copyOf(VQCmnListHeader::getHead());
}

VQCmnString VQCmnStringList::pop() {
    // The engine's pop refuses string data, so the text is copied from the head first and the
    // entry removed afterwards.
    void *held = VQCmnListHeader::getHead();
    VQCmnString text = copyOf(held);
    // A text that could not be copied stays in the list rather than being
    // removed for an empty result.
    if (!copyFailed(heldText(held), text)) {
        // On an empty list this finds no filled chain and changes nothing.
        removeHead();
    }
    return text;
}

VQCmnString VQCmnStringList::getIndex(unsigned long index) {
    return copyOf(VQCmnListHeader::getIndex(index));
}

// An empty result can be a stored empty text, so a walk must end on a null position.
VQCmnString VQCmnStringList::getNext(tagVQCmnListPosition *&position) const {
    return copyOf(VQCmnListHeader::getNext(position));
}

VQCmnString VQCmnStringList::getNext(tagVQCmnListPosition *&position, unsigned long *key) const {
    // The engine's getKey decides what to write by the list's key kind, not by the kind asked for:
    // an unsigned long in one case, a VQCmnString in the other. The pointer therefore passes
    // through keyTarget together with its own kind.
    return copyOf(VQCmnListHeader::getNext(position, KeyNumber, keyTarget(key, KeyNumber)));
}

VQCmnString VQCmnStringList::getNext(tagVQCmnListPosition *&position, VQCmnString *key) const {
    return copyOf(VQCmnListHeader::getNext(position, KeyText, keyTarget(key, KeyText)));
}

// ---- VQCmnDWORDList -------------------------------------------------------------

namespace {

// The number becomes the pointer's bits and is not an address: 42 travels as 0x2A and valueOf
// turns it back. Such a pointer must not be followed.
void *valueData(unsigned long value) {
    return reinterpret_cast<void *>(value);
}
unsigned long valueOf(void *data) {
    return reinterpret_cast<unsigned long>(data);
}

// findKey's answer: the value (0 when not found) into *value when asked.
int storeFound(void *data, int found, unsigned long *value) {
    if (value) {
        *value = valueOf(data);
    }
    return found;
}

} // namespace

// A value of 0 becomes a null pointer, which the engine refuses only for objects and interfaces.
// Success is judged by the position, so adding 0 still returns 1.
int VQCmnDWORDList::add(unsigned long value) {
    return VQCmnListHeader::add(valueData(value)) != nullptr;
}

int VQCmnDWORDList::add(unsigned long value, unsigned long key) {
    return VQCmnListHeader::add(valueData(value), numberKey(key), KeyNumber) != nullptr;
}

int VQCmnDWORDList::add(unsigned long value, const char *key) {
    return VQCmnListHeader::add(valueData(value), textKey(key), KeyText) != nullptr;
}

tagVQCmnListPosition *VQCmnDWORDList::AddTail(unsigned long value) {
    return VQCmnListHeader::add(valueData(value));
}

int VQCmnDWORDList::push(unsigned long value) {
    return VQCmnListHeader::push(valueData(value)) != nullptr;
}

// Overwrites the first value under the key, or adds one if the key is new.
int VQCmnDWORDList::update(unsigned long value, unsigned long key) {
    return VQCmnListHeader::update(valueData(value), numberKey(key), KeyNumber) != nullptr;
}

int VQCmnDWORDList::update(unsigned long value, const char *key) {
    return VQCmnListHeader::update(valueData(value), textKey(key), KeyText) != nullptr;
}

unsigned long VQCmnDWORDList::findKey(const char *key) {
    return valueOf(VQCmnListHeader::findKey(textKey(key), KeyText));
}

// The inline number lookups stay exported for programs that call them out of
// line: taking their addresses makes this file emit them.
namespace {
[[gnu::used]] unsigned long (VQCmnDWORDList::*const keptFindKey)(unsigned long) =
    &VQCmnDWORDList::findKey;
[[gnu::used]] int (VQCmnDWORDList::*const keptFindKeyFound)(unsigned long, unsigned long *) =
    &VQCmnDWORDList::findKey;
} // namespace

int VQCmnDWORDList::findKey(const char *key, unsigned long *value) {
    int found = 0;
    void *data = VQCmnListHeader::findKey(textKey(key), KeyText, &found);
    return storeFound(data, found, value);
}

// Finds the first entry holding exactly this number, whatever its key.
tagVQCmnListPosition *VQCmnDWORDList::findObject(unsigned long value) {
    return VQCmnListHeader::findObject(valueData(value));
}

int VQCmnDWORDList::removeObject(unsigned long value) {
    return VQCmnListHeader::removeObject(valueData(value));
}

int VQCmnDWORDList::removeKey(unsigned long key) {
    return VQCmnListHeader::removeKey(numberKey(key), KeyNumber);
}

int VQCmnDWORDList::removeKey(const char *key) {
    return VQCmnListHeader::removeKey(textKey(key), KeyText);
}

unsigned long VQCmnDWORDList::getHead() {
    return valueOf(VQCmnListHeader::getHead());
}

// Plain values may go through the engine's pop, unlike strings. The result 0 stands for an empty
// list or a stored 0.
unsigned long VQCmnDWORDList::pop() {
    return valueOf(VQCmnListHeader::pop());
}

unsigned long VQCmnDWORDList::getIndex(unsigned long index) {
    return valueOf(VQCmnListHeader::getIndex(index));
}

// As 0 may be a stored value, the loop must test position and not the result.
unsigned long VQCmnDWORDList::getNext(tagVQCmnListPosition *&position) const {
    return valueOf(VQCmnListHeader::getNext(position));
}

unsigned long VQCmnDWORDList::getNext(tagVQCmnListPosition *&position, unsigned long *key) const {
    return valueOf(VQCmnListHeader::getNext(position, KeyNumber, keyTarget(key, KeyNumber)));
}

unsigned long VQCmnDWORDList::getNext(tagVQCmnListPosition *&position, VQCmnString *key) const {
    return valueOf(VQCmnListHeader::getNext(position, KeyText, keyTarget(key, KeyText)));
}
