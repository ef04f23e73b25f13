// SPDX-License-Identifier: Apache-2.0
// VQCmnString against std::string: copy, assign, append and compare of 8, 64
// and 1024-byte texts. VQCmnString reallocates on every change of length and
// counts its length on every query, by design.
#include <vqcmn/string.h>

#include <benchmark/benchmark.h>

#include <string>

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

BENCHMARK(BM_String_Copy_Ours)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Copy_Peer)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Assign_Ours)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Assign_Peer)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Append_Ours)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Append_Peer)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Compare_Ours)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_String_Compare_Peer)->Arg(8)->Arg(64)->Arg(1024);

} // namespace
