// SPDX-License-Identifier: Apache-2.0
// The library's stand-in for the few Windows system functions its interface
// uses, and the application settings of that layer.
//
// Text conversion: MultiByteToWideChar and WideCharToMultiByte convert between
// 8-bit text and UTF-16 (char16_t) for CP_UTF8, code page 1252 and the
// thread's ANSI code page (CP_ACP, CP_THREAD_ACP), which is UTF-8 unless the
// thread chose 1252 with VQCmnSetThreadCodePage. A length of -1 converts the
// NUL as well and counts it; a destination size of 0 asks for the size
// needed; a destination that is too small gives 0. Invalid input becomes
// U+FFFD unless the *_ERR_INVALID_CHARS flag asks for failure. A failing
// call returns 0 and leaves the reason for GetLastError.
//
// COM task memory (CoTaskMemAlloc and friends) is the library's heap: texts
// the library hands out in task memory are freed with CoTaskMemFree.
//
// Debugger output: OutputDebugStringA passes its text to the sink the
// application installed; without one the text goes to standard error while a
// debugger is attached to the process or when the application asked for it.
//
// All functions are thread-safe. The Windows names are global and C-linked;
// an application that declares them itself defines VQCMN_NO_WIN_STANDIN and
// keeps only the VQCmn settings.
#ifndef VQCMN_PLATFORM_H
#define VQCMN_PLATFORM_H

#include <stddef.h>
#include <vqcmn/export.h>
#include <vqcmn/wintypes.h>

#ifndef VQCMN_NO_WIN_STANDIN

// Typed constants in C++ (an application's scoped names hide them), macros
// for a C compiler; as in <vqcmn/wintypes.h>. The Win32 error codes (what
// GetLastError reports) are left to a macro of the same name that is
// already defined.
#ifdef __cplusplus

inline constexpr int CP_ACP = 0;
inline constexpr int CP_THREAD_ACP = 3;
inline constexpr int CP_UTF8 = 65001;
inline constexpr int MB_PRECOMPOSED = 0x00000001;
inline constexpr int MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr int WC_NO_BEST_FIT_CHARS = 0x00000400;
inline constexpr int WC_ERR_INVALID_CHARS = 0x00000080;

#ifndef ERROR_SUCCESS
inline constexpr int ERROR_SUCCESS = 0;
#endif
#ifndef ERROR_FILE_NOT_FOUND
inline constexpr int ERROR_FILE_NOT_FOUND = 2;
#endif
#ifndef ERROR_PATH_NOT_FOUND
inline constexpr int ERROR_PATH_NOT_FOUND = 3;
#endif
#ifndef ERROR_TOO_MANY_OPEN_FILES
inline constexpr int ERROR_TOO_MANY_OPEN_FILES = 4;
#endif
#ifndef ERROR_ACCESS_DENIED
inline constexpr int ERROR_ACCESS_DENIED = 5;
#endif
#ifndef ERROR_INVALID_HANDLE
inline constexpr int ERROR_INVALID_HANDLE = 6;
#endif
#ifndef ERROR_NOT_ENOUGH_MEMORY
inline constexpr int ERROR_NOT_ENOUGH_MEMORY = 8;
#endif
#ifndef ERROR_WRITE_PROTECT
inline constexpr int ERROR_WRITE_PROTECT = 19;
#endif
#ifndef ERROR_BAD_UNIT
inline constexpr int ERROR_BAD_UNIT = 20;
#endif
#ifndef ERROR_SHARING_VIOLATION
inline constexpr int ERROR_SHARING_VIOLATION = 32;
#endif
#ifndef ERROR_LOCK_VIOLATION
inline constexpr int ERROR_LOCK_VIOLATION = 33;
#endif
#ifndef ERROR_NOT_SUPPORTED
inline constexpr int ERROR_NOT_SUPPORTED = 50;
#endif
#ifndef ERROR_FILE_EXISTS
inline constexpr int ERROR_FILE_EXISTS = 80;
#endif
#ifndef ERROR_INVALID_PARAMETER
inline constexpr int ERROR_INVALID_PARAMETER = 87;
#endif
#ifndef ERROR_BROKEN_PIPE
inline constexpr int ERROR_BROKEN_PIPE = 109;
#endif
#ifndef ERROR_DISK_FULL
inline constexpr int ERROR_DISK_FULL = 112;
#endif
#ifndef ERROR_INSUFFICIENT_BUFFER
inline constexpr int ERROR_INSUFFICIENT_BUFFER = 122;
#endif
#ifndef ERROR_SEEK_ON_DEVICE
inline constexpr int ERROR_SEEK_ON_DEVICE = 132;
#endif
#ifndef ERROR_BUSY
inline constexpr int ERROR_BUSY = 170;
#endif
#ifndef ERROR_ALREADY_EXISTS
inline constexpr int ERROR_ALREADY_EXISTS = 183;
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
inline constexpr int ERROR_FILENAME_EXCED_RANGE = 206;
#endif
#ifndef ERROR_FILE_TOO_LARGE
inline constexpr int ERROR_FILE_TOO_LARGE = 223;
#endif
#ifndef ERROR_NOT_OWNER
inline constexpr int ERROR_NOT_OWNER = 288;
#endif
#ifndef ERROR_INVALID_FLAGS
inline constexpr int ERROR_INVALID_FLAGS = 1004;
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
inline constexpr int ERROR_NO_UNICODE_TRANSLATION = 1113;
#endif
#ifndef ERROR_IO_DEVICE
inline constexpr int ERROR_IO_DEVICE = 1117;
#endif
#ifndef ERROR_CANT_RESOLVE_FILENAME
inline constexpr int ERROR_CANT_RESOLVE_FILENAME = 1921;
#endif

#else // a C compiler

#define CP_ACP 0
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2
#endif
#ifndef ERROR_PATH_NOT_FOUND
#define ERROR_PATH_NOT_FOUND 3
#endif
#ifndef ERROR_TOO_MANY_OPEN_FILES
#define ERROR_TOO_MANY_OPEN_FILES 4
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6
#endif
#ifndef ERROR_NOT_ENOUGH_MEMORY
#define ERROR_NOT_ENOUGH_MEMORY 8
#endif
#ifndef ERROR_WRITE_PROTECT
#define ERROR_WRITE_PROTECT 19
#endif
#ifndef ERROR_BAD_UNIT
#define ERROR_BAD_UNIT 20
#endif
#ifndef ERROR_SHARING_VIOLATION
#define ERROR_SHARING_VIOLATION 32
#endif
#ifndef ERROR_LOCK_VIOLATION
#define ERROR_LOCK_VIOLATION 33
#endif
#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50
#endif
#ifndef ERROR_FILE_EXISTS
#define ERROR_FILE_EXISTS 80
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87
#endif
#ifndef ERROR_BROKEN_PIPE
#define ERROR_BROKEN_PIPE 109
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112
#endif
#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122
#endif
#ifndef ERROR_SEEK_ON_DEVICE
#define ERROR_SEEK_ON_DEVICE 132
#endif
#ifndef ERROR_BUSY
#define ERROR_BUSY 170
#endif
#ifndef ERROR_ALREADY_EXISTS
#define ERROR_ALREADY_EXISTS 183
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206
#endif
#ifndef ERROR_FILE_TOO_LARGE
#define ERROR_FILE_TOO_LARGE 223
#endif
#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113
#endif
#ifndef ERROR_IO_DEVICE
#define ERROR_IO_DEVICE 1117
#endif
#ifndef ERROR_CANT_RESOLVE_FILENAME
#define ERROR_CANT_RESOLVE_FILENAME 1921
#endif

#endif // __cplusplus

VQCMN_BEGIN_EXTERN_C

// Returns the number of UTF-16 units written (or needed when cchWideChar is 0).
VQCMN_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                  int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
// Returns the number of bytes written (or needed when cbMultiByte is 0). For
// 1252 a character without a byte becomes lpDefaultChar[0] (else '?') and
// sets *lpUsedDefaultChar; for UTF-8 both must be null.
VQCMN_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                  int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                  LPCSTR lpDefaultChar, BOOL *lpUsedDefaultChar);

// Null when out of memory; 0 bytes gives a valid block.
VQCMN_API LPVOID CoTaskMemAlloc(size_t cb);
// Null pv allocates; cb 0 frees pv and returns null; null on failure, pv intact.
VQCMN_API LPVOID CoTaskMemRealloc(LPVOID pv, size_t cb);
// Null is ignored.
VQCMN_API void CoTaskMemFree(LPVOID pv);

VQCMN_API void OutputDebugStringA(LPCSTR lpOutputString);
// The kernel thread id of the calling thread.
VQCMN_API DWORD GetCurrentThreadId(void);
// The calling thread's last error code, set by the functions of this layer.
VQCMN_API DWORD GetLastError(void);
VQCMN_API void SetLastError(DWORD dwErrCode);

VQCMN_END_EXTERN_C

#endif // VQCMN_NO_WIN_STANDIN

VQCMN_BEGIN_EXTERN_C

// Receives every debugger text, from any thread at once; the sink must not
// install another sink itself. Null removes the sink. When the call returns,
// no thread is still inside the previous sink.
typedef void (*VQCmnDebugOutputSink)(const char *text, void *context);
VQCMN_API void VQCmnSetDebugOutputSink(VQCmnDebugOutputSink sink, void *context);
// Nonzero sends debugger texts to standard error also when no debugger is
// attached (used only while no sink is installed).
VQCMN_API void VQCmnSetDebugOutputToStderr(int on);

// The calling thread's ANSI code page: 65001 (UTF-8, the default) or 1252.
// Returns the previous page, or 0 (nothing changed) for another page.
VQCMN_API unsigned VQCmnSetThreadCodePage(unsigned codePage);
VQCMN_API unsigned VQCmnGetThreadCodePage(void);

VQCMN_END_EXTERN_C

#endif // VQCMN_PLATFORM_H
