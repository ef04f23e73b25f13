// SPDX-License-Identifier: Apache-2.0
// The calling thread's last error code, as GetLastError reports it.
#include "platform/os/kernel.h"

#include <vqcmn/platform.h>

namespace vqcmn::os {
namespace {

thread_local std::uint32_t threadLastError = 0;

} // namespace

std::uint32_t lastError() noexcept {
    return threadLastError;
}

void setLastError(std::uint32_t code) noexcept {
    threadLastError = code;
}

} // namespace vqcmn::os

DWORD GetLastError(void) {
    return vqcmn::os::lastError();
}

void SetLastError(DWORD dwErrCode) {
    vqcmn::os::setLastError(dwErrCode);
}
