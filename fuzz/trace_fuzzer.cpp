// SPDX-License-Identifier: Apache-2.0
// Trace lines of random levels, groups, identifiers and texts of any length
// (valid UTF-8 or raw bytes), written directly and through the writing
// protocol to a handler and to two alternating files with a small limit.
// Every line must be laid out exactly: letter, group code, thread, time, the
// identifier cut or padded to 35 bytes, the text cut so that the line ends
// with "\r\n" inside its 500-byte buffer, no cut inside a UTF-8 character.
// Every line in the files must be one the handler saw (or a header line).
#include <vqcmn/trace.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char *what, const std::string &line = std::string()) {
    if (!condition) {
        std::fprintf(stderr, "trace check failed: %s\n[%s]\n", what, line.c_str());
        std::abort();
    }
}

class Recorder : public VQCmnTraceHandler {
public:
    void onTrace(const char *line, unsigned short, unsigned long, const char *,
                 const char *) override {
        lines.emplace_back(line);
    }
    std::vector<std::string> lines;
};

bool verbose() {
    static const bool on = std::getenv("VQCMN_FUZZ_VERBOSE") != nullptr;
    return on;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Well-formed UTF-8 as the library decodes it (no overlong forms, no
// surrogates, nothing above U+10FFFF): in anything else the library counts
// each byte of a bad sequence as a character of its own, so a cut may fall
// between the bytes of, say, an overlong C1 80.
bool validUtf8(const std::string &text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : (lead >> 4) == 0xE           ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t j = 1; j < length; ++j) {
            if (!isContinuation(static_cast<unsigned char>(text[i + j]))) {
                return false;
            }
        }
        // The second byte's range where the lead allows less than 80..BF.
        const auto second = length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0x80;
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Random text without NUL, CR and LF: valid UTF-8 from random code points, or
// raw bytes.
std::string randomText(FuzzedDataProvider &input, std::size_t maxLength) {
    std::string text;
    const bool raw = input.ConsumeBool();
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, maxLength);
    while (text.size() < length && input.remaining_bytes() > 0) {
        if (raw) {
            const char byte = input.ConsumeIntegral<char>();
            if (byte != '\0' && byte != '\r' && byte != '\n') {
                text += byte;
            }
            continue;
        }
        const auto point = input.ConsumeIntegralInRange<std::uint32_t>(
            0x20, input.ConsumeBool() ? 0x7F : 0x10FFFF);
        if (point >= 0xD800 && point <= 0xDFFF) {
            continue;
        }
        if (point < 0x80) {
            text += static_cast<char>(point);
        } else if (point < 0x800) {
            text += static_cast<char>(0xC0 | (point >> 6));
            text += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            text += static_cast<char>(0xE0 | (point >> 12));
            text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (point >> 18));
            text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return text;
}

// A cut of whole: a prefix of at most limit bytes, at most 3 short of it, and
// (for valid UTF-8) ending on a character boundary.
void expectCut(const char *what, const std::string &kept, const std::string &whole,
               std::size_t limit, const std::string &line) {
    if (verbose()) {
        std::fprintf(stderr, "%s: kept %zu of %zu, limit %zu\n", what, kept.size(), whole.size(),
                     limit);
    }
    check(whole.compare(0, kept.size(), kept) == 0, "not a prefix of what was written", line);
    if (whole.size() <= limit) {
        check(kept == whole, "cut although it fits", line);
        return;
    }
    check(kept.size() <= limit && kept.size() + 3 >= limit, "cut at the wrong length", line);
    if (validUtf8(whole)) {
        check(!isContinuation(static_cast<unsigned char>(whole[kept.size()])),
              "cut inside a character", line);
    }
}

const std::regex &head() {
    static const std::regex pattern(
        "^[EWI ] .{0,3} [0-9]{4,} [0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} ");
    return pattern;
}

// The line's layout, its identifier column and its text.
void expectLine(const std::string &line, const std::string &id, const std::string &text,
                std::size_t textLimit) {
    check(line.size() < 500, "longer than its buffer", line);
    check(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0, "no line end", line);
    std::smatch match;
    check(std::regex_search(line, match, head()), "head of the line", line);
    const std::size_t column = static_cast<std::size_t>(match.length(0));
    check(line.size() >= column + 35 + 1 + 2, "no identifier column", line);
    const std::string shown = line.substr(column, 35);
    check(line[column + 35] == ' ', "no blank after the identifier", line);
    // The identifier, then blanks to 35 bytes (the identifier may end in
    // blanks itself, so take the longest prefix that fits).
    std::size_t kept = std::min<std::size_t>(id.size(), 35);
    while (kept > 0 && shown.compare(0, kept, id, 0, kept) != 0) {
        --kept;
    }
    check(shown.find_first_not_of(' ', kept) == std::string::npos, "identifier column not padded",
          line);
    std::size_t trimmed = kept;
    while (trimmed < id.size() && trimmed < 35 && id[trimmed] == ' ') {
        ++trimmed;
    }
    expectCut("identifier", id.substr(0, trimmed), id, 35, line);
    const std::string written = line.substr(column + 36, line.size() - column - 36 - 2);
    const std::size_t room = 499 - 2 - column - 36;
    // The 400-byte cut of expand and the cut to the line's room both stop
    // before a character that would not fit whole: one cut of the text.
    expectCut("text", written, text, std::min(room, textLimit), line);
}

std::vector<std::string> fileLines(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string all = buffer.str();
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find("\r\n", start);
        check(end != std::string::npos, "a file line without its end", all.substr(start));
        lines.push_back(all.substr(start, end + 2 - start));
        start = end + 2;
    }
    return lines;
}

const unsigned long kGroups[] = {GroupOPC,   GroupOPA,   GroupREF,   GroupENT,   GroupSRV,
                                 GroupOLG,   GroupDSY,   GroupUser1, GroupUser2, GroupUser3,
                                 GroupUser4, 0x00000100, 0x00400000};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const std::string directory = [] {
        char pattern[] = "/tmp/vqcmn-trace-fuzz-XXXXXX";
        const char *made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    const std::string first = directory + "/a.log";
    const std::string second = directory + "/b.log";

    std::set<std::string> seen;
    {
        VQCmnTrace trace;
        auto *recorder = new Recorder;
        trace.setTraceHandler(recorder);
        trace.setLevels(
            input.ConsumeIntegral<std::uint32_t>(), input.ConsumeIntegral<std::uint32_t>(),
            input.ConsumeIntegral<std::uint32_t>(), input.ConsumeIntegral<std::uint32_t>());
        check(trace.setFile(first.c_str(), second.c_str(), input.ConsumeIntegralInRange(0, 3000),
                            2) == 1,
              "setFile");
        while (input.remaining_bytes() > 0) {
            const auto level = input.ConsumeIntegralInRange<unsigned short>(0, 3);
            const unsigned long group = input.PickValueInArray(kGroups);
            const std::string id = randomText(input, 60);
            const std::string text = randomText(input, input.ConsumeBool() ? 40 : 700);
            const std::size_t before = recorder->lines.size();
            if (input.ConsumeBool()) {
                trace.lock.lock();
                trace.trace(level, group, id.c_str(), text.c_str());
                trace.lock.unlock();
                check(recorder->lines.size() == before + 1, "a line not handed to the handler");
                expectLine(recorder->lines.back(), id, text, 499);
            } else {
                const int written = trace.writeLine(level, group, id.c_str(), "%s", text.c_str());
                check(written == (trace.isOn(level, group) ? 1 : 0), "writeLine tests the mask");
                check(recorder->lines.size() == before + static_cast<std::size_t>(written),
                      "writeLine");
                if (written) {
                    expectLine(recorder->lines.back(), id, text, 400);
                }
            }
        }
        check(trace.setFile(nullptr, nullptr, 0, 0) == 1, "closing the files");
        seen.insert(recorder->lines.begin(), recorder->lines.end());
        trace.setTraceHandler(nullptr);
        recorder->release();
    }
    for (const std::string &path : {first, second}) {
        for (const std::string &line : fileLines(path)) {
            check(seen.count(line) == 1, "a file line the handler never saw", line);
        }
        std::remove(path.c_str());
    }
    return 0;
}
