// SPDX-License-Identifier: Apache-2.0
// COM task memory: the library heap under the rules of CoTaskMemRealloc,
// drawing from the heap's failure switch so that a test can fail a text
// handed out in task memory like any other block.
#ifndef VQCMN_PLATFORM_OLEAUTO_TASK_MEMORY_H
#define VQCMN_PLATFORM_OLEAUTO_TASK_MEMORY_H

#include <cstddef>

namespace vqcmn::ole {

void *taskAlloc(std::size_t size) noexcept;
// Null block allocates; size 0 frees the block and gives null; on failure
// null with the block intact.
void *taskRealloc(void *block, std::size_t size) noexcept;
void taskFree(void *block) noexcept;

} // namespace vqcmn::ole

#endif // VQCMN_PLATFORM_OLEAUTO_TASK_MEMORY_H
