// SPDX-License-Identifier: Apache-2.0
// The pool of spare event handles.
#include "platform/os/kernel.h"

#include <vqcmn/eventpool.h>

VQCmnEventPool::VQCmnEventPool() {
    VQCmnListConfig config(List | Lock | KeyNone | DataValue);
    events.create(&config);
}

VQCmnEventPool::~VQCmnEventPool() {
    freeAllEvents();
    events.destroy();
}

void *VQCmnEventPool::popEvent() {
    if (!events.isInit()) {
        return vqcmn::os::eventCreate();
    }
    events.lock();
    void *event = nullptr;
    if (tagVQCmnListPosition *head = events.getStartPosition()) {
        event = events.getNext(head);
        events.removeHead();
    } else {
        event = vqcmn::os::eventCreate();
    }
    events.unlock();
    return event;
}

void VQCmnEventPool::pushEvent(void *event) {
    // A failed popEvent gives null: handing that out again would leave the
    // next caller without an event to wait on.
    if (!event) {
        return;
    }
    if (!events.isInit()) {
        vqcmn::os::eventClose(event);
        return;
    }
    vqcmn::os::eventReset(event);
    events.lock();
    try {
        events.add(event);
    } catch (...) {
        events.unlock();
        throw;
    }
    events.unlock();
}

void VQCmnEventPool::freeAllEvents() {
    if (!events.isInit()) {
        return;
    }
    events.lock();
    while (tagVQCmnListPosition *head = events.getStartPosition()) {
        void *event = events.getNext(head);
        events.removeHead();
        vqcmn::os::eventClose(event);
    }
    events.unlock();
}
