// SPDX-License-Identifier: Apache-2.0
// variant2string against snprintf of the same value: what the VARIANT
// dispatch, the OLE Automation number-to-text conversion and the UTF-16 to
// 8-bit conversion cost over formatting the plain value.
#include <benchmark/benchmark.h>

#include <vqcmn/diagtext.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/variant.h>

#include <cstdio>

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

BENCHMARK(BM_Variant2String_I4_Ours);
BENCHMARK(BM_Variant2String_I4_Peer);
BENCHMARK(BM_Variant2String_R8_Ours);
BENCHMARK(BM_Variant2String_R8_Peer);
BENCHMARK(BM_Variant2String_BSTR_Ours);
BENCHMARK(BM_Variant2String_BSTR_Peer);
