// SPDX-License-Identifier: Apache-2.0
// The Windows names of the stand-in beside an application's own names of the
// same spelling: in C++ they are typed constants, which the application's
// scoped names hide, and they keep the types and values the macros had (and
// still have for a C compiler). This file compiling is half of the test.
#include <vqcmn/vqcmn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

// The names an application picks for its own purposes, after the header.
// GCC's -Wshadow reports the enumerators of a scoped enumeration that share
// a global name (a warning about hiding, which is what they are meant to do).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class Status { OK, ERROR_ACCESS_DENIED, E_FAIL, S_OK, FAILED };
#pragma GCC diagnostic pop
namespace app {
constexpr int S_OK = 0;
constexpr const char *E_FAIL = "failed";
enum Codes { CP_UTF8 = 7, ERROR_FILE_NOT_FOUND = -2, DISP_E_TYPEMISMATCH = 42 };
struct Flags {
    static constexpr unsigned VARIANT_ALPHABOOL = 9;
    static constexpr double LOCALE_INVARIANT = 0.5;
};
bool SUCCEEDED(const char *text) {
    return text == nullptr;
}

// Inside the application's namespace its own names win, and the library's
// are one :: away.
HRESULT convertText(const char *text, VARTYPE type) {
    VQCmnVariant source(text);
    VQCmnVariant target;
    const HRESULT result = VariantChangeType(&target, &source, 0, type);
    static_assert(std::is_same_v<decltype(E_FAIL), const char *const>);
    static_assert(DISP_E_TYPEMISMATCH == 42);
    return result == ::DISP_E_TYPEMISMATCH ? ::E_FAIL : result;
}
} // namespace app

extern "C" {
extern const long long vqcmnWindowsNamesFromC[];
extern const int vqcmnWindowsNamesFromCCount;
void vqcmnWindowsNamesZeroDecimal(DECIMAL *value);
}

namespace {

// The types the macros had.
static_assert(std::is_same_v<decltype(S_OK), const HRESULT> &&
              std::is_same_v<decltype(E_FAIL), const HRESULT> &&
              std::is_same_v<decltype(DISP_E_TYPEMISMATCH), const HRESULT> &&
              std::is_same_v<decltype(OPC_E_DUPLICATENAME), const HRESULT>);
static_assert(std::is_same_v<decltype(TRUE), const BOOL> &&
              std::is_same_v<decltype(INFINITE), const DWORD> &&
              std::is_same_v<decltype(ERROR_ACCESS_DENIED), const int> &&
              std::is_same_v<decltype(ERROR_MORE_DATA), const long> &&
              std::is_same_v<decltype(CP_UTF8), const int> &&
              std::is_same_v<decltype(VARIANT_TRUE), const VARIANT_BOOL> &&
              std::is_same_v<decltype(LOCALE_SYSTEM_DEFAULT), const LCID> &&
              std::is_same_v<decltype(DECIMAL_NEG), const BYTE> &&
              std::is_same_v<decltype(CF_TEXT), const int> &&
              std::is_same_v<decltype(VT_I4), VARENUM>);
static_assert(std::is_same_v<REFIID, const IID &>);
// Values, and the arithmetic the macros took part in.
static_assert(E_FAIL == static_cast<HRESULT>(0x80004005u) && E_FAIL < 0 && S_FALSE == 1);
static_assert(OPC_E_DUPLICATENAME == static_cast<HRESULT>(0xC004000Cu));
static_assert(SUCCEEDED(S_FALSE) && FAILED(E_OUTOFMEMORY) && !SUCCEEDED(0x80070057u));
static_assert((VT_ARRAY | VT_BSTR) == 0x2008 && static_cast<VARTYPE>(VT_BYREF | VT_I4) == 0x4003);
static_assert(LOCALE_SYSTEM_DEFAULT == 0x0800u && VARIANT_TRUE == -1 && INFINITE + 1u == 0u);
static_assert((DECIMAL_NEG & 0x80) != 0 && (FADF_HAVEIID | FADF_UNKNOWN) == 0x0240);

const char *nameOf(HRESULT result) {
    switch (result) {
    case S_OK:
        return "S_OK";
    case E_FAIL:
        return "E_FAIL";
    case DISP_E_TYPEMISMATCH:
        return "DISP_E_TYPEMISMATCH";
    case E_OUTOFMEMORY:
        return "E_OUTOFMEMORY";
    default:
        return "other";
    }
}

TEST(WindowsNames, ApplicationNamesOfTheSameSpellingWork) {
    EXPECT_NE(Status::ERROR_ACCESS_DENIED, Status::OK);
    EXPECT_EQ(static_cast<int>(Status::S_OK), 3);
    EXPECT_EQ(app::S_OK, 0);
    EXPECT_STREQ(app::E_FAIL, "failed");
    EXPECT_EQ(app::CP_UTF8, 7);
    EXPECT_EQ(app::ERROR_FILE_NOT_FOUND, -2);
    EXPECT_EQ(app::Flags::VARIANT_ALPHABOOL, 9u);
    EXPECT_EQ(app::Flags::LOCALE_INVARIANT, 0.5);
    EXPECT_TRUE(app::SUCCEEDED(nullptr));

    // The library's names at the same time, in case labels too.
    EXPECT_STREQ(nameOf(app::convertText("12", VT_I4)), "S_OK");
    EXPECT_STREQ(nameOf(app::convertText("twelve", VT_I4)), "E_FAIL");
    EXPECT_STREQ(nameOf(DISP_E_TYPEMISMATCH), "DISP_E_TYPEMISMATCH");
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "Interface\\{none}", nullptr, nullptr) != 0, true);
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Every name has the value a C compiler reads from the macros.
TEST(WindowsNames, CPlusPlusConstantsEqualTheCMacros) {
    const long long fromCpp[] = {
#include "windows_names_list.inc"
    };
    constexpr int count = static_cast<int>(sizeof fromCpp / sizeof fromCpp[0]);
    ASSERT_EQ(vqcmnWindowsNamesFromCCount, count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(fromCpp[i], vqcmnWindowsNamesFromC[i]) << "name " << i << " of the list";
    }
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT), 0x80000000u);

    DECIMAL fromC;
    DECIMAL fromCppZero;
    std::memset(&fromC, 0xFF, sizeof fromC);
    std::memset(&fromCppZero, 0xFF, sizeof fromCppZero);
    vqcmnWindowsNamesZeroDecimal(&fromC);
    DECIMAL_SETZERO(fromCppZero);
    EXPECT_EQ(std::memcmp(&fromC, &fromCppZero, sizeof fromC), 0);
    EXPECT_EQ(fromC.Lo64 | fromC.Hi32 | fromC.signscale, 0u);
}

} // namespace
