// SPDX-License-Identifier: Apache-2.0
// The object base's trace lines and object-log entry.
#include "object/object_trace.h"

#include <vqcmn/object.h>
#include <vqcmn/trace.h>

#include <cstring>

#include "platform/os/kernel.h"
#include "trace/trace_text.h"

namespace vqcmn::object {

namespace {

// A copy of an identifier that stays readable after the object is gone: on
// the stack when it is short, else in a heap block, else (no memory) cut on
// the stack to a character boundary.
class IdCopy {
public:
    IdCopy() noexcept { local_[0] = '\0'; }
    ~IdCopy() { os::heapFree(heap_); }
    IdCopy(const IdCopy &) = delete;
    IdCopy &operator=(const IdCopy &) = delete;

    void take(const char *id) noexcept {
        if (id == nullptr) {
            return;
        }
        const std::size_t length = std::strlen(id);
        if (length >= sizeof local_) {
            heap_ = static_cast<char *>(os::heapAlloc(length + 1));
            if (heap_ != nullptr) {
                std::memcpy(heap_, id, length + 1);
                return;
            }
        }
        const char *fit = trace::fitted(id, sizeof local_ - 1, local_);
        if (fit == id) {
            std::memcpy(local_, id, length + 1);
        }
    }
    const char *text() const noexcept { return heap_ != nullptr ? heap_ : local_; }

private:
    char local_[256];
    char *heap_ = nullptr;
};

// The writing protocol with the identifier fetched under the trace's lock:
// getObjTraceId may build and store the identifier, and the lock keeps two
// writers on one object from building it at once. makeText formats the text
// with the trace's expand, which the lock guards as well.
template <typename MakeText>
void writeObjectLine(VQCmnTrace *trace, VQCmnObject *object, unsigned short level,
                     MakeText makeText) noexcept {
    trace->lock.lock();
    try {
        const char *id = object->getObjTraceId();
        trace->trace(level, GroupREF, id, makeText(trace));
    } catch (...) {
        // A diagnostic must not make the object's operation fail.
    }
    trace->lock.unlock();
}

} // namespace

void traceLifeLine(VQCmnTrace *trace, VQCmnObject *object, unsigned short level,
                   const char *text) noexcept {
    if (trace->isOn(level, GroupREF)) {
        writeObjectLine(trace, object, level,
                        [text](VQCmnTrace *t) { return t->expand("%s", text); });
    }
}

void traceAddRefLine(VQCmnTrace *trace, VQCmnObject *object, long count) noexcept {
    writeObjectLine(trace, object, Debug,
                    [count](VQCmnTrace *t) { return t->expand("addRef %li", count); });
}

long traceRelease(VQCmnTrace *trace, VQCmnObject *object,
                  std::atomic<std::int32_t> &refCount) noexcept {
    trace->lock.lock();
    // Read while this thread still owns its reference: once it has let go,
    // another thread's release may delete the object at any moment, whether
    // that thread traces or not.
    IdCopy id;
    try {
        id.take(object->getObjTraceId());
    } catch (...) {
        // The line goes out with an empty identifier.
    }
    const long count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    try {
        trace->trace(Debug, GroupREF, id.text(), trace->expand("release %li", count));
    } catch (...) {
        // A diagnostic must not make the release fail.
    }
    trace->lock.unlock();
    return count;
}

namespace {
std::atomic<std::uint32_t> entriesMade{0};

void *addressKey(VQCmnObject *object) {
    return object;
}
} // namespace

std::uint32_t objectLogCount() noexcept {
    return entriesMade.load(std::memory_order_relaxed);
}

bool enterObjectLog(VQCmnTrace *trace, VQCmnObject *object, std::uint32_t &order) noexcept {
    bool entered = false;
    trace->objectLog.lock();
    try {
        entered = trace->objectLog.add(object, addressKey(object), KeyNumber) != nullptr;
    } catch (...) {
        // Out of memory: the object lives on unlisted.
    }
    if (entered) {
        order = entriesMade.fetch_add(1, std::memory_order_relaxed);
    }
    trace->objectLog.unlock();
    return entered;
}

void leaveObjectLog(VQCmnTrace *trace, VQCmnObject *object) noexcept {
    trace->objectLog.lock();
    try {
        trace->objectLog.removeKey(addressKey(object), KeyNumber);
    } catch (...) {
        // Removing allocates nothing; nothing to report here.
    }
    trace->objectLog.unlock();
}

} // namespace vqcmn::object
