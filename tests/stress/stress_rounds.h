// SPDX-License-Identifier: Apache-2.0
// Rounds of a race stress test: every round releases its threads together,
// lets each run one short step, and hands the result to a check that runs
// alone. A test counts the rounds whose end state no serial order of the
// same steps could give; the count must be zero.
#pragma once

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VQCMN_STRESS_PAUSE() _mm_pause()
#else
#define VQCMN_STRESS_PAUSE() ((void)0)
#endif

namespace vqcmn::stress {

// The number of rounds to run: `full` unless VQCMN_STRESS_ROUNDS asks for a
// fraction of it (in percent; the sanitizer presets and valgrind set it).
inline int rounds(int full) {
    const char *percent = std::getenv("VQCMN_STRESS_ROUNDS");
    if (percent == nullptr || *percent == '\0') return full;
    const long p = std::strtol(percent, nullptr, 10);
    const long scaled = static_cast<long>(full) * (p <= 0 ? 1 : p) / 100;
    return scaled < 1 ? 1 : static_cast<int>(scaled);
}

// A barrier that spins (then yields, so that two cores are enough) so that
// the threads leave it within a few hundred nanoseconds of each other.
class StartLine {
public:
    explicit StartLine(int parties) : parties_(parties) {}

    void arriveAndWait() {
        const unsigned generation = generation_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == parties_) {
            arrived_.store(0, std::memory_order_relaxed);
            generation_.store(generation + 1, std::memory_order_release);
            return;
        }
        for (unsigned spin = 0; generation_.load(std::memory_order_acquire) == generation; ++spin) {
            if (spin < 2000)
                VQCMN_STRESS_PAUSE();
            else
                std::this_thread::yield();
        }
    }

private:
    const int parties_;
    std::atomic<int> arrived_{0};
    std::atomic<unsigned> generation_{0};
};

// Runs `roundCount` rounds. Before each round `prepare(round)` runs alone;
// then every step runs on its own thread, all released together; then
// `check(round)` runs alone and returns true when the round ended in a state
// that no serial order gives. Returns the number of such rounds.
inline int countBadRounds(int roundCount, const std::function<void(int)> &prepare,
                          const std::vector<std::function<void(int)>> &steps,
                          const std::function<bool(int)> &check) {
    const int threads = static_cast<int>(steps.size());
    StartLine start(threads + 1);
    StartLine finish(threads + 1);
    std::atomic<int> round{0};
    std::vector<std::thread> workers;
    workers.reserve(steps.size());
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (;;) {
                start.arriveAndWait();
                const int r = round.load(std::memory_order_acquire);
                if (r < 0) return;
                steps[static_cast<std::size_t>(t)](r);
                finish.arriveAndWait();
            }
        });
    }
    int bad = 0;
    for (int r = 0; r < roundCount; ++r) {
        prepare(r);
        round.store(r, std::memory_order_release);
        start.arriveAndWait();
        finish.arriveAndWait();
        if (check(r)) ++bad;
    }
    round.store(-1, std::memory_order_release);
    start.arriveAndWait();
    for (auto &worker : workers) worker.join();
    return bad;
}

} // namespace vqcmn::stress
