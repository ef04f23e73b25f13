// Reading a trace's files in the order they were written.
//
// The trace writes to one file until it passes its size limit, then empties
// the other file and goes on there; the file it left keeps the older lines.
// Lines carry only the day of the month and the time, so the tool decides
// which file is older from the times where the files meet, then from the
// header lines that setFile writes at the start of a session, then from the
// files' modification times, and last from the order they were named in.
// Within a file, position is the order of writing: the trace only ever
// appends to a file or empties it. Each file is printed whole, so the lines of
// an earlier run that a file keeps before a new session's header (setFile
// with "open always") come out with that file.
#ifndef VQCMN_TRACE_TOOL_TRACE_FILES_H
#define VQCMN_TRACE_TOOL_TRACE_FILES_H

#include "trace_filter.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vqcmn::tracetool {

// What the ordering needs to know about one file.
struct FileSummary {
    bool hasLines = false;  // at least one trace line
    bool hasHeader = false; // setFile's header lines somewhere in it
    // The time the file's newest session starts (its last header, else its
    // first line) and the time of its last line.
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch; 0 when unknown
};

FileSummary summarize(std::string_view data, std::int64_t modified);

// True when the file summarised by `a` was written before that of `b`;
// `a` is the one named first.
bool writtenBefore(const FileSummary &a, const FileSummary &b);

// Calls `line` for each line of data, without its "\n"; a last line without
// one is passed only when `withPartial`. Returns the bytes consumed.
std::size_t forEachLine(std::string_view data, bool withPartial,
                        const std::function<void(std::string_view)> &line);

// The whole content of a regular file, or an error text.
bool readFile(const std::string &path, std::string &data, std::int64_t &modified,
              std::string &error);

// Prints the lines of one or two trace files, oldest first, through a filter;
// then, when asked, follows the file being written.
class TraceReader {
public:
    TraceReader(std::vector<std::string> paths, const TraceFilter &filter, std::ostream &out);

    // Prints everything the files hold. False, with `error` set, when a file
    // cannot be read. In follow mode a last line still being written is left
    // for follow().
    bool printAll(bool forFollow, std::string &error);

    // Prints what is written from now on, following a switch to the other
    // file, until `limit` has passed (zero: for ever).
    void follow(std::chrono::milliseconds poll, std::chrono::milliseconds limit);

    // One round of follow(): prints what was added since the last round.
    void pollOnce();

private:
    struct Tracked {
        std::string path;
        std::uint64_t offset = 0; // bytes printed (whole lines)
        std::uint64_t size = 0;   // size at the last look
        std::string head;         // the first bytes at the last look
    };

    void print(std::string_view rawLine);
    void readNew(Tracked &file);
    bool changed(const Tracked &file) const;

    std::vector<Tracked> files_;
    std::size_t current_ = 0;
    TraceFilter filter_;
    LineSelector selector_;
    std::ostream &out_;
};

} // namespace vqcmn::tracetool

#endif // VQCMN_TRACE_TOOL_TRACE_FILES_H
