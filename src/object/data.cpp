// SPDX-License-Identifier: Apache-2.0
// VQCmnData: the base of records that DataOwned lists delete.
#include <vqcmn/object.h>

#include "platform/os/kernel.h"

VQCmnData::~VQCmnData() = default;

void *VQCmnData::operator new(std::size_t size) noexcept {
    return vqcmn::os::heapAlloc(size);
}

void VQCmnData::operator delete(void *block) noexcept {
    vqcmn::os::heapFree(block);
}
