// SPDX-License-Identifier: Apache-2.0
// The trace files: opening with the header, alternating, closing.
#include <vqcmn/trace.h>

#include "platform/os/kernel.h"
#include "trace/trace_file.h"

namespace {

// The build number is a text of the build settings; the header line shows it
// as a number.
constexpr unsigned long parseBuildNumber(const char *text) {
    unsigned long number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + static_cast<unsigned long>(*text - '0');
    }
    return number;
}

constexpr unsigned long kBuildNumber = parseBuildNumber(VQCMN_BUILD_NUMBER_TEXT);

// What was built, for the header: the build type (CMake's configuration,
// empty when none was chosen) and the kind of library.
constexpr const char *kBuildType =
    VQCMN_BUILD_TYPE_TEXT[0] != '\0' ? VQCMN_BUILD_TYPE_TEXT : "No build type";
#ifdef VQCMN_STATIC
constexpr const char *kLibraryKind = "Static";
#else
constexpr const char *kLibraryKind = "Shared";
#endif

// Opens a trace file and places the position behind what it holds already,
// so that a file kept by its disposition is continued, not overwritten. A
// file whose end cannot be reached is not opened: writing from its start
// would destroy the lines it keeps.
void *openTraceFile(const char *path, unsigned long creation) {
    void *file = vqcmn::os::fileOpen(path, static_cast<int>(creation));
    if (file != nullptr && !vqcmn::os::fileSeek(file, 0, vqcmn::os::SeekFrom::End, nullptr)) {
        vqcmn::os::fileClose(file);
        return nullptr;
    }
    return file;
}

} // namespace

int VQCmnTrace::setFile(const char *file, const char *secondFile, unsigned long maxSize,
                        unsigned long creation) {
    // Under the lock, so that no writer meets a closed or half-opened file;
    // the lock is recursive and is kept over the header lines, so that they
    // come first in the new file.
    lock.lock();
    closeTraceFiles();
    if (file == nullptr) {
        lock.unlock();
        return 1;
    }
    void *first = openTraceFile(file, creation);
    void *second = nullptr;
    if (secondFile != nullptr) {
        second = openTraceFile(secondFile, creation);
        if (first == nullptr || second == nullptr) {
            vqcmn::os::fileClose(first);
            vqcmn::os::fileClose(second);
            lock.unlock();
            return 0;
        }
        // The size is kept in 32 bits: a larger limit is the largest one
        // rather than whatever its low bits happen to say.
        maxFileSize = maxSize < vqcmn::trace::kNoSecondFile ? static_cast<std::uint32_t>(maxSize)
                                                            : vqcmn::trace::kNoSecondFile;
    } else {
        maxFileSize = vqcmn::trace::kNoSecondFile;
        if (first == nullptr) {
            lock.unlock();
            return 0;
        }
    }
    file1 = first;
    file2 = second;
    currentFile = file1;

    if (levels[Info].load(std::memory_order_relaxed) != 0) {
        writeLine(Info, GroupAll, "INFO", "%s", VQCMN_BANNER_TEXT);
        writeLine(Info, GroupAll, "INFO", "Version %s Build %lu", VQCMN_VERSION_TEXT, kBuildNumber);
        writeLine(Info, GroupAll, "INFO", "%s", kBuildType);
        writeLine(Info, GroupAll, "INFO", "%s", kLibraryKind);
        writeLine(Info, GroupAll, "INFO", "%s", "ASCII");
    }
    lock.unlock();
    return 1;
}

void VQCmnTrace::closeTraceFiles() {
    if (file1 != nullptr) {
        vqcmn::os::fileClose(file1);
        file1 = nullptr;
    }
    if (file2 != nullptr) {
        vqcmn::os::fileClose(file2);
        file2 = nullptr;
    }
    currentFile = nullptr;
}

void VQCmnTrace::writeToFile() {
    if (currentFile == nullptr) {
        return;
    }
    // Straight to the system: a line in a user-space buffer would be lost
    // with the process. A failed write is only counted; the line went to the
    // debugger and the handler already.
    if (!vqcmn::os::fileWrite(currentFile, lineBuffer, lineLength)) {
        failedLines.fetch_add(1, std::memory_order_relaxed);
    }
    ++lineCount;
    if (file2 == nullptr || (lineCount & 0xFF) != 0) {
        return;
    }
    // The switch happens only when the other file could be emptied: lines
    // written over an old file that kept its tail would end among stale
    // ones. Otherwise the current file goes on and the next check tries
    // again.
    std::uint64_t size = 0;
    if (vqcmn::os::fileSize(currentFile, size) && size > maxFileSize) {
        void *other = currentFile == file1 ? file2 : file1;
        if (vqcmn::os::fileSeek(other, 0, vqcmn::os::SeekFrom::Begin, nullptr) &&
            vqcmn::os::fileTruncateHere(other)) {
            currentFile = other;
        }
    }
}
