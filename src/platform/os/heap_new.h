// SPDX-License-Identifier: Apache-2.0
// Objects of the library's own in blocks of the library heap.
//
// Every object the library makes for itself comes from heapAlloc, so that the
// test switch can make its allocation fail like any other. heapNew builds one
// in place and gives null when there is no block; callers that must not fail
// quietly turn the null into their own error. A constructor that throws gives
// its block back before the exception goes on.
#ifndef VQCMN_PLATFORM_OS_HEAP_NEW_H
#define VQCMN_PLATFORM_OS_HEAP_NEW_H

#include "platform/os/kernel.h"

#include <new>
#include <type_traits>
#include <utility>

namespace vqcmn::os {

template <class Object, class... Arguments>
Object *
heapNew(Arguments &&...arguments) noexcept(std::is_nothrow_constructible_v<Object, Arguments...>) {
    void *block = heapAlloc(sizeof(Object));
    if (block == nullptr) {
        return nullptr;
    }
    if constexpr (std::is_nothrow_constructible_v<Object, Arguments...>) {
        return new (block) Object(std::forward<Arguments>(arguments)...);
    } else {
        try {
            return new (block) Object(std::forward<Arguments>(arguments)...);
        } catch (...) {
            heapFree(block);
            throw;
        }
    }
}

// Destroys an object made by heapNew; null is ignored.
template <class Object> void heapDelete(Object *object) noexcept {
    if (object != nullptr) {
        object->~Object();
        heapFree(object);
    }
}

} // namespace vqcmn::os

#endif // VQCMN_PLATFORM_OS_HEAP_NEW_H
