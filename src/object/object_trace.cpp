// The object base's trace lines and object-log entry.
#include "object/object_trace.h"

#include <vqcmn/object.h>
#include <vqcmn/trace.h>

namespace vqcmn::object {

namespace {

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

void traceCountLine(VQCmnTrace *trace, VQCmnObject *object, bool added, long count) noexcept {
    writeObjectLine(trace, object, Debug, [added, count](VQCmnTrace *t) {
        return added ? t->expand("addRef %li", count) : t->expand("release %li", count);
    });
}

bool enterObjectLog(VQCmnTrace *trace, VQCmnObject *object) noexcept {
    bool entered = false;
    trace->objectLog.lock();
    try {
        entered = trace->objectLog.add(object) != nullptr;
    } catch (...) {
        // Out of memory: the object lives on unlisted.
    }
    trace->objectLog.unlock();
    return entered;
}

void leaveObjectLog(VQCmnTrace *trace, VQCmnObject *object) noexcept {
    trace->objectLog.lock();
    try {
        trace->objectLog.removeObject(object);
    } catch (...) {
        // Removing allocates nothing; nothing to report here.
    }
    trace->objectLog.unlock();
}

} // namespace vqcmn::object
