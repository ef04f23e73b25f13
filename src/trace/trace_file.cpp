// SPDX-License-Identifier: Apache-2.0
// The trace files: opening with the header, alternating, closing.
#include <vqcmn/trace.h>

#include "platform/os/kernel.h"
#include "trace/file_size_limit.h"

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
void *openTraceFile(const char *path, unsigned long creation, std::uint64_t &end) {
    void *file = vqcmn::os::fileOpen(path, static_cast<int>(creation));
    if (file != nullptr && !vqcmn::os::fileSeek(file, 0, vqcmn::os::SeekFrom::End, &end)) {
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
    std::uint64_t firstEnd = 0, secondEnd = 0;
    void *first = openTraceFile(file, creation, firstEnd);
    void *second = nullptr;
    if (secondFile != nullptr) {
        second = openTraceFile(secondFile, creation, secondEnd);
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
    filePosition = firstEnd;
    sizeLimit = vqcmn::os::fileSizeLimit();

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
    // with the process. A line is written whole or not at all: what a failed
    // write left of it is cut off again, so that the file never ends inside
    // a line. A failed write is only counted; the line went to the debugger
    // and the handler already.
    //
    // The position and the file-size limit are known here, so only a line
    // that could reach the limit pays for the write's guard against the size
    // signal. The limit is read again whenever a write fails and at every
    // 256th line; one lowered from outside meanwhile stops the next write
    // short, and the write guards its rest.
    const bool mayReachLimit = lineLength > sizeLimit || filePosition > sizeLimit - lineLength;
    std::size_t taken = 0;
    if (vqcmn::os::fileWrite(currentFile, lineBuffer, lineLength, mayReachLimit, &taken)) {
        filePosition += lineLength;
    } else {
        failedLines.fetch_add(1, std::memory_order_relaxed);
        // Back to where the line began; a part that cannot be cut there is
        // written over by the next line.
        if (taken > 0 && !vqcmn::os::fileSeek(currentFile, -static_cast<std::int64_t>(taken),
                                              vqcmn::os::SeekFrom::Current, nullptr)) {
            filePosition += taken; // the part stays: the file gives no other choice
        } else if (taken > 0) {
            vqcmn::os::fileTruncateHere(currentFile);
        }
        sizeLimit = vqcmn::os::fileSizeLimit();
    }
    ++lineCount;
    if ((lineCount & 0xFF) != 0) {
        return;
    }
    sizeLimit = vqcmn::os::fileSizeLimit();
    if (file2 == nullptr) {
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
            filePosition = 0;
        }
    }
}
