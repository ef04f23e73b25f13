// SPDX-License-Identifier: Apache-2.0
// The element tree against the same tree as nested std::unordered_map.
//
// FindLeaf: a path of depth 3 (branch.branch.leaf) in trees whose levels hold
// 17, 100 or 1,000 children in maps of 17 chains, and 17 to 10,000 children
// in growing maps; with growing maps also visitLeaf, the find without a
// reference. The pieces of one lookup are measured on their own as well
// (the delimiter walk to the root, a list's lock, a name copy, one map
// level), so that the table can say where the time goes. BuildTakeApart: 100
// branches of 1,000 leaves each, built and taken apart, with the heap in use
// at the peak per element; with growing maps also one branch of 100,000.
#include <vqcmn/element.h>
#include <vqcmn/trace.h>

#include "element_tree_fixture.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using elementbench::PeerNode;
using BenchRoot = elementbench::DottedRoot;
using BenchBranch = elementbench::MapBranch;
using BenchLeaf = elementbench::TextLeaf;

std::string childName(char prefix, int index) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%04d", prefix, index);
    return text;
}

// Leaf names of up to 100,000 leaves, all of one length.
std::string leafName(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "L%06d", index);
    return text;
}

// Level 1 holds `width` branches; the first kSpine of them hold `width`
// branches each, and the first kSpine of those `width` leaves each, so every
// level that a lookup passes holds `width` children.
constexpr int kSpine = 4;

std::vector<std::string> lookupPaths(int width) {
    std::vector<std::string> paths;
    for (int i = 0; i < 256; ++i) {
        int a = (i * 7) % kSpine;
        int b = (i * 3) % kSpine;
        int c = (i * 131) % width;
        paths.push_back(childName('A', a) + "." + childName('B', b) + "." + childName('L', c));
    }
    return paths;
}

struct OurTree {
    explicit OurTree(int width, unsigned short maps = elementbench::kFixedMaps)
        : root(new BenchRoot(maps)) {
        for (int a = 0; a < width; ++a) {
            auto *first = new BenchBranch(childName('A', a).c_str(), maps);
            root->addBranch(first);
            for (int b = 0; a < kSpine && b < width; ++b) {
                auto *second = new BenchBranch(childName('B', b).c_str(), maps);
                first->addBranch(second);
                for (int c = 0; b < kSpine && c < width; ++c) {
                    auto *leaf = new BenchLeaf(childName('L', c).c_str());
                    second->addLeaf(leaf);
                    leaf->release();
                }
                second->release();
            }
            first->release();
        }
    }
    ~OurTree() {
        root->removeAllLeaves(1);
        root->removeAllBranches(1);
        root->release();
    }
    OurTree(const OurTree &) = delete;
    OurTree &operator=(const OurTree &) = delete;
    BenchRoot *root;
};

void buildPeer(PeerNode &root, int width) {
    for (int a = 0; a < width; ++a) {
        auto &first = root.children[childName('A', a)] = std::make_unique<PeerNode>();
        for (int b = 0; a < kSpine && b < width; ++b) {
            auto &second = first->children[childName('B', b)] = std::make_unique<PeerNode>();
            for (int c = 0; b < kSpine && c < width; ++c) {
                second->children[childName('L', c)] = std::make_unique<PeerNode>();
            }
        }
    }
}

void widths(benchmark::internal::Benchmark *bench) {
    bench->ArgName("children")->Arg(17)->Arg(100)->Arg(1000);
}
void growingWidths(benchmark::internal::Benchmark *bench) {
    widths(bench);
    bench->Arg(10000);
}

// Trees of 100,000 elements and more are built once per width and kept for
// the run (never freed, so that none is taken apart after the library has
// shut down); smaller ones are built for each run, as they always were.
OurTree &treeFor(int width, unsigned short maps, std::unique_ptr<OurTree> &own) {
    if (width < 10000) {
        own = std::make_unique<OurTree>(width, maps);
        return *own;
    }
    static auto *kept = new std::map<std::pair<int, unsigned short>, OurTree *>;
    OurTree *&tree = (*kept)[{width, maps}];
    if (!tree) {
        tree = new OurTree(width, maps);
    }
    return *tree;
}

void findLeafDepth3(benchmark::State &state, unsigned short maps) {
    std::unique_ptr<OurTree> own;
    OurTree &tree = treeFor(static_cast<int>(state.range(0)), maps, own);
    std::vector<std::string> paths = lookupPaths(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        VQCmnElement *leaf = tree.root->findLeaf(paths[i++ & 255].c_str(), 1);
        benchmark::DoNotOptimize(leaf);
        if (!leaf) {
            state.SkipWithError("leaf not found");
            break;
        }
        leaf->release();
    }
}

void BM_Element_FindLeafDepth3_Ours(benchmark::State &state) {
    findLeafDepth3(state, elementbench::kFixedMaps);
}
BENCHMARK(BM_Element_FindLeafDepth3_Ours)->Apply(widths);

void BM_Element_FindLeafDepth3Growing_Ours(benchmark::State &state) {
    findLeafDepth3(state, elementbench::kGrowingMaps);
}
BENCHMARK(BM_Element_FindLeafDepth3Growing_Ours)->Apply(growingWidths);

// The find without a reference: the leaf is visited while the path's lists
// are held, so neither addRef nor release is paid.
void BM_Element_VisitLeafDepth3Growing_Ours(benchmark::State &state) {
    std::unique_ptr<OurTree> own;
    OurTree &tree = treeFor(static_cast<int>(state.range(0)), elementbench::kGrowingMaps, own);
    std::vector<std::string> paths = lookupPaths(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        VQCmnElement *seen = nullptr;
        if (!tree.root->visitLeaf(paths[i++ & 255].c_str(),
                                  [&seen](VQCmnElement *leaf) { seen = leaf; })) {
            state.SkipWithError("leaf not found");
            break;
        }
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_Element_VisitLeafDepth3Growing_Ours)->Apply(growingWidths);

void BM_Element_FindLeafDepth3_Peer(benchmark::State &state) {
    PeerNode root;
    buildPeer(root, static_cast<int>(state.range(0)));
    std::vector<std::string> paths = lookupPaths(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        PeerNode *leaf = elementbench::peerLookup(&root, paths[i++ & 255]);
        benchmark::DoNotOptimize(leaf);
        if (!leaf) {
            state.SkipWithError("leaf not found");
            break;
        }
    }
}
BENCHMARK(BM_Element_FindLeafDepth3_Peer)->Apply(growingWidths);

// ---- The pieces of one lookup ---------------------------------------------------

// One level: the branch map's lookup of a name (shared hold, hash, key tests
// in place, the reference for the caller).
void BM_Element_FindLeafOneLevel_Ours(benchmark::State &state) {
    OurTree tree(static_cast<int>(state.range(0)));
    VQCmnElement *branch = tree.root->findBranch("A0000.B0000", 1);
    std::vector<std::string> names;
    for (int i = 0; i < 256; ++i) {
        names.push_back(childName('L', (i * 131) % static_cast<int>(state.range(0))));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        VQCmnElement *leaf = branch->findLeaf(names[i++ & 255].c_str(), 0);
        benchmark::DoNotOptimize(leaf);
        leaf->release();
    }
    branch->release();
}
BENCHMARK(BM_Element_FindLeafOneLevel_Ours)->Apply(widths);

// The delimiter walk that every level's path split makes, from the deepest
// branch of a lookup (two ancestors).
void BM_Element_DelimiterWalk_Ours(benchmark::State &state) {
    OurTree tree(17);
    VQCmnElement *branch = tree.root->findBranch("A0000.B0000", 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(branch->getTreeDelimiter(nullptr, nullptr));
    }
    branch->release();
}
BENCHMARK(BM_Element_DelimiterWalk_Ours);

// The key test's copy of a child's name.
void BM_Element_NameCopy_Ours(benchmark::State &state) {
    auto *leaf = new BenchLeaf("L0042");
    for (auto _ : state) {
        VQCmnString text;
        leaf->getName(text);
        benchmark::DoNotOptimize(static_cast<const char *>(text));
    }
    leaf->release();
}
BENCHMARK(BM_Element_NameCopy_Ours);

// A child list's lock, taken and given back as a lookup's handle does.
void BM_Element_ListLock_Ours(benchmark::State &state) {
    auto *branch = new BenchBranch("B");
    for (auto _ : state) {
        VQCmnList<VQCmnElement> handle(branch->getLeafList());
        handle.autoLock();
        benchmark::DoNotOptimize(&handle);
    }
    branch->release();
}
BENCHMARK(BM_Element_ListLock_Ours);

// ---- Building and taking apart ----------------------------------------------------

constexpr int kBuildBranches = 100;
constexpr int kBuildLeaves = 1000;
constexpr double kBuildElements = kBuildBranches * (kBuildLeaves + 1.0);

// The heap in use, blocks of their own included: a large chain table or
// bucket array is one.
double heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The same inside a timed loop, with the clock stopped: mallinfo2 walks the
// heap's free lists, and takes longer the more small blocks were freed.
double untimedHeapInUse(benchmark::State &state) {
    state.PauseTiming();
    const double inUse = heapInUse();
    state.ResumeTiming();
    return inUse;
}

// Names of the fixed-map build, of up to 10,000 leaves.
std::string shortLeafName(int index) {
    return childName('L', index);
}

using LeafNaming = std::string (*)(int);

BenchRoot *buildTree(int branches, int leaves, unsigned short maps, LeafNaming nameOf) {
    auto *root = new BenchRoot(maps);
    for (int b = 0; b < branches; ++b) {
        auto *branch = new BenchBranch(childName('B', b).c_str(), maps);
        root->addBranch(branch);
        for (int l = 0; l < leaves; ++l) {
            auto *leaf = new BenchLeaf(nameOf(l).c_str());
            branch->addLeaf(leaf);
            leaf->release();
        }
        branch->release();
    }
    return root;
}

void takeApart(BenchRoot *root) {
    root->removeAllLeaves(1);
    root->removeAllBranches(1);
    root->release();
}

std::unique_ptr<PeerNode> buildPeerTree(int branches, int leaves, LeafNaming nameOf) {
    auto root = std::make_unique<PeerNode>();
    for (int b = 0; b < branches; ++b) {
        auto &branch = root->children[childName('B', b)] = std::make_unique<PeerNode>();
        for (int l = 0; l < leaves; ++l) {
            branch->children[nameOf(l)] = std::make_unique<PeerNode>();
        }
    }
    return root;
}

void BM_Element_BuildTakeApart_Ours(benchmark::State &state) {
    double peak = 0;
    for (auto _ : state) {
        double before = untimedHeapInUse(state);
        BenchRoot *root =
            buildTree(kBuildBranches, kBuildLeaves, elementbench::kFixedMaps, shortLeafName);
        peak = untimedHeapInUse(state) - before;
        takeApart(root);
    }
    state.counters["time_per_element"] =
        benchmark::Counter(kBuildElements, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
    state.counters["bytes_per_element"] = peak / kBuildElements;
}
BENCHMARK(BM_Element_BuildTakeApart_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Element_BuildTakeApart_Peer(benchmark::State &state) {
    double peak = 0;
    for (auto _ : state) {
        double before = untimedHeapInUse(state);
        auto root = buildPeerTree(kBuildBranches, kBuildLeaves, shortLeafName);
        peak = untimedHeapInUse(state) - before;
        root.reset();
    }
    state.counters["time_per_element"] =
        benchmark::Counter(kBuildElements, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
    state.counters["bytes_per_element"] = peak / kBuildElements;
}
BENCHMARK(BM_Element_BuildTakeApart_Peer)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with growing maps, as 100 branches of 1,000 leaves and as one
// branch of 100,000; the peer builds the same shapes.
void shapes(benchmark::internal::Benchmark *bench) {
    bench->ArgNames({"branches", "leaves"})->Args({100, 1000})->Args({1, 100000});
    bench->Unit(benchmark::kMillisecond)->Iterations(3);
}

void reportPerElement(benchmark::State &state, double peak) {
    const double elements = static_cast<double>(state.range(0)) * (state.range(1) + 1.0);
    state.counters["time_per_element"] = benchmark::Counter(
        elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_element"] = peak / elements;
}

// Each run first builds and takes apart one tree untimed, so that both
// sides are timed on a heap that their own shape left, not on whatever the
// benchmark run before them left (their figures moved by up to 1.5x with
// it when the suite's order was random).
void BM_Element_BuildTakeApartGrowing_Ours(benchmark::State &state) {
    const int branches = static_cast<int>(state.range(0));
    const int leaves = static_cast<int>(state.range(1));
    takeApart(buildTree(branches, leaves, elementbench::kGrowingMaps, leafName));
    double peak = 0;
    for (auto _ : state) {
        double before = untimedHeapInUse(state);
        BenchRoot *root = buildTree(branches, leaves, elementbench::kGrowingMaps, leafName);
        peak = untimedHeapInUse(state) - before;
        takeApart(root);
    }
    reportPerElement(state, peak);
}
BENCHMARK(BM_Element_BuildTakeApartGrowing_Ours)->Apply(shapes);

void BM_Element_BuildTakeApartGrowing_Peer(benchmark::State &state) {
    const int branches = static_cast<int>(state.range(0));
    const int leaves = static_cast<int>(state.range(1));
    buildPeerTree(branches, leaves, leafName).reset();
    double peak = 0;
    for (auto _ : state) {
        double before = untimedHeapInUse(state);
        auto root = buildPeerTree(branches, leaves, leafName);
        peak = untimedHeapInUse(state) - before;
        root.reset();
    }
    reportPerElement(state, peak);
}
BENCHMARK(BM_Element_BuildTakeApartGrowing_Peer)->Apply(shapes);

} // namespace
