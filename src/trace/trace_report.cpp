// The trace's last words: the objects still alive when it ends.
#include <vqcmn/trace.h>

void VQCmnTrace::reportObjectLogs() {
    // The writers are gone by now: these lines take no trace lock.
    if (isOn(Debug, GroupOLG)) {
        comObjectLog.lock();
        try {
            tagVQCmnListPosition *position = comObjectLog.getStartPosition();
            while (position != nullptr) {
                VQCmnString key;
                comObjectLog.getNext(position, KeyText, reinterpret_cast<void **>(&key));
                trace(Debug, GroupOLG, key, "");
            }
            comObjectLog.removeAll();
        } catch (...) {
            trace(Debug, GroupOLG, "", "EXCEPTION in COM object log");
        }
        comObjectLog.unlock();
    }
    if (isOn(Debug, GroupOLG)) {
        objectLog.lock();
        try {
            tagVQCmnListPosition *position = objectLog.getStartPosition();
            while (position != nullptr) {
                auto *object = static_cast<VQCmnObject *>(objectLog.getNext(position));
                if (object != nullptr && object != handler) {
                    trace(
                        Debug, GroupOLG, object->getObjTraceId(),
                        expand("refCount %lu", static_cast<unsigned long>(object->getRefCount())));
                }
            }
            objectLog.removeAll();
        } catch (...) {
            trace(Debug, GroupOLG, "", "EXCEPTION in VQ object log");
        }
        objectLog.unlock();
    }
}
