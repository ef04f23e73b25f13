// SPDX-License-Identifier: Apache-2.0
// VQCmnString against std::string: copy, assign, append and compare of 8, 64
// and 1024-byte texts, and a std::vector grown to a million texts (where the
// move operations keep the growth from copying). VQCmnString reallocates on
// every change of length and counts its length on every query, by design.
#include <vqcmn/string.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::string sample(long length, char fill) {
    return std::string(static_cast<std::size_t>(length), fill);
}

void BM_String_Copy_Ours(benchmark::State &state) {
    const VQCmnString source(sample(state.range(0), 'c').c_str());
    for (auto _ : state) {
        VQCmnString copy(source);
        benchmark::DoNotOptimize(static_cast<const char *>(copy));
    }
}

void BM_String_Copy_Peer(benchmark::State &state) {
    const std::string source = sample(state.range(0), 'c');
    for (auto _ : state) {
        std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}

// Alternates two texts of the same length, so each assignment replaces.
void BM_String_Assign_Ours(benchmark::State &state) {
    const VQCmnString first(sample(state.range(0), 'a').c_str());
    const VQCmnString second(sample(state.range(0), 'b').c_str());
    VQCmnString target;
    bool flip = false;
    for (auto _ : state) {
        target = flip ? first : second;
        flip = !flip;
        benchmark::DoNotOptimize(static_cast<const char *>(target));
    }
}

void BM_String_Assign_Peer(benchmark::State &state) {
    const std::string first = sample(state.range(0), 'a');
    const std::string second = sample(state.range(0), 'b');
    std::string target;
    bool flip = false;
    for (auto _ : state) {
        target = flip ? first : second;
        flip = !flip;
        benchmark::DoNotOptimize(target.data());
    }
}

// A text of the length is copied and then gets as many bytes appended.
void BM_String_Append_Ours(benchmark::State &state) {
    const VQCmnString base(sample(state.range(0), 'x').c_str());
    const std::string piece = sample(state.range(0), 'y');
    for (auto _ : state) {
        VQCmnString text(base);
        text += piece.c_str();
        benchmark::DoNotOptimize(static_cast<const char *>(text));
    }
}

void BM_String_Append_Peer(benchmark::State &state) {
    const std::string base = sample(state.range(0), 'x');
    const std::string piece = sample(state.range(0), 'y');
    for (auto _ : state) {
        std::string text(base);
        text += piece.c_str();
        benchmark::DoNotOptimize(text.data());
    }
}

// Equal texts, the slowest case: every byte is looked at.
void BM_String_Compare_Ours(benchmark::State &state) {
    const VQCmnString first(sample(state.range(0), 'q').c_str());
    const VQCmnString second(sample(state.range(0), 'q').c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(VQCmnString::areEqual(first, second));
    }
}

void BM_String_Compare_Peer(benchmark::State &state) {
    const std::string first = sample(state.range(0), 'q');
    const std::string second = sample(state.range(0), 'q');
    for (auto _ : state) {
        benchmark::DoNotOptimize(first == second);
    }
}

// push_back of a million texts of 24 bytes (beyond std::string's inline
// room, so both allocate once per text) into a vector that grows by itself:
// every reallocation moves what the vector holds.
constexpr std::size_t kGrowthCount = 1000000;

template <typename Text> void growVector(benchmark::State &state) {
    const std::vector<Text> sources = [] {
        std::vector<Text> texts;
        for (int i = 0; i < 256; ++i) {
            texts.emplace_back(("Channel1.Device1.Tag" + std::to_string(1000 + i)).c_str());
        }
        return texts;
    }();
    for (auto _ : state) {
        std::vector<Text> texts;
        for (std::size_t i = 0; i < kGrowthCount; ++i) {
            texts.push_back(sources[i & 255]);
        }
        benchmark::DoNotOptimize(texts.data());
    }
}

void BM_String_VectorGrowth_Ours(benchmark::State &state) {
    growVector<VQCmnString>(state);
}

void BM_String_VectorGrowth_Peer(benchmark::State &state) {
    growVector<std::string>(state);
}

BENCHMARK(BM_String_Copy_Ours)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Copy_Peer)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Assign_Ours)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Assign_Peer)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Append_Ours)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Append_Peer)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Compare_Ours)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Compare_Peer)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_VectorGrowth_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_String_VectorGrowth_Peer)->Unit(benchmark::kMillisecond);

} // namespace
