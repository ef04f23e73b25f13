// SPDX-License-Identifier: Apache-2.0
// Growing maps against std::unordered_map: number and text findKey from 64
// to a million entries. The maps are created with the default 17 chains and
// the Grows bit, and filled by add alone, as an application fills them.
#include <vqcmn/list.h>

#include <benchmark/benchmark.h>

#include "map_fixture.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

using mapbench::asData;
using mapbench::kProbes;
using mapbench::numberKey;
using mapbench::probeIndexes;

// The running number at the end keeps the texts distinct: 42 gives Channel2.Tag42 and 52 gives
// Channel2.Tag52. Stored keys and probes both come from here, so a change of format keeps them in
// step.
std::string textKey(unsigned long i) {
    return "Channel" + std::to_string(i % 10) + ".Tag" + std::to_string(i);
}

// The flag picks the key kind for the configuration and for add together. Callers must look up
// with the same kind: KeyText after true, KeyNumber after false.
VQCmnListHeader &growingMap(long entries, bool text) {
    const VQCmnListConfig config(
        static_cast<unsigned short>(Map | Grows | DataValue | (text ? KeyText : KeyNumber)));
    return mapbench::keptMap(config, entries, [text](VQCmnListHeader &map, unsigned long i) {
        if (text) {
            // The temporary string ends with this statement, so its pointer is good only during
            // the call to add.
            map.add(asData(i), const_cast<char *>(textKey(i).c_str()), KeyText);
        } else {
            map.add(asData(i), asData(numberKey(i)), KeyNumber);
        }
    });
}

void BM_Scaling_GrowingNumberFind_Ours(benchmark::State &state) {
    VQCmnListHeader &map = growingMap(state.range(0), false);
    const std::vector<unsigned long> probes = mapbench::numberProbes(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask takes the counter back to the first probe after kProbes lookups. This works
        // only while kProbes is a power of two and the vector holds at least that many probes.
        benchmark::DoNotOptimize(map.findKey(asData(probes[i++ & (kProbes - 1)]), KeyNumber));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Scaling_GrowingNumberFind_Peer(benchmark::State &state) {
    std::unordered_map<unsigned long, unsigned long> map;
    // There is no reserve, so this table also grows by insertion alone, outside the timed loop.
    for (long i = 0; i < state.range(0); ++i) {
        map.emplace(numberKey(static_cast<unsigned long>(i)), static_cast<unsigned long>(i));
    }
    const std::vector<unsigned long> probes = mapbench::numberProbes(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        auto found = map.find(probes[i++ & (kProbes - 1)]);
        // A hit reads the stored value; a miss yields 0, because end() has no entry to read.
        benchmark::DoNotOptimize(found == map.end() ? 0ul : found->second);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Scaling_GrowingTextFind_Ours(benchmark::State &state) {
    VQCmnListHeader &map = growingMap(state.range(0), true);
    std::vector<std::string> probes;
    // The probe texts are made before the loop, so that formatting them is not timed as part of
    // the lookup.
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

// Both sides of a pair must be registered with the same sizes, or their rows cannot be compared.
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
