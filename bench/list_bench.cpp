// SPDX-License-Identifier: Apache-2.0
// Lists and maps against the standard containers: appending and clearing,
// number and text lookups, and heap bytes per entry.
#include <vqcmn/list.h>
#include <vqcmn/typedlist.h>

#include <benchmark/benchmark.h>

#include <list>
#include <malloc.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Entries added or looked up in one pass of a timed loop. The item counts multiply by it, so the
// reported rate is per entry, not per pass.
constexpr unsigned long kEntries = 1000;

// Carries a number in the pointer itself; nothing here points to memory, and 0 becomes a null
// pointer. It suits only lists whose type stores the data as a value.
void *asData(unsigned long value) {
    return reinterpret_cast<void *>(value);
}

// ---- Append 1,000 values, then clear -------------------------------------------

void appendAndClear(benchmark::State &state, unsigned short type) {
    // The list is created once, outside the loop, so its setup is not timed.
    VQCmnListHeader list;
    VQCmnListConfig config(type);
    list.create(&config);
    for (auto _ : state) {
        for (unsigned long i = 0; i < kEntries; ++i) {
            list.add(asData(i));
        }
        // Clearing is part of the timed work, and it also lets the next pass start from an empty
        // list. Without it the list would grow by 1,000 entries with each pass.
        list.removeAll();
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

void BM_ListAppend_Blocks_Ours(benchmark::State &state) {
    // This type and the 0x4011 of the next benchmark differ only in the bit 0x0200, so a gap
    // between the two results comes from that bit.
    appendAndClear(state, 0x4211);
}
void BM_ListAppend_NoBlocks_Ours(benchmark::State &state) {
    appendAndClear(state, 0x4011);
}

void BM_ListAppend_StdList_Peer(benchmark::State &state) {
    std::list<unsigned long> list;
    for (auto _ : state) {
        for (unsigned long i = 0; i < kEntries; ++i) {
            list.push_back(i);
        }
        // clear frees the nodes, so each pass pays for 1,000 node allocations again.
        list.clear();
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

// A vector that gives its memory back each time, as removeAll does.
void BM_ListAppend_StdVector_Peer(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<unsigned long> vector;
        for (unsigned long i = 0; i < kEntries; ++i) {
            vector.push_back(i);
        }
        // Handing out the buffer's address keeps the compiler from dropping a vector that nobody
        // reads. The vector is destroyed at the end of the pass, still inside the timed loop.
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

BENCHMARK(BM_ListAppend_Blocks_Ours);
BENCHMARK(BM_ListAppend_NoBlocks_Ours);
BENCHMARK(BM_ListAppend_StdList_Peer);
BENCHMARK(BM_ListAppend_StdVector_Peer);

// ---- Number-keyed map lookups ---------------------------------------------------
// Arguments: chains, key spacing (16 as addresses are, 1 for dense keys), hits
// (1) or misses (0).

std::vector<unsigned long> numberKeys(long spacing, bool hits) {
    std::vector<unsigned long> keys;
    // Misses start one step after the last hit, so the two sets never meet. With spacing 16 the
    // hits run from 65536 to 81520 and the misses start at 81536; both keep the same spacing.
    unsigned long first = hits ? 0x10000 : 0x10000 + kEntries * static_cast<unsigned long>(spacing);
    for (unsigned long i = 0; i < kEntries; ++i) {
        keys.push_back(first + i * static_cast<unsigned long>(spacing));
    }
    return keys;
}

void BM_MapNumberFind_Ours(benchmark::State &state) {
    VQCmnListHeader map;
    // The third argument is the number of chains. If 1,000 keys spread evenly, 17 chains hold
    // about 59 each and 1,021 chains about one, so the small setting mostly measures the walk
    // along a chain.
    VQCmnListConfig config(0x2221, 10, static_cast<unsigned short>(state.range(0)));
    map.create(&config);
    // The map is filled with the hit keys in either case; the third benchmark argument changes
    // only the probes.
    for (unsigned long key : numberKeys(state.range(1), true)) {
        map.add(asData(key), asData(key), KeyNumber);
    }
    std::vector<unsigned long> probes = numberKeys(state.range(1), state.range(2) != 0);
    for (auto _ : state) {
        for (unsigned long key : probes) {
            benchmark::DoNotOptimize(map.findKey(asData(key), KeyNumber));
        }
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

// The first argument, the number of chains, is not used here: std::unordered_map sizes itself. It
// is still registered so that each row has a partner, and rows that differ only in chains repeat
// the same work.
void BM_MapNumberFind_Peer(benchmark::State &state) {
    std::unordered_map<unsigned long, unsigned long> map;
    for (unsigned long key : numberKeys(state.range(1), true)) {
        map.emplace(key, key);
    }
    std::vector<unsigned long> probes = numberKeys(state.range(1), state.range(2) != 0);
    for (auto _ : state) {
        for (unsigned long key : probes) {
            auto found = map.find(key);
            benchmark::DoNotOptimize(found == map.end() ? 0ul : found->second);
        }
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

// Makes eight runs, two values for each of three arguments. The order in Args must stay chains,
// spacing, hits, because the benchmarks read them by position as range(0), range(1) and range(2).
void numberMapArguments(benchmark::internal::Benchmark *benchmark) {
    benchmark->ArgNames({"chains", "spacing", "hits"});
    for (long chains : {17, 1021}) {
        for (long spacing : {16, 1}) {
            for (long hits : {1, 0}) {
                benchmark->Args({chains, spacing, hits});
            }
        }
    }
}

BENCHMARK(BM_MapNumberFind_Ours)->Apply(numberMapArguments);
BENCHMARK(BM_MapNumberFind_Peer)->Apply(numberMapArguments);

// ---- Text-keyed map of strings, 1,021 chains ---------------------------------------

std::vector<std::string> textKeys() {
    std::vector<std::string> keys;
    for (unsigned long i = 0; i < kEntries; ++i) {
        // For 123 this gives Device.Channel3.Tag123. All keys share their first 14 characters, so
        // comparing two different keys has to go past that prefix before it can fail.
        keys.push_back("Device.Channel" + std::to_string(i % 10) + ".Tag" + std::to_string(i));
    }
    return keys;
}

void BM_MapTextFind_Ours(benchmark::State &state) {
    VQCmnListHeader map;
    VQCmnListConfig config(0x2033, 10, 1021);
    map.create(&config);
    std::vector<std::string> keys = textKeys();
    for (const std::string &key : keys) {
        // The value lives for one turn of this loop, so a configuration that keeps the bare
        // address would not do here.
        VQCmnString value(key.c_str());
        map.add(&value, const_cast<char *>(key.c_str()), KeyText);
    }
    for (auto _ : state) {
        for (const std::string &key : keys) {
            benchmark::DoNotOptimize(map.findKey(const_cast<char *>(key.c_str()), KeyText));
        }
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

void BM_MapTextFind_Peer(benchmark::State &state) {
    std::unordered_map<std::string, std::string> map;
    std::vector<std::string> keys = textKeys();
    for (const std::string &key : keys) {
        map.emplace(key, key);
    }
    for (auto _ : state) {
        for (const std::string &key : keys) {
            // The result is used without a test against end() because each probe is a key that was
            // inserted above. Adding misses to this loop would need that test first.
            benchmark::DoNotOptimize(&map.find(key)->second);
        }
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

BENCHMARK(BM_MapTextFind_Ours);
BENCHMARK(BM_MapTextFind_Peer);

// ---- The typed lists as applications call them -----------------------------------
// The same 1,000 keys in a map of 1,021 chains, looked up through
// VQCmnDWORDList and VQCmnStringList; the peers are the maps above (numbers)
// and std::unordered_map with std::string keys built beforehand (texts).

void BM_TypedNumberFind_Ours(benchmark::State &state) {
    VQCmnDWORDList map;
    // Chains are fixed at 1,021 and spacing at 16, which leaves hits as the only argument: it is
    // range(0) here, not range(2) as in the untyped benchmark.
    VQCmnListConfig config(0x2221, 10, 1021);
    map.create(&config);
    for (unsigned long key : numberKeys(16, true)) {
        map.add(key, key);
    }
    std::vector<unsigned long> probes = numberKeys(16, state.range(0) != 0);
    for (auto _ : state) {
        for (unsigned long key : probes) {
            benchmark::DoNotOptimize(map.findKey(key));
        }
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

void BM_TypedNumberFind_Peer(benchmark::State &state) {
    std::unordered_map<unsigned long, unsigned long> map;
    for (unsigned long key : numberKeys(16, true)) {
        map.emplace(key, key);
    }
    std::vector<unsigned long> probes = numberKeys(16, state.range(0) != 0);
    for (auto _ : state) {
        for (unsigned long key : probes) {
            auto found = map.find(key);
            benchmark::DoNotOptimize(found == map.end() ? 0ul : found->second);
        }
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

BENCHMARK(BM_TypedNumberFind_Ours)->ArgName("hits")->Arg(1)->Arg(0);
BENCHMARK(BM_TypedNumberFind_Peer)->ArgName("hits")->Arg(1)->Arg(0);

// A number under a text key: the value comes back as it is.
void BM_TypedTextNumberFind_Ours(benchmark::State &state) {
    VQCmnDWORDList map;
    VQCmnListConfig config(0x2231, 10, 1021);
    map.create(&config);
    std::vector<std::string> keys = textKeys();
    for (unsigned long i = 0; i < kEntries; ++i) {
        // The value comes first and the key second, as in the untyped add.
        map.add(i, keys[i].c_str());
    }
    for (auto _ : state) {
        for (const std::string &key : keys) {
            benchmark::DoNotOptimize(map.findKey(key.c_str()));
        }
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

void BM_TypedTextNumberFind_Peer(benchmark::State &state) {
    std::unordered_map<std::string, unsigned long> map;
    std::vector<std::string> keys = textKeys();
    for (unsigned long i = 0; i < kEntries; ++i) {
        map.emplace(keys[i], i);
    }
    for (auto _ : state) {
        for (const std::string &key : keys) {
            auto found = map.find(key);
            // 0 is also the value stored under the first key, so it could not tell a miss from a
            // hit. All probes are present, so the fallback is not reached.
            benchmark::DoNotOptimize(found == map.end() ? 0ul : found->second);
        }
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

BENCHMARK(BM_TypedTextNumberFind_Ours);
BENCHMARK(BM_TypedTextNumberFind_Peer);

// A text under a text key, copied out into a string the caller reuses.
void BM_TypedTextStringFind_Ours(benchmark::State &state) {
    VQCmnStringList map;
    VQCmnListConfig config(0x2233, 10, 1021);
    map.create(&config);
    std::vector<std::string> keys = textKeys();
    for (const std::string &key : keys) {
        map.add(VQCmnString(key.c_str()), key.c_str());
    }
    // The string is declared outside the loop so that one object receives all the results and its
    // construction is not timed.
    VQCmnString text;
    for (auto _ : state) {
        for (const std::string &key : keys) {
            benchmark::DoNotOptimize(map.findKey(key.c_str(), &text));
        }
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

void BM_TypedTextStringFind_Peer(benchmark::State &state) {
    std::unordered_map<std::string, std::string> map;
    std::vector<std::string> keys = textKeys();
    for (const std::string &key : keys) {
        map.emplace(key, key);
    }
    std::string text;
    for (auto _ : state) {
        for (const std::string &key : keys) {
            auto found = map.find(key);
            if (found != map.end()) {
                // The assignment copies the text, to match the copy that findKey makes into the
                // caller's string, and can reuse the memory that text already has.
                text = found->second;
            }
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations() * kEntries));
}

BENCHMARK(BM_TypedTextStringFind_Ours);
BENCHMARK(BM_TypedTextStringFind_Peer);

// ---- Heap bytes per entry ----------------------------------------------------------
// The growth of the heap's in-use bytes (allocator overhead included) while
// 10,000 values are held, per value.

constexpr unsigned long kHeld = 10000;

// Counts the whole process, so only the list under test may allocate between two readings. Blocks
// that malloc maps on their own are reported in another field, hblkhd, and are not included.
double heapInUse() {
    return static_cast<double>(mallinfo2().uordblks);
}

void BM_ListBytesPerEntry_Ours(benchmark::State &state) {
    double bytes = 0;
    for (auto _ : state) {
        // Read before the list is created, so heap memory taken by create is counted too, spread
        // over the 10,000 values.
        double before = heapInUse();
        VQCmnListHeader list;
        VQCmnListConfig config(static_cast<unsigned short>(state.range(0)));
        list.create(&config);
        for (unsigned long i = 0; i < kHeld; ++i) {
            list.add(asData(i));
        }
        // The second reading must come while the list is still alive, since its memory goes back
        // at the end of the pass. Each pass overwrites the figure, so the last one is reported.
        bytes = (heapInUse() - before) / kHeld;
    }
    state.counters["bytes_per_entry"] = bytes;
}

void BM_ListBytesPerEntry_Peer(benchmark::State &state) {
    double bytes = 0;
    for (auto _ : state) {
        double before = heapInUse();
        // With 64-bit glibc a node of two links and a value takes 24 bytes, which malloc rounds up
        // with its header to 32, so about 32 bytes per entry can be expected.
        std::list<unsigned long> list;
        for (unsigned long i = 0; i < kHeld; ++i) {
            list.push_back(i);
        }
        bytes = (heapInUse() - before) / kHeld;
    }
    state.counters["bytes_per_entry"] = bytes;
}

// The types are the two of the append benchmarks; run names show them in decimal, 16913 and 16401.
// A few fixed passes are enough, as the result is the counter and not the time.
BENCHMARK(BM_ListBytesPerEntry_Ours)->ArgName("type")->Arg(0x4211)->Arg(0x4011)->Iterations(3);
BENCHMARK(BM_ListBytesPerEntry_Peer)->Iterations(3);

} // namespace
