// SPDX-License-Identifier: Apache-2.0
// The trace and its files: levels, two files that take turns, a handler
// that sees every line, and the object log's report of what was left alive.
//
//   trace_files [--help] [folder]
//
// The two files go to folder, or to a temporary folder that is removed at
// the end. The program writes a run of readings, reports where they ended up,
// leaves one object alive on purpose and shows the line the trace's report
// writes about it when the trace ends.
#include <vqcmn/frame.h>
#include <vqcmn/trace.h>

#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>

namespace {

const char kUsage[] = "usage: trace_files [--help] [folder]\n"
                      "Writes a run of readings into two trace files that take turns, in\n"
                      "folder (made when missing) or in a temporary folder removed at the end.\n";

constexpr int kReadings = 1000;
constexpr unsigned long kFileLimit = 16 * 1024;

// Counts the lines by level and names the application's group.
class LineCounter : public VQCmnTraceHandler {
public:
    void onTrace(const char *, unsigned short level, unsigned long, const char *,
                 const char *) override {
        ++lines[level & 3];
    }
    void getUserMaskString(unsigned long group, char *code) override {
        if (group == GroupUser1) {
            std::strcpy(code, "APP");
        }
    }

    long lines[4] = {};
};

// A valve of the plant, known in the trace as "[VLV|name|]".
class Valve : public VQCmnObject {
public:
    explicit Valve(const char *name) : VQCmnObject(TypeOTH) {
        VQCmnString id;
        id.format("[VLV|%s|]", name);
        setObjTraceId(id);
    }
};

// What one trace file holds: its lines, the first and last reading in it,
// and the lines of the object log's report.
struct FileContents {
    int lines = 0;
    int firstReading = -1;
    int lastReading = -1;
    std::string report;
};

FileContents readTraceFile(const std::string &path) {
    FileContents contents;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ++contents.lines;
        std::size_t at = line.find("reading ");
        if (at != std::string::npos) {
            int reading = std::atoi(line.c_str() + at + 8);
            contents.firstReading = contents.firstReading < 0 ? reading : contents.firstReading;
            contents.lastReading = reading;
        }
        if (line.compare(0, 5, "  OLG") == 0) {
            contents.report += line + "\n";
        }
    }
    return contents;
}

} // namespace

int main(int argc, char **argv) {
    auto line = example::readCommandLine(argc, argv, "trace_files", kUsage, 1);
    if (!line.run) {
        return line.exitCode;
    }
    std::filesystem::path folder;
    bool temporary = line.operand == nullptr;
    if (temporary) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vqcmn_trace_XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("trace_files: temporary folder");
            return 1;
        }
        folder = pattern;
    } else {
        folder = line.operand;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
    }
    const std::string file1 = (folder / "trace_1.log").string();
    const std::string file2 = (folder / "trace_2.log").string();

    // Masks by level (Error, Warning, Info, Debug): errors and warnings of
    // every group; the application's readings and the object lines as Info;
    // the object log, which the Debug mask switches on.
    VQCmnTrace *trace = getVQCmnTrace();
    if (!trace) {
        std::fprintf(stderr, "trace_files: the library's trace is not there\n");
        return 1;
    }
    trace->setLevels(GroupAll, GroupAll, GroupUser1 | GroupREF, GroupOLG);

    // The trace keeps a reference of its own on the handler.
    auto *counter = new LineCounter();
    trace->setTraceHandler(counter);

    // Two files of at most about 16 KiB that take turns: the trace empties
    // the other file and goes on there.
    if (!trace->setFile(file1.c_str(), file2.c_str(), kFileLimit, 2)) {
        std::fprintf(stderr, "trace_files: cannot write the trace files in '%s'\n", folder.c_str());
        trace->setTraceHandler(nullptr);
        counter->release();
        return 1;
    }
    for (int i = 0; i < kReadings; ++i) {
        trace->writeLine(Info, GroupUser1, "[APP|pump1|]", "reading %d: %d rpm", i, 1400 + i % 50);
    }
    // The mask test comes first: this line costs one test and returns 0.
    int debugWritten =
        trace->writeLine(Debug, GroupUser1, "[APP|pump1|]", "motor current %d A", 12);
    trace->writeLine(Error, GroupUser1, "[APP|pump1|]", "pump1 stopped");

    // A reference nobody gives back: the object log still lists the valve
    // when the trace ends.
    Valve *forgotten = new Valve("valve7");

    trace->setTraceHandler(nullptr);
    std::printf("handler saw %ld error, %ld warning, %ld info, %ld debug lines\n",
                counter->lines[Error], counter->lines[Warning], counter->lines[Info],
                counter->lines[Debug]);
    bool ok = counter->lines[Error] == 1 && counter->lines[Debug] == 0 && debugWritten == 0;
    counter->release();

    // Ending the library's services ends the trace, which writes its report
    // into the current file; then the services are made again for the rest.
    exitVQCmn();
    FileContents first = readTraceFile(file1);
    FileContents second = readTraceFile(file2);
    initVQCmn();
    forgotten->release();

    for (const FileContents *file : {&first, &second}) {
        std::printf("trace file %d: %d lines, readings %d to %d\n", file == &first ? 1 : 2,
                    file->lines, file->firstReading, file->lastReading);
    }
    std::string report = first.report + second.report;
    std::printf("object log report:\n%s", report.c_str());
    ok = ok && report.find("[VLV|valve7|]") != std::string::npos && first.lastReading >= 0 &&
         second.lastReading >= 0 &&
         std::max(first.lastReading, second.lastReading) == kReadings - 1;

    if (temporary) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    } else {
        std::printf("the files are in %s\n", folder.c_str());
    }
    std::puts(ok ? "trace files: all as expected" : "trace files: SOMETHING IS WRONG");
    return ok ? 0 : 1;
}
