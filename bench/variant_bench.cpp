// SPDX-License-Identifier: Apache-2.0
// variant2string against snprintf of the same value: what the VARIANT
// dispatch, the OLE Automation number-to-text conversion and the UTF-16 to
// 8-bit conversion cost over formatting the plain value; and a std::vector of
// text variants grown to a million against one of std::string, where the move
// operations keep the growth from copying the BSTRs.
#include <benchmark/benchmark.h>

#include <vqcmn/diagtext.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/variant.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kLocale = 0x0409;
constexpr long kInteger = 1234567;
constexpr double kReal = 1234.5678;
constexpr char kText[] = "Channel1.Device1.Tag42 value text";

void measureOurs(benchmark::State &state, const VQCmnVariant &value) {
    VQCmnString text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(variant2string(&text, &value, kLocale));
    }
}

void BM_Variant2String_I4_Ours(benchmark::State &state) {
    measureOurs(state, VQCmnVariant(kInteger));
}

void BM_Variant2String_I4_Peer(benchmark::State &state) {
    char buffer[64];
    long value = kInteger;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        std::snprintf(buffer, sizeof buffer, "%li", value);
        benchmark::DoNotOptimize(buffer);
    }
}

void BM_Variant2String_R8_Ours(benchmark::State &state) {
    measureOurs(state, VQCmnVariant(kReal));
}

void BM_Variant2String_R8_Peer(benchmark::State &state) {
    char buffer[64];
    double value = kReal;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        // The form OLE Automation writes a double in: 15 significant digits.
        std::snprintf(buffer, sizeof buffer, "%.15G", value);
        benchmark::DoNotOptimize(buffer);
    }
}

void BM_Variant2String_BSTR_Ours(benchmark::State &state) {
    measureOurs(state, VQCmnVariant(kText));
}

void BM_Variant2String_BSTR_Peer(benchmark::State &state) {
    char buffer[128];
    const char *value = kText;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        std::snprintf(buffer, sizeof buffer, "%-.90s", value);
        benchmark::DoNotOptimize(buffer);
    }
}

} // namespace

constexpr std::size_t kGrowthCount = 1000000;

// push_back of a million copies of one text value (a BSTR of 24 characters,
// a std::string of 24 bytes) into a vector that grows by itself.
template <typename Value> void growVector(benchmark::State &state, const Value &source) {
    for (auto _ : state) {
        std::vector<Value> values;
        for (std::size_t i = 0; i < kGrowthCount; ++i) {
            values.push_back(source);
        }
        benchmark::DoNotOptimize(values.data());
    }
}

void BM_Variant_VectorGrowth_Ours(benchmark::State &state) {
    growVector(state, VQCmnVariant("Channel1.Device1.Tag1000"));
}

void BM_Variant_VectorGrowth_Peer(benchmark::State &state) {
    growVector(state, std::string("Channel1.Device1.Tag1000"));
}

BENCHMARK(BM_Variant2String_I4_Ours);
BENCHMARK(BM_Variant2String_I4_Peer);
BENCHMARK(BM_Variant2String_R8_Ours);
BENCHMARK(BM_Variant2String_R8_Peer);
BENCHMARK(BM_Variant2String_BSTR_Ours);
BENCHMARK(BM_Variant2String_BSTR_Peer);
BENCHMARK(BM_Variant_VectorGrowth_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Variant_VectorGrowth_Peer)->Unit(benchmark::kMillisecond);
