// VQCmnSync against the standard mutexes: uncontended lock and unlock, and a
// counter under the lock at 2, 4 and 8 threads with each thread's share of
// the acquisitions.
#include <vqcmn/sync.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

template <class Lock> void uncontended(benchmark::State &state) {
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

// One iteration: the threads take turns at the lock until together they have
// made kAcquisitions increments; each counts its own. The shares show whether
// a thread is starved: the median over the iterations of the largest share
// divided by the smallest, and the extreme shares seen in any iteration.
constexpr long kAcquisitions = 200000;

template <class Lock> long runOneRound(Lock &lock, int threadCount, std::vector<long> &taken) {
    long counter = 0;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threadCount) {
            }
            long mine = 0;
            for (;;) {
                lock.lock();
                const bool more = counter < kAcquisitions;
                if (more) {
                    ++counter;
                }
                lock.unlock();
                if (!more) {
                    break;
                }
                ++mine;
            }
            taken[static_cast<std::size_t>(t)] = mine;
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    return counter;
}

template <class Lock> void contended(benchmark::State &state) {
    const auto threadCount = static_cast<int>(state.range(0));
    Lock lock;
    long smallest = kAcquisitions;
    long largest = 0;
    std::vector<double> spreads;
    std::vector<long> taken(static_cast<std::size_t>(threadCount), 0);
    for (auto _ : state) {
        if (runOneRound(lock, threadCount, taken) != kAcquisitions) {
            state.SkipWithError("increments were lost");
            return;
        }
        const auto [low, high] = std::minmax_element(taken.begin(), taken.end());
        smallest = std::min(smallest, *low);
        largest = std::max(largest, *high);
        spreads.push_back(*low > 0 ? static_cast<double>(*high) / static_cast<double>(*low)
                                   : static_cast<double>(kAcquisitions));
    }
    std::sort(spreads.begin(), spreads.end());
    state.SetItemsProcessed(state.iterations() * kAcquisitions);
    state.counters["share_min"] = static_cast<double>(smallest) / kAcquisitions;
    state.counters["share_max"] = static_cast<double>(largest) / kAcquisitions;
    state.counters["max_over_min"] = spreads.empty() ? 0.0 : spreads[spreads.size() / 2];
}

void BM_Sync_Contended_Ours(benchmark::State &state) {
    contended<VQCmnSync>(state);
}
void BM_Sync_Contended_Peer(benchmark::State &state) {
    contended<std::recursive_mutex>(state);
}

BENCHMARK(BM_Sync_Contended_Ours)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sync_Contended_Peer)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
