// Absolute deadlines on the monotonic clock for the waits of events and
// mutexes, so that a wait woken early and resumed never waits longer in total
// than it was asked to, and setting the wall clock changes nothing.
#ifndef VQCMN_PLATFORM_DEADLINE_H
#define VQCMN_PLATFORM_DEADLINE_H

#include <cstdint>
#include <ctime>

namespace vqcmn::os {

inline timespec deadlineOn(clockid_t clock, std::uint32_t timeoutMs) noexcept {
    timespec deadline{};
    ::clock_gettime(clock, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000u);
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    return deadline;
}

inline timespec monotonicDeadline(std::uint32_t timeoutMs) noexcept {
    return deadlineOn(CLOCK_MONOTONIC, timeoutMs);
}

} // namespace vqcmn::os

#endif // VQCMN_PLATFORM_DEADLINE_H
