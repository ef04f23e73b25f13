// SPDX-License-Identifier: Apache-2.0
// The library's own objects that must exist: built on the library heap, and
// VQCmnException(1, "Out of memory") when there is no block (the exception
// every out-of-memory of the public classes gives).
#ifndef VQCMN_FRAME_ON_HEAP_H
#define VQCMN_FRAME_ON_HEAP_H

#include <vqcmn/frame.h>

#include "platform/os/heap_new.h"

namespace vqcmn::frame {

// A new Object on the library heap; throws when there is no block, and lets
// an exception of the constructor through after giving the block back.
template <class Object> Object *createOnHeap() {
    if (Object *object = os::heapNew<Object>()) {
        return object;
    }
    throw VQCmnException(1, "Out of memory");
}

// Destroys an object made by createOnHeap; null is ignored.
template <class Object> void destroyOnHeap(Object *object) noexcept {
    os::heapDelete(object);
}

} // namespace vqcmn::frame

#endif // VQCMN_FRAME_ON_HEAP_H
