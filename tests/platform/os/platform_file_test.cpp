// SPDX-License-Identifier: Apache-2.0
// Files: the five dispositions on present and missing files, the position
// after opening, writing, size, seek and truncation, and the failures.
#include "platform/os/kernel.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <vqcmn/platform.h>

namespace {

using namespace vqcmn::os;

// Runs the file calls of the kernel layer against real files in a temporary directory that each
// test gets for itself. Tests take their names from path(), which also records them for the
// clean-up in TearDown. They open a file, act on the handle, then check both the last error and
// the bytes on disk. Those bytes are written and read back through standard streams, so the checks
// do not depend on the calls under test. One test forces errors through a failure switch, which
// has to be cleared again before the next ordinary call.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/vqcmn-file-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so the files go first. Names that were recorded
        // but never created just make unlink fail, and that result is ignored.
        for (const std::string &path : created_) {
            ::unlink(path.c_str());
        }
        ::rmdir(directory_.c_str());
    }

    // The name is recorded before the file exists, so a test that stops at a failed assertion is
    // still cleaned up. The result is a copy because a later push_back may move the strings.
    std::string path(const std::string &name) {
        created_.push_back(directory_ + "/" + name);
        return created_.back();
    }
    static void writeContent(const std::string &file, const std::string &content) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the code under test opens it.
        std::ofstream(file, std::ios::binary) << content;
    }
    static bool exists(const std::string &file) { return ::access(file.c_str(), F_OK) == 0; }
    // A missing file gives an empty string, just like an empty one, so tests that expect no file
    // use exists() instead.
    static std::string content(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string directory_;
    std::vector<std::string> created_;
};

TEST_F(FileTest, DispositionsOnPresentAndMissingFiles) {
    struct Case {
        const char *name;
        int disposition;
        bool present;
        bool opens;
        // Checked after successful opens as well: ERROR_ALREADY_EXISTS beside a valid handle tells
        // the caller that the file was there before.
        DWORD error;
        std::uint64_t sizeAfterOpen;
        // Null means that the file must not exist afterwards.
        const char *contentAfterWrite; // after writing "HE" at the opening position
    };
    const std::vector<Case> cases = {
        {"create new, present", kCreateNew, true, false, ERROR_FILE_EXISTS, 0, "hello"},
        {"create new, missing", kCreateNew, false, true, ERROR_SUCCESS, 0, "HE"},
        {"create always, present", kCreateAlways, true, true, ERROR_ALREADY_EXISTS, 0, "HE"},
        {"create always, missing", kCreateAlways, false, true, ERROR_SUCCESS, 0, "HE"},
        {"open existing, present", kOpenExisting, true, true, ERROR_SUCCESS, 5, "HEllo"},
        {"open existing, missing", kOpenExisting, false, false, ERROR_FILE_NOT_FOUND, 0, nullptr},
        {"open always, present", kOpenAlways, true, true, ERROR_ALREADY_EXISTS, 5, "HEllo"},
        {"open always, missing", kOpenAlways, false, true, ERROR_SUCCESS, 0, "HE"},
        {"truncate existing, present", kTruncateExisting, true, true, ERROR_SUCCESS, 0, "HE"},
        {"truncate existing, missing", kTruncateExisting, false, false, ERROR_FILE_NOT_FOUND, 0,
         nullptr},
    };
    int index = 0;
    for (const Case &c : cases) {
        // A new name for each row, so no row sees a file left by the one before.
        const std::string file = path("case" + std::to_string(index++));
        if (c.present) {
            writeContent(file, "hello");
        }
        // No row expects this value, so the ERROR_SUCCESS rows pass only if fileOpen itself resets
        // the last error.
        SetLastError(0xDEAD);
        void *handle = fileOpen(file.c_str(), c.disposition);
        EXPECT_EQ(handle != nullptr, c.opens) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        if (handle != nullptr) {
            // 99 is neither of the expected sizes, 0 and 5, so a call that returns true without
            // storing a size is noticed.
            std::uint64_t size = 99;
            EXPECT_TRUE(fileSize(handle, size)) << c.name;
            EXPECT_EQ(size, c.sizeAfterOpen) << c.name;
            // Shows that the position after opening is 0: the kept "hello" becomes "HEllo", while
            // a new or emptied file holds just "HE".
            EXPECT_TRUE(fileWrite(handle, "HE", 2)) << c.name;
            fileClose(handle);
        }
        // Also runs when the open failed: the refused "create new" must leave "hello" untouched.
        if (c.contentAfterWrite != nullptr) {
            EXPECT_EQ(content(file), c.contentAfterWrite) << c.name;
        } else {
            EXPECT_FALSE(exists(file)) << c.name;
        }
    }
}

TEST_F(FileTest, SeekAndTruncateAtThePosition) {
    const std::string file = path("cut");
    void *handle = fileOpen(file.c_str(), kCreateAlways);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(fileWrite(handle, "abcdefgh", 8));
    std::uint64_t position = 0;
    ASSERT_TRUE(fileSeek(handle, 3, SeekFrom::Begin, &position));
    EXPECT_EQ(position, 3u);
    // Relative to the 3 reached before, so 3 + 2 = 5. The cut then keeps "abcde".
    ASSERT_TRUE(fileSeek(handle, 2, SeekFrom::Current, &position));
    EXPECT_EQ(position, 5u);
    ASSERT_TRUE(fileTruncateHere(handle));
    std::uint64_t size = 0;
    ASSERT_TRUE(fileSize(handle, size));
    EXPECT_EQ(size, 5u);
    ASSERT_TRUE(fileSeek(handle, 0, SeekFrom::End, &position));
    EXPECT_EQ(position, 5u);
    // Lands on offset 4, the "e". A null result pointer is allowed when the new position is not
    // wanted.
    ASSERT_TRUE(fileSeek(handle, -1, SeekFrom::End, nullptr));
    ASSERT_TRUE(fileWrite(handle, "XY", 2)); // overwrites the last byte and grows by one
    // The position is 6 after the write, so this would end at -94, before the start of the file.
    EXPECT_FALSE(fileSeek(handle, -100, SeekFrom::Current, &position));
    fileClose(handle);
    EXPECT_EQ(content(file), "abcdXY");
}

TEST_F(FileTest, FailuresAreReportedNotCrashed) {
    // Here a directory on the way is missing, which gives a different code from a missing last
    // name (ERROR_FILE_NOT_FOUND).
    const std::string missingDirectory = directory_ + "/no-such-dir/file";
    for (int disposition :
         {kCreateNew, kCreateAlways, kOpenExisting, kOpenAlways, kTruncateExisting}) {
        SetLastError(0);
        EXPECT_EQ(fileOpen(missingDirectory.c_str(), disposition), nullptr) << disposition;
        EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND}) << disposition;
    }
    const std::string file = path("bad");
    // The directory exists and the name is free, so only the disposition can be the cause of the
    // refusal. No file may be left behind either.
    for (int disposition : {0, 6, -1}) {
        SetLastError(0);
        EXPECT_EQ(fileOpen(file.c_str(), disposition), nullptr) << disposition;
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER}) << disposition;
    }
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(fileOpen(nullptr, kOpenAlways), nullptr);
    EXPECT_EQ(fileOpen(directory_.c_str(), kOpenExisting), nullptr); // a directory is no file
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});

    std::uint64_t size = 0;
    EXPECT_FALSE(fileWrite(nullptr, "x", 1));
    EXPECT_FALSE(fileSize(nullptr, size));
    EXPECT_FALSE(fileSeek(nullptr, 0, SeekFrom::Begin, nullptr));
    EXPECT_FALSE(fileTruncateHere(nullptr));
    // The last error was ERROR_ACCESS_DENIED before the four null-handle calls, so one of them has
    // set this code.
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    fileClose(nullptr);

    // A device that is always full fails the write.
    if (void *full = fileOpen("/dev/full", kOpenExisting)) {
        // Opening the device is the condition for this check, so a system without it skips the
        // block.
        EXPECT_FALSE(fileWrite(full, "x", 1));
        fileClose(full);
    }
}

// Each errno a file call can meet gives the Windows code of the same cause,
// whichever call met it; unknown ones ERROR_INVALID_PARAMETER.
TEST_F(FileTest, ErrnoBecomesTheWindowsCode) {
    const struct {
        int error;
        DWORD code;
    } cases[] = {
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {EROFS, ERROR_WRITE_PROTECT},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EISDIR, ERROR_ACCESS_DENIED},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {EEXIST, ERROR_FILE_EXISTS},
        {EFBIG, ERROR_FILE_TOO_LARGE},
        {EIO, ERROR_IO_DEVICE},
        {EBUSY, ERROR_BUSY},
        {ETXTBSY, ERROR_SHARING_VIOLATION},
        {EAGAIN, ERROR_LOCK_VIOLATION},
        {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {ESPIPE, ERROR_SEEK_ON_DEVICE},
        {EPIPE, ERROR_BROKEN_PIPE},
        {ENXIO, ERROR_BAD_UNIT},
        {ENODEV, ERROR_BAD_UNIT},
        {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {EDOM, ERROR_INVALID_PARAMETER},
    };
    const std::string file = path("codes");
    void *handle = fileOpen(file.c_str(), kCreateAlways);
    ASSERT_NE(handle, nullptr);
    std::uint64_t size = 0;
    // The calls share one handle that stays open through all rows, so an injected failure must not
    // close or spoil it. The lambdas reduce each call to a bool for the common check.
    const std::vector<std::pair<const char *, std::function<bool()>>> calls = {
        {"open", [&] { return fileOpen(file.c_str(), kOpenExisting) != nullptr; }},
        {"write", [&] { return fileWrite(handle, "x", 1); }},
        {"size", [&] { return fileSize(handle, size); }},
        {"seek", [&] { return fileSeek(handle, 0, SeekFrom::End, nullptr); }},
        {"cut", [&] { return fileTruncateHere(handle); }},
    };
    for (const auto &c : cases) {
        for (const auto &[name, call] : calls) {
            // Armed anew for each call, with no passes and one failure, so the very next file call
            // meets this errno.
            setFileFailures(0, 1, c.error);
            SetLastError(0xDEAD);
            EXPECT_FALSE(call()) << name << ", errno " << c.error;
            EXPECT_EQ(GetLastError(), c.code) << name << ", errno " << c.error;
            // Switched off before the next round, so that a failure not used up cannot hit another
            // call or the final close.
            setFileFailures(0, 0, 0);
        }
    }
    fileClose(handle);

    // The same codes from the system itself.
    const std::string tooLong = directory_ + "/" + std::string(300, 'n');
    // 300 characters are more than the 255 bytes that common Linux file systems allow for one
    // name.
    EXPECT_EQ(fileOpen(tooLong.c_str(), kCreateAlways), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILENAME_EXCED_RANGE});
    // "codes" is a regular file, so using it as a directory makes the system report ENOTDIR.
    const std::string belowAFile = file + "/x";
    EXPECT_EQ(fileOpen(belowAFile.c_str(), kCreateAlways), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});
    const std::string present = path("present");
    writeContent(present, "x");
    EXPECT_EQ(fileOpen(present.c_str(), kCreateNew), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_EXISTS});
}

} // namespace
