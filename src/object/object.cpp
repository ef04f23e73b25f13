// SPDX-License-Identifier: Apache-2.0
// The object base: count, keys, type, trace identifier, states.
#include <vqcmn/object.h>

#include <vqcmn/trace.h>

#include "frame/services.h"
#include "object/object_trace.h"
#include "platform/os/kernel.h"
#include "sync/climb.h"

namespace {

// Gives each object a reference count, address-based keys, a type code, a trace identifier and
// state bytes. Construction reports to the process's trace, files the object in the object log
// when the mask asks for it, and takes the first reference; the release that brings the count to
// zero or below deletes the object, and the destructor reports again and removes the log entry.
// Trace lines call back into getObjTraceId, which builds and stores an identifier on first use.
struct TypeCode {
    unsigned long type;
    const char *code;
};

constexpr TypeCode kTypeCodes[] = {
    {TypeENT, "ENT"},           {TypeCBK, "CBK"}, {TypeREQ, "REQ"}, {TypeCAH, "CAH"},
    {TypeTAC, "TAC"},           {TypeEVT, "EVT"}, {TypeOTH, "OTH"}, {TypeBEV, "BEV"},
    {TypeBNA, "BNA"},           {Element, "ELT"}, {TypeITG, "ITG"}, {Leaf, "LEF"},
    {TypeITM, "ITM"},           {TypeSUS, "SUS"}, {TypeSUC, "SUC"}, {TypeSRC, "SRC"},
    {AdditionalElement, "AEL"}, {TypeATR, "ATR"}, {TypeBAR, "BAR"}, {TypeATV, "ATV"},
    {TypePRO, "PRO"},           {Branch, "BRA"},  {TypeGRP, "GRP"}, {TypeNOD, "NOD"},
    {TypeCAT, "CAT"},           {TypeCOC, "COC"}, {TypeARE, "ARE"}, {TypeSRD, "SRD"},
    {TypeSRA, "SRA"},           {Root, "ROT"},    {TypeTAG, "TAG"}, {TypeCON, "CON"},
    {TypeENC, "ENC"},
};

// The process's trace, read as getOPCTrace() reads it but without the call
// through the library's exported interface, which addRef and release would
// otherwise pay twice.
inline VQCmnTrace *currentTrace() {
    // May be null, so callers read it once into a local, test that and use the same pointer
    // throughout.
    return vqcmn::frame::trace;
}

} // namespace

// logOrder went into the padding: applications built before see the same
// object.
static_assert(sizeof(VQCmnObject) == 40, "VQCmnObject keeps its size");

VQCmnObject::VQCmnObject(unsigned long type)
    : refCount(0), objectType(type), objectState(0), targetObjectState(0), userData(0),
      inObjectLog(0), logOrder(0) {
    VQCmnTrace *trace = currentTrace();
    if (trace != nullptr) {
        vqcmn::object::traceLifeLine(trace, this, Info, "create");
        if (trace->isOn(Debug, GroupOLG)) {
            // The flag records success, so an object that could not be filed is never looked up
            // for removal; logOrder is written only when filing worked.
            inObjectLog = vqcmn::object::enterObjectLog(trace, this, logOrder) ? 1 : 0;
        }
    }
    // Raises the count from 0 to 1, so the creator owns a reference and must release it.
    addRef();
}

// The copy is a different address from the one filed, so it starts outside the object log and its
// destructor removes nothing.
VQCmnObject::VQCmnObject(const VQCmnObject &other)
    : refCount(other.refCount.load(std::memory_order_relaxed)), objectType(other.objectType),
      objTraceId(other.objTraceId), objectState(other.objectState),
      targetObjectState(other.targetObjectState), userData(other.userData), inObjectLog(0),
      logOrder(0) {}

// States are stored directly, without running the onSet hooks.
VQCmnObject &VQCmnObject::operator=(const VQCmnObject &other) {
    if (this != &other) {
        refCount.store(other.refCount.load(std::memory_order_relaxed), std::memory_order_relaxed);
        objectType = other.objectType;
        objTraceId = other.objTraceId;
        objectState = other.objectState;
        targetObjectState = other.targetObjectState;
        userData = other.userData;
        // Whether this object is in the object log stays its own affair.
    }
    return *this;
}

VQCmnObject::~VQCmnObject() {
    VQCmnTrace *trace = currentTrace();
    if (trace != nullptr) {
        vqcmn::object::traceLifeLine(trace, this, Info, "free");
        // The flag decides, not the current mask: an object filed while Debug was on must leave
        // the log even if tracing was since turned down, or the log would keep a dangling address.
        if (inObjectLog != 0) {
            vqcmn::object::leaveObjectLog(trace, this);
        }
    }
    inObjectLog = 0;
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor, so callers test the pointer.
void *VQCmnObject::operator new(std::size_t size) noexcept {
    return vqcmn::os::heapAlloc(size);
}

void VQCmnObject::operator delete(void *block) noexcept {
    vqcmn::os::heapFree(block);
}

void VQCmnObject::addRef() {
    // fetch_add returns the old value, hence the + 1: 2 becomes 3. Relaxed is enough because the
    // caller already holds a reference.
    long count = refCount.fetch_add(1, std::memory_order_relaxed) + 1;
    VQCmnTrace *trace = currentTrace();
    if (trace != nullptr && trace->isOn(Debug, GroupREF)) {
        vqcmn::object::traceAddRefLine(trace, this, count);
    }
}

long VQCmnObject::release() {
    // acq_rel: the deleting thread must see every other thread's writes to
    // the object before it destroys it. With reference tracing on, the
    // decrement happens under the trace's lock, after the identifier for the
    // line was copied (see traceRelease).
    long count;
    VQCmnTrace *trace = currentTrace();
    if (trace != nullptr && trace->isOn(Debug, GroupREF)) {
        count = vqcmn::object::traceRelease(trace, this, refCount);
    } else {
        count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    // With references left, another thread may delete the object at once, so only the local count
    // is used from here. An old count of 2 returns 1; an old count of 1 goes on to delete.
    if (count > 0) {
        return count;
    }
    // An element's descendants may be climbing through it (sync/climb.h).
    vqcmn::sync::awaitClimbers(this);
    delete this;
    return 0;
}

int VQCmnObject::getKey(unsigned long &key) {
    key = reinterpret_cast<unsigned long>(this);
    return 1;
}

int VQCmnObject::getKey(VQCmnString &key) {
    key.format("%p", static_cast<const void *>(this));
    return 1;
}

int VQCmnObject::hasKey(unsigned long key) {
    return key == reinterpret_cast<unsigned long>(this) ? 1 : 0;
}

// Formats the address as the text getKey does, so a key obtained there matches.
int VQCmnObject::hasKey(const char *key) {
    VQCmnString own;
    own.format("%p", static_cast<const void *>(this));
    return VQCmnString::areEqual(own, key);
}

int VQCmnObject::hasKeyType(unsigned long keyType) {
    return keyType == kNumberKey || keyType == kTextKey ? 1 : 0;
}

VQCmnString VQCmnObject::getObjTypeString() {
    for (const TypeCode &entry : kTypeCodes) {
        if (entry.type == objectType) {
            return VQCmnString(entry.code);
        }
    }
    return VQCmnString("???");
}

// Null clears the identifier, and the next getObjTraceId builds the default again.
int VQCmnObject::setObjTraceId(const char *traceId) {
    if (traceId == nullptr) {
        objTraceId.empty();
    } else {
        objTraceId = traceId;
    }
    return 1;
}

int VQCmnObject::isInitObjTraceId() {
    return objTraceId.isEmpty() ? 0 : 1;
}

// A Leaf at 0x1f40 gets "[LEF|0x1f40|]". The text is kept, so a later change of objectType does
// not show in it. No lock is taken here; the trace writers hold the trace's lock around the call.
const char *VQCmnObject::getObjTraceId() {
    if (isInitObjTraceId() == 0) {
        VQCmnString type = getObjTypeString();
        VQCmnString id;
        id.format("[%s|%p|]", static_cast<const char *>(type), static_cast<const void *>(this));
        setObjTraceId(id);
    }
    return getActObjTraceIdString();
}

unsigned char VQCmnObject::getObjectState() const {
    return objectState;
}

int VQCmnObject::setObjectState(unsigned char state) {
    objectState = state;
    // Runs after the store, so the hook sees the new state, and also when the value did not
    // change.
    onSetObjectState();
    return 1;
}

unsigned char VQCmnObject::getTargetObjectState() const {
    return targetObjectState;
}

int VQCmnObject::setTargetObjectState(unsigned char state) {
    targetObjectState = state;
    onSetTargetObjectState();
    return 1;
}

unsigned char VQCmnObject::getUserData() const {
    return userData;
}

void VQCmnObject::setUserData(unsigned char data) {
    userData = data;
}

void VQCmnObject::onSetObjectState() {}

void VQCmnObject::onSetTargetObjectState() {}

const char *VQCmnObject::getActObjTraceIdString() {
    return static_cast<const VQCmnString &>(objTraceId);
}
