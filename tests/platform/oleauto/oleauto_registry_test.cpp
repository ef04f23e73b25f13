// SPDX-License-Identifier: Apache-2.0
// GUID text, the read-only registry of interface names, and clipboard
// format names.
#include <vqcmn/oleauto.h>
#include <vqcmn/platform.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each 16-bit unit is cut down to a char, which keeps ASCII intact, and GUID text needs no more
// than that. The text must be non-null and end in a zero unit, because the loop reads the first
// unit before it checks anything else.
std::string narrow(const OLECHAR *text) {
    std::string out;
    for (; *text != 0; ++text) {
        out += static_cast<char>(*text);
    }
    return out;
}

// The fields use different digits, letters included, so swapped bytes or lower-case output would
// show in the text. The last array spans two groups: 01 23 becomes "0123" and the other six bytes
// become "456789ABCDEF".
const IID kSample = {0x12AB34CD, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

TEST(OleGuid, TextIsBracedUpperCaseHex) {
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromIID(IID_IUnknown, &text), S_OK);
    EXPECT_EQ(narrow(text), "{00000000-0000-0000-C000-000000000046}");
    // StringFromIID allocates a new text for each call, so this one has to be freed before the
    // next call overwrites the pointer.
    CoTaskMemFree(text);
    ASSERT_EQ(StringFromIID(kSample, &text), S_OK);
    EXPECT_EQ(narrow(text), "{12AB34CD-9ABC-DEF0-0123-456789ABCDEF}");
    CoTaskMemFree(text);
    ASSERT_EQ(StringFromIID(IID_IEnumString, &text), S_OK);
    EXPECT_EQ(narrow(text), "{00000101-0000-0000-C000-000000000046}");
    CoTaskMemFree(text);

    // 39 units are 32 hex digits, 4 hyphens, 2 braces and the terminating zero. StringFromGUID2
    // counts that zero in its result, and one unit less gives 0.
    OLECHAR buffer[39];
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 39), 39);
    EXPECT_EQ(narrow(buffer), "{12AB34CD-9ABC-DEF0-0123-456789ABCDEF}");
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 38), 0);

    VQCmnTestAllocationFailures failing(0, 1);
    // The pointer starts out non-null, so the check below proves that the failing call itself
    // stores null.
    text = reinterpret_cast<LPOLESTR>(buffer);
    EXPECT_EQ(StringFromIID(kSample, &text), E_OUTOFMEMORY);
    EXPECT_EQ(text, nullptr);
}

// The registered names are shared by the whole process. TearDown takes the sample's name out
// again, because the first test starts by expecting ERROR_FILE_NOT_FOUND for it, whatever order
// the tests run in.
class OleRegistry : public ::testing::Test {
protected:
    void TearDown() override { VQCmnRegisterInterfaceName(kSample, nullptr); }

    // Fixes the root key so that the tests vary only the subkey and the buffer. size goes both
    // ways: the capacity in bytes on entry, the bytes needed on return.
    static LONG query(const char *subKey, char *value, LONG *size) {
        return RegQueryValueA(HKEY_CLASSES_ROOT, subKey, value, size);
    }
};

TEST_F(OleRegistry, ReadsTheRegisteredNameOfAnInterface) {
    const char *key = "Interface\\{12AB34CD-9ABC-DEF0-0123-456789ABCDEF}";
    char value[100] = "untouched";
    LONG size = sizeof(value);
    EXPECT_EQ(query(key, value, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(value, "untouched");

    ASSERT_EQ(VQCmnRegisterInterfaceName(kSample, "IOPCSample"), S_OK);
    // The earlier call may have changed size, so the capacity is set again before the query.
    size = sizeof(value);
    ASSERT_EQ(query(key, value, &size), ERROR_SUCCESS);
    EXPECT_STREQ(value, "IOPCSample");
    EXPECT_EQ(size, 11) << "bytes with the terminating zero";
    // Key names compare without letter case.
    size = sizeof(value);
    EXPECT_EQ(query("INTERFACE\\{12ab34cd-9abc-def0-0123-456789abcdef}", value, &size),
              ERROR_SUCCESS);

    // Size only, a buffer too small (nothing written), an exact fit.
    size = 0;
    EXPECT_EQ(query(key, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 11);
    std::strcpy(value, "untouched");
    // Ten bytes hold the letters of "IOPCSample" but not its terminating zero. The call reports
    // the 11 it needs and leaves the buffer alone instead of cutting the name.
    size = 10;
    EXPECT_EQ(query(key, value, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 11);
    EXPECT_STREQ(value, "untouched");
    size = 11;
    EXPECT_EQ(query(key, value, &size), ERROR_SUCCESS);
    EXPECT_STREQ(value, "IOPCSample");

    // Replacing and removing.
    ASSERT_EQ(VQCmnRegisterInterfaceName(kSample, "IRenamed"), S_OK);
    size = sizeof(value);
    ASSERT_EQ(query(key, value, &size), ERROR_SUCCESS);
    EXPECT_STREQ(value, "IRenamed");
    // Registering an empty name removes the entry; it does not store an empty value.
    ASSERT_EQ(VQCmnRegisterInterfaceName(kSample, ""), S_OK);
    size = sizeof(value);
    EXPECT_EQ(query(key, value, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(OleRegistry, MalformedKeysAndOtherRootsFindNothing) {
    // The name is registered first, so a failed lookup below comes from the form of the key and
    // not from a missing entry.
    ASSERT_EQ(VQCmnRegisterInterfaceName(kSample, "IOPCSample"), S_OK);
    char value[100];
    LONG size = sizeof(value);
    for (const char *key : {"Interface\\{12AB34CD-9ABC-DEF0-0123-456789ABCDEF}x",
                            "Interface\\{12AB34CD-9ABC-DEF0-0123-456789ABCDE}",
                            "Interface\\12AB34CD-9ABC-DEF0-0123-456789ABCDEF",
                            "Interface\\{12AB34CD_9ABC-DEF0-0123-456789ABCDEF}",
                            "Interface\\{12AB34CD-9ABC-DEF0-0123-456789ABCDEG}",
                            "CLSID\\{12AB34CD-9ABC-DEF0-0123-456789ABCDEF}", "Interface", ""}) {
        EXPECT_EQ(query(key, value, &size), ERROR_FILE_NOT_FOUND) << key;
    }
    // A null subkey counts as a key that is not found, while a null size is an invalid parameter
    // even for a key that exists.
    EXPECT_EQ(query(nullptr, value, &size), ERROR_FILE_NOT_FOUND);
    const char *key = "Interface\\{12AB34CD-9ABC-DEF0-0123-456789ABCDEF}";
    EXPECT_EQ(query(key, value, nullptr), ERROR_INVALID_PARAMETER);
    // The key is registered, yet a root other than HKEY_CLASSES_ROOT is refused by its handle
    // before the name can matter.
    EXPECT_EQ(RegQueryValueA(reinterpret_cast<HKEY>(0x80000002u), key, value, &size),
              ERROR_INVALID_HANDLE);
}

TEST_F(OleRegistry, OutOfMemoryKeepsTheOldName) {
    ASSERT_EQ(VQCmnRegisterInterfaceName(kSample, "IOld"), S_OK);
    {
        // The inner block ends the forced failure before the query, which then runs with normal
        // allocation.
        VQCmnTestAllocationFailures failing(0, 1);
        EXPECT_EQ(VQCmnRegisterInterfaceName(kSample, "INew"), E_OUTOFMEMORY);
    }
    char value[16];
    LONG size = sizeof(value);
    ASSERT_EQ(query("Interface\\{12AB34CD-9ABC-DEF0-0123-456789ABCDEF}", value, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, "IOld");
}

TEST(OleClipboard, NamesRegisterOnceWithoutLetterCase) {
    const UINT first = RegisterClipboardFormatA("VQCmn Test Format");
    // Registered formats get ids from 0xC000 to 0xFFFF, so 0 is free to report a failed
    // registration, as for the empty and null names below.
    EXPECT_GE(first, 0xC000u);
    EXPECT_LE(first, 0xFFFFu);
    EXPECT_EQ(RegisterClipboardFormatA("vqcmn TEST format"), first);
    const UINT second = RegisterClipboardFormatA("VQCmn Other Format");
    EXPECT_NE(second, first);
    EXPECT_GE(second, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
    EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);

    char name[100];
    // The result counts the 17 characters without the terminating zero, although the size passed
    // in has to leave room for it.
    EXPECT_EQ(GetClipboardFormatNameA(first, name, 99), 17);
    EXPECT_STREQ(name, "VQCmn Test Format") << "the first spelling is kept";
    // The count includes the terminating zero.
    EXPECT_EQ(GetClipboardFormatNameA(first, name, 6), 5);
    EXPECT_STREQ(name, "VQCmn");
}

TEST(OleClipboard, UnnamedFormatsWriteNothing) {
    char name[100] = "untouched";
    // The values include predefined formats and both sides of the registered range: 0xBFFF lies
    // just below it and 0x10000 just above. 0xFFFF is inside but has no name here.
    for (const UINT format : {UINT{CF_TEXT}, UINT{CF_UNICODETEXT}, UINT{CF_DIBV5}, UINT{0x80},
                              UINT{0x200}, UINT{0xBFFF}, UINT{0xFFFF}, UINT{0x10000}}) {
        EXPECT_EQ(GetClipboardFormatNameA(format, name, 99), 0) << format;
        EXPECT_STREQ(name, "untouched");
    }
    // This gives the existing id if another test has registered the name already, so the test
    // works alone or after the others.
    const UINT format = RegisterClipboardFormatA("VQCmn Test Format");
    EXPECT_EQ(GetClipboardFormatNameA(format, name, 0), 0);
    // One byte would hold only the terminating zero, so the call returns 0 and does not write even
    // that.
    EXPECT_EQ(GetClipboardFormatNameA(format, name, 1), 0);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(GetClipboardFormatNameA(format, nullptr, 99), 0);
}

TEST(OleClipboard, ACutNeverSplitsAUtf8Character) {
    const UINT format = RegisterClipboardFormatA("ab\xC3\xA4"); // "abä"
    char name[8];
    // Four bytes leave three for text, which would end between C3 and A4. The cut moves back to
    // the last whole character and returns 2; with five bytes all four fit.
    EXPECT_EQ(GetClipboardFormatNameA(format, name, 4), 2);
    EXPECT_STREQ(name, "ab");
    EXPECT_EQ(GetClipboardFormatNameA(format, name, 5), 4);
    EXPECT_STREQ(name, "ab\xC3\xA4");
}

TEST(OleClipboard, ThreadsRegisteringTheSameNamesAgreeOnTheIds) {
    constexpr int kThreads = 4;
    constexpr int kNames = 50;
    // Every row has its full size before the threads start and each thread writes only its own
    // row, so the ids need no lock.
    std::vector<std::vector<UINT>> ids(kThreads, std::vector<UINT>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ids] {
            for (int n = 0; n < kNames; ++n) {
                const std::string name = "VQCmn Shared " + std::to_string(n);
                ids[t][n] = RegisterClipboardFormatA(name.c_str());
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int n = 0; n < kNames; ++n) {
        EXPECT_GE(ids[0][n], 0xC000u);
        for (int t = 1; t < kThreads; ++t) {
            EXPECT_EQ(ids[t][n], ids[0][n]) << n;
        }
        // Compares each id with all earlier ones, because agreement between threads alone would
        // also hold if different names shared an id.
        for (int m = 0; m < n; ++m) {
            EXPECT_NE(ids[0][m], ids[0][n]);
        }
    }
}

} // namespace
