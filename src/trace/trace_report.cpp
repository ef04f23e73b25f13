// SPDX-License-Identifier: Apache-2.0
// The trace's last words: the objects still alive when it ends.
#include <vqcmn/trace.h>

void VQCmnTrace::reportObjectLogs() {
    // At destruction the writers are gone and these lines take no trace
    // lock; at the process's end the caller holds it.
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

void VQCmnTrace::closeAtProcessEnd() {
    // Writers may still be at work: the report and the closing take the
    // lock that they take, so no line of theirs runs through the buffers at
    // the same time and none goes to a file being closed.
    lock.lock();
    try {
        reportObjectLogs();
    } catch (...) {
        // The report catches what its lines throw; nothing else can.
    }
    setTraceHandler(nullptr);
    closeTraceFiles();
    lock.unlock();
}
