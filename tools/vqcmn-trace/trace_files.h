// SPDX-License-Identifier: Apache-2.0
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

// Prints the lines of one or two trace files, oldest first, through a filter;
// then, when asked, follows the file being written.
//
// Following keeps, for each file, how far it was printed and a fingerprint
// of what was printed (the file's identity, its first bytes and the bytes
// just before that point). A file whose fingerprint no longer matches was
// emptied and written anew. At each look the file not followed is looked at
// before the followed one: when the followed file still holds what was
// printed, at most one switch can have happened since (a second would have
// emptied it), so the rest of it comes first, then the other file. When the
// followed file was emptied as well, at least two switches went by unseen and
// the lines written between them are gone: one marker line says so, then the
// older file and the newer one follow, the newer being the one that still
// grows (or, when nothing is written, the one the ordering rules find newer;
// when they cannot tell, as after a burst of lines of one millisecond, some
// rounds wait for a line that tells, then neither file's unread lines are
// printed, and the marker says so). A file emptied by
// a switch is followed only once it holds a line to know it by.
// A file of which nothing was printed (it was empty) has no fingerprint: one
// switch through it cannot be told from three, and the marker says that lines
// may have been lost. Two files that are both empty at the first look tell
// nothing of what went through them before the first line is printed.
class TraceReader {
public:
    TraceReader(std::vector<std::string> paths, const TraceFilter &filter, std::ostream &out);

    // Prints everything the files hold. False, with `error` set, when a file
    // cannot be read. In follow mode a last line still being written is left
    // for follow(), and a file that does not exist yet counts as empty (see
    // missing()).
    bool printAll(bool forFollow, std::string &error);

    // The files that printAll found missing in follow mode.
    const std::vector<std::string> &missing() const { return missing_; }

    // Prints what is written from now on, following a switch to the other
    // file, until `limit` has passed (zero: for ever). Looks again at once
    // while lines keep coming, else after `poll`.
    void follow(std::chrono::milliseconds poll, std::chrono::milliseconds limit);

    // One round of follow(): prints what was added since the last round.
    // True when something was printed.
    bool pollOnce();

    // The line printed where lines were overwritten before they were read,
    // and where that cannot be ruled out.
    static const char kLostMarker[];
    static const char kMaybeLostMarker[];

private:
    struct Tracked {
        std::string path;
        bool known = false;       // identity below is that of the printed content
        std::uint64_t device = 0; // identity of the file printed from
        std::uint64_t inode = 0;
        std::uint64_t offset = 0; // bytes printed
        std::string head;         // its first bytes at the last look
        std::string tail;         // the printed bytes just before offset
    };
    struct Look;
    enum class Change { None, Grew, Rewritten };

    Look look(const Tracked &file) const;
    // One look; `overtaken` is set when the file was emptied while it was read.
    Look lookOnce(const Tracked &file, bool &overtaken) const;
    // How the file changed since `seen` was taken: rewritten, or grown past
    // `size` (which is set to its size now).
    Change changeSince(const Tracked &file, const Look &seen, std::uint64_t &size) const;
    // Prints what `seen` holds past the printed point (nothing without
    // `show`) and takes it as printed.
    void consume(Tracked &file, const Look &seen, bool withPartial, bool show = true);
    void print(std::string_view rawLine);
    void printMarker(const char *text);
    // Which of two looks, `first` taken before `second`, holds the newer
    // lines; npos when a file was written anew meanwhile, and, without
    // `guess`, when the ordering rules cannot tell short of the named order.
    // With `decide` the ordering rules decide at once.
    // `lostLook` is set when a look with lines not printed went stale.
    std::size_t newer(std::size_t first, const Look &lookFirst, std::size_t second,
                      const Look &lookSecond, bool decide, bool guess, bool &lostLook) const;

    std::vector<Tracked> files_;
    std::vector<std::string> missing_;
    std::size_t current_ = 0;
    TraceFilter filter_;
    LineSelector selector_;
    std::ostream &out_;
    bool printed_ = false;
    bool lostPending_ = false;
    int undecidedRounds_ = 0; // rounds in a row that could not order the files         // a loss
                              // seen by a round that printed nothing
    const char *lastMarker_ = nullptr; // the marker printed last, if no line since
};

} // namespace vqcmn::tracetool

#endif // VQCMN_TRACE_TOOL_TRACE_FILES_H
