// SPDX-License-Identifier: Apache-2.0
// VariantChangeType against the plain conversions an application would write
// without it: VT_R8 -> VT_I4 against a cast rounded by std::lrint, and
// VT_BSTR -> VT_R8 against std::from_chars and strtod on the same text.
#include <vqcmn/oleauto.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Times one conversion per iteration, stepping round a small fixed set of inputs so that no single
// value decides the result. The VARIANT benchmarks build their sources before the timed loop and
// reuse one destination, so set-up stays out of the figures. The peers read the same numbers or
// texts through plain C++ calls, and each result goes to DoNotOptimize so that the work is not
// removed.
constexpr double kValues[] = {1.5, -2.5, 1234567.49, 0.25, -987654.5, 42.0, 3.75, -0.5};
constexpr const char *kTexts[] = {"3.14159",   "-2.5", "1234567.49", "0.25",
                                  "-987654.5", "42",   "1e-3",       "65535.125"};
// Counted from kValues but also used to index kTexts, so the two arrays must keep the same length.
constexpr std::size_t kCount = sizeof(kValues) / sizeof(kValues[0]);

void BM_VarChange_R8ToI4_Ours(benchmark::State &state) {
    VARIANT source[kCount];
    for (std::size_t i = 0; i < kCount; ++i) {
        VariantInit(&source[i]);
        source[i].vt = VT_R8;
        source[i].dblVal = kValues[i];
    }
    VARIANT dest;
    // The conversion clears its destination before writing to it, so dest must be a valid empty
    // VARIANT before the first call.
    VariantInit(&dest);
    std::size_t i = 0;
    for (auto _ : state) {
        VariantChangeTypeEx(&dest, &source[i], 0x0409, 0, VT_I4);
        benchmark::DoNotOptimize(dest.lVal);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_VarChange_R8ToI4_Ours);

void BM_VarChange_R8ToI4_Peer(benchmark::State &state) {
    double source[kCount];
    // The constants are copied to a modifiable array so that DoNotOptimize can make the compiler
    // treat each element as unknown; otherwise the conversion could be folded at compile time.
    std::memcpy(source, kValues, sizeof(source));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source[i]);
        // The range check a careful caller adds; lrint rounds half to even.
        const double value = source[i];
        long result = 0;
        // The upper bound is strict because 2147483647.5 would round to 2147483648, one past the
        // 32-bit range, while 2147483647.4 still gives 2147483647. A NaN fails both tests and
        // leaves 0.
        if (value > -2147483648.5 && value < 2147483647.5) {
            result = std::lrint(value);
        }
        benchmark::DoNotOptimize(result);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_VarChange_R8ToI4_Peer);

void BM_VarChange_BstrToR8_Ours(benchmark::State &state) {
    VARIANT source[kCount];
    for (std::size_t i = 0; i < kCount; ++i) {
        VariantInit(&source[i]);
        const std::size_t length = std::strlen(kTexts[i]);
        source[i].vt = VT_BSTR;
        // A null source allocates room for the characters without filling them; the loop then
        // widens the text one char at a time, which is right only for ASCII.
        source[i].bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(length));
        for (std::size_t c = 0; c < length; ++c) {
            source[i].bstrVal[c] = static_cast<OLECHAR>(kTexts[i][c]);
        }
    }
    VARIANT dest;
    VariantInit(&dest);
    std::size_t i = 0;
    for (auto _ : state) {
        VariantChangeTypeEx(&dest, &source[i], 0x0409, 0, VT_R8);
        benchmark::DoNotOptimize(dest.dblVal);
        i = (i + 1) % kCount;
    }
    // Each source owns its BSTR, so it must be cleared; dest ends as a plain double and owns
    // nothing.
    for (VARIANT &v : source) {
        VariantClear(&v);
    }
}
BENCHMARK(BM_VarChange_BstrToR8_Ours);

void BM_VarChange_BstrToR8_Peer(benchmark::State &state) {
    // from_chars needs the end of the text, so the lengths are measured ahead and strlen is not
    // timed.
    std::size_t lengths[kCount];
    for (std::size_t i = 0; i < kCount; ++i) {
        lengths[i] = std::strlen(kTexts[i]);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        double value = 0;
        std::from_chars(kTexts[i], kTexts[i] + lengths[i], value);
        benchmark::DoNotOptimize(value);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_VarChange_BstrToR8_Peer);

// Unlike from_chars, strtod finds the end of the number from the text itself and takes its decimal
// point from the current C locale.
void BM_VarChange_BstrToR8Strtod_Peer(benchmark::State &state) {
    std::size_t i = 0;
    for (auto _ : state) {
        char *end = nullptr;
        const double value = std::strtod(kTexts[i], &end);
        benchmark::DoNotOptimize(value);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_VarChange_BstrToR8Strtod_Peer);

} // namespace
