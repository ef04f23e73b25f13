// Files opened with the CreateFileA dispositions, for writing with the
// position at 0. The handle is the descriptor plus one, so that no handle is
// null and opening costs no allocation. Failures leave the Windows error code
// for GetLastError. A fault switch, like the heap's, makes the calls fail on
// demand for tests.
#include "platform/kernel.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vqcmn/platform.h>

namespace vqcmn::os {
namespace {

// The fault switch: calls still let through, failures left, and the errno
// the failures report. The fast path reads one relaxed word.
std::atomic<bool> faultsArmed{false};
std::atomic<long> callsToPass{0};
std::atomic<long> faultsLeft{0};
std::atomic<long> faultsInjected{0};
std::atomic<int> faultError{EIO};

// True when this call is to fail; errno then holds the chosen error.
bool injectFault() noexcept {
    if (!faultsArmed.load(std::memory_order_relaxed)) {
        return false;
    }
    if (callsToPass.fetch_sub(1, std::memory_order_relaxed) > 0) {
        return false;
    }
    callsToPass.store(0, std::memory_order_relaxed);
    long left = faultsLeft.load(std::memory_order_relaxed);
    while (left > 0) {
        if (faultsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            faultsInjected.fetch_add(1, std::memory_order_relaxed);
            errno = faultError.load(std::memory_order_relaxed);
            return true;
        }
    }
    faultsArmed.store(false, std::memory_order_relaxed);
    return false;
}

// write(2) without the process's death: a write past the file-size limit
// (RLIMIT_FSIZE) raises SIGXFSZ, whose default action ends the process, and
// only then fails with EFBIG. The signal is held back in this thread for the
// call; the one the call raised is taken off again, so the failure is only a
// failed write. Dispositions are not touched, and a thread that blocks
// SIGXFSZ itself keeps the signal as it would without us. One raised before
// the call cannot be pending in this thread: it was not blocked, so it was
// delivered already; sigtimedwait takes this thread's own signals before the
// process's, so a process-wide one that waits for any thread stays.
ssize_t writeWithoutSizeSignal(int descriptor, const void *bytes, std::size_t size) noexcept {
    sigset_t sizeSignal;
    sigemptyset(&sizeSignal);
    sigaddset(&sizeSignal, SIGXFSZ);
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &sizeSignal, &previous) != 0) {
        return ::write(descriptor, bytes, size);
    }
    const ssize_t written = ::write(descriptor, bytes, size);
    const int error = errno;
    if (sigismember(&previous, SIGXFSZ) == 1) {
        return written; // blocked by the caller: nothing to undo
    }
    if (written < 0 && error == EFBIG) {
        const timespec now{0, 0};
        while (::sigtimedwait(&sizeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

int descriptorOf(void *file) noexcept {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(file)) - 1;
}

void *handleOf(int descriptor) noexcept {
    return reinterpret_cast<void *>(static_cast<std::intptr_t>(descriptor) + 1);
}

std::uint32_t windowsError(int error) noexcept {
    switch (error) {
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

bool failWithErrno() noexcept {
    setLastError(windowsError(errno));
    return false;
}

// ENOENT stands for a missing file or a missing directory on the way to it;
// Windows tells the two apart.
void failToOpen(const char *path) noexcept {
    const int error = errno;
    std::uint32_t code = windowsError(error);
    if (error == ENOENT) {
        char directory[PATH_MAX];
        const char *slash = std::strrchr(path, '/');
        const std::size_t length = slash != nullptr ? static_cast<std::size_t>(slash - path) : 0;
        if (length > 0 && length < sizeof directory) {
            std::memcpy(directory, path, length);
            directory[length] = '\0';
            struct stat status {};
            if (::stat(directory, &status) != 0 || !S_ISDIR(status.st_mode)) {
                code = ERROR_PATH_NOT_FOUND;
            }
        }
    }
    setLastError(code);
}

bool validHandle(void *file) noexcept {
    if (file == nullptr) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

int openFlags(int disposition) noexcept {
    switch (disposition) {
    case kCreateNew:
        return O_CREAT | O_EXCL;
    case kCreateAlways:
        return O_CREAT | O_TRUNC;
    case kOpenExisting:
        return 0;
    case kOpenAlways:
        return O_CREAT;
    case kTruncateExisting:
        return O_TRUNC;
    default:
        return -1;
    }
}

} // namespace

void *fileOpen(const char *path, int disposition) noexcept {
    const int flags = openFlags(disposition);
    if (path == nullptr || flags < 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Whether the file was there decides ERROR_ALREADY_EXISTS, which
    // CreateFileA reports alongside success for the two "always" cases.
    if (injectFault()) {
        failToOpen(path);
        return nullptr;
    }
    const bool mayCreate = (flags & O_CREAT) != 0 && (flags & O_EXCL) == 0;
    const bool existed = mayCreate && ::access(path, F_OK) == 0;
    int descriptor;
    do {
        descriptor = ::open(path, O_WRONLY | O_CLOEXEC | flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        failToOpen(path);
        return nullptr;
    }
    setLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handleOf(descriptor);
}

bool fileWrite(void *file, const void *data, std::size_t size) noexcept {
    if (!validHandle(file) || (data == nullptr && size != 0)) {
        return false;
    }
    if (injectFault()) {
        return failWithErrno();
    }
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = writeWithoutSizeSignal(descriptorOf(file), bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failWithErrno();
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool fileSize(void *file, std::uint64_t &size) noexcept {
    struct stat status {};
    if (!validHandle(file)) {
        return false;
    }
    if (injectFault()) {
        return failWithErrno();
    }
    if (::fstat(descriptorOf(file), &status) != 0) {
        return failWithErrno();
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool fileSeek(void *file, std::int64_t offset, SeekFrom from, std::uint64_t *position) noexcept {
    if (!validHandle(file)) {
        return false;
    }
    if (injectFault()) {
        return failWithErrno();
    }
    const int whence = from == SeekFrom::Begin     ? SEEK_SET
                       : from == SeekFrom::Current ? SEEK_CUR
                                                   : SEEK_END;
    const off_t reached = ::lseek(descriptorOf(file), static_cast<off_t>(offset), whence);
    if (reached < 0) {
        return failWithErrno();
    }
    if (position != nullptr) {
        *position = static_cast<std::uint64_t>(reached);
    }
    return true;
}

bool fileTruncateHere(void *file) noexcept {
    if (!validHandle(file)) {
        return false;
    }
    if (injectFault()) {
        return failWithErrno();
    }
    const int descriptor = descriptorOf(file);
    const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(descriptor, here) != 0) {
        return failWithErrno();
    }
    return true;
}

// Not a point of the fault switch: Linux frees the descriptor whatever close
// reports, so a failed close changes nothing a caller could handle.
void fileClose(void *file) noexcept {
    if (file != nullptr) {
        ::close(descriptorOf(file));
    }
}

void setFileFailures(long passes, long failures, int error) noexcept {
    callsToPass.store(passes, std::memory_order_relaxed);
    faultsLeft.store(failures, std::memory_order_relaxed);
    faultError.store(error, std::memory_order_relaxed);
    faultsInjected.store(0, std::memory_order_relaxed);
    faultsArmed.store(failures > 0, std::memory_order_relaxed);
}

long injectedFileFailures() noexcept {
    return faultsInjected.load(std::memory_order_relaxed);
}

} // namespace vqcmn::os
