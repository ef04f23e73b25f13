// SPDX-License-Identifier: Apache-2.0
// Files opened with the CreateFileA dispositions, for writing with the
// position at 0. The handle is the descriptor plus one, so that no handle is
// null and opening costs no allocation. Failures leave the Windows error code
// for GetLastError. The failure switch of the files makes the calls fail on
// demand for tests. The system calls are in Unix/file.inc; what is here is
// the part every system shares: the argument checks, the switch, the error
// codes and the rule that a write made whole is one write to the caller.
#include "platform/os/kernel.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vqcmn/platform.h>

#include "platform/os/failure_switch.h"

#include "platform/os/Unix/file.inc"

namespace vqcmn::os {
namespace {

int descriptorOf(void *file) noexcept {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(file)) - 1;
}

void *handleOf(int descriptor) noexcept {
    return reinterpret_cast<void *>(static_cast<std::intptr_t>(descriptor) + 1);
}

bool validHandle(void *file) noexcept {
    if (file == nullptr) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// The Windows code that CreateFileA, WriteFile, GetFileSizeEx,
// SetFilePointerEx and SetEndOfFile report for the same cause. EEXIST is
// only ever an existing file here (CREATE_NEW), which those calls report as
// ERROR_FILE_EXISTS; ERROR_ALREADY_EXISTS is their note beside a success.
std::uint32_t windowsError(int error) noexcept {
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EBUSY:
        return ERROR_BUSY;
    case EAGAIN:
        return ERROR_LOCK_VIOLATION;
    case EIO:
        return ERROR_IO_DEVICE;
    case ESPIPE:
        return ERROR_SEEK_ON_DEVICE;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ENXIO:
    case ENODEV:
        return ERROR_BAD_UNIT;
    case EOPNOTSUPP:
    case ENOSYS:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

bool failWith(int error) noexcept {
    setLastError(windowsError(error));
    return false;
}

bool failWithErrno() noexcept {
    return failWith(errno);
}

// A failure of the switch: errno as the system would leave it, and its code.
bool failInjected() noexcept {
    errno = fileFailures.error();
    return failWithErrno();
}

// ENOENT stands for a missing file or a missing directory on the way to it;
// Windows tells the two apart.
void failToOpen(const char *path, int error) noexcept {
    std::uint32_t code = windowsError(error);
    if (error == ENOENT) {
        constexpr std::size_t kDirectoryRoom = 4096;
        char directory[kDirectoryRoom];
        const char *slash = std::strrchr(path, '/');
        const std::size_t length = slash != nullptr ? static_cast<std::size_t>(slash - path) : 0;
        if (length > 0 && length < sizeof directory) {
            std::memcpy(directory, path, length);
            directory[length] = '\0';
            if (!isDirectory(directory)) {
                code = ERROR_PATH_NOT_FOUND;
            }
        }
    }
    setLastError(code);
}

} // namespace

void *fileOpen(const char *path, int disposition) noexcept {
    if (path == nullptr || disposition < kCreateNew || disposition > kTruncateExisting) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (fileFailures.fires()) {
        errno = fileFailures.error();
        failToOpen(path, errno);
        return nullptr;
    }
    // Whether the file was there decides ERROR_ALREADY_EXISTS, which
    // CreateFileA reports alongside success for the two "always" cases.
    const bool mayCreate = disposition == kCreateAlways || disposition == kOpenAlways;
    const bool existed = mayCreate && pathExists(path);
    const int descriptor = openForWriting(path, disposition);
    if (descriptor < 0) {
        failToOpen(path, errno);
        return nullptr;
    }
    setLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handleOf(descriptor);
}

bool fileWrite(void *file, const void *data, std::size_t size, bool mayReachSizeLimit,
               std::size_t *taken) noexcept {
    if (taken != nullptr) {
        *taken = 0;
    }
    if (!validHandle(file) || (data == nullptr && size != 0)) {
        return false;
    }
    if (fileFailures.fires()) {
        return failInjected();
    }
    const auto *bytes = static_cast<const char *>(data);
    std::size_t done = 0;
    bool guarded = mayReachSizeLimit;
    while (done < size) {
        const long written =
            guarded ? writeOnceWithoutSizeSignal(descriptorOf(file), bytes + done, size - done)
                    : writeOnce(descriptorOf(file), bytes + done, size - done);
        if (written <= 0) {
            if (taken != nullptr) {
                *taken = done;
            }
            // A file that takes nothing and reports no error cannot be
            // written: the same as a device error.
            return written < 0 ? failWithErrno() : failWith(EIO);
        }
        done += static_cast<std::size_t>(written);
        // A short write stopped at a limit (or a full disk): the rest starts
        // there, where a write raises the size signal.
        guarded = true;
    }
    if (taken != nullptr) {
        *taken = done;
    }
    return true;
}

bool fileSize(void *file, std::uint64_t &size) noexcept {
    if (!validHandle(file)) {
        return false;
    }
    if (fileFailures.fires()) {
        return failInjected();
    }
    return descriptorSize(descriptorOf(file), size) || failWithErrno();
}

bool fileSeek(void *file, std::int64_t offset, SeekFrom from, std::uint64_t *position) noexcept {
    if (!validHandle(file)) {
        return false;
    }
    if (fileFailures.fires()) {
        return failInjected();
    }
    return seekDescriptor(descriptorOf(file), offset, from, position) || failWithErrno();
}

bool fileTruncateHere(void *file) noexcept {
    if (!validHandle(file)) {
        return false;
    }
    if (fileFailures.fires()) {
        return failInjected();
    }
    return truncateAtPosition(descriptorOf(file)) || failWithErrno();
}

// Not a point of the failure switch: Linux frees the descriptor whatever
// close reports, so a failed close changes nothing a caller could handle.
void fileClose(void *file) noexcept {
    if (file != nullptr) {
        closeDescriptor(descriptorOf(file));
    }
}

std::uint64_t fileSizeLimit() noexcept {
    return processFileSizeLimit();
}

} // namespace vqcmn::os
