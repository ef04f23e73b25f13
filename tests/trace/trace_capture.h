// SPDX-License-Identifier: Apache-2.0
// Test helpers for the trace: a handler that records every line, a sink that
// records the debugger output, the line's layout as a pattern, and a
// temporary directory.
#ifndef VQCMN_TESTS_TRACE_CAPTURE_H
#define VQCMN_TESTS_TRACE_CAPTURE_H

#include <vqcmn/platform.h>
#include <vqcmn/trace.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tracetest {

struct TraceCall {
    std::string line;
    unsigned short level;
    unsigned long group;
    std::string objectId;
    std::string text;
};

// Records each onTrace; runs under the trace's lock, so needs no lock of its
// own while lines are written through the protocol.
class CaptureHandler : public VQCmnTraceHandler {
public:
    std::vector<TraceCall> calls;
    bool *destroyed = nullptr;

    void onTrace(const char *line, unsigned short level, unsigned long group, const char *objectId,
                 const char *text) override {
        calls.push_back({line, level, group, objectId, text});
    }

protected:
    ~CaptureHandler() override {
        if (destroyed != nullptr) {
            *destroyed = true;
        }
    }
};

// Installs itself as the debugger sink for its lifetime.
class DebugCapture {
public:
    DebugCapture() { VQCmnSetDebugOutputSink(&DebugCapture::receive, this); }
    ~DebugCapture() { VQCmnSetDebugOutputSink(nullptr, nullptr); }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> hold(mutex);
        return received;
    }

private:
    static void receive(const char *text, void *context) {
        auto *self = static_cast<DebugCapture *>(context);
        std::lock_guard<std::mutex> hold(self->mutex);
        self->received.emplace_back(text);
    }
    std::mutex mutex;
    std::vector<std::string> received;
};

// letter, group code, thread, day-time, 35-byte identifier column, text.
inline const std::regex &linePattern() {
    static const std::regex pattern(
        "([EWI ]) (.{0,3}) ([0-9]{4}) ([0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}) "
        "([^\\r\\n]{35}) ([^\\r\\n]*)\\r\\n");
    return pattern;
}

// The lines of a file, each with its "\r\n".
inline std::vector<std::string> fileLines(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string all = buffer.str();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(all.substr(start));
            break;
        }
        lines.push_back(all.substr(start, end + 2 - start));
        start = end + 2;
    }
    return lines;
}

inline std::string fileText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/vqcmn-trace-XXXXXX";
        char *made = ::mkdtemp(pattern);
        path = made != nullptr ? made : "/tmp";
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const char *name) const { return (path / name).string(); }

    std::filesystem::path path;
};

} // namespace tracetest

#endif // VQCMN_TESTS_TRACE_CAPTURE_H
