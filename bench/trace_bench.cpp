// SPDX-License-Identifier: Apache-2.0
// The trace: a line switched off, and a line written to a file, against an
// empty call and against other ways of writing a line to a file with a flush
// after every line.
#include <benchmark/benchmark.h>

#include <vqcmn/frame.h>
#include <vqcmn/trace.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

#if defined(VQCMN_HAVE_SPDLOG)
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace {

// The id has 21 characters, so the peer writers, which fill its column to 35, put 14 blanks after
// it.
constexpr const char *kId = "[LEF|0x55d0c3a1b2c0|]";

std::string benchFile(const char *name) {
    return "/tmp/vqcmn-bench-" + std::to_string(::getpid()) + "-" + name;
}

// The writers' mask test, as every caller of the trace makes it before it
// takes the lock.
void BM_Trace_LineOff_Ours(benchmark::State &state) {
    VQCmnTrace trace;
    VQCmnTrace *writer = &trace;
    long value = 0;
    for (auto _ : state) {
        // Makes the compiler assume that the trace may have changed, so the mask is read again in
        // each pass, not once before the loop.
        benchmark::DoNotOptimize(writer);
        // Nothing here sets the mask: the loop times a switched-off line only while a new
        // VQCmnTrace has Debug off for GroupREF.
        if (writer->isOn(Debug, GroupREF)) {
            writer->writeLine(Debug, GroupREF, kId, "release %li", value);
        }
        ++value;
    }
}
BENCHMARK(BM_Trace_LineOff_Ours);

// The same through writeLine, which tests the mask first.
void BM_Trace_LineOffWriteLine_Ours(benchmark::State &state) {
    VQCmnTrace trace;
    VQCmnTrace *writer = &trace;
    long value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(writer);
        // With no isOn guard outside, each pass pays for passing the arguments and for the call.
        benchmark::DoNotOptimize(writer->writeLine(Debug, GroupREF, kId, "release %li", value));
        ++value;
    }
}
BENCHMARK(BM_Trace_LineOffWriteLine_Ours);

// noinline keeps a real call in the loop, and the use of value keeps that call from being dropped
// as having no effect.
__attribute__((noinline)) void emptyCall(long value) {
    benchmark::DoNotOptimize(value);
}

void BM_Trace_LineOff_Peer(benchmark::State &state) {
    long value = 0;
    for (auto _ : state) {
        emptyCall(value);
        ++value;
    }
}
BENCHMARK(BM_Trace_LineOff_Peer);

void BM_Trace_LineToFile_Ours(benchmark::State &state) {
    const std::string first = benchFile("ours-1.log"), second = benchFile("ours-2.log");
    VQCmnTrace trace;
    trace.setFile(first.c_str(), second.c_str(), 32u << 20, 2);
    long value = 0;
    for (auto _ : state) {
        trace.writeLine(Error, GroupOPC, kId, "value %li", value++);
    }
    // Has to come before the removals, as trace itself is destroyed only after them, when the
    // function returns.
    trace.setFile(nullptr, nullptr, 0, 0);
    std::remove(first.c_str());
    std::remove(second.c_str());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Trace_LineToFile_Ours);

#if defined(VQCMN_HAVE_SPDLOG)
void BM_Trace_LineToFile_PeerSpdlog(benchmark::State &state) {
    const std::string path = benchFile("spdlog.log");
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
    spdlog::logger logger("bench", sink);
    logger.set_pattern("%L %t %d-%H:%M:%S.%e %v", spdlog::pattern_time_type::utc);
    // trace is the lowest level, so the error lines below are each flushed; otherwise they would
    // gather in the stdio buffer.
    logger.flush_on(spdlog::level::trace);
    long value = 0;
    for (auto _ : state) {
        logger.error("{:<35} value {}", kId, value++);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Trace_LineToFile_PeerSpdlog);
#endif

void BM_Trace_LineToFile_PeerFprintf(benchmark::State &state) {
    const std::string path = benchFile("fprintf.log");
    std::FILE *file = std::fopen(path.c_str(), "wb");
    long value = 0;
    for (auto _ : state) {
        // The clock is read and split into fields inside the loop because a time stamp is part of
        // the cost of each line.
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::tm civil;
        ::gmtime_r(&now.tv_sec, &civil);
        // The remainder keeps the thread id within four digits (123456 gives 3456), and the
        // division turns nanoseconds into milliseconds (987654321 gives 987). The id is both
        // padded and cut to 35 characters.
        std::fprintf(file, "E OPC %04d %02d-%02d:%02d:%02d.%03d %-35.35s value %li\r\n",
                     static_cast<int>(::gettid() % 10000), civil.tm_mday, civil.tm_hour,
                     civil.tm_min, civil.tm_sec, static_cast<int>(now.tv_nsec / 1000000), kId,
                     value++);
        // Hands each line to the kernel at once, but does not wait for the disk.
        std::fflush(file);
    }
    std::fclose(file);
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Trace_LineToFile_PeerFprintf);

} // namespace
