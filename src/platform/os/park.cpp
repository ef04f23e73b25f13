// SPDX-License-Identifier: Apache-2.0
// Parking a thread on a word of its own: the futex seam that the library's
// lock queues its waiters on.
#include "platform/os/kernel.h"

#include "platform/os/Unix/park.inc"

namespace vqcmn::os {

void parkOnWord(std::atomic<std::uint32_t> &word, std::uint32_t expected) noexcept {
    futexWaitUntil(word, expected, nullptr);
}

void wakeOnWord(std::atomic<std::uint32_t> &word) noexcept {
    futexWakeOne(word);
}

} // namespace vqcmn::os
