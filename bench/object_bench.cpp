// SPDX-License-Identifier: Apache-2.0
// addRef and release of an object (tracing off) against copying and
// destroying a std::shared_ptr.
#include <benchmark/benchmark.h>

#include <vqcmn/frame.h>
#include <vqcmn/object.h>

#include <memory>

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

} // namespace
