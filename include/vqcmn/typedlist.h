// SPDX-License-Identifier: Apache-2.0
// Typed lists over the list engine: VQCmnStringList, VQCmnDWORDList and
// VQCmnList<T>.
//
// Each class is a VQCmnListHeader with typed operations and no field of its
// own: the same ownership, owner/second-handle and auto-lock rules hold (see
// vqcmn/list.h). Construction or assignment from another list makes a second
// handle of it; the pointer forms do nothing for null. VQCmnStringList keeps
// copies of texts (DataString) and hands out new copies; VQCmnDWORDList keeps
// unsigned long values (DataValue); VQCmnList<T> keeps objects of a class T
// derived from VQCmnObject (DataObject) with one reference each, and findKey
// and pop hand the caller a reference while getHead, getIndex and getNext do
// not. The caller may choose key kind, List or Map (Map with Grows for a map
// that grows with its entries), Lock, Blocks and Counted but must keep the
// class's data kind. getNext with a key pointer fetches the
// key only when the list stores keys of that kind (or its objects answer for
// their own); otherwise the caller's variable is left as it was. Out of
// memory while filing throws VQCmnException(1, "Out of memory"); lookups that
// find nothing give 0, null or the empty text. A text that cannot be copied
// out for the caller comes back empty, as every string copy does: pop then
// keeps its entry and findKey reports it as not found.
//
// begin() and end() make the position walk a range-for: `for (Device *device
// : devices)`. Like the walk it is a plain read: begin() takes the start
// position (so a second handle takes the list's lock there, as at any first
// operation) and the loop itself takes no lock, so it runs under the list's
// lock. Each value is fetched when the loop reaches its entry, with the
// position already moved on, so the body may remove the entry it is at, as
// after getNext, but not the one after it.
#ifndef VQCMN_TYPEDLIST_H
#define VQCMN_TYPEDLIST_H

#include <vqcmn/export.h>
#include <vqcmn/list.h>
#include <vqcmn/string.h>

#include <cstddef>
#include <iterator>

struct IEnumString;

// The iterator of a typed list's begin() and end(): the position walk, one
// entry ahead. Value is what the list's getNext returns.
template <class TypedList, class Value> class VQCmnListIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = const Value *;
    using reference = const Value &;

    // The end of every walk.
    VQCmnListIterator() = default;
    VQCmnListIterator(const TypedList *list, tagVQCmnListPosition *start)
        : list_(list), next_(start) {
        advance();
    }

    reference operator*() const { return value_; }
    pointer operator->() const { return &value_; }
    VQCmnListIterator &operator++() {
        advance();
        return *this;
    }
    VQCmnListIterator operator++(int) {
        VQCmnListIterator before = *this;
        advance();
        return before;
    }
    friend bool operator==(const VQCmnListIterator &left, const VQCmnListIterator &right) {
        return left.at_ == right.at_;
    }

private:
    void advance() {
        at_ = next_;
        if (!at_) {
            return;
        }
        Value fetched = list_->getNext(next_);
        if constexpr (requires { value_.swap(fetched); }) {
            value_.swap(fetched); // a text is handed over, not copied again
        } else {
            value_ = fetched;
        }
    }

    const TypedList *list_ = nullptr;
    // The entry whose value is held; null at the end.
    tagVQCmnListPosition *at_ = nullptr;
    tagVQCmnListPosition *next_ = nullptr;
    Value value_{};
};

// The second names and block operations that every typed list shares.
class VQCMN_API VQCmnTypedListBase : public VQCmnListHeader {
public:
    VQCmnTypedListBase() = default;
    VQCmnTypedListBase(const VQCmnTypedListBase &other) = default;
    VQCmnTypedListBase &operator=(const VQCmnTypedListBase &other) = default;

    // True when the header has no list.
    bool operator!() const { return !isInit(); }
    unsigned long GetCount() { return getCount(); }
    int IsEmpty() { return isEmpty(); }
    tagVQCmnListPosition *GetHeadPosition() { return getStartPosition(); }
    operator tagVQCmnListPosition *() { return getStartPosition(); }
    int RemoveHead() { return removeHead(); }
    int RemoveAt(tagVQCmnListPosition *position) { return removeAt(position); }
    void RemoveAll() { removeAll(); }
    void clear() { removeAll(); }
    int allocateBlock(unsigned long n) { return createBlock(n); }
    int setDefaultEntriesPerBlock(unsigned char n) { return setDefaultBlockElements(n); }
    void dontAutoLock() { doAutoLock(0); }

protected:
    // A list of the class's data kind: a type without a data kind gets
    // dataKind added; a type naming another data kind is refused (0).
    int createTyped(unsigned short listType, unsigned short dataKind);
    int cloneFrom(VQCmnTypedListBase *source) { return source ? clone(*source) : 0; }
    void attachTo(const VQCmnTypedListBase *other) {
        if (other) {
            VQCmnListHeader::operator=(*other);
        }
    }
    // Where getNext may put a key of kind: a list with stored keys writes its
    // own kind whatever is asked, so a number list asked for a text (or a text
    // list for a number) would write into storage of the other type. Such a
    // key is not fetched.
    void **keyTarget(void *out, unsigned short kind) const {
        unsigned short stored = getType() & vqcmn::KeyMask;
        return stored == vqcmn::KeyNone || stored == kind ? static_cast<void **>(out) : nullptr;
    }
};

// A list or map of texts; default type 0x4013.
class VQCMN_API VQCmnStringList : public VQCmnTypedListBase {
public:
    VQCmnStringList() = default;
    VQCmnStringList(const VQCmnStringList &other) = default;
    VQCmnStringList(VQCmnStringList *other) { attachTo(other); }
    VQCmnStringList &operator=(const VQCmnStringList &other) = default;
    VQCmnStringList &operator=(VQCmnStringList *other) {
        attachTo(other);
        return *this;
    }
    void attach(VQCmnStringList *other) { attachTo(other); }

    int create() { return createTyped(0x4013, vqcmn::DataString); }
    int create(unsigned short listType) { return createTyped(listType, vqcmn::DataString); }
    int create(VQCmnListConfig *config) { return VQCmnListHeader::create(config); }

    int add(const char *text);
    int add(const VQCmnString &text);
    int add(const VQCmnString &text, unsigned long key);
    int add(const VQCmnString &text, const char *key);
    tagVQCmnListPosition *AddTail(const char *text);
    int push(const char *text);
    int push(const VQCmnString &text);
    int update(const VQCmnString &text, unsigned long key);
    int update(const VQCmnString &text, const char *key);

    // A copy of the text found; empty when not found.
    VQCmnString findKey(unsigned long key);
    VQCmnString findKey(const char *key);
    // Assigns the text found (empty when not found) when text is not null.
    int findKey(unsigned long key, VQCmnString *text);
    int findKey(const char *key, VQCmnString *text);
    // The first entry with an equal text.
    tagVQCmnListPosition *findObject(const VQCmnString &text);
    tagVQCmnListPosition *Find(const VQCmnString &text) { return findObject(text); }
    int removeObject(const VQCmnString &text);
    int removeKey(unsigned long key);
    int removeKey(const char *key);

    // Copies; empty when the list is empty.
    VQCmnString getHead();
    VQCmnString pop();
    VQCmnString getIndex(unsigned long index);
    VQCmnString getNext(tagVQCmnListPosition *&position) const;
    VQCmnString GetNext(tagVQCmnListPosition *&position) const { return getNext(position); }
    VQCmnString getNext(tagVQCmnListPosition *&position, unsigned long *key) const;
    VQCmnString getNext(tagVQCmnListPosition *&position, VQCmnString *key) const;

    int clone(VQCmnStringList &source) { return VQCmnListHeader::clone(source); }
    int clone(VQCmnStringList *source) { return cloneFrom(source); }

    // Copies of the texts, in the order of getNext.
    using iterator = VQCmnListIterator<VQCmnStringList, VQCmnString>;
    iterator begin() { return iterator(this, getStartPosition()); }
    iterator end() { return iterator(); }
};

// A list or map of unsigned long values; default type 0x4011.
class VQCMN_API VQCmnDWORDList : public VQCmnTypedListBase {
public:
    VQCmnDWORDList() = default;
    VQCmnDWORDList(const VQCmnDWORDList &other) = default;
    VQCmnDWORDList(VQCmnDWORDList *other) { attachTo(other); }
    VQCmnDWORDList &operator=(const VQCmnDWORDList &other) = default;
    VQCmnDWORDList &operator=(VQCmnDWORDList *other) {
        attachTo(other);
        return *this;
    }
    void attach(VQCmnDWORDList *other) { attachTo(other); }

    int create() { return createTyped(0x4011, vqcmn::DataValue); }
    int create(unsigned short listType) { return createTyped(listType, vqcmn::DataValue); }
    int create(VQCmnListConfig *config) { return VQCmnListHeader::create(config); }

    int add(unsigned long value);
    int add(unsigned long value, unsigned long key);
    int add(unsigned long value, const char *key);
    tagVQCmnListPosition *AddTail(unsigned long value);
    int push(unsigned long value);
    int update(unsigned long value, unsigned long key);
    int update(unsigned long value, const char *key);

    // The value found; 0 when not found (or when 0 is stored). The number
    // lookups are inline, as the engine's is: a call into the library costs
    // as much as the lookup itself. The library still exports them for
    // programs built before.
    VQCMN_API unsigned long findKey(unsigned long key) {
        return reinterpret_cast<unsigned long>(
            VQCmnListHeader::findKey(reinterpret_cast<void *>(key), vqcmn::KeyNumber));
    }
    unsigned long findKey(const char *key);
    // Stores the value (0 when not found) when value is not null; nonzero
    // when found.
    VQCMN_API int findKey(unsigned long key, unsigned long *value) {
        int found = 0;
        void *data =
            VQCmnListHeader::findKey(reinterpret_cast<void *>(key), vqcmn::KeyNumber, &found);
        if (value) {
            *value = reinterpret_cast<unsigned long>(data);
        }
        return found;
    }
    int findKey(const char *key, unsigned long *value);
    tagVQCmnListPosition *findObject(unsigned long value);
    tagVQCmnListPosition *Find(unsigned long value) { return findObject(value); }
    int removeObject(unsigned long value);
    int removeKey(unsigned long key);
    int removeKey(const char *key);

    unsigned long getHead();
    unsigned long pop();
    unsigned long getIndex(unsigned long index);
    unsigned long getNext(tagVQCmnListPosition *&position) const;
    unsigned long GetNext(tagVQCmnListPosition *&position) const { return getNext(position); }
    unsigned long getNext(tagVQCmnListPosition *&position, unsigned long *key) const;
    unsigned long getNext(tagVQCmnListPosition *&position, VQCmnString *key) const;

    int clone(VQCmnDWORDList &source) { return VQCmnListHeader::clone(source); }
    int clone(VQCmnDWORDList *source) { return cloneFrom(source); }

    using iterator = VQCmnListIterator<VQCmnDWORDList, unsigned long>;
    iterator begin() { return iterator(this, getStartPosition()); }
    iterator end() { return iterator(); }
};

// A list or map of objects of class T (derived from VQCmnObject); default
// type 0x4014. In a KeyNone map each object is filed by its own key.
template <class T> class VQCmnList : public VQCmnTypedListBase {
public:
    VQCmnList() = default;
    VQCmnList(const VQCmnList &other) = default;
    VQCmnList(VQCmnList *other) { attachTo(other); }
    VQCmnList &operator=(const VQCmnList &other) = default;
    VQCmnList &operator=(VQCmnList *other) {
        attachTo(other);
        return *this;
    }
    void attach(VQCmnList *other) { attachTo(other); }

    int create() { return createTyped(0x4014, vqcmn::DataObject); }
    int create(unsigned short listType) { return createTyped(listType, vqcmn::DataObject); }
    int create(VQCmnListConfig *config) { return VQCmnListHeader::create(config); }

    // The list takes a reference of its own; object must not be null.
    int add(T *object) { return VQCmnListHeader::add(toData(object)) != nullptr; }
    int add(T *object, unsigned long key) {
        return VQCmnListHeader::add(toData(object), numberKey(key), vqcmn::KeyNumber) != nullptr;
    }
    int add(T *object, const char *key) {
        return VQCmnListHeader::add(toData(object), textKey(key), vqcmn::KeyText) != nullptr;
    }
    tagVQCmnListPosition *AddTail(T *object) { return VQCmnListHeader::add(toData(object)); }
    int push(T *object) { return VQCmnListHeader::push(toData(object)) != nullptr; }
    // Files the object by its own key (KeyNone lists) and replaces an entry
    // with that key.
    int update(T *object) { return VQCmnListHeader::update(toData(object)) != nullptr; }
    int update(T *object, unsigned long key) {
        return VQCmnListHeader::update(toData(object), numberKey(key), vqcmn::KeyNumber) != nullptr;
    }
    int update(T *object, const char *key) {
        return VQCmnListHeader::update(toData(object), textKey(key), vqcmn::KeyText) != nullptr;
    }

    // The object found with a reference for the caller, or null.
    T *findKey(unsigned long key) {
        return fromData(VQCmnListHeader::findKey(numberKey(key), vqcmn::KeyNumber));
    }
    T *findKey(const char *key) {
        return fromData(VQCmnListHeader::findKey(textKey(key), vqcmn::KeyText));
    }
    tagVQCmnListPosition *findObject(T *object) {
        return VQCmnListHeader::findObject(toData(object));
    }
    tagVQCmnListPosition *Find(T *object) { return findObject(object); }
    int removeObject(T *object) { return VQCmnListHeader::removeObject(toData(object)); }
    int removeKey(unsigned long key) {
        return VQCmnListHeader::removeKey(numberKey(key), vqcmn::KeyNumber);
    }
    int removeKey(const char *key) {
        return VQCmnListHeader::removeKey(textKey(key), vqcmn::KeyText);
    }

    // Without a reference for the caller.
    T *getHead() { return fromData(VQCmnListHeader::getHead()); }
    // The list's reference goes to the caller.
    T *pop() { return fromData(VQCmnListHeader::pop()); }
    T *getIndex(unsigned long index) { return fromData(VQCmnListHeader::getIndex(index)); }
    T *getNext(tagVQCmnListPosition *&position) const {
        return fromData(VQCmnListHeader::getNext(position));
    }
    T *GetNext(tagVQCmnListPosition *&position) const { return getNext(position); }
    T *getNext(tagVQCmnListPosition *&position, unsigned long *key) const {
        return fromData(
            VQCmnListHeader::getNext(position, vqcmn::KeyNumber, keyTarget(key, vqcmn::KeyNumber)));
    }
    T *getNext(tagVQCmnListPosition *&position, VQCmnString *key) const {
        return fromData(
            VQCmnListHeader::getNext(position, vqcmn::KeyText, keyTarget(key, vqcmn::KeyText)));
    }

    int clone(VQCmnList &source) { return VQCmnListHeader::clone(source); }
    int clone(VQCmnList *source) { return cloneFrom(source); }

    // The objects without a reference for the caller, as getNext gives them.
    using iterator = VQCmnListIterator<VQCmnList, T *>;
    iterator begin() { return iterator(this, getStartPosition()); }
    iterator end() { return iterator(); }

private:
    // Through the VQCmnObject base, which is what the engine calls.
    static void *toData(T *object) { return static_cast<VQCmnObject *>(object); }
    static T *fromData(void *data) { return static_cast<T *>(static_cast<VQCmnObject *>(data)); }
    static void *numberKey(unsigned long key) { return reinterpret_cast<void *>(key); }
    static void *textKey(const char *key) { return const_cast<char *>(key); }
};

// Appends every string of the enumerator (after Reset) to list, without key,
// as 8-bit text in the thread's code page. Null arguments: nothing is called.
VQCMN_API void enumString2stringList(IEnumString *enumerator, VQCmnStringList *list);

#endif // VQCMN_TYPEDLIST_H
