// SPDX-License-Identifier: Apache-2.0
// The number-keyed maps that the map benchmarks probe: keys 16 apart, as
// addresses are, probed in a fixed pseudo-random order, so that every run
// probes the same keys in the same order and no probe order favours the
// cache.
#ifndef VQCMN_BENCH_MAP_FIXTURE_H
#define VQCMN_BENCH_MAP_FIXTURE_H

#include <vqcmn/list.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace mapbench {

constexpr std::size_t kProbes = 4096; // a power of two, indexed with a mask
constexpr unsigned long kFirstKey = 0x10000;

inline void *asData(unsigned long value) {
    return reinterpret_cast<void *>(value);
}

// A fixed pseudo-random sequence.
class Sequence {
public:
    std::uint32_t below(std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint32_t>((std::uint64_t{state >> 8} * bound) >> 24);
    }

private:
    std::uint32_t state = 12345u;
};

// The number key of the i-th entry.
inline unsigned long numberKey(unsigned long i) {
    return kFirstKey + 16ul * i;
}

// kProbes indexes of entries below `entries`, the same every run.
inline std::vector<unsigned long> probeIndexes(long entries) {
    Sequence sequence;
    std::vector<unsigned long> indexes(kProbes);
    for (unsigned long &index : indexes) {
        index = sequence.below(static_cast<std::uint32_t>(entries));
    }
    return indexes;
}

// The keys of probeIndexes.
inline std::vector<unsigned long> numberProbes(long entries) {
    std::vector<unsigned long> keys;
    for (unsigned long index : probeIndexes(entries)) {
        keys.push_back(numberKey(index));
    }
    return keys;
}

// A map made with config and filled by add(map, i) for each of its
// `entries`, built once per type, chain count and size and kept for the
// whole run: the benchmark calls each function several times while it
// settles the iteration count, and a large map is not worth building each
// time. Never freed, so that none is destroyed after the library has shut
// down.
template <typename Add> VQCmnListHeader &keptMap(VQCmnListConfig config, long entries, Add add) {
    static auto *maps =
        new std::map<std::tuple<unsigned short, unsigned short, long>, VQCmnListHeader *>;
    VQCmnListHeader *&map = (*maps)[{config.type, config.hashSize, entries}];
    if (!map) {
        map = new VQCmnListHeader;
        map->create(&config);
        for (long i = 0; i < entries; ++i) {
            add(*map, static_cast<unsigned long>(i));
        }
    }
    return *map;
}

} // namespace mapbench

#endif // VQCMN_BENCH_MAP_FIXTURE_H
