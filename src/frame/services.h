// The three process-wide services and how start-up makes and unmakes them.
//
// The pointers are plain globals: initVQCmn and exitVQCmn set them on the
// loader's thread (or on the application's, with no other thread using the
// library), the rest of the library reads them without a lock.
#ifndef VQCMN_FRAME_SERVICES_H
#define VQCMN_FRAME_SERVICES_H

#include <vqcmn/frame.h>

#include "platform/kernel.h"

#include <new>

class VQCmnObjectLock;

namespace vqcmn::frame {

extern VQCmnEventPool *eventPool;
extern VQCmnObjectLock *objectLockPool;
extern VQCmnTrace *trace;

// Builds a service in a block of the library heap. Throws VQCmnException(1,
// "Out of memory") when there is no block; a constructor that throws gives
// its block back before the exception goes on.
template <class Service> Service *createService() {
    void *block = os::heapAlloc(sizeof(Service));
    if (!block) {
        throw VQCmnException(1, "Out of memory");
    }
    try {
        return new (block) Service();
    } catch (...) {
        os::heapFree(block);
        throw;
    }
}

// Installs the library's atfork handlers (once, when the library loads).
void registerForkHandlers() noexcept;
// The lock of a layer above the frame that is held while the frame's locks
// are taken (the element tree's structure lock, under which links add
// references and so write trace lines): fork's prepare takes it first and
// the parent and child give it back last. One such lock; set while the
// library loads.
void setUpperForkHooks(const os::ForkHooks *hooks) noexcept;

// Destroys a service made by createService; null is ignored.
template <class Service> void destroyService(Service *service) noexcept {
    if (service) {
        service->~Service();
        os::heapFree(service);
    }
}

} // namespace vqcmn::frame

#endif // VQCMN_FRAME_SERVICES_H
