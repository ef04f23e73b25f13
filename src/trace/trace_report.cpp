// SPDX-License-Identifier: Apache-2.0
// The trace's last words: the objects still alive when it ends.
#include <vqcmn/object.h>
#include <vqcmn/thread_annotations.h>
#include <vqcmn/trace.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "object/object_trace.h"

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
            // The log is a map by address, whose walk has no order of its
            // own: the objects are listed oldest first by their entry count,
            // or in the map's order when there is no memory to sort them.
            struct Logged {
                std::uint32_t age;
                VQCmnObject *object;
            };
            // (A lambda of a function that runs under the caller's hold: the
            // analysis does not carry the hold into it.)
            auto report = [this](VQCmnObject *object) VQCMN_NO_THREAD_SAFETY_ANALYSIS {
                trace(Debug, GroupOLG, object->getObjTraceId(),
                      expand("refCount %lu", static_cast<unsigned long>(object->getRefCount())));
            };
            std::vector<Logged> logged;
            try {
                logged.reserve(objectLog.getCount());
            } catch (const std::bad_alloc &) {
                // Reported unsorted below.
            }
            const std::uint32_t now = vqcmn::object::objectLogCount();
            tagVQCmnListPosition *position = objectLog.getStartPosition();
            while (position != nullptr) {
                auto *object = static_cast<VQCmnObject *>(objectLog.getNext(position));
                if (object == nullptr || object == handler) {
                    continue;
                }
                if (logged.size() < logged.capacity()) {
                    logged.push_back({static_cast<std::uint32_t>(now - object->logOrder), object});
                } else {
                    report(object);
                }
            }
            std::stable_sort(logged.begin(), logged.end(),
                             [](const Logged &a, const Logged &b) { return a.age > b.age; });
            for (const Logged &entry : logged) {
                report(entry.object);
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
