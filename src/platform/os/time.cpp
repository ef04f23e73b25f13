// SPDX-License-Identifier: Apache-2.0
// Wall-clock and tick time. The calendar fields are computed here from the
// day count rather than with gmtime_r, which takes the C library's time-zone
// lock on every call; the trace reads the time for every line.
#include "platform/os/calendar.h"
#include "platform/os/kernel.h"

#include "platform/os/Unix/time.inc"

namespace vqcmn::os {
namespace {

constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

} // namespace

bool fileTimeToCivil(std::uint64_t fileTime, CivilTime &time) noexcept {
    if (fileTime >= 0x8000000000000000ull) {
        return false;
    }
    constexpr std::uint64_t kTicksPerSecond = 10000000u;
    constexpr std::uint64_t kSecondsPerDay = 86400u;
    const std::uint64_t seconds = fileTime / kTicksPerSecond;
    const std::uint64_t daysSince1601 = seconds / kSecondsPerDay;
    const std::uint64_t secondOfDay = seconds % kSecondsPerDay;
    const CivilDate date =
        civilFromDays(static_cast<std::int64_t>(daysSince1601) + daysFromCivil(1601, 1, 1));
    time.year = static_cast<std::uint16_t>(date.year);
    time.month = static_cast<std::uint16_t>(date.month);
    time.day = static_cast<std::uint16_t>(date.day);
    time.dayOfWeek = static_cast<std::uint16_t>((daysSince1601 + 1) % 7); // 1601-01-01 was a Monday
    time.hour = static_cast<std::uint16_t>(secondOfDay / 3600);
    time.minute = static_cast<std::uint16_t>(secondOfDay / 60 % 60);
    time.second = static_cast<std::uint16_t>(secondOfDay % 60);
    time.milliseconds = static_cast<std::uint16_t>(fileTime % kTicksPerSecond / 10000u);
    return true;
}

void utcNow(CivilTime &time) noexcept {
    fileTimeToCivil(fileTimeNow(), time);
}

std::uint32_t tickCount() noexcept {
    const timespec now = monotonicNow();
    const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

std::uint64_t fileTimeNow() noexcept {
    const timespec now = wallClockNow();
    return kUnixEpochAsFileTime + static_cast<std::uint64_t>(now.tv_sec) * 10000000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 100u;
}

} // namespace vqcmn::os
