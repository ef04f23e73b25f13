// SPDX-License-Identifier: Apache-2.0
// Growing maps against std::unordered_map: number and text findKey from 64
// to a million entries. The maps are created with the default 17 chains and
// the Grows bit, and filled by add alone, as an application fills them.
#include <vqcmn/list.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t kProbes = 4096; // a power of two, indexed with a mask
constexpr unsigned long kFirstKey = 0x10000;

void *asData(unsigned long value) {
    return reinterpret_cast<void *>(value);
}

// Probe indexes in a fixed pseudo-random order, the same every run.
std::vector<unsigned long> probeIndexes(long entries) {
    std::uint32_t state = 12345u;
    std::vector<unsigned long> indexes(kProbes);
    for (unsigned long &index : indexes) {
        state = state * 1664525u + 1013904223u;
        index = static_cast<unsigned long>(
            (std::uint64_t{state >> 8} * static_cast<std::uint64_t>(entries)) >> 24);
    }
    return indexes;
}

// Number keys 16 apart, as addresses are.
unsigned long numberKey(unsigned long i) {
    return kFirstKey + 16 * i;
}

std::string textKey(unsigned long i) {
    return "Channel" + std::to_string(i % 10) + ".Tag" + std::to_string(i);
}

// Built once per size and kept for the run (never freed, so that none is
// destroyed after the library has shut down).
VQCmnListHeader &growingMap(long entries, bool text) {
    static auto *maps = new std::map<std::pair<long, bool>, VQCmnListHeader *>;
    VQCmnListHeader *&map = (*maps)[{entries, text}];
    if (!map) {
        map = new VQCmnListHeader;
        VQCmnListConfig config(
            static_cast<unsigned short>(Map | Grows | DataValue | (text ? KeyText : KeyNumber)));
        map->create(&config);
        for (long i = 0; i < entries; ++i) {
            const unsigned long n = static_cast<unsigned long>(i);
            if (text) {
                map->add(asData(n), const_cast<char *>(textKey(n).c_str()), KeyText);
            } else {
                map->add(asData(n), asData(numberKey(n)), KeyNumber);
            }
        }
    }
    return *map;
}

void BM_Scaling_GrowingNumberFind_Ours(benchmark::State &state) {
    VQCmnListHeader &map = growingMap(state.range(0), false);
    std::vector<unsigned long> probes;
    for (unsigned long index : probeIndexes(state.range(0))) {
        probes.push_back(numberKey(index));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.findKey(asData(probes[i++ & (kProbes - 1)]), KeyNumber));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Scaling_GrowingNumberFind_Peer(benchmark::State &state) {
    std::unordered_map<unsigned long, unsigned long> map;
    for (long i = 0; i < state.range(0); ++i) {
        map.emplace(numberKey(static_cast<unsigned long>(i)), static_cast<unsigned long>(i));
    }
    std::vector<unsigned long> probes;
    for (unsigned long index : probeIndexes(state.range(0))) {
        probes.push_back(numberKey(index));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto found = map.find(probes[i++ & (kProbes - 1)]);
        benchmark::DoNotOptimize(found == map.end() ? 0ul : found->second);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Scaling_GrowingTextFind_Ours(benchmark::State &state) {
    VQCmnListHeader &map = growingMap(state.range(0), true);
    std::vector<std::string> probes;
    for (unsigned long index : probeIndexes(state.range(0))) {
        probes.push_back(textKey(index));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            map.findKey(const_cast<char *>(probes[i++ & (kProbes - 1)].c_str()), KeyText));
    }
    state.SetItemsProcessed(state.iterations());
}

// The peer's keys are std::string already: no conversion is timed.
void BM_Scaling_GrowingTextFind_Peer(benchmark::State &state) {
    std::unordered_map<std::string, unsigned long> map;
    for (long i = 0; i < state.range(0); ++i) {
        map.emplace(textKey(static_cast<unsigned long>(i)), static_cast<unsigned long>(i));
    }
    std::vector<std::string> probes;
    for (unsigned long index : probeIndexes(state.range(0))) {
        probes.push_back(textKey(index));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto found = map.find(probes[i++ & (kProbes - 1)]);
        benchmark::DoNotOptimize(found == map.end() ? 0ul : found->second);
    }
    state.SetItemsProcessed(state.iterations());
}

void growingSizes(benchmark::internal::Benchmark *bench) {
    bench->ArgName("entries");
    for (long entries : {64l, 1000l, 10000l, 100000l, 1000000l}) {
        bench->Arg(entries);
    }
}

BENCHMARK(BM_Scaling_GrowingNumberFind_Ours)->Apply(growingSizes);
BENCHMARK(BM_Scaling_GrowingNumberFind_Peer)->Apply(growingSizes);
BENCHMARK(BM_Scaling_GrowingTextFind_Ours)->Apply(growingSizes);
BENCHMARK(BM_Scaling_GrowingTextFind_Peer)->Apply(growingSizes);

} // namespace
