// SPDX-License-Identifier: Apache-2.0
// How cost grows with the work: number-keyed findKey against the number of
// entries at a fixed 17 chains and at one chain per four entries; findLeaf
// against the depth of the path and against the children per level (maps of
// 17 chains, and growing maps up to 10,000 children); findLeaf, trace
// lines per second and VQCmnSync throughput against the number of threads.
// Each curve has the standard container or lock beside it, measured the same
// way, so that the ratio can be read at every point.
#include <vqcmn/element.h>
#include <vqcmn/list.h>
#include <vqcmn/sync.h>
#include <vqcmn/trace.h>

#include <benchmark/benchmark.h>

#include "element_tree_fixture.h"
#include "map_fixture.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(VQCMN_HAVE_SPDLOG)
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace {

using mapbench::asData;
using mapbench::kProbes;
using mapbench::numberKey;
using mapbench::Sequence;

// ---- Number-keyed findKey against entries -------------------------------------
// Every probe hits.

VQCmnListHeader &numberMap(long entries, long chains) {
    return mapbench::keptMap(VQCmnListConfig(0x2221, 10, static_cast<unsigned short>(chains)),
                             entries, [](VQCmnListHeader &map, unsigned long i) {
                                 map.add(asData(numberKey(i)), asData(numberKey(i)), KeyNumber);
                             });
}

void BM_Scaling_MapFind_Ours(benchmark::State &state) {
    VQCmnListHeader &map = numberMap(state.range(0), state.range(1));
    const std::vector<unsigned long> probes = mapbench::numberProbes(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.findKey(asData(probes[i++ & (kProbes - 1)]), KeyNumber));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Scaling_MapFind_Peer(benchmark::State &state) {
    std::unordered_map<unsigned long, unsigned long> map;
    for (long i = 0; i < state.range(0); ++i) {
        const unsigned long key = numberKey(static_cast<unsigned long>(i));
        map.emplace(key, key);
    }
    const std::vector<unsigned long> probes = mapbench::numberProbes(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        auto found = map.find(probes[i++ & (kProbes - 1)]);
        benchmark::DoNotOptimize(found == map.end() ? 0ul : found->second);
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr long kMapSizes[] = {64, 256, 1024, 4096, 16384, 65536};

void mapShapes(benchmark::internal::Benchmark *bench) {
    bench->ArgNames({"entries", "chains"});
    for (long entries : kMapSizes) {
        bench->Args({entries, 17});
        bench->Args({entries, entries / 4});
    }
}

void mapSizes(benchmark::internal::Benchmark *bench) {
    bench->ArgName("entries");
    for (long entries : kMapSizes) {
        bench->Arg(entries);
    }
}

BENCHMARK(BM_Scaling_MapFind_Ours)->Apply(mapShapes);
BENCHMARK(BM_Scaling_MapFind_Peer)->Apply(mapSizes);

// ---- findLeaf against depth and width -------------------------------------------
// Every level that a lookup passes holds `width` children in maps filed by
// text; only the first kSpine branches of a level have children of their own,
// which keeps a tree of depth 6 small while each level keeps its width.

constexpr int kSpine = 2;

using ScaleRoot = elementbench::DottedRoot;
using ScaleBranch = elementbench::MapBranch;
using ScaleLeaf = elementbench::TextLeaf;
using elementbench::peerLookup;
using elementbench::PeerNode;

std::string levelName(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "N%04d", index);
    return text;
}

// Fills one level below parent: branches above the last level, leaves on it.
void growLevel(VQCmnElement *parent, int level, int depth, int width, unsigned short maps) {
    for (int i = 0; i < width; ++i) {
        const std::string name = levelName(i);
        if (level == depth) {
            auto *leaf = new ScaleLeaf(name.c_str());
            parent->addLeaf(leaf);
            leaf->release();
            continue;
        }
        auto *branch = new ScaleBranch(name.c_str(), maps);
        parent->addBranch(branch);
        if (i < kSpine) {
            growLevel(branch, level + 1, depth, width, maps);
        }
        branch->release();
    }
}

class ScaleTree {
public:
    ScaleTree(int depth, int width, unsigned short maps) : root(new ScaleRoot(maps)) {
        growLevel(root, 1, depth, width, maps);
    }
    ~ScaleTree() {
        root->removeAllLeaves(1);
        root->removeAllBranches(1);
        root->release();
    }
    ScaleTree(const ScaleTree &) = delete;
    ScaleTree &operator=(const ScaleTree &) = delete;

    ScaleRoot *root;
};

void growPeerLevel(PeerNode &parent, int level, int depth, int width) {
    for (int i = 0; i < width; ++i) {
        auto &child = parent.children[levelName(i)] = std::make_unique<PeerNode>();
        if (level < depth && i < kSpine) {
            growPeerLevel(*child, level + 1, depth, width);
        }
    }
}

// Paths through the spine branches to any leaf of the last level.
std::vector<std::string> leafPaths(int depth, int width) {
    Sequence sequence;
    std::vector<std::string> paths(256);
    for (std::string &path : paths) {
        for (int level = 1; level < depth; ++level) {
            path += levelName(static_cast<int>(sequence.below(kSpine))) + ".";
        }
        path += levelName(static_cast<int>(sequence.below(static_cast<std::uint32_t>(width))));
    }
    return paths;
}

void findLeafOurs(benchmark::State &state, int depth, int width,
                  unsigned short maps = elementbench::kFixedMaps) {
    ScaleTree tree(depth, width, maps);
    const std::vector<std::string> paths = leafPaths(depth, width);
    std::size_t i = 0;
    for (auto _ : state) {
        VQCmnElement *leaf = tree.root->findLeaf(paths[i++ & 255].c_str(), 1);
        if (!leaf) {
            state.SkipWithError("leaf not found");
            break;
        }
        leaf->release();
    }
}

void findLeafPeer(benchmark::State &state, int depth, int width) {
    PeerNode root;
    growPeerLevel(root, 1, depth, width);
    const std::vector<std::string> paths = leafPaths(depth, width);
    std::size_t i = 0;
    for (auto _ : state) {
        PeerNode *leaf = peerLookup(&root, paths[i++ & 255]);
        benchmark::DoNotOptimize(leaf);
        if (!leaf) {
            state.SkipWithError("leaf not found");
            break;
        }
    }
}

constexpr int kDepthWidth = 17;
constexpr int kWidthDepth = 3;

void BM_Scaling_FindLeafDepth_Ours(benchmark::State &state) {
    findLeafOurs(state, static_cast<int>(state.range(0)), kDepthWidth);
}
void BM_Scaling_FindLeafDepth_Peer(benchmark::State &state) {
    findLeafPeer(state, static_cast<int>(state.range(0)), kDepthWidth);
}
void BM_Scaling_FindLeafChildren_Ours(benchmark::State &state) {
    findLeafOurs(state, kWidthDepth, static_cast<int>(state.range(0)));
}
void BM_Scaling_FindLeafChildrenGrowing_Ours(benchmark::State &state) {
    findLeafOurs(state, kWidthDepth, static_cast<int>(state.range(0)), elementbench::kGrowingMaps);
}
void BM_Scaling_FindLeafChildren_Peer(benchmark::State &state) {
    findLeafPeer(state, kWidthDepth, static_cast<int>(state.range(0)));
}

void depths(benchmark::internal::Benchmark *bench) {
    bench->ArgName("depth")->DenseRange(1, 6);
}
void childCounts(benchmark::internal::Benchmark *bench) {
    bench->ArgName("children")->Arg(17)->Arg(50)->Arg(100)->Arg(300)->Arg(1000);
}
// Growing maps keep a lookup flat where 17 chains could not go.
void manyChildCounts(benchmark::internal::Benchmark *bench) {
    childCounts(bench);
    bench->Arg(3000)->Arg(10000);
}

BENCHMARK(BM_Scaling_FindLeafDepth_Ours)->Apply(depths);
BENCHMARK(BM_Scaling_FindLeafDepth_Peer)->Apply(depths);
BENCHMARK(BM_Scaling_FindLeafChildren_Ours)->Apply(childCounts);
BENCHMARK(BM_Scaling_FindLeafChildrenGrowing_Ours)->Apply(manyChildCounts);
BENCHMARK(BM_Scaling_FindLeafChildren_Peer)->Apply(manyChildCounts);

// ---- findLeaf against threads --------------------------------------------------
// Every thread looks up leaves of one shared tree of depth 2 (4 branches of
// 3,000 leaves in growing maps), as the clients of a server do. The peer is
// the same tree as nested std::unordered_map behind one std::shared_mutex,
// which every lookup holds shared: the usual way to let a standard map be
// read by many threads.

constexpr int kThreadBranches = 4;
constexpr int kThreadLeaves = 3000;

std::vector<std::string> threadPaths(int thread) {
    Sequence sequence;
    for (int skip = 0; skip < thread * 7; ++skip) {
        sequence.below(2);
    }
    std::vector<std::string> paths(kProbes);
    for (std::string &path : paths) {
        path = levelName(static_cast<int>(sequence.below(kThreadBranches))) + "." +
               levelName(static_cast<int>(sequence.below(kThreadLeaves)));
    }
    return paths;
}

ScaleRoot *sharedTree = nullptr;

void BM_Scaling_FindLeafThreads_Ours(benchmark::State &state) {
    if (state.thread_index() == 0) {
        sharedTree = new ScaleRoot(elementbench::kGrowingMaps);
        for (int b = 0; b < kThreadBranches; ++b) {
            auto *branch = new ScaleBranch(levelName(b).c_str(), elementbench::kGrowingMaps);
            sharedTree->addBranch(branch);
            growLevel(branch, 2, 2, kThreadLeaves, elementbench::kGrowingMaps);
            branch->release();
        }
    }
    const std::vector<std::string> paths = threadPaths(state.thread_index());
    std::size_t i = 0;
    for (auto _ : state) {
        VQCmnElement *leaf = sharedTree->findLeaf(paths[i++ & (kProbes - 1)].c_str(), 1);
        if (!leaf) {
            state.SkipWithError("leaf not found");
            break;
        }
        leaf->release();
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        sharedTree->removeAllLeaves(1);
        sharedTree->removeAllBranches(1);
        sharedTree->release();
        sharedTree = nullptr;
    }
}

PeerNode *sharedPeer = nullptr;
std::shared_mutex *peerLock = nullptr;

void BM_Scaling_FindLeafThreads_Peer(benchmark::State &state) {
    if (state.thread_index() == 0) {
        sharedPeer = new PeerNode;
        peerLock = new std::shared_mutex;
        for (int b = 0; b < kThreadBranches; ++b) {
            auto &branch = sharedPeer->children[levelName(b)] = std::make_unique<PeerNode>();
            growPeerLevel(*branch, 2, 2, kThreadLeaves);
        }
    }
    const std::vector<std::string> paths = threadPaths(state.thread_index());
    std::size_t i = 0;
    for (auto _ : state) {
        std::shared_lock<std::shared_mutex> hold(*peerLock);
        PeerNode *leaf = peerLookup(sharedPeer, paths[i++ & (kProbes - 1)]);
        benchmark::DoNotOptimize(leaf);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete sharedPeer;
        delete peerLock;
        sharedPeer = nullptr;
        peerLock = nullptr;
    }
}

BENCHMARK(BM_Scaling_FindLeafThreads_Ours)->UseRealTime()->ThreadRange(1, 8);
BENCHMARK(BM_Scaling_FindLeafThreads_Peer)->UseRealTime()->ThreadRange(1, 8);

// ---- Threads ------------------------------------------------------------------
// The first thread sets the shared object up before the timed loop and takes
// it down after it; the benchmark holds all threads at both ends of the loop.

void writerThreads(benchmark::internal::Benchmark *bench) {
    bench->UseRealTime()->Threads(1)->Threads(2)->Threads(4)->Threads(8);
}

std::string scalingFile(const char *name) {
    return "/tmp/vqcmn-scaling-" + std::to_string(::getpid()) + "-" + name;
}

constexpr const char *kTraceId = "[LEF|0x55d0c3a1b2c0|]";

VQCmnTrace *sharedTrace = nullptr;

void BM_Scaling_TraceThreads_Ours(benchmark::State &state) {
    const std::string first = scalingFile("ours-1.log"), second = scalingFile("ours-2.log");
    if (state.thread_index() == 0) {
        sharedTrace = new VQCmnTrace;
        sharedTrace->setFile(first.c_str(), second.c_str(), 32u << 20, 2);
    }
    long value = 0;
    for (auto _ : state) {
        sharedTrace->writeLine(Error, GroupOPC, kTraceId, "value %li", value++);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete sharedTrace;
        sharedTrace = nullptr;
        std::remove(first.c_str());
        std::remove(second.c_str());
    }
}
BENCHMARK(BM_Scaling_TraceThreads_Ours)->Apply(writerThreads);

#if defined(VQCMN_HAVE_SPDLOG)
std::shared_ptr<spdlog::logger> sharedLogger;

void BM_Scaling_TraceThreads_Peer(benchmark::State &state) {
    const std::string path = scalingFile("spdlog.log");
    if (state.thread_index() == 0) {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
        sharedLogger = std::make_shared<spdlog::logger>("scaling", sink);
        sharedLogger->set_pattern("%L %t %d-%H:%M:%S.%e %v", spdlog::pattern_time_type::utc);
        sharedLogger->flush_on(spdlog::level::trace);
    }
    long value = 0;
    for (auto _ : state) {
        sharedLogger->error("{:<35} value {}", kTraceId, value++);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        sharedLogger.reset();
        std::remove(path.c_str());
    }
}
BENCHMARK(BM_Scaling_TraceThreads_Peer)->Apply(writerThreads);
#endif

// One counter incremented under one lock by every thread.
template <class Lock> void lockThroughput(benchmark::State &state) {
    static Lock *shared = nullptr;
    static long counter = 0;
    if (state.thread_index() == 0) {
        shared = new Lock;
        counter = 0;
    }
    for (auto _ : state) {
        shared->lock();
        ++counter;
        shared->unlock();
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        if (counter != state.iterations() * state.threads()) {
            state.SkipWithError("increments were lost");
        }
        delete shared;
        shared = nullptr;
    }
}

void BM_Scaling_SyncThreads_Ours(benchmark::State &state) {
    lockThroughput<VQCmnSync>(state);
}
void BM_Scaling_SyncThreads_Peer(benchmark::State &state) {
    lockThroughput<std::recursive_mutex>(state);
}

void lockThreads(benchmark::internal::Benchmark *bench) {
    bench->UseRealTime()->DenseThreadRange(1, 8);
}

BENCHMARK(BM_Scaling_SyncThreads_Ours)->Apply(lockThreads);
BENCHMARK(BM_Scaling_SyncThreads_Peer)->Apply(lockThreads);

} // namespace
