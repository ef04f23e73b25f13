// SPDX-License-Identifier: Apache-2.0
// VQCmnElement: construction, the parent link, keys and the trace identifier.
#include <vqcmn/element.h>
#include <vqcmn/frame.h>
#include <vqcmn/sync.h>
#include <vqcmn/trace.h>

#include "element/element_text.h"
#include "element/filed_key.h"
#include "element/key_in_place.h"
#include "element/memory_shortage.h"
#include "element/name_readers.h"
#include "element/refusal_trace.h"
#include "element/tree_locks.h"
#include "platform/os/kernel.h"

#include <mutex>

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
    : VQCmnObject(elementType | Element), parent(nullptr), nameChanges(0), spareWord(0),
      spareField(nullptr), keyVtable(nullptr) {}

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

namespace {

// The parent link as one word: written under the element's pool lock, and
// read without it to learn that there is no parent, so that a lookup from a
// root (the usual start) takes no pool lock, whose line every thread writes.
std::atomic_ref<VQCmnElement *> linkWord(VQCmnElement *&link) {
    return std::atomic_ref<VQCmnElement *>(link);
}

} // namespace

VQCmnElement *VQCmnElement::getParentBranch() {
    if (!linkWord(parent).load(std::memory_order_acquire)) {
        return nullptr;
    }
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
// list locks, which must never wait behind ours. A link that would close a
// ring of parents is refused (0) and changes nothing.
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
    }
    // Taken on a condition, through std::unique_lock: the analysis does not
    // follow this hold.
    std::unique_lock<vqcmn::element::StructureLock> ringTest;
    if (newParent && linked && vqcmn::element::canHaveChildren(this)) {
        ringTest = std::unique_lock<vqcmn::element::StructureLock>(vqcmn::element::structureLock());
        if (vqcmn::element::isAtOrAbove(this, newParent)) {
            return 0;
        }
    }
    if (newParent) {
        VQCmnObjectLock::lock(this);
    }
    VQCmnElement *old = parent;
    // Sequentially consistent, before the old parent's reference goes: a
    // climb that read the old link then named the parent where its last
    // release looks (sync/climb.h).
    if (newParent && linked) {
        newParent->addRef();
        linkWord(parent).store(newParent, std::memory_order_seq_cst);
    } else {
        linkWord(parent).store(nullptr, std::memory_order_seq_cst);
    }
    VQCmnObjectLock::unlock(this);
    if (ringTest.owns_lock()) {
        ringTest.unlock();
    }
    if (old) {
        old->release();
    }
    onSetParentBranch();
    return linked;
}

// The ring test and the link are one step under the structure lock; the
// test that there is no parent yet and that the name has not changed since
// the caller filed this element are one step with the link under the pool
// lock, which a rename without parent takes to mark its store.
VQCmnElement::LinkResult VQCmnElement::linkTo(VQCmnElement *newParent, std::uint32_t seen) {
    // (Conditional, through std::unique_lock: not followed by the analysis.)
    std::unique_lock<vqcmn::element::StructureLock> ringTest;
    if (vqcmn::element::canHaveChildren(this)) {
        ringTest = std::unique_lock<vqcmn::element::StructureLock>(vqcmn::element::structureLock());
        if (vqcmn::element::isAtOrAbove(this, newParent)) {
            return WouldRing;
        }
    }
    VQCmnObjectLock::lock(this);
    LinkResult result = Linked;
    if (parent) {
        result = AlreadyLinked;
    } else if (nameChanges.load(std::memory_order_acquire) != seen) {
        result = NameChanged;
    } else {
        newParent->addRef();
        linkWord(parent).store(newParent, std::memory_order_release);
    }
    VQCmnObjectLock::unlock(this);
    return result;
}

std::uint32_t VQCmnElement::settledNameChanges() const {
    for (;;) {
        std::uint32_t changes = nameChanges.load(std::memory_order_acquire);
        if ((changes & 1) == 0) {
            return changes;
        }
        vqcmn::os::yieldProcessor();
    }
}

// ---- Keys: the names --------------------------------------------------------------------

int VQCmnElement::getKey(unsigned long &key) {
    if (!vqcmn::element::takeLentKey(this, key)) {
        getName(key);
    }
    return 1;
}

// A name copy that ran out of memory is no key: a map would otherwise file
// the element under an empty text where no lookup finds it.
int VQCmnElement::getKey(VQCmnString &key) {
    if (vqcmn::element::takeLentKey(this, key)) {
        return 1;
    }
    vqcmn::element::ShortageWatch watch;
    getName(key);
    return watch.happened() ? 0 : 1;
}

int VQCmnElement::hasKey(unsigned long key) {
    return key == getNameInt() ? 1 : 0;
}

// A class that keeps the naming class's getName is compared in place, with
// no copy of its name.
int VQCmnElement::hasKey(const char *key) {
    if (const VQCmnString *name = vqcmn::element::KeyInPlace::nameInPlace(this)) {
        return vqcmn::element::nameEquals(*name, key) ? 1 : 0;
    }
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

namespace vqcmn::element {

bool refusalsTraced() {
    VQCmnTrace *trace = getVQCmnTrace();
    return trace && trace->isOn(Debug, GroupENT);
}

void traceRefusal(VQCmnElement *subject, const char *operation, const char *cause,
                  VQCmnElement *related, const char *names) {
    VQCmnTrace *trace = getVQCmnTrace();
    if (!trace || !trace->isOn(Debug, GroupENT)) {
        return;
    }
    try {
        TraceLockHold hold;
        const char *relatedId = related ? related->getObjTraceId() : "";
        trace->writeLine(Debug, GroupENT, subject->getObjTraceId(), "%s refused, %s: %s%s%s",
                         operation, cause, names, *names && *relatedId ? " " : "", relatedId);
    } catch (...) {
        // Saying why must not become a failure of its own.
    }
}

} // namespace vqcmn::element
