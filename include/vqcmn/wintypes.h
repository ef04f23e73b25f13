// SPDX-License-Identifier: Apache-2.0
// Scalar types and result codes of the Windows stand-in layer.
//
// The library's interface speaks in a handful of Windows names (DWORD,
// HRESULT, S_OK, ...). They are declared here, global and C-compatible, with
// the sizes they have on 64-bit Windows: LONG and ULONG are 32 bits even
// though `long` is 64 bits on LP64 Linux. An application that already
// declares these names through another compatibility header defines
// VQCMN_NO_WIN_STANDIN before including any VQCmn header; the library then
// declares none of the Windows names and relies on the application's.
#ifndef VQCMN_WINTYPES_H
#define VQCMN_WINTYPES_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifndef VQCMN_NO_WIN_STANDIN

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t BOOL;
typedef char CHAR;
typedef signed char INT8;
typedef unsigned char UCHAR;
typedef float FLOAT;
typedef double DOUBLE;
typedef char16_t WCHAR;
typedef WCHAR OLECHAR;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef OLECHAR *LPOLESTR;
typedef const OLECHAR *LPCOLESTR;
typedef void *HANDLE;
typedef void *LPVOID;
typedef int32_t HRESULT;
typedef DWORD LCID;
typedef WORD CLIPFORMAT;

// In C++ the values are typed constants and SUCCEEDED/FAILED functions, not
// macros, so that an application's own names (an enumerator S_OK of a scoped
// enumeration, a constant app::E_FAIL) hide them instead of being rewritten;
// they keep the types and values the macros had. A C compiler gets the
// macros. A name that is already a macro when this header is read is left
// to it (TRUE, FALSE, INFINITE).
#ifdef __cplusplus

#ifndef TRUE
inline constexpr BOOL TRUE = 1;
#endif
#ifndef FALSE
inline constexpr BOOL FALSE = 0;
#endif
#ifndef INFINITE
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
#endif

inline constexpr HRESULT S_OK = static_cast<HRESULT>(0x00000000L);
inline constexpr HRESULT S_FALSE = static_cast<HRESULT>(0x00000001L);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001L);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002L);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003L);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005L);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFL);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000EL);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057L);
// The result is read as an HRESULT, whatever integer holds it.
constexpr bool SUCCEEDED(HRESULT hr) noexcept {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) noexcept {
    return hr < 0;
}

#else // a C compiler

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

#define S_OK ((HRESULT)0x00000000L)
#define S_FALSE ((HRESULT)0x00000001L)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#endif // __cplusplus

#endif // VQCMN_NO_WIN_STANDIN

#endif // VQCMN_WINTYPES_H
