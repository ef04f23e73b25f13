// SPDX-License-Identifier: Apache-2.0
// VQCmnTrace: the one diagnostic channel of the library and of what is built
// on it; VQCmnTraceHandler: the application's hook into it.
//
// A trace line has a level (VQCmnTraceLevel), a group (VQCmnTraceGroup), the
// identifier of the object that writes it and a text. A line is written only
// when the mask of its level has its group. Each line goes to the debugger
// output, to the installed handler's onTrace and to the current trace file;
// with two files and a size limit the files take turns, the one switched to
// being emptied first. Every line reaches the operating system as it is
// written, so a crash loses none.
//
// The writing protocol, used by every writer: test the mask (isOn, without a
// lock), take `lock`, format the text with `expand`, call `trace`, give `lock`
// back, catching whatever the formatting or writing throws. writeLine does all
// of it for one line. `trace` and `expand` share the trace's buffers and must
// run under `lock`; a handler's onTrace runs under it and must not write
// trace lines itself.
//
// The object log (`objectLog`) lists the live objects while the Debug mask has
// GroupOLG; at its end the trace reports them, and the entries of
// `comObjectLog`, which other libraries fill. One trace exists per process,
// made by initVQCmn; getOPCTrace and getVQCmnTrace return it. A trace is not
// copyable. Failures to open files are reported by setFile's result; a line
// a file does not take (disk full, file-size limit) is counted
// (getFailedLineCount) and the trace goes on. Nothing here throws but the
// constructor (out of memory) and trace, which passes on what a handler
// throws; writeLine catches it.
//
// When the process ends (exit() or the return from main) other threads may
// still write lines: the library then reports the object log and closes the
// files (closeAtProcessEnd) but keeps the trace, whose later lines reach the
// debugger output only.
#ifndef VQCMN_TRACE_H
#define VQCMN_TRACE_H

#include <vqcmn/export.h>
#include <vqcmn/frame.h>
#include <vqcmn/list.h>
#include <vqcmn/object.h>
#include <vqcmn/string.h>
#include <vqcmn/sync.h>
#include <vqcmn/thread_annotations.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The level and the group of a line. Their enumerators are also global names
// unless VQCMN_NO_GLOBAL_ENUMERATORS is defined (then vqcmn::Info,
// vqcmn::GroupREF, ...).
namespace vqcmn {
// The level of a line; the index of its mask in VQCmnTrace::levels.
enum TraceLevel : unsigned short {
    Error = 0,
    Warning = 1,
    Info = 2,
    Debug = 3,
};

// The group of a line: one bit, or all of them.
enum TraceGroup : unsigned long {
    GroupOPC = 0x00000001,
    GroupOPA = 0x00000002,
    // Creation, destruction and reference counts of objects.
    GroupREF = 0x00000008,
    GroupENT = 0x00000010,
    GroupSRV = 0x00000200,
    // The object log.
    GroupOLG = 0x04000000,
    GroupDSY = 0x08000000,
    // Named by the trace handler (getUserMaskString).
    GroupUser1 = 0x10000000,
    GroupUser2 = 0x20000000,
    GroupUser3 = 0x40000000,
    GroupUser4 = 0x80000000,
    GroupAll = 0xFFFFFFFF,
};
} // namespace vqcmn
using VQCmnTraceLevel = vqcmn::TraceLevel;
using VQCmnTraceGroup = vqcmn::TraceGroup;
#ifndef VQCMN_NO_GLOBAL_ENUMERATORS
using enum vqcmn::TraceLevel;
using enum vqcmn::TraceGroup;
#endif

class VQCmnTraceHandler;

class VQCMN_API VQCmnTrace {
public:
    // Error and Warning masks all groups, Info and Debug none; no file, no
    // handler. Throws VQCmnException (1, "Out of memory") when a list cannot
    // be made.
    VQCmnTrace();
    // Reports and empties the object logs (with GroupOLG in the Debug mask),
    // releases the handler and closes the files.
    ~VQCmnTrace();
    VQCmnTrace(const VQCmnTrace &) = delete;
    VQCmnTrace &operator=(const VQCmnTrace &) = delete;

    // Stores the four masks (without the lock: masks are read without it).
    void setLevels(unsigned long error, unsigned long warning, unsigned long info,
                   unsigned long debug);

    // The mask test of the writing protocol.
    bool isOn(unsigned short level, unsigned long group) const {
        return (levels[level & 3].load(std::memory_order_relaxed) &
                static_cast<std::uint32_t>(group)) != 0;
    }

    // Writes one line to the debugger, the handler and the file; tests no
    // mask and takes no lock. level is 0 to 3. A text that would not fit the
    // line is cut (never inside a multi-byte character); so is an identifier
    // longer than its 35-byte column. The caller holds `lock`.
    void trace(unsigned short level, unsigned long group, const char *objectId, const char *text)
        VQCMN_REQUIRES(lock);

    // printf-style into expandBuffer, at most 400 characters (never cutting a
    // multi-byte character); valid until the next expand. Under `lock`.
    const char *expand(const char *formatText, ...) __attribute__((format(printf, 2, 3)));
    const char *expandV(const char *formatText, va_list arguments)
        __attribute__((format(printf, 2, 0)));

    // The whole writing protocol for one line: mask test, lock, expand, trace,
    // unlock; exceptions are caught. 1 when the line was written, else 0.
    int writeLine(unsigned short level, unsigned long group, const char *objectId,
                  const char *formatText, ...) __attribute__((format(printf, 5, 6)));

    // Closes the trace files, then opens file (and secondFile, alternating
    // with it once the current file passes maxSize bytes) with the creation
    // disposition of CreateFileA (1 create new, 2 create always, 3 open
    // existing, 4 open always, 5 truncate existing); where the disposition
    // keeps an existing file (3, 4) the new lines go after its content. With a
    // non-zero Info mask, writes five header lines.
    // Null file: no file, result 1. 0 when a file cannot be opened; then no
    // file is open.
    int setFile(const char *file, const char *secondFile, unsigned long maxSize,
                unsigned long creation);

    // The end of the process, where other threads may still write lines:
    // under the lock, reports the object logs (as the destructor does),
    // releases the handler and closes the files, but frees nothing, so the
    // trace stays usable and later lines reach the debugger output only. The
    // library calls it when the process ends; destruction still follows an
    // explicit exitVQCmn.
    void closeAtProcessEnd();

    // Installs handler (null allowed) with a reference of the trace's own,
    // then releases the old one.
    void setTraceHandler(VQCmnTraceHandler *newHandler);
    // The handler with a reference for the caller, or null.
    VQCmnTraceHandler *getTraceHandler();

    // The second value of timeValues[1] minus that of timeValues[0], "%lu".
    const char *elapsedTime();

    // Lines that went to an open trace file and that the file did not take
    // (disk full, I/O error, file-size limit, ...) since the trace was made.
    // Such a line still reached the debugger and the handler; the trace goes
    // on writing to the file with the next line. Any thread, without the lock.
    unsigned long getFailedLineCount() const { return failedLines.load(std::memory_order_relaxed); }

    // Masks by VQCmnTraceLevel; relaxed atomics, read without the lock.
    std::atomic<std::uint32_t> levels[4];
    // Serialises writers around formatting and writing a line.
    VQCmnSync lock;
    // Time measurements of the trace's users; see elapsedTime.
    std::uint32_t timeValues[2][3];
    // Nonzero when a user of the trace began a 1 ms timer period that the
    // trace is to end.
    unsigned char timerPeriodSet;
    // The live objects that registered themselves: plain values keyed by
    // their addresses in a growing map; the report lists them in the order
    // they entered.
    // Both logs are the trace's own headers, which do not lock by themselves:
    // users hold the list's lock() around every use.
    VQCmnListHeader objectLog;
    // Entries of other libraries, keyed by text, reported by key at the end.
    VQCmnListHeader comObjectLog;

protected:
    void closeTraceFiles() VQCMN_REQUIRES(lock);
    // The code of a group for the line ("REF", a user code, or 3 blanks).
    const char *getMaskString(unsigned long group) VQCMN_REQUIRES(lock);

    // Free for the trace's users; the library only keeps them.
    VQCmnString userTexts[5];
    // The text that elapsedTime returns.
    VQCmnString elapsedText;
    void *file1 VQCMN_GUARDED_BY(lock);
    void *file2 VQCMN_GUARDED_BY(lock);
    void *currentFile VQCMN_GUARDED_BY(lock);
    std::uint32_t maxFileSize VQCMN_GUARDED_BY(lock);
    char levelLetters[4];
    // The last line, with its "\r\n" and the terminating zero.
    char lineBuffer[500] VQCMN_GUARDED_BY(lock);
    // The last text formatted by expand.
    char expandBuffer[410];
    std::uint16_t lineLength VQCMN_GUARDED_BY(lock);
    // Lines written to files since construction.
    std::uint32_t lineCount VQCMN_GUARDED_BY(lock);
    char userGroupCode[4] VQCMN_GUARDED_BY(lock);
    VQCmnTraceHandler *handler VQCMN_GUARDED_BY(lock);

private:
    std::atomic<unsigned long> failedLines;
    // Where the current file's next line goes, and the process's file-size
    // limit as last read; under `lock`.
    std::uint64_t filePosition = 0;
    std::uint64_t sizeLimit = 0;

    void writeToFile() VQCMN_REQUIRES(lock);
    void reportObjectLogs() VQCMN_REQUIRES(lock);
};

// The application's hook: receives every trace line and names the user
// groups. Derive, override, install with VQCmnTrace::setTraceHandler.
class VQCMN_API VQCmnTraceHandler : public VQCmnObject {
public:
    // Type TypeCBK; the identifier reads "[CBK|address| TRACE]".
    VQCmnTraceHandler();
    VQCmnTraceHandler(const VQCmnTraceHandler &other) = default;
    VQCmnTraceHandler &operator=(const VQCmnTraceHandler &other) = default;

    // Each finished line (ending in "\r\n") and the arguments of trace;
    // runs under the trace's lock and must not write trace lines. Does
    // nothing here.
    virtual void onTrace(const char *line, unsigned short level, unsigned long group,
                         const char *objectId, const char *text);
    // Writes the code of a user group into code (at most three characters and
    // the zero): "U1" to "U4" here; nothing for other groups.
    virtual void getUserMaskString(unsigned long group, char *code);

protected:
    ~VQCmnTraceHandler() override;
};

#endif // VQCMN_TRACE_H
