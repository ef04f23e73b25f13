// SPDX-License-Identifier: Apache-2.0
// VQCmnObject: the reference-counted base of the library's long-lived objects.
//
// An object is created with a count of 1 (the creator's reference); every
// addRef is matched by one release, and the release that brings the count to
// zero deletes the object through its virtual destructor. The destructor is
// protected: nothing else deletes an object. The count is changed by atomic
// increments and decrements only, so addRef and release may be called from
// any thread; the trace identifier, the states and the user data carry no
// lock of their own.
//
// Every object has a type (VQCmnObjectType, whose bits say what kind of object
// it is), keys by which lists and maps file it (the base answers with its own
// address, derived classes with their names), a trace identifier that opens
// the trace lines about it, two state bytes with change notifications and one
// byte of user data. When the trace asks for it, the object writes lines about
// its creation, destruction, addRef and release, and lists itself in the
// trace's object log while it lives. Errors while writing those lines are
// caught inside the object and never reach the caller.
//
// Objects live on the library heap: `new` of a class derived from VQCmnObject
// (or VQCmnData) gives null instead of throwing when memory runs out.
//
// VQCmnData is the empty polymorphic base of the records that DataOwned lists
// own and delete.
#ifndef VQCMN_OBJECT_H
#define VQCMN_OBJECT_H

#include <vqcmn/export.h>
#include <vqcmn/string.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// The values of an object's type. Bit 0x80000000 marks an element of the
// element tree; within elements 0x1000, 0x2000, 0x4000 and 0x8000 mark leaves,
// additional elements, branches and roots, so is(Leaf) holds for every leaf.
// The enumerators are also global names unless VQCMN_NO_GLOBAL_ENUMERATORS is
// defined (then vqcmn::Leaf, vqcmn::TypeOTH, ...).
namespace vqcmn {
enum ObjectType : unsigned long {
    TypeENT = 0x00010000,
    TypeCBK = 0x00020000,
    TypeREQ = 0x00040000,
    TypeCAH = 0x00080000,
    TypeTAC = 0x00100000,
    TypeEVT = 0x04000000,
    TypeOTH = 0x08000000,
    TypeBEV = 0x08000001,
    TypeBNA = 0x08000002,
    Element = 0x80000000,
    TypeITG = 0x80000800,
    Leaf = 0x80001000,
    TypeITM = 0x80001001,
    TypeSUS = 0x80001004,
    TypeSUC = 0x80001008,
    TypeSRC = 0x80001020,
    AdditionalElement = 0x80002000,
    TypeATR = 0x80002002,
    TypeBAR = 0x80002008,
    TypeATV = 0x80002010,
    TypePRO = 0x80002801,
    Branch = 0x80004000,
    TypeGRP = 0x80004002,
    TypeNOD = 0x80004004,
    TypeCAT = 0x80004008,
    TypeCOC = 0x80004010,
    TypeARE = 0x80004080,
    TypeSRD = 0x80004401,
    TypeSRA = 0x80004500,
    Root = 0x80008000,
    TypeTAG = 0x80009802,
    TypeCON = 0x8000A004,
    TypeENC = 0x8001C100,
};
} // namespace vqcmn
using VQCmnObjectType = vqcmn::ObjectType;
#ifndef VQCMN_NO_GLOBAL_ENUMERATORS
using enum vqcmn::ObjectType;
#endif

class VQCMN_API VQCmnObject {
public:
    // The count is 1 when the constructor returns.
    explicit VQCmnObject(unsigned long objectType);
    // Copies every field, count and trace identifier included; writes no
    // trace line and does not enter the object log.
    VQCmnObject(const VQCmnObject &other);
    VQCmnObject &operator=(const VQCmnObject &other);

    // Library heap; null (no exception) when memory runs out.
    static void *operator new(std::size_t size) noexcept;
    static void *operator new(std::size_t, void *place) noexcept { return place; }
    static void operator delete(void *block) noexcept;
    static void operator delete(void *, void *) noexcept {}

    // The virtual operations, in the order of the virtual table.
    virtual void addRef();
    // The new count; 0 when this call deleted the object.
    virtual long release();
    // Keys of the base: the object's address, as a number and as "%p" text.
    virtual int getKey(unsigned long &key);
    virtual int getKey(VQCmnString &key);
    virtual int hasKey(unsigned long key);
    // Case-sensitive comparison with the "%p" text of the address.
    virtual int hasKey(const char *key);
    // The key kinds that hasKeyType is asked for.
    static constexpr unsigned long kNumberKey = 1;
    static constexpr unsigned long kTextKey = 2;
    // 1 for kNumberKey and kTextKey, else 0.
    virtual int hasKeyType(unsigned long keyType);
    // The three-letter code of the type ("???" for a type without one).
    virtual VQCmnString getObjTypeString();
    // Stores a copy; null empties it so that the next getObjTraceId builds it.
    virtual int setObjTraceId(const char *traceId);
    // 1 when a non-empty identifier is stored.
    virtual int isInitObjTraceId();
    // Builds "[TYPE|address|]" when nothing is stored; valid until changed.
    virtual const char *getObjTraceId();
    virtual unsigned char getObjectState() const;
    // Stores the state, then calls onSetObjectState; returns 1.
    virtual int setObjectState(unsigned char state);
    virtual unsigned char getTargetObjectState() const;
    // Stores the state, then calls onSetTargetObjectState; returns 1.
    virtual int setTargetObjectState(unsigned char state);
    virtual unsigned char getUserData() const;
    virtual void setUserData(unsigned char userData);

protected:
    virtual ~VQCmnObject();
    // Called after every store of the state, also when it did not change.
    virtual void onSetObjectState();
    virtual void onSetTargetObjectState();
    // The stored identifier as it is, null when none; builds nothing.
    virtual const char *getActObjTraceIdString();

public:
    unsigned long getObjectType() const { return objectType; }
    long getRefCount() const { return refCount.load(std::memory_order_acquire); }
    // 1 when every bit of objectType is set in this object's type.
    int is(unsigned long type) const { return (objectType & type) == type ? 1 : 0; }

protected:
    std::atomic<std::int32_t> refCount;
    unsigned long objectType;
    VQCmnString objTraceId;
    unsigned char objectState;
    unsigned char targetObjectState;
    unsigned char userData;

private:
    // 1 while the object is listed in the trace's object log, so that it
    // leaves the log whatever the masks say at its destruction.
    unsigned char inObjectLog;
    // The object log's running count when the object entered it, which gives
    // the report its order. It sits in the padding after inObjectLog: the
    // class keeps its size and the offsets of its fields.
    std::uint32_t logOrder;
    // The report of the object log reads logOrder.
    friend class VQCmnTrace;
};

class VQCMN_API VQCmnData {
public:
    VQCmnData() = default;
    VQCmnData(const VQCmnData &) = default;
    VQCmnData &operator=(const VQCmnData &) = default;
    virtual ~VQCmnData();

    // Library heap; null (no exception) when memory runs out.
    static void *operator new(std::size_t size) noexcept;
    static void *operator new(std::size_t, void *place) noexcept { return place; }
    static void operator delete(void *block) noexcept;
    static void operator delete(void *, void *) noexcept {}
};

#endif // VQCMN_OBJECT_H
