// VQCmnElement: construction, the parent link, keys and the trace identifier.
#include <vqcmn/element.h>
#include <vqcmn/frame.h>
#include <vqcmn/sync.h>
#include <vqcmn/trace.h>

#include "element/element_text.h"
#include "element/memory_shortage.h"

namespace {

// The trace's lock for one scope. The stored trace identifier is built and
// cleared under it, and every trace line reads the identifier under it, so
// a rename on one thread never frees the text a line on another is writing.
class TraceLockHold {
public:
    TraceLockHold() : trace(getVQCmnTrace()) {
        if (trace) {
            trace->lock.lock();
        }
    }
    ~TraceLockHold() {
        if (trace) {
            trace->lock.unlock();
        }
    }
    TraceLockHold(const TraceLockHold &) = delete;
    TraceLockHold &operator=(const TraceLockHold &) = delete;

private:
    VQCmnTrace *trace;
};

} // namespace

VQCmnElement::VQCmnElement(unsigned long elementType)
    : VQCmnObject(elementType | Element), parent(nullptr) {}

VQCmnElement::~VQCmnElement() {
    setParentBranch(nullptr);
}

VQCmnObject *VQCmnElement::getObjectCmnElementIName() {
    return this;
}

int VQCmnElement::trustUniqueChilds() {
    return 0;
}

void VQCmnElement::onSetParentBranch() {}

// ---- The parent link ----------------------------------------------------------------

VQCmnElement *VQCmnElement::getParentBranch() {
    VQCmnObjectLock::lock(this);
    VQCmnElement *current = parent;
    if (current) {
        current->addRef();
    }
    VQCmnObjectLock::unlock(this);
    return current;
}

// The old parent is released after the pool lock is given back: its last
// release may destroy it, and its destructor takes its own pool lock and
// list locks, which must never wait behind ours.
int VQCmnElement::setParentBranch(VQCmnElement *newParent) {
    VQCmnObjectLock::lock(this);
    if (newParent == parent) {
        VQCmnObjectLock::unlock(this);
        return 1;
    }
    int linked = 1;
    if (newParent) {
        VQCmnObjectLock::unlock(this);
        VQCmnString own = getName();
        linked = newParent->isUniqueChildName(own, this) ? 1 : 0;
        VQCmnObjectLock::lock(this);
    }
    VQCmnElement *old = parent;
    if (newParent && linked) {
        newParent->addRef();
        parent = newParent;
    } else {
        parent = nullptr;
    }
    VQCmnObjectLock::unlock(this);
    if (old) {
        old->release();
    }
    onSetParentBranch();
    return linked;
}

// ---- Keys: the names --------------------------------------------------------------------

int VQCmnElement::getKey(unsigned long &key) {
    getName(key);
    return 1;
}

// A name copy that ran out of memory is no key: a map would otherwise file
// the element under an empty text where no lookup finds it.
int VQCmnElement::getKey(VQCmnString &key) {
    vqcmn::element::ShortageWatch watch;
    getName(key);
    return watch.happened() ? 0 : 1;
}

int VQCmnElement::hasKey(unsigned long key) {
    return key == getNameInt() ? 1 : 0;
}

int VQCmnElement::hasKey(const char *key) {
    VQCmnString own;
    getName(own);
    return VQCmnString::areEqual(own, key);
}

// ---- Trace identifier -----------------------------------------------------------------

const char *VQCmnElement::getObjTraceId() {
    TraceLockHold hold;
    if (!isInitObjTraceId()) {
        VQCmnString type = getObjTypeString();
        VQCmnString own = getName();
        VQCmnString id;
        id.format("[%s|%p| %s]", vqcmn::element::textOf(type), static_cast<void *>(this),
                  vqcmn::element::textOf(own));
        setObjTraceId(id);
    }
    const char *id = getActObjTraceIdString();
    return id ? id : "";
}

void VQCmnElement::clearTraceId() {
    TraceLockHold hold;
    setObjTraceId(nullptr);
}

void VQCmnElement::traceClearingException(const char *text) {
    VQCmnTrace *trace = getVQCmnTrace();
    if (!trace || !trace->isOn(Error, GroupREF)) {
        return;
    }
    try {
        TraceLockHold hold;
        trace->writeLine(Error, GroupREF, getObjTraceId(), "%s", text);
    } catch (...) {
        // Reporting a failure must not become one.
    }
}
