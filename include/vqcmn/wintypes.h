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

#endif // VQCMN_NO_WIN_STANDIN

#endif // VQCMN_WINTYPES_H
