// SPDX-License-Identifier: Apache-2.0
// Random sequences of VQCmnString operations checked against a std::string
// model. The first byte picks the thread's code page: in 1252 every byte is a
// character and the model is exact for every operation; in UTF-8 a match
// never starts inside a character, so replace is checked by its arithmetic
// (count, length) and by the text it leaves when nothing matched.
#include <vqcmn/platform.h>
#include <vqcmn/string.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Each round of the loop draws an argument and an operation, applies the operation to the tested
// string and to the model, then compares the two. The model is optional because a string without
// text (a null pointer) and one with empty text are different states, though both have length 0.
// The two sides must change in step: a branch that updates one and not the other shows up as a
// mismatch at the end of that round, and the first mismatch aborts the run.
constexpr std::size_t kMaxText = 1 << 14;

// Aborts instead of returning an error, since the fuzzer counts an abort as a crash and reports
// the input that led to it.
void check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "string model mismatch: %s\n", what);
        std::abort();
    }
}

// A text as the string keeps it: up to its first NUL.
std::string cString(const std::string &bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

std::optional<std::string> textOf(const VQCmnString &text) {
    const char *data = text;
    return data ? std::optional<std::string>(data) : std::nullopt;
}

// Comparing the optionals also tells null from "", which the length and isEmpty checks cannot do.
void expectModel(const VQCmnString &text, const std::optional<std::string> &model) {
    const std::optional<std::string> actual = textOf(text);
    check(actual == model, "text");
    const std::size_t length = model ? model->size() : 0;
    check(text.getLength() == length, "getLength");
    check(text.isEmpty() == (length == 0 ? 1 : 0), "isEmpty");
}

// Non-overlapping replacement from the start, every byte a character.
int replaceModel(std::string &text, const std::string &from, const std::string &to) {
    // find with an empty pattern would match at start and advance by 0, so the loop below would
    // never end.
    if (from.empty()) {
        return 0;
    }
    int count = 0;
    std::string result;
    std::size_t start = 0;
    // The search resumes behind the match, so matches never overlap: in "aaa", replacing "aa" by
    // "b" matches at 0, goes on at 2, finds no more and leaves "ba" with count 1.
    for (std::size_t at; (at = text.find(from, start)) != std::string::npos;
         start = at + from.size()) {
        result.append(text, start, at - start).append(to);
        ++count;
    }
    if (count > 0) {
        result.append(text, start, std::string::npos);
        text = result;
    }
    return count;
}

void caseModel(std::string &text, std::size_t start, bool upper) {
    for (std::size_t i = start; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up are expected to stay unchanged in both code pages.
        if (byte < 0x80) {
            text[i] = static_cast<char>(upper ? std::toupper(byte) : std::tolower(byte));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool singleByte = input.ConsumeBool();
    VQCmnSetThreadCodePage(singleByte ? 1252 : 65001);

    VQCmnString subject;
    std::optional<std::string> model;
    while (input.remaining_bytes() > 0) {
        const std::string argument = cString(input.ConsumeRandomLengthString(256));
        // A copy taken before the operation, with null read as "", so branches can compute the
        // expected result after the string has changed.
        const std::string current = model.value_or("");
        switch (input.ConsumeIntegralInRange(0, 13)) {
        case 0:
            subject = argument.c_str();
            model = argument;
            break;
        case 1: {
            const char c = input.ConsumeIntegral<char>();
            subject = c;
            model = std::string(c ? 1 : 0, c);
            break;
        }
        case 2:
            // Both sides skip the append when the result would reach kMaxText, which keeps
            // repeated appends from growing without bound.
            if (current.size() + argument.size() < kMaxText) {
                subject += argument.c_str();
                model = current + argument;
            }
            break;
        case 3: {
            const char c = input.ConsumeIntegral<char>();
            subject += c;
            // A zero byte goes in front of the NUL: the text reads as before.
            model = c ? current + c : current;
            break;
        }
        case 4: {
            VQCmnString joined = subject + argument.c_str();
            expectModel(joined, current + argument);
            VQCmnString byChar = subject + 'x';
            expectModel(byChar, current + 'x');
            break;
        }
        case 5: {
            const std::string to = cString(input.ConsumeRandomLengthString(8));
            std::string from = argument.substr(0, 4);
            const std::size_t before = current.size();
            const int count = subject.replace(from.c_str(), to.c_str());
            if (singleByte) {
                std::string expected = current;
                check(count == replaceModel(expected, from, to), "replace count");
                // A null string in which nothing matched must stay null, not become "".
                if (model || count > 0) {
                    model = expected;
                }
            } else {
                check(count >= 0, "replace count");
                const std::size_t length = subject.getLength();
                // Each replacement takes out from.size() bytes and puts in to.size(). For "abcab"
                // with "ab" to "x", the result "xcx" gives 3 + 2*2 = 5 + 2*1. Sums on both sides
                // avoid an unsigned subtraction going below zero.
                check(length + count * from.size() == before + count * to.size(), "replace length");
                if (count == 0) {
                    expectModel(subject, model);
                }
                // Where the matches lay is not modelled here, so the string's own result becomes
                // the base for later rounds.
                model = textOf(subject);
            }
            break;
        }
        case 6:
        case 7: {
            const bool upper = input.ConsumeBool();
            // The range runs two past the end, so starts at or beyond the end are tried too; they
            // must change nothing.
            const auto start = input.ConsumeIntegralInRange<unsigned long>(0, current.size() + 2);
            if (upper) {
                subject.makeUpper(start);
            } else {
                subject.makeLower(start);
            }
            if (model) {
                caseModel(*model, start, upper);
            }
            break;
        }
        case 8: {
            // Arguments from the string's own text, and a result far larger
            // than any fixed work buffer.
            const int number = input.ConsumeIntegral<int>();
            const int width = input.ConsumeIntegralInRange(0, 2000);
            char expected[64];
            std::snprintf(expected, sizeof expected, "%d", number);
            const std::string own = current;
            // A null pointer for %s is undefined, hence "". Otherwise the pointer leads into the
            // string's own buffer, so format must finish reading it before overwriting or freeing
            // that buffer.
            const char *ownText = subject.isEmpty() ? "" : static_cast<const char *>(subject);
            subject.format("%s|%d|%*s|%.3s", ownText, number, width, argument.c_str(), ownText);
            // A width pads on the left but never cuts: "ab" with width 5 gets three blanks, with
            // width 1 it stays "ab".
            std::string padded = argument.size() >= static_cast<std::size_t>(width)
                                     ? argument
                                     : std::string(width - argument.size(), ' ') + argument;
            model = own + "|" + expected + "|" + padded + "|" + own.substr(0, 3);
            if (model->size() > kMaxText) {
                // empty() is a command here, not a query as in std::string: it must leave the
                // string null, matching the reset model.
                subject.empty();
                model.reset();
            }
            break;
        }
        case 9: {
            const auto length = input.ConsumeIntegralInRange<unsigned long>(0, 512);
            // The buffer must hold length bytes plus a NUL, and still show the whole old text even
            // when length is smaller than it.
            char *buffer = subject.getBuffer(length);
            check(buffer != nullptr, "getBuffer");
            const std::string written = argument.substr(0, length);
            check(std::string(buffer) == current, "getBuffer keeps the text");
            // std::string::copy writes no terminator, so the NUL has to follow separately.
            written.copy(buffer, written.size());
            buffer[written.size()] = '\0';
            model = written;
            break;
        }
        case 10: {
            VQCmnString copy(subject);
            expectModel(copy, model);
            VQCmnString viaPointer(&copy);
            expectModel(viaPointer, model);
            const VQCmnString &same = subject;
            // Assigning a string to itself must keep its text, which releasing the old buffer
            // before copying would lose.
            subject = same;
            break;
        }
        case 11: {
            const std::size_t from = input.ConsumeIntegralInRange<std::size_t>(0, current.size());
            if (model) {
                // The source is a tail of the string's own buffer, so it must be copied before
                // that buffer is released or overwritten. With from equal to the size, the result
                // is "", not null.
                subject = static_cast<const char *>(subject) + from;
                model = current.substr(from);
            }
            break;
        }
        case 12: {
            char16_t *wide = subject.cloneToWCHAR();
            check(wide != nullptr, "cloneToWCHAR");
            std::size_t units = 0;
            while (wide[units] != 0) {
                ++units;
            }
            // UTF-8 never needs more UTF-16 units than bytes: a four-byte character becomes two
            // units, a three-byte one becomes one.
            check(singleByte ? units == current.size() : units <= current.size(), "wide length");
            CoTaskMemFree(wide);
            break;
        }
        case 13:
            // A null string must compare equal to "", as current holds "" for both.
            check(VQCmnString::areEqual(subject, argument.c_str()) == (current == argument ? 1 : 0),
                  "areEqual");
            subject.empty();
            model.reset();
            break;
        }
        expectModel(subject, model);
    }
    return 0;
}
