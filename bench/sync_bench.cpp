// SPDX-License-Identifier: Apache-2.0
// VQCmnSync against std::recursive_mutex, side by side in one run:
// - uncontended lock and unlock, timed only after the process has started a
//   second thread (the C library's mutexes skip their atomic instruction
//   until then);
// - a counter under the lock at 2, 4, 8 and 16 threads, free and pinned to
//   processors 0 and 1;
// - a critical section of about 200 ns with about 1 us of work outside;
// - fairness windows of 400 ms: the largest over the smallest per-thread
//   share, the p99.9 and the largest wait for the lock, and the voluntary
//   context switches per 1,000 acquisitions;
// and the shared mode against std::shared_mutex: a shared take and give-back
// around a read of guarded data at 1, 2, 4 and 8 threads on one lock, and
// one thread's shared take followed by an exclusive one, again and again.
#include <vqcmn/sync.h>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Started and joined once, before any lock is timed.
void startASecondThread() {
    static const bool started = [] {
        std::thread([] {}).join();
        return true;
    }();
    benchmark::DoNotOptimize(started);
}

template <class Lock> void uncontended(benchmark::State &state) {
    startASecondThread();
    Lock lock;
    long counter = 0;
    for (auto _ : state) {
        lock.lock();
        ++counter;
        lock.unlock();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations());
}

void BM_Sync_Uncontended_Ours(benchmark::State &state) {
    uncontended<VQCmnSync>(state);
}
void BM_Sync_Uncontended_Peer(benchmark::State &state) {
    uncontended<std::recursive_mutex>(state);
}
void BM_Sync_UncontendedPlainMutex_Peer(benchmark::State &state) {
    uncontended<std::mutex>(state);
}

BENCHMARK(BM_Sync_Uncontended_Ours);
BENCHMARK(BM_Sync_Uncontended_Peer);
BENCHMARK(BM_Sync_UncontendedPlainMutex_Peer);

// Restricts the calling thread to processors 0 and 1; false when it cannot.
bool pinToTwoProcessors() {
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(0, &two);
    CPU_SET(1, &two);
    return sched_setaffinity(0, sizeof two, &two) == 0;
}

bool twoProcessorsAvailable() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_ISSET(0, &allowed) &&
           CPU_ISSET(1, &allowed);
}

// Work outside or inside the lock that the compiler cannot drop: about
// `nanoseconds` of dependent arithmetic, calibrated once.
class Work {
public:
    static void spend(long nanoseconds) {
        const long steps = nanoseconds * stepsPerMicrosecond() / 1000;
        std::uint64_t value = 1;
        for (long i = 0; i < steps; ++i) {
            value = value * 6364136223846793005ull + 1442695040888963407ull;
        }
        benchmark::DoNotOptimize(value);
    }

private:
    static long stepsPerMicrosecond() {
        static const long steps = [] {
            constexpr long kTrial = 2000000;
            const Clock::time_point start = Clock::now();
            std::uint64_t value = 1;
            for (long i = 0; i < kTrial; ++i) {
                value = value * 6364136223846793005ull + 1442695040888963407ull;
                benchmark::DoNotOptimize(value);
            }
            const auto ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
            return std::max<long>(1, kTrial * 1000 / std::max<long>(1, ns));
        }();
        return steps;
    }
};

// Releases the threads of a round together; yields while waiting, so that
// 16 threads on two processors get there too.
class StartGate {
public:
    explicit StartGate(int parties) : parties_(parties) {}
    void arriveAndWait() {
        arrived_.fetch_add(1);
        while (arrived_.load() < parties_) {
            std::this_thread::yield();
        }
    }

private:
    const int parties_;
    std::atomic<int> arrived_{0};
};

struct Shape {
    bool pinned = false;
    long inside = 0;  // ns of work under the lock
    long outside = 0; // ns of work between two acquisitions
};

// One round: the threads take turns at the lock until together they have
// made `total` increments; taken[t] is what thread t made.
template <class Lock>
void runRound(Lock &lock, int threadCount, long total, const Shape &shape,
              std::vector<long> &taken) {
    long counter = 0;
    StartGate gate(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            if (shape.pinned) {
                pinToTwoProcessors();
            }
            gate.arriveAndWait();
            long mine = 0;
            for (;;) {
                lock.lock();
                const bool more = counter < total;
                if (more) {
                    ++counter;
                    if (shape.inside) {
                        Work::spend(shape.inside);
                    }
                }
                lock.unlock();
                if (!more) {
                    break;
                }
                ++mine;
                if (shape.outside) {
                    Work::spend(shape.outside);
                }
            }
            taken[static_cast<std::size_t>(t)] = mine;
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
}

template <class Lock> void throughput(benchmark::State &state, long total, const Shape &shape) {
    if (shape.pinned && !twoProcessorsAvailable()) {
        state.SkipWithError("processors 0 and 1 are not both available");
        return;
    }
    startASecondThread();
    Work::spend(0);
    const auto threadCount = static_cast<int>(state.range(0));
    Lock lock;
    std::vector<long> taken(static_cast<std::size_t>(threadCount), 0);
    for (auto _ : state) {
        runRound(lock, threadCount, total, shape, taken);
        long sum = 0;
        for (long mine : taken) {
            sum += mine;
        }
        if (sum != total) {
            state.SkipWithError("increments were lost");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * total);
}

constexpr long kCounterRound = 200000;
constexpr long kRealisticRound = 40000;

void BM_Sync_Contended_Ours(benchmark::State &state) {
    throughput<VQCmnSync>(state, kCounterRound, {});
}
void BM_Sync_Contended_Peer(benchmark::State &state) {
    throughput<std::recursive_mutex>(state, kCounterRound, {});
}
void BM_Sync_ContendedTwoCpus_Ours(benchmark::State &state) {
    throughput<VQCmnSync>(state, kCounterRound, {true, 0, 0});
}
void BM_Sync_ContendedTwoCpus_Peer(benchmark::State &state) {
    throughput<std::recursive_mutex>(state, kCounterRound, {true, 0, 0});
}
void BM_Sync_Realistic_Ours(benchmark::State &state) {
    throughput<VQCmnSync>(state, kRealisticRound, {false, 200, 1000});
}
void BM_Sync_Realistic_Peer(benchmark::State &state) {
    throughput<std::recursive_mutex>(state, kRealisticRound, {false, 200, 1000});
}

void threadCounts(benchmark::internal::Benchmark *benchmark) {
    benchmark->Arg(2)->Arg(4)->Arg(8)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Sync_Contended_Ours)->Apply(threadCounts);
BENCHMARK(BM_Sync_Contended_Peer)->Apply(threadCounts);
BENCHMARK(BM_Sync_ContendedTwoCpus_Ours)->Apply(threadCounts);
BENCHMARK(BM_Sync_ContendedTwoCpus_Peer)->Apply(threadCounts);
BENCHMARK(BM_Sync_Realistic_Ours)->Apply(threadCounts);
BENCHMARK(BM_Sync_Realistic_Peer)->Apply(threadCounts);

// Waits for the lock, in buckets of 1 us up to 100 ms (the last one holds
// everything longer); the largest wait is kept exactly.
class WaitHistogram {
public:
    static constexpr std::size_t kBuckets = 100000;

    void add(std::chrono::nanoseconds wait) {
        const long us = static_cast<long>(wait.count() / 1000);
        ++buckets_[std::min<std::size_t>(static_cast<std::size_t>(us), kBuckets - 1)];
        ++count_;
        largest_ = std::max(largest_, wait);
    }
    void merge(const WaitHistogram &other) {
        for (std::size_t i = 0; i < kBuckets; ++i) {
            buckets_[i] += other.buckets_[i];
        }
        count_ += other.count_;
        largest_ = std::max(largest_, other.largest_);
    }
    // The upper bound in us of the bucket that holds the given fraction.
    double quantileMicroseconds(double fraction) const {
        const auto wanted = static_cast<long>(static_cast<double>(count_) * fraction);
        long seen = 0;
        for (std::size_t i = 0; i < kBuckets; ++i) {
            seen += buckets_[i];
            if (seen > wanted) {
                return static_cast<double>(i + 1);
            }
        }
        return static_cast<double>(kBuckets);
    }
    double largestMicroseconds() const { return static_cast<double>(largest_.count()) / 1000.0; }

private:
    std::vector<long> buckets_ = std::vector<long>(kBuckets, 0);
    long count_ = 0;
    std::chrono::nanoseconds largest_{0};
};

long voluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// One iteration is one window of 400 ms of the contended counter: every
// thread times each of its acquisitions and counts its voluntary context
// switches. Reported: the largest over the smallest share of any window, the
// p99.9 and largest wait, and switches per 1,000 acquisitions.
template <class Lock> void fairness(benchmark::State &state) {
    constexpr auto kWindow = std::chrono::milliseconds(400);
    startASecondThread();
    const auto threadCount = static_cast<std::size_t>(state.range(0));
    Lock lock;
    double worstSpread = 0;
    WaitHistogram waits;
    long switches = 0;
    long acquisitions = 0;
    for (auto _ : state) {
        std::vector<long> taken(threadCount, 0);
        std::vector<long> switched(threadCount, 0);
        std::vector<WaitHistogram> threadWaits(threadCount);
        std::atomic<bool> stop{false};
        long counter = 0;
        StartGate gate(static_cast<int>(threadCount) + 1);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                WaitHistogram &mine = threadWaits[t];
                gate.arriveAndWait();
                const long switchesBefore = voluntarySwitches();
                long count = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    const Clock::time_point asked = Clock::now();
                    lock.lock();
                    mine.add(Clock::now() - asked);
                    ++counter;
                    lock.unlock();
                    ++count;
                }
                switched[t] = voluntarySwitches() - switchesBefore;
                taken[t] = count;
            });
        }
        gate.arriveAndWait();
        std::this_thread::sleep_for(kWindow);
        stop = true;
        for (std::thread &thread : threads) {
            thread.join();
        }
        const auto [low, high] = std::minmax_element(taken.begin(), taken.end());
        worstSpread = std::max(
            worstSpread, *low > 0 ? static_cast<double>(*high) / static_cast<double>(*low) : 1e9);
        for (std::size_t t = 0; t < threadCount; ++t) {
            waits.merge(threadWaits[t]);
            switches += switched[t];
            acquisitions += taken[t];
        }
        benchmark::DoNotOptimize(counter);
    }
    state.SetItemsProcessed(acquisitions);
    state.counters["max_over_min"] = worstSpread;
    state.counters["wait_p999_us"] = waits.quantileMicroseconds(0.999);
    state.counters["wait_max_us"] = waits.largestMicroseconds();
    state.counters["switches_per_1000"] =
        acquisitions > 0
            ? 1000.0 * static_cast<double>(switches) / static_cast<double>(acquisitions)
            : 0.0;
}

// Named apart from the _Ours/_Peer pairs: their time is the window, so only
// their counters are compared (the report lists them by name).
void BM_Sync_Fairness_Ours(benchmark::State &state) {
    fairness<VQCmnSync>(state);
}
void BM_Sync_Fairness_RecursiveMutex(benchmark::State &state) {
    fairness<std::recursive_mutex>(state);
}

BENCHMARK(BM_Sync_Fairness_Ours)->Apply(threadCounts)->Iterations(2);
BENCHMARK(BM_Sync_Fairness_RecursiveMutex)->Apply(threadCounts)->Iterations(2);

// ---- Shared mode ----------------------------------------------------------

// The peer's names for a shared take and give-back.
void takeShared(VQCmnSync &lock) {
    lock.lockShared();
}
void giveShared(VQCmnSync &lock) {
    lock.unlockShared();
}
void takeShared(std::shared_mutex &lock) {
    lock.lock_shared();
}
void giveShared(std::shared_mutex &lock) {
    lock.unlock_shared();
}

// One lock and the data it guards, shared by the benchmark's threads; the
// data sits on a line of its own, which only readers touch.
template <class Lock> struct SharedTarget {
    static SharedTarget &get() {
        static SharedTarget target;
        return target;
    }
    Lock lock;
    alignas(64) long data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
};

template <class Lock> void sharedReads(benchmark::State &state) {
    startASecondThread();
    SharedTarget<Lock> &target = SharedTarget<Lock>::get();
    long sum = 0;
    for (auto _ : state) {
        takeShared(target.lock);
        sum += target.data[0] + target.data[7];
        giveShared(target.lock);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_Sync_SharedReads_Ours(benchmark::State &state) {
    sharedReads<VQCmnSync>(state);
}
void BM_Sync_SharedReads_Peer(benchmark::State &state) {
    sharedReads<std::shared_mutex>(state);
}
BENCHMARK(BM_Sync_SharedReads_Ours)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_Sync_SharedReads_Peer)->ThreadRange(1, 8)->UseRealTime();

// One thread reads and then writes, again and again: every exclusive take
// follows a shared one, so each looks for readers before it goes on.
template <class Lock> void readThenWrite(benchmark::State &state) {
    startASecondThread();
    Lock lock;
    long counter = 0;
    for (auto _ : state) {
        takeShared(lock);
        benchmark::DoNotOptimize(counter);
        giveShared(lock);
        lock.lock();
        ++counter;
        lock.unlock();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations());
}

void BM_Sync_ReadThenWrite_Ours(benchmark::State &state) {
    readThenWrite<VQCmnSync>(state);
}
void BM_Sync_ReadThenWrite_Peer(benchmark::State &state) {
    readThenWrite<std::shared_mutex>(state);
}
BENCHMARK(BM_Sync_ReadThenWrite_Ours);
BENCHMARK(BM_Sync_ReadThenWrite_Peer);

} // namespace
