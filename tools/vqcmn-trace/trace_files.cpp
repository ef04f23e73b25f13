#include "trace_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vqcmn::tracetool {

namespace {

// Enough of a file's start to see that it was emptied and written anew:
// the first line's time stamp lies within it.
constexpr std::size_t kHeadBytes = 64;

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

// Size and first bytes of a file; false when it cannot be read (it may be
// between being closed and opened again by the trace).
bool look(const std::string &path, std::uint64_t &size, std::string &head) {
    Descriptor fd(path);
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return readAt(fd.get(), 0, kHeadBytes, head);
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

bool writtenBefore(const FileSummary &a, const FileSummary &b) {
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
    return true;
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

bool readFile(const std::string &path, std::string &data, std::int64_t &modified,
              std::string &error) {
    Descriptor fd(path);
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "'" + path + "' is not a regular file";
        return false;
    }
    if (!readAt(fd.get(), 0, static_cast<std::size_t>(info.st_size), data)) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    modified = modificationTime(info);
    return true;
}

TraceReader::TraceReader(std::vector<std::string> paths, const TraceFilter &filter,
                         std::ostream &out)
    : filter_(filter), selector_(filter_), out_(out) {
    for (auto &path : paths)
        files_.push_back(Tracked{std::move(path), 0, 0, {}});
}

void TraceReader::print(std::string_view rawLine) {
    if (!rawLine.empty() && rawLine.back() == '\r')
        rawLine.remove_suffix(1);
    if (selector_.show(rawLine)) {
        out_.write(rawLine.data(), static_cast<std::streamsize>(rawLine.size()));
        out_.put('\n');
    }
}

bool TraceReader::printAll(bool forFollow, std::string &error) {
    std::vector<std::string> data(files_.size());
    std::vector<FileSummary> summaries;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        std::int64_t modified = 0;
        if (!readFile(files_[i].path, data[i], modified, error))
            return false;
        summaries.push_back(summarize(data[i], modified));
    }
    std::vector<std::size_t> order{0};
    if (files_.size() == 2)
        order = writtenBefore(summaries[0], summaries[1]) ? std::vector<std::size_t>{0, 1}
                                                          : std::vector<std::size_t>{1, 0};
    current_ = order.back();
    for (std::size_t i : order) {
        Tracked &file = files_[i];
        bool partial = !forFollow || i != current_;
        file.offset = forEachLine(data[i], partial, [this](std::string_view l) { print(l); });
        file.size = data[i].size();
        file.head = data[i].substr(0, kHeadBytes);
    }
    out_.flush();
    return true;
}

bool TraceReader::changed(const Tracked &file) const {
    std::uint64_t size = 0;
    std::string head;
    if (!look(file.path, size, head))
        return false;
    return size != file.size || head.compare(0, file.head.size(), file.head) != 0;
}

void TraceReader::readNew(Tracked &file) {
    Descriptor fd(file.path);
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return;
    auto size = static_cast<std::uint64_t>(info.st_size);
    std::string head;
    if (!readAt(fd.get(), 0, kHeadBytes, head))
        return;
    if (size < file.offset || head.compare(0, file.head.size(), file.head) != 0)
        file.offset = 0; // emptied and written anew
    std::string added;
    if (size > file.offset && !readAt(fd.get(), file.offset, size - file.offset, added))
        return;
    file.offset += forEachLine(added, false, [this](std::string_view l) { print(l); });
    file.size = size;
    file.head = head;
}

void TraceReader::pollOnce() {
    Tracked &current = files_[current_];
    readNew(current);
    if (files_.size() == 2) {
        std::size_t otherIndex = 1 - current_;
        Tracked &other = files_[otherIndex];
        if (changed(other)) {
            // The trace switched files: what it wrote before the switch
            // comes first, then the file it switched to, from its start.
            readNew(current);
            current_ = otherIndex;
            other.offset = 0;
            other.head.clear();
            readNew(other);
        }
    }
    out_.flush();
}

void TraceReader::follow(std::chrono::milliseconds poll, std::chrono::milliseconds limit) {
    auto begin = std::chrono::steady_clock::now();
    for (;;) {
        pollOnce();
        auto elapsed = std::chrono::steady_clock::now() - begin;
        if (limit.count() > 0 && elapsed >= limit)
            break;
        std::this_thread::sleep_for(poll);
    }
}

} // namespace vqcmn::tracetool
