// SPDX-License-Identifier: Apache-2.0
// Thread ids (per thread, across fork) and the clocks.
#include "platform/os/kernel.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <vqcmn/platform.h>

namespace {

using namespace vqcmn::os;

TEST(ThreadId, DiffersPerThreadAndIsTheKernelId) {
    const unsigned long mainId = currentThreadId();
    EXPECT_EQ(mainId, static_cast<unsigned long>(::getpid())); // the main thread's id is the pid
    EXPECT_EQ(currentThreadId(), mainId);
    EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(mainId));

    constexpr int kThreads = 8;
    std::vector<unsigned long> ids(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&ids, i] {
            const unsigned long first = currentThreadId();
            ids[static_cast<std::size_t>(i)] = first == currentThreadId() ? first : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // keep all alive at once
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    std::set<unsigned long> distinct(ids.begin(), ids.end());
    distinct.insert(mainId);
    EXPECT_EQ(distinct.size(), std::size_t{kThreads + 1});
    EXPECT_EQ(distinct.count(0), 0u);
}

TEST(ThreadId, ForkChildSeesItsOwnId) {
    const unsigned long parentId = currentThreadId(); // cached before the fork
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const unsigned long id = currentThreadId();
        const bool right = id == static_cast<unsigned long>(::getpid()) && id != parentId &&
                           GetCurrentThreadId() == static_cast<DWORD>(id);
        ::_exit(right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(currentThreadId(), parentId);
}

struct CalendarCase {
    std::uint64_t fileTime;
    CivilTime expected;
};

TEST(Time, FileTimeToCalendarFields) {
    constexpr std::uint64_t kTicksPerDay = 864000000000ull;
    const std::vector<CalendarCase> cases = {
        // fields: year, month, day of week (0 = Sunday), day, h, min, s, ms
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}}, // a Thursday
        // 2000-02-29 23:59:59.9999999 (a leap day in a century year)
        {125963424000000000ull - 1, {2000, 2, 2, 29, 23, 59, 59, 999}},
        {125963424000000000ull, {2000, 3, 3, 1, 0, 0, 0, 0}},
        // 1900 is no leap year: the day after February 28th is March 1st
        {94404960000000000ull + kTicksPerDay, {1900, 3, 4, 1, 0, 0, 0, 0}},
        {0x7FFFFFFFFFFFFFFFull, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    for (const CalendarCase &c : cases) {
        CivilTime got{};
        ASSERT_TRUE(fileTimeToCivil(c.fileTime, got)) << c.fileTime;
        EXPECT_EQ(got.year, c.expected.year) << c.fileTime;
        EXPECT_EQ(got.month, c.expected.month) << c.fileTime;
        EXPECT_EQ(got.dayOfWeek, c.expected.dayOfWeek) << c.fileTime;
        EXPECT_EQ(got.day, c.expected.day) << c.fileTime;
        EXPECT_EQ(got.hour, c.expected.hour) << c.fileTime;
        EXPECT_EQ(got.minute, c.expected.minute) << c.fileTime;
        EXPECT_EQ(got.second, c.expected.second) << c.fileTime;
        EXPECT_EQ(got.milliseconds, c.expected.milliseconds) << c.fileTime;
    }
    CivilTime untouched{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(fileTimeToCivil(0x8000000000000000ull, untouched));
    EXPECT_EQ(untouched.year, 1);
    EXPECT_EQ(untouched.milliseconds, 8);
}

// The C library's clock through std::chrono::system_clock, the precise
// real-time clock: std::time reads the coarse one, which lags it by up to a
// clock tick, so across a second's boundary it could still give the second
// before the one that utcNow read.
std::time_t preciseNow() {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

TEST(Time, NowAgreesWithTheCLibrary) {
    const std::time_t before = preciseNow();
    CivilTime now{};
    utcNow(now);
    const std::uint64_t fileTime = fileTimeNow();
    const std::time_t after = preciseNow();

    std::tm expected{};
    ::gmtime_r(&before, &expected);
    if (before == after) { // the second did not change during the reads
        EXPECT_EQ(now.year, expected.tm_year + 1900);
        EXPECT_EQ(now.month, expected.tm_mon + 1);
        EXPECT_EQ(now.day, expected.tm_mday);
        EXPECT_EQ(now.dayOfWeek, expected.tm_wday);
        EXPECT_EQ(now.hour, expected.tm_hour);
        EXPECT_EQ(now.minute, expected.tm_min);
        EXPECT_EQ(now.second, expected.tm_sec);
    }
    EXPECT_LT(now.milliseconds, 1000);
    const auto unixSeconds = static_cast<std::time_t>(fileTime / 10000000ull - 11644473600ull);
    EXPECT_GE(unixSeconds, before);
    EXPECT_LE(unixSeconds, after);
}

TEST(Time, TickCountAdvancesInMilliseconds) {
    const std::uint32_t start = tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::uint32_t elapsed = tickCount() - start; // wraps like the 32-bit counter
    EXPECT_GE(elapsed, 49u);
    EXPECT_LT(elapsed, 10000u);
}

} // namespace
