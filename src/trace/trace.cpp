// SPDX-License-Identifier: Apache-2.0
// VQCmnTrace: masks, the line, expand, the writing protocol, the handler.
#include <vqcmn/trace.h>

#include <cstdio>
#include <cstring>

#include "list/engine.h"
#include "platform/os/kernel.h"
#include "trace/file_size_limit.h"
#include "trace/trace_text.h"

namespace {

// Characters that expand writes at most.
constexpr std::size_t kExpandLimit = 400;
constexpr std::size_t kIdColumn = 35;
// The line without identifier, group code and text: "L ", " ", "tttt ",
// "dd-hh:mm:ss.mmm ", the blank after the identifier column, "\r\n".
constexpr std::size_t kLineFrame = 2 + 1 + 5 + 16 + 1 + 2;
// The bytes a handler's getUserMaskString may write, zeroed before the call.
constexpr std::size_t kUserCodeRoom = 64;

// Writes value as exactly `digits` decimal digits (it has no more).
char *putDigits(char *out, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

char *putText(char *out, const char *text, std::size_t length) {
    std::memcpy(out, text, length);
    return out + length;
}

// The line "%c %s %04.4d %02.2d-%02.2d:%02.2d:%02.2d.%03.3d %-35.35s %s\r\n"
// written by hand: formatting is most of a line's cost besides the write
// itself. The thread is taken modulo 10000 and the UTC clock's fields never
// exceed their columns, so each is exactly its padded width; the identifier
// is already cut to its column and the text to the room left in the line.
std::size_t composeLine(char *out, char letter, const char *code, unsigned thread,
                        const vqcmn::os::CivilTime &now, const char *id, const char *text) {
    char *const start = out;
    *out++ = letter;
    *out++ = ' ';
    out = putText(out, code, std::strlen(code));
    *out++ = ' ';
    out = putDigits(out, thread, 4);
    *out++ = ' ';
    out = putDigits(out, now.day, 2);
    *out++ = '-';
    out = putDigits(out, now.hour, 2);
    *out++ = ':';
    out = putDigits(out, now.minute, 2);
    *out++ = ':';
    out = putDigits(out, now.second, 2);
    *out++ = '.';
    out = putDigits(out, now.milliseconds, 3);
    *out++ = ' ';
    const std::size_t idLength = std::strlen(id);
    out = putText(out, id, idLength);
    std::memset(out, ' ', kIdColumn - idLength);
    out += kIdColumn - idLength;
    *out++ = ' ';
    out = putText(out, text, std::strlen(text));
    *out++ = '\r';
    *out++ = '\n';
    *out = '\0';
    return static_cast<std::size_t>(out - start);
}

} // namespace

VQCmnTrace::VQCmnTrace()
    : levels{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0}, timeValues{}, timerPeriodSet(0), file1(nullptr),
      file2(nullptr), currentFile(nullptr), maxFileSize(vqcmn::trace::kNoSecondFile),
      levelLetters{'E', 'W', 'I', ' '}, lineBuffer{}, expandBuffer{}, lineLength(0),
      lineCount(0), userGroupCode{}, handler(nullptr), failedLines(0) {
    // A growing map by address: objects enter and leave in constant time.
    // Its lookups compare the numbers stored in the entries, so it holds two
    // entries per chain before it grows: the chains, 16 bytes each, would
    // otherwise weigh half of the log's heap.
    VQCmnListConfig objects(Map | Grows | Lock | KeyNumber | DataValue, 10, 17);
    objectLog.create(&objects);
    VQCmnListEngine::setLoad(objectLog, 2);
    VQCmnListConfig comObjects(List | Lock | KeyText | DataValue, 10, 17);
    comObjectLog.create(&comObjects);
}

VQCmnTrace::~VQCmnTrace() {
    reportObjectLogs();
    objectLog.destroy();
    comObjectLog.destroy();
    setTraceHandler(nullptr);
    closeTraceFiles();
    // timerPeriodSet: this platform's timers need no resolution period, so
    // there is none to end.
}

void VQCmnTrace::setLevels(unsigned long error, unsigned long warning, unsigned long info,
                           unsigned long debug) {
    levels[Error].store(static_cast<std::uint32_t>(error), std::memory_order_relaxed);
    levels[Warning].store(static_cast<std::uint32_t>(warning), std::memory_order_relaxed);
    levels[Info].store(static_cast<std::uint32_t>(info), std::memory_order_relaxed);
    levels[Debug].store(static_cast<std::uint32_t>(debug), std::memory_order_relaxed);
}

void VQCmnTrace::trace(unsigned short level, unsigned long group, const char *objectId,
                       const char *text) {
    vqcmn::os::CivilTime now;
    vqcmn::os::utcNow(now);
    if (objectId == nullptr) {
        objectId = "";
    }
    if (text == nullptr) {
        text = "";
    }
    const char *code = getMaskString(group);

    // The column is cut by bytes, so it must not end inside a character; the
    // padding then fills it to 35 bytes.
    char idColumn[kIdColumn + 1];
    const char *id = vqcmn::trace::fitted(objectId, kIdColumn, idColumn);

    // A text that would push "\r\n" out of the line is cut so that the line
    // still ends with it.
    const std::size_t room = sizeof(lineBuffer) - 1 - kLineFrame - kIdColumn - std::strlen(code);
    char textCut[sizeof(lineBuffer)];
    const char *lineText = vqcmn::trace::fitted(text, room, textCut);

    const unsigned thread = static_cast<unsigned>(vqcmn::os::currentThreadId() % 10000);
    const std::size_t written =
        composeLine(lineBuffer, levelLetters[level & 3], code, thread, now, id, lineText);
    lineLength = static_cast<std::uint16_t>(written);

    vqcmn::os::debugOutput(lineBuffer);
    if (handler != nullptr) {
        handler->onTrace(lineBuffer, level, group, objectId, text);
    }
    writeToFile();
}

const char *VQCmnTrace::expand(const char *formatText, ...) {
    va_list arguments;
    va_start(arguments, formatText);
    const char *text = expandV(formatText, arguments);
    va_end(arguments);
    return text;
}

const char *VQCmnTrace::expandV(const char *formatText, va_list arguments) {
    if (formatText == nullptr) {
        expandBuffer[0] = '\0';
        return expandBuffer;
    }
    // The spare bytes behind the limit hold the whole character that
    // straddles it, so the cut can tell where that character ends.
    int written = std::vsnprintf(expandBuffer, sizeof(expandBuffer), formatText, arguments);
    if (written < 0) {
        expandBuffer[0] = '\0';
    } else if (static_cast<std::size_t>(written) > kExpandLimit) {
        expandBuffer[vqcmn::trace::fittingLength(expandBuffer, kExpandLimit)] = '\0';
    }
    return expandBuffer;
}

int VQCmnTrace::writeLine(unsigned short level, unsigned long group, const char *objectId,
                          const char *formatText, ...) {
    if (!isOn(level, group)) {
        return 0;
    }
    int written = 0;
    va_list arguments;
    va_start(arguments, formatText);
    lock.lock();
    try {
        trace(level, group, objectId, expandV(formatText, arguments));
        written = 1;
    } catch (...) {
        // Diagnostics never make the writer fail.
    }
    lock.unlock();
    va_end(arguments);
    return written;
}

const char *VQCmnTrace::getMaskString(unsigned long group) {
    // Groups are 32-bit values, as the mask test takes them: bits above
    // those of a long on LP64 name no group.
    const std::uint32_t bits = static_cast<std::uint32_t>(group);
    switch (bits) {
    case GroupOPC:
        return "OPC";
    case GroupOPA:
        return "OPA";
    case GroupREF:
        return "REF";
    case GroupENT:
        return "ENT";
    case GroupSRV:
        return "SRV";
    case GroupOLG:
        return "OLG";
    case GroupDSY:
        return "DSY";
    case GroupAll:
        return "ALL";
    case GroupUser1:
    case GroupUser2:
    case GroupUser3:
    case GroupUser4:
        if (handler != nullptr) {
            // The handler is promised four characters; it gets far more room,
            // zeroed, so that one that writes a longer code (or forgets the
            // zero) overruns nothing. The code column keeps at most three
            // characters of it, never half a character.
            char room[kUserCodeRoom] = {};
            handler->getUserMaskString(bits, room);
            room[sizeof(room) - 1] = '\0';
            const std::size_t kept = vqcmn::trace::fittingLength(room, sizeof(userGroupCode) - 1);
            std::memcpy(userGroupCode, room, kept);
            userGroupCode[kept] = '\0';
            return userGroupCode;
        }
        return "   ";
    default:
        return "   ";
    }
}

void VQCmnTrace::setTraceHandler(VQCmnTraceHandler *newHandler) {
    if (newHandler != nullptr) {
        newHandler->addRef();
    }
    // Writers read the handler under the lock.
    lock.lock();
    VQCmnTraceHandler *old = handler;
    handler = newHandler;
    lock.unlock();
    if (old != nullptr) {
        old->release();
    }
}

VQCmnTraceHandler *VQCmnTrace::getTraceHandler() {
    lock.lock();
    VQCmnTraceHandler *current = handler;
    if (current != nullptr) {
        current->addRef();
    }
    lock.unlock();
    return current;
}

const char *VQCmnTrace::elapsedTime() {
    std::uint32_t span = timeValues[1][1] - timeValues[0][1];
    elapsedText.format("%lu", static_cast<unsigned long>(span));
    const char *text = elapsedText;
    return text != nullptr ? text : "";
}
