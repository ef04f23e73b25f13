// SPDX-License-Identifier: Apache-2.0
// addRef and release of an object (tracing off) against copying and
// destroying a std::shared_ptr; building and taking apart a million tags
// with the log of live objects on against the same with it off.
#include <benchmark/benchmark.h>

#include <vqcmn/frame.h>
#include <vqcmn/object.h>
#include <vqcmn/trace.h>

#include <memory>
#include <string>

#include "element_tree_fixture.h"

namespace {

class BenchObject : public VQCmnObject {
public:
    BenchObject() : VQCmnObject(TypeENT) {}
};

void BM_Object_AddRefRelease_Ours(benchmark::State &state) {
    initVQCmn();
    VQCmnObject *object = new BenchObject;
    for (auto _ : state) {
        object->addRef();
        benchmark::DoNotOptimize(object->release());
    }
    object->release();
}
BENCHMARK(BM_Object_AddRefRelease_Ours);

void BM_Object_AddRefRelease_Peer(benchmark::State &state) {
    auto shared = std::make_shared<int>(1);
    for (auto _ : state) {
        std::shared_ptr<int> copy = shared;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_Object_AddRefRelease_Peer);

// A million tags in ten folders of 100,000 (growing maps), built and taken
// apart once.
void buildAndTakeApartOnce() {
    constexpr int kFolders = 10;
    constexpr int kTagsPerFolder = 100000;
    using namespace elementbench;
    auto *root = new DottedRoot(kGrowingMaps);
    for (int f = 0; f < kFolders; ++f) {
        auto *folder = new MapBranch(("Area" + std::to_string(f)).c_str(), kGrowingMaps);
        root->addBranch(folder);
        for (int t = 0; t < kTagsPerFolder; ++t) {
            auto *tag = new TextLeaf(("Tag" + std::to_string(t)).c_str());
            folder->addLeaf(tag);
            tag->release();
        }
        folder->release();
    }
    // The leaves go first: linked to their folders, they would keep them,
    // and themselves, alive.
    root->removeAllChildren(1);
    root->release();
}

// The same with the Debug mask of the object log set as given; no other line
// is written. Each run builds a tree untimed first, with the log off, so
// that both sides start from a heap in the same state, whatever ran before
// them.
void buildAndTakeApart(benchmark::State &state, unsigned long debugMask) {
    initVQCmn();
    VQCmnTrace *trace = getVQCmnTrace();
    const std::uint32_t kept[4] = {trace->levels[0], trace->levels[1], trace->levels[2],
                                   trace->levels[3]};
    trace->setLevels(0, 0, 0, 0);
    buildAndTakeApartOnce();
    trace->setLevels(0, 0, 0, debugMask);
    for (auto _ : state) {
        buildAndTakeApartOnce();
    }
    trace->setLevels(kept[0], kept[1], kept[2], kept[3]);
}

void BM_Object_LogMillionTags_Ours(benchmark::State &state) {
    buildAndTakeApart(state, GroupOLG);
}
BENCHMARK(BM_Object_LogMillionTags_Ours)->Unit(benchmark::kMillisecond)->Iterations(2);

// The peer is the same work with the log off.
void BM_Object_LogMillionTags_Peer(benchmark::State &state) {
    buildAndTakeApart(state, 0);
}
BENCHMARK(BM_Object_LogMillionTags_Peer)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
