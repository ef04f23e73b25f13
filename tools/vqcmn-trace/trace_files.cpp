// SPDX-License-Identifier: Apache-2.0
#include "trace_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vqcmn::tracetool {

namespace {

// How much of a file's start, and of the bytes before the point printed to,
// the fingerprint keeps: a few whole lines each, with their time stamps and
// texts, so that a file emptied and written anew is not taken for the same
// content grown.
constexpr std::size_t kHeadBytes = 512;
constexpr std::size_t kTailBytes = 512;

// How often one look at two files that both change under it is made again
// before the ordering rules decide.
constexpr int kLookAttempts = 8;

// How many rounds in a row may end without telling which file is newer
// before neither is printed: each waits for the files to stay as they are.
constexpr int kUndecidedRounds = 10;

// How often a look at one file that was emptied while it was read is taken
// again: the trace empties a file only after filling the other one.
constexpr int kOvertakenAttempts = 8;

// How long both files must stay as they are before the ordering rules
// decide which is newer: the trace is then idle, not between two lines.
constexpr int kQuietRounds = 20;
constexpr std::chrono::microseconds kQuietPause{250};

class Descriptor {
public:
    explicit Descriptor(const std::string &path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads [offset, offset + count) or less at the end of the file.
bool readAt(int fd, std::uint64_t offset, std::size_t count, std::string &out) {
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return true;
}

std::int64_t modificationTime(const struct stat &info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

FileSummary summarize(std::string_view data, std::int64_t modified) {
    FileSummary summary;
    summary.modified = modified;
    bool inHeader = false;
    forEachLine(data, true, [&](std::string_view raw) {
        auto line = parseTraceLine(raw);
        if (!line)
            return;
        bool header = isHeaderLine(*line);
        if (!summary.hasLines || (header && !inHeader))
            summary.start = line->timeKey();
        summary.hasLines = true;
        summary.hasHeader = summary.hasHeader || header;
        inHeader = header;
        summary.end = line->timeKey();
    });
    return summary;
}

namespace {

// The ordering rules short of the order the files were named in: empty when
// the lines and the modification times cannot tell.
std::optional<bool> writtenBeforeByContent(const FileSummary &a, const FileSummary &b) {
    if (a.hasLines != b.hasLines)
        return !a.hasLines; // an empty file adds nothing; put it first
    if (a.hasLines) {
        // The older file ends shortly before the newer one starts; the other
        // way round the gap is the rest of the month.
        std::int64_t aThenB = forwardDistance(a.end, b.start);
        std::int64_t bThenA = forwardDistance(b.end, a.start);
        if (aThenB != bThenA)
            return aThenB < bThenA;
        // Same millisecond: the file that setFile started was written
        // before the one switched to after it.
        if (a.hasHeader != b.hasHeader)
            return a.hasHeader;
    }
    if (a.modified != b.modified && a.modified != 0 && b.modified != 0)
        return a.modified < b.modified;
    return std::nullopt;
}

} // namespace

bool writtenBefore(const FileSummary &a, const FileSummary &b) {
    return writtenBeforeByContent(a, b).value_or(true);
}

std::size_t forEachLine(std::string_view data, bool withPartial,
                        const std::function<void(std::string_view)> &line) {
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string_view::npos) {
            if (!withPartial)
                return start;
            line(data.substr(start));
            return data.size();
        }
        line(data.substr(start, end - start));
        start = end + 1;
    }
    return start;
}

// What one look at a file found.
struct TraceReader::Look {
    enum State { Missing, Present, Failed } state = Missing;
    std::string error;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::string head;       // the first kHeadBytes
    bool continues = false; // still holds what was printed of it
    std::uint64_t from = 0; // data holds the bytes from here to the end
    std::string data;
};

const char TraceReader::kLostMarker[] = "... lines were overwritten before they could be read";
const char TraceReader::kMaybeLostMarker[] =
    "... lines may have been overwritten before they could be read";

TraceReader::TraceReader(std::vector<std::string> paths, const TraceFilter &filter,
                         std::ostream &out)
    : filter_(filter), selector_(filter_), out_(out) {
    for (auto &path : paths) {
        Tracked file;
        file.path = std::move(path);
        files_.push_back(std::move(file));
    }
}

// A read that the trace's emptying of the file overtakes can return bytes of
// the old content up to the new end, or old and new bytes mixed. The file's
// start, read once more after the rest, tells: a file emptied is written anew
// with other lines. Such a look is taken again.
TraceReader::Look TraceReader::look(const Tracked &file) const {
    Look seen;
    for (int attempt = 0; attempt < kOvertakenAttempts; ++attempt) {
        bool overtaken = false;
        seen = lookOnce(file, overtaken);
        if (!overtaken)
            break;
    }
    return seen;
}

TraceReader::Look TraceReader::lookOnce(const Tracked &file, bool &overtaken) const {
    Look seen;
    Descriptor fd(file.path);
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        // Not there (yet, or between being closed and opened again).
        if (errno != ENOENT)
            seen.state = Look::Failed;
        seen.error = "cannot open '" + file.path + "': " + std::strerror(errno);
        return seen;
    }
    if (!S_ISREG(info.st_mode)) {
        seen.state = Look::Failed;
        seen.error = "'" + file.path + "' is not a regular file";
        return seen;
    }
    seen.device = static_cast<std::uint64_t>(info.st_dev);
    seen.inode = static_cast<std::uint64_t>(info.st_ino);
    seen.size = static_cast<std::uint64_t>(info.st_size);
    seen.modified = modificationTime(info);
    auto failed = [&] {
        seen.state = Look::Failed;
        seen.error = "cannot read '" + file.path + "': " + std::strerror(errno);
        return seen;
    };
    if (!readAt(fd.get(), 0, kHeadBytes, seen.head))
        return failed();

    // The same content, grown: the same file, its start unchanged, and the
    // bytes before the point printed to unchanged.
    bool same = file.known && seen.device == file.device && seen.inode == file.inode &&
                seen.size >= file.offset && seen.head.size() >= file.head.size() &&
                seen.head.compare(0, file.head.size(), file.head) == 0;
    if (same) {
        std::uint64_t tailFrom = file.offset - file.tail.size();
        if (!readAt(fd.get(), tailFrom, static_cast<std::size_t>(seen.size - tailFrom), seen.data))
            return failed();
        same = seen.data.size() >= file.tail.size() &&
               seen.data.compare(0, file.tail.size(), file.tail) == 0;
        if (same) {
            seen.data.erase(0, file.tail.size());
            seen.from = file.offset;
        }
    }
    if (!same) {
        if (!readAt(fd.get(), 0, static_cast<std::size_t>(seen.size), seen.data))
            return failed();
        // The start as read with the rest: the file may have been written
        // anew between the two reads.
        seen.head = seen.data.substr(0, kHeadBytes);
    }
    std::string start;
    if (!readAt(fd.get(), 0, kHeadBytes, start))
        return failed();
    overtaken =
        start.size() < seen.head.size() || start.compare(0, seen.head.size(), seen.head) != 0;
    // Nothing printed of it yet: all it holds is new.
    seen.continues = same || !file.known;
    seen.size = seen.from + seen.data.size(); // as read, should it have changed meanwhile
    seen.state = Look::Present;
    return seen;
}

TraceReader::Change TraceReader::changeSince(const Tracked &file, const Look &seen,
                                             std::uint64_t &size) const {
    Descriptor fd(file.path);
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return seen.state == Look::Present ? Change::Rewritten : Change::None;
    std::string head;
    if (seen.state != Look::Present || !readAt(fd.get(), 0, kHeadBytes, head))
        return Change::Rewritten;
    std::uint64_t before = size;
    size = static_cast<std::uint64_t>(info.st_size);
    if (static_cast<std::uint64_t>(info.st_ino) != seen.inode || size < seen.size ||
        head.compare(0, seen.head.size(), seen.head) != 0)
        return Change::Rewritten;
    return size > before ? Change::Grew : Change::None;
}

void TraceReader::consume(Tracked &file, const Look &seen, bool withPartial, bool show) {
    if (seen.state != Look::Present)
        return; // still to appear: whatever it will hold is new
    std::size_t used = forEachLine(seen.data, withPartial, [this, show](std::string_view l) {
        if (show)
            print(l);
    });
    std::string before = seen.from > 0 ? file.tail : std::string();
    before.append(seen.data, 0, used);
    if (before.size() > kTailBytes)
        before.erase(0, before.size() - kTailBytes);
    file.known = true;
    file.device = seen.device;
    file.inode = seen.inode;
    file.offset = seen.from + used;
    file.head = seen.head.substr(0, std::min<std::uint64_t>(seen.head.size(), file.offset));
    file.tail = std::move(before);
}

void TraceReader::print(std::string_view rawLine) {
    if (!rawLine.empty() && rawLine.back() == '\r')
        rawLine.remove_suffix(1);
    if (selector_.show(rawLine)) {
        out_.write(rawLine.data(), static_cast<std::streamsize>(rawLine.size()));
        out_.put('\n');
        lastMarker_ = nullptr;
    }
    printed_ = true;
}

void TraceReader::printMarker(const char *text) {
    // Losses with no line shown between them are one place of loss.
    if (lastMarker_ == kLostMarker || (lastMarker_ != nullptr && text == kMaybeLostMarker))
        return;
    out_ << text << '\n';
    lastMarker_ = text;
    printed_ = true;
}

// The trace writes to one file only, and the other file changes only by
// being emptied. So a file that grows after both looks were taken holds the
// newer lines: `second`, looked at last, as soon as it grows; `first` only
// when it grows again after a look at both that followed the two looks. A
// file written anew meanwhile makes the looks useless (npos). When nothing
// is written for a while, the ordering rules decide from the lines. A burst
// fills both files with lines of one millisecond and one modification time:
// then the named order is only a guess, which could put the newer lines
// first; without `guess` the answer is npos.
std::size_t TraceReader::newer(std::size_t first, const Look &lookFirst, std::size_t second,
                               const Look &lookSecond, bool decide, bool guess,
                               bool &lostLook) const {
    std::uint64_t sizeFirst = lookFirst.size;
    std::uint64_t sizeSecond = lookSecond.size;
    for (int round = 0; !decide && round < kQuietRounds; ++round) {
        if (round > 0)
            std::this_thread::sleep_for(kQuietPause);
        Change changeFirst = changeSince(files_[first], lookFirst, sizeFirst);
        Change changeSecond = changeSince(files_[second], lookSecond, sizeSecond);
        if (changeFirst == Change::Rewritten || changeSecond == Change::Rewritten) {
            // What the look at a file written anew held unprinted is gone.
            lostLook = (changeFirst == Change::Rewritten && !lookFirst.data.empty()) ||
                       (changeSecond == Change::Rewritten && !lookSecond.data.empty());
            return std::string::npos;
        }
        // A look at a file that grew later misses lines: it cannot be the
        // older one, which must be complete.
        bool firstComplete = sizeFirst == lookFirst.size;
        bool secondComplete = sizeSecond == lookSecond.size;
        if (changeSecond == Change::Grew)
            return firstComplete ? second : std::string::npos;
        if (changeFirst == Change::Grew && round > 0)
            return secondComplete ? first : std::string::npos;
    }
    if (!decide && (sizeFirst != lookFirst.size || sizeSecond != lookSecond.size))
        return std::string::npos;
    FileSummary summaryFirst = summarize(lookFirst.data, lookFirst.modified);
    FileSummary summarySecond = summarize(lookSecond.data, lookSecond.modified);
    std::optional<bool> firstBefore = writtenBeforeByContent(summaryFirst, summarySecond);
    if (!firstBefore && !guess && !lookFirst.data.empty() && !lookSecond.data.empty())
        return std::string::npos;
    return firstBefore.value_or(true) ? second : first;
}

bool TraceReader::printAll(bool forFollow, std::string &error) {
    missing_.clear();
    std::vector<Look> looks;
    std::size_t newest = 0;
    for (int attempt = 1;; ++attempt) {
        looks.clear();
        for (const Tracked &file : files_) {
            looks.push_back(look(file));
            const Look &seen = looks.back();
            if (seen.state == Look::Failed || (seen.state == Look::Missing && !forFollow)) {
                error = seen.error;
                return false;
            }
        }
        if (files_.size() == 1)
            break;
        // Named first wins a tie in the ordering rules: it is taken as older;
        // but with both files empty the trace writes to it first.
        if (looks[0].data.empty() && looks[1].data.empty()) {
            newest = 0;
            break;
        }
        bool lostLook = false;
        newest = newer(0, looks[0], 1, looks[1], attempt == kLookAttempts, true, lostLook);
        if (newest != std::string::npos)
            break;
    }
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (looks[i].state == Look::Missing)
            missing_.push_back(files_[i].path);
    current_ = newest;
    if (files_.size() == 2)
        consume(files_[1 - newest], looks[1 - newest], true);
    consume(files_[newest], looks[newest], !forFollow);
    out_.flush();
    return true;
}

bool TraceReader::pollOnce() {
    printed_ = false;
    if (files_.size() == 1) {
        Look seen = look(files_[0]);
        consume(files_[0], seen, false);
        out_.flush();
        return printed_;
    }
    // Set when lines seen at a look were gone before they could be printed;
    // kept over a round that prints nothing.
    bool lost = lostPending_;
    lostPending_ = false;
    int undecided = undecidedRounds_;
    undecidedRounds_ = 0;
    auto markIfLost = [&] {
        if (lost)
            printMarker(kLostMarker);
    };
    // Written to, or emptied: the trace switched to it.
    auto switchedTo = [](const Look &seen) {
        return seen.state == Look::Present && (!seen.data.empty() || !seen.continues);
    };
    // Printing leaves a fingerprint of it: a file followed without one cannot
    // tell a later switch through it.
    auto leavesFingerprint = [](const Look &seen) {
        return seen.state == Look::Present &&
               (seen.from > 0 || seen.data.find('\n') != std::string::npos);
    };
    for (int attempt = 1; attempt <= kLookAttempts; ++attempt) {
        bool last = attempt == kLookAttempts;
        std::size_t otherIndex = 1 - current_;
        Tracked &current = files_[current_];
        Tracked &other = files_[otherIndex];
        // The other file first: see the class comment.
        Look otherSeen = look(other);
        Look currentSeen = look(current);
        if (!switchedTo(otherSeen)) {
            // A followed file that holds nothing printed, or was written
            // anew, does not show that the trace stayed on it while it was
            // read: the other file does, unchanged after that look as well
            // (a switch empties it). Else the other file may hold lines
            // written before those of the followed file.
            if (currentSeen.state == Look::Present &&
                (current.offset == 0 || !currentSeen.continues) && switchedTo(look(other))) {
                if (!last)
                    continue;
                lostPending_ = lost; // the next round looks again
                break;
            }
            // No switch; or the followed file was written anew, and its new
            // content is printed from its start. That is the trace started
            // again, or switches that left the other file as empty as it was:
            // its unread rest may be lost either way.
            if (lost)
                printMarker(kLostMarker);
            else if (currentSeen.state == Look::Present && !currentSeen.continues)
                printMarker(kMaybeLostMarker);
            consume(current, currentSeen, false);
            break;
        }
        bool currentPresent = currentSeen.state == Look::Present;
        if (currentPresent && currentSeen.continues && current.offset > 0) {
            // One switch: the file left is complete, the other goes on. An
            // emptied file with no whole line yet stays the other one, which
            // keeps telling the next switch by the followed file.
            markIfLost();
            consume(current, currentSeen, true);
            if (leavesFingerprint(otherSeen)) {
                consume(other, otherSeen, false);
                current_ = otherIndex;
            }
            break;
        }
        if (!currentPresent) {
            // The followed file is gone (or between two opens by the trace).
            markIfLost();
            consume(other, otherSeen, false);
            current_ = otherIndex;
            break;
        }
        // The other file holds lines not printed, and the followed one was
        // written anew or held nothing to tell it by: which is newer decides.
        bool lostLook = false;
        std::size_t newest =
            newer(otherIndex, otherSeen, current_, currentSeen, last, false, lostLook);
        if (newest == std::string::npos) {
            lost = lost || lostLook;
            if (!last)
                continue;
            // Neither file can be told the newer, and printing either first
            // could put lines out of order. The next rounds look again: a
            // line written tells. When none comes, neither is printed, and
            // what is written from now on follows on from both looks.
            if (++undecided < kUndecidedRounds) {
                undecidedRounds_ = undecided;
                lostPending_ = lost;
                break;
            }
            printMarker(kLostMarker);
            consume(other, otherSeen, false, false);
            consume(current, currentSeen, false, false);
            break;
        }
        // Lines are lost when the followed file was written anew: the rest
        // of what it held went unread. When nothing had been printed of it,
        // one switch cannot be told from three: lines may be lost.
        if (lost || (current.offset > 0 && !currentSeen.continues) || newest == current_)
            printMarker(kLostMarker);
        else if (current.offset == 0)
            printMarker(kMaybeLostMarker);
        const Look &newestSeen = newest == current_ ? currentSeen : otherSeen;
        const Look &olderSeen = newest == current_ ? otherSeen : currentSeen;
        consume(files_[1 - newest], olderSeen, true);
        // As above: the newer file is followed once it has a fingerprint.
        if (leavesFingerprint(newestSeen) || !leavesFingerprint(olderSeen)) {
            consume(files_[newest], newestSeen, false);
            current_ = newest;
        } else {
            current_ = 1 - newest;
        }
        break;
    }
    out_.flush();
    return printed_;
}

void TraceReader::follow(std::chrono::milliseconds poll, std::chrono::milliseconds limit) {
    auto begin = std::chrono::steady_clock::now();
    for (;;) {
        bool busy = pollOnce();
        auto elapsed = std::chrono::steady_clock::now() - begin;
        if (limit.count() > 0 && elapsed >= limit)
            break;
        if (!busy)
            std::this_thread::sleep_for(poll);
    }
}

} // namespace vqcmn::tracetool
