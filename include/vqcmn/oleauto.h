// SPDX-License-Identifier: Apache-2.0
// OLE Automation and COM stand-in: VARIANT, BSTR, SAFEARRAY, DECIMAL, dates,
// GUIDs, a read-only registry of interface names and clipboard format names.
//
// OPC exchanges item values as VARIANTs, so the library and its users program
// against the Automation names. This header declares them, global and
// C-compatible, with the layout they have on 64-bit Windows: a VARIANT is 24
// bytes and a DECIMAL overlays its first 16; LONG and ULONG are 32 bits.
//
// Contract:
// - Ownership is as in Automation: a VARIANT owns its BSTR, its SAFEARRAY and
//   one reference on its interface; VariantClear releases them, VariantCopy
//   copies deeply (BSTR arrays and VARIANT arrays included). BSTRs and arrays
//   come from the library's heap; StringFromIID's text from COM task memory
//   (free it with CoTaskMemFree, declared in <vqcmn/platform.h>).
// - Out of memory gives E_OUTOFMEMORY (or a null pointer) and leaks nothing.
// - VariantChangeType(Ex) builds its result in a temporary: a failed
//   conversion leaves the destination (and, in place, the source) untouched.
// - Locales: LOCALE_SYSTEM_DEFAULT, LOCALE_USER_DEFAULT and LOCALE_NEUTRAL
//   follow one process-wide setting (VQCmnSetDefaultLocale, US English until
//   set); 0x0409, 0x0809 and LOCALE_INVARIANT write a full stop as decimal
//   separator, 0x0407 and 0x040C a comma; every other LCID has the
//   separators, currency symbol and short-date order of the system's locale
//   data (ICU). A conversion from or to text under an LCID that no data
//   describes fails with E_INVALIDARG.
// - The tables (interface names, clipboard formats, the default locale) are
//   process-wide and thread-safe; everything else keeps no state. A single
//   VARIANT or SAFEARRAY is not locked: one thread changes it at a time.
//
// In C++ the values (result codes, flags, locales, clipboard formats) are
// typed constants and the VT_ codes the enumeration VARENUM, so that an
// application's own names hide them instead of being rewritten by a macro;
// a C compiler gets macros of the same values.
//
// An application that already declares these names through another
// compatibility header defines VQCMN_NO_WIN_STANDIN before including any
// VQCmn header; then none of the names below is declared.
#ifndef VQCMN_OLEAUTO_H
#define VQCMN_OLEAUTO_H

#include <vqcmn/export.h>
#include <vqcmn/platform.h>
#include <vqcmn/wintypes.h>

#ifndef VQCMN_NO_WIN_STANDIN

#include <stddef.h>
#include <stdint.h>

// ---- Scalar names ---------------------------------------------------------

typedef USHORT VARTYPE;
typedef SHORT VARIANT_BOOL;
typedef LONG SCODE;
typedef double DATE;
typedef OLECHAR *BSTR;
typedef BSTR *LPBSTR;
typedef LONG *PLONG;
typedef void *PVOID;
typedef uintptr_t ULONG_PTR;
typedef struct HKEY__ *HKEY;

#ifdef __cplusplus
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;
#else
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#endif

// ---- VARTYPE codes ----------------------------------------------------------

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_INT_PTR = 37,
    VT_UINT_PTR = 38,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_STREAM = 66,
    VT_STORAGE = 67,
    VT_STREAMED_OBJECT = 68,
    VT_STORED_OBJECT = 69,
    VT_BLOB_OBJECT = 70,
    VT_CF = 71,
    VT_CLSID = 72,
    VT_VERSIONED_STREAM = 73,
    VT_BSTR_BLOB = 0x0FFF,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xFFFF,
    VT_ILLEGALMASKED = 0x0FFF,
    VT_TYPEMASK = 0x0FFF
};

// ---- Result codes -------------------------------------------------------------

#ifdef __cplusplus
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001L);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003L);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004L);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005L);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006L);
inline constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007L);
inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008L);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009L);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000AL);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000BL);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = static_cast<HRESULT>(0x8002000CL);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000DL);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000EL);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000FL);
inline constexpr HRESULT DISP_E_BADCALLEE = static_cast<HRESULT>(0x80020010L);
inline constexpr HRESULT DISP_E_NOTACOLLECTION = static_cast<HRESULT>(0x80020011L);
inline constexpr HRESULT DISP_E_DIVBYZERO = static_cast<HRESULT>(0x80020012L);
#else
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001L)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003L)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004L)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006L)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007L)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009L)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000AL)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#define DISP_E_UNKNOWNLCID ((HRESULT)0x8002000CL)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000DL)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000EL)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000FL)
#define DISP_E_BADCALLEE ((HRESULT)0x80020010L)
#define DISP_E_NOTACOLLECTION ((HRESULT)0x80020011L)
#define DISP_E_DIVBYZERO ((HRESULT)0x80020012L)
#endif

// Registry results (Win32 error codes, not HRESULTs).
#ifdef __cplusplus
// The others are in <vqcmn/platform.h>.
#ifndef ERROR_MORE_DATA
inline constexpr long ERROR_MORE_DATA = 234L;
#endif
#else
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2L
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#endif

// ---- VariantChangeType(Ex) flags -------------------------------------------------

#ifdef __cplusplus
inline constexpr int VARIANT_NOVALUEPROP = 0x01;
inline constexpr int VARIANT_ALPHABOOL = 0x02; // VT_BOOL to text gives "True"/"False"
inline constexpr int VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr int VARIANT_CALENDAR_HIJRI = 0x08;
inline constexpr int VARIANT_LOCALBOOL = 0x10;
inline constexpr int VARIANT_CALENDAR_THAI = 0x20;
inline constexpr int VARIANT_CALENDAR_GREGORIAN = 0x40;
inline constexpr int VARIANT_USE_NLS = 0x80;
#else
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02 // VT_BOOL to text gives "True"/"False"
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_CALENDAR_HIJRI 0x08
#define VARIANT_LOCALBOOL 0x10
#define VARIANT_CALENDAR_THAI 0x20
#define VARIANT_CALENDAR_GREGORIAN 0x40
#define VARIANT_USE_NLS 0x80
#endif

// ---- Locales -------------------------------------------------------------------

#ifdef __cplusplus
inline constexpr LCID LOCALE_NEUTRAL = 0x0000;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
#else
#define LOCALE_NEUTRAL ((LCID)0x0000)
#define LOCALE_INVARIANT ((LCID)0x007F)
#define LOCALE_USER_DEFAULT ((LCID)0x0400)
#define LOCALE_SYSTEM_DEFAULT ((LCID)0x0800)
#endif

// ---- Structures ------------------------------------------------------------------
// The anonymous members below are how Automation names them (v.lVal, d.scale,
// cy.int64); they are an extension in ISO C++ and C99, accepted by both
// compilers we build with.

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#ifdef __clang__
#pragma clang diagnostic ignored "-Wnested-anon-types"
#pragma clang diagnostic ignored "-Wgnu-anonymous-struct"
#endif
#endif

typedef struct _GUID {
    ULONG Data1;
    USHORT Data2;
    USHORT Data3;
    BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef GUID *LPGUID;
typedef IID *LPIID;
typedef CLSID *LPCLSID;
#ifdef __cplusplus
using REFGUID = const GUID &;
using REFIID = const IID &;
using REFCLSID = const CLSID &;
#else
#define REFGUID const GUID *
#define REFIID const IID *
#define REFCLSID const CLSID *
#endif

// Currency: a 64-bit integer scaled by 10,000.
typedef union tagCY {
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
} CY;

// 96-bit unsigned value (Hi32:Mid32:Lo32) divided by 10^scale (0..28),
// negative when sign is DECIMAL_NEG.
typedef struct tagDEC {
    USHORT wReserved;
    union {
        struct {
            BYTE scale;
            BYTE sign;
        };
        USHORT signscale;
    };
    ULONG Hi32;
    union {
        struct {
            ULONG Lo32;
            ULONG Mid32;
        };
        ULONGLONG Lo64;
    };
} DECIMAL;
#ifdef __cplusplus
inline constexpr BYTE DECIMAL_NEG = 0x80;
inline void DECIMAL_SETZERO(DECIMAL &dec) noexcept {
    dec.Lo64 = 0;
    dec.Hi32 = 0;
    dec.signscale = 0;
}
#else
#define DECIMAL_NEG ((BYTE)0x80)
#define DECIMAL_SETZERO(dec)                                                                       \
    do {                                                                                           \
        (dec).Lo64 = 0;                                                                            \
        (dec).Hi32 = 0;                                                                            \
        (dec).signscale = 0;                                                                       \
    } while (0)
#endif

typedef struct tagSAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

typedef struct tagSAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;

#ifdef __cplusplus
inline constexpr int FADF_AUTO = 0x0001;
inline constexpr int FADF_STATIC = 0x0002;
inline constexpr int FADF_EMBEDDED = 0x0004;
inline constexpr int FADF_FIXEDSIZE = 0x0010;
inline constexpr int FADF_RECORD = 0x0020;
inline constexpr int FADF_HAVEIID = 0x0040;
inline constexpr int FADF_HAVEVARTYPE = 0x0080;
inline constexpr int FADF_BSTR = 0x0100;
inline constexpr int FADF_UNKNOWN = 0x0200;
inline constexpr int FADF_DISPATCH = 0x0400;
inline constexpr int FADF_VARIANT = 0x0800;
inline constexpr int FADF_RESERVED = 0xF008;
#else
#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
#define FADF_RESERVED 0xF008
#endif

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// 100-ns intervals since 1601-01-01 00:00 UTC.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

#ifdef __cplusplus
struct IUnknown;
struct IDispatch;
struct IRecordInfo;
#else
typedef struct IUnknown IUnknown;
typedef struct IDispatch IDispatch;
typedef struct IRecordInfo IRecordInfo;
#endif

typedef struct tagVARIANT VARIANT;
struct tagVARIANT {
    union {
        struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown *punkVal;
                IDispatch *pdispVal;
                SAFEARRAY *parray;
                BYTE *pbVal;
                SHORT *piVal;
                LONG *plVal;
                LONGLONG *pllVal;
                FLOAT *pfltVal;
                DOUBLE *pdblVal;
                VARIANT_BOOL *pboolVal;
                SCODE *pscode;
                CY *pcyVal;
                DATE *pdate;
                BSTR *pbstrVal;
                IUnknown **ppunkVal;
                IDispatch **ppdispVal;
                SAFEARRAY **pparray;
                VARIANT *pvarVal;
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL *pdecVal;
                CHAR *pcVal;
                USHORT *puiVal;
                ULONG *pulVal;
                ULONGLONG *pullVal;
                INT *pintVal;
                UINT *puintVal;
                struct {
                    PVOID pvRecord;
                    IRecordInfo *pRecInfo;
                };
            };
        };
        DECIMAL decVal;
    };
};
typedef VARIANT VARIANTARG;
typedef VARIANT *LPVARIANT;
typedef VARIANT *LPVARIANTARG;

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#endif

#ifdef __cplusplus
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(sizeof(CY) == 8, "CY is 8 bytes");
static_assert(sizeof(DECIMAL) == 16, "DECIMAL is 16 bytes");
static_assert(offsetof(DECIMAL, Hi32) == 4 && offsetof(DECIMAL, Lo64) == 8, "DECIMAL layout");
static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes on 64-bit targets");
static_assert(offsetof(VARIANT, lVal) == 8 && offsetof(VARIANT, decVal) == 0, "VARIANT layout");
static_assert(sizeof(SAFEARRAYBOUND) == 8, "SAFEARRAYBOUND is 8 bytes");
static_assert(sizeof(SAFEARRAY) == 32 && offsetof(SAFEARRAY, pvData) == 16 &&
                  offsetof(SAFEARRAY, rgsabound) == 24,
              "SAFEARRAY layout");
static_assert(sizeof(SYSTEMTIME) == 16 && sizeof(FILETIME) == 8, "time structures");
#else
_Static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes on 64-bit targets");
_Static_assert(sizeof(SAFEARRAY) == 32, "SAFEARRAY layout");
#endif

// ---- COM interfaces -----------------------------------------------------------------
// Abstract classes in the COM manner: objects count their references and delete
// themselves in Release. The destructor is protected so that nobody deletes
// through an interface pointer; it is virtual so that implementations need no
// destructor of their own to compile warning-free.

#ifdef __cplusplus
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void **ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Only its IUnknown part is used here (a VARIANT of VT_DISPATCH holds one).
struct IDispatch : public IUnknown {
protected:
    ~IDispatch() override = default;
};

struct IEnumString : public IUnknown {
    // Fetches up to celt texts (COM task memory, the caller frees them);
    // S_OK when celt were fetched, S_FALSE when fewer.
    virtual HRESULT Next(ULONG celt, LPOLESTR *rgelt, ULONG *pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumString **ppenum) = 0;

protected:
    ~IEnumString() override = default;
};
#else
typedef struct IEnumString IEnumString;
#endif

VQCMN_BEGIN_EXTERN_C

VQCMN_API extern const IID IID_IUnknown;    // {00000000-0000-0000-C000-000000000046}
VQCMN_API extern const IID IID_IDispatch;   // {00020400-0000-0000-C000-000000000046}
VQCMN_API extern const IID IID_IEnumString; // {00000101-0000-0000-C000-000000000046}

// ---- BSTR ----------------------------------------------------------------------------
// A BSTR points at UTF-16 text aligned to the pointer size; the 32-bit byte
// length sits in the 4 bytes before it and a 16-bit zero after it (after an
// odd length, a zero byte completes the last character first). The text may
// contain zeros. A null BSTR counts as the empty text everywhere.

// A copy of the zero-terminated text; null for null input or no memory.
VQCMN_API BSTR SysAllocString(const OLECHAR *psz);
// len characters from strIn, or len zero characters when strIn is null.
VQCMN_API BSTR SysAllocStringLen(const OLECHAR *strIn, UINT len);
// len bytes from psz (or zero bytes when null); the length may be odd.
VQCMN_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Null is ignored.
VQCMN_API void SysFreeString(BSTR bstrString);
// Characters (byte length / 2); 0 for null.
VQCMN_API UINT SysStringLen(BSTR pbstr);
// The stored byte length, embedded zeros counted; 0 for null.
VQCMN_API UINT SysStringByteLen(BSTR bstr);

// ---- VARIANT -------------------------------------------------------------------------

// VT_EMPTY, reserved words zeroed; the old content is not released.
VQCMN_API void VariantInit(VARIANTARG *pvarg);
// Releases the content and leaves VT_EMPTY. DISP_E_ARRAYISLOCKED (nothing
// changed) when the array is locked; DISP_E_BADVARTYPE for unknown types.
VQCMN_API HRESULT VariantClear(VARIANTARG *pvarg);
// Clears the destination, then copies deeply; a by-reference source is
// copied as the pointer, a null BSTR as an allocated empty one. The source's
// type is checked also when both are the same VARIANT. On failure the
// destination is VT_EMPTY.
VQCMN_API HRESULT VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc);
// As VariantCopy, but a by-reference source is copied as the value it
// points at; through VT_BYREF | VT_VARIANT to a by-reference VARIANT, as the
// innermost value. E_INVALIDARG for a null reference or a type that cannot
// be referred to.
VQCMN_API HRESULT VariantCopyInd(VARIANT *pvarDest, const VARIANTARG *pvargSrc);
// Converts pvarSrc to vt into pvargDest (the two may be the same VARIANT)
// under the process default locale. On failure the destination is untouched.
// Every value but an error code or an array becomes VT_EMPTY or VT_NULL (the
// value dropped); VT_ERROR converts only to itself; nothing converts to
// VT_VARIANT or VT_RECORD (DISP_E_TYPEMISMATCH, as for a null reference to a
// VARIANT); a VT_UI1 vector and a BSTR convert into each other byte for byte.
VQCMN_API HRESULT VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT wFlags,
                                    VARTYPE vt);
// As VariantChangeType, with numbers and text by the conventions of lcid.
VQCMN_API HRESULT VariantChangeTypeEx(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, LCID lcid,
                                      USHORT wFlags, VARTYPE vt);

// ---- SAFEARRAY -----------------------------------------------------------------------
// Element data is zeroed at creation; arrays of BSTR, VARIANT and interfaces
// own their elements. rgIndices[0] is an index of dimension 1 (the first
// bound given to SafeArrayCreate, the one SafeArrayGetLBound(psa, 1) reads),
// which varies fastest in storage; the descriptor's rgsabound holds the
// bounds the other way round. Every array
// handed to these functions (and to VariantClear/VariantCopy) must come from
// SafeArrayCreate, SafeArrayCreateVector or SafeArrayCopy.

// Null for an invalid element type (VT_EMPTY, VT_NULL, flags), cDims 0, a
// size beyond 2^40 bytes (a product of counts that would overflow among
// them), or no memory.
VQCMN_API SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound);
VQCMN_API SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Frees elements, data and descriptor; S_OK for null; DISP_E_ARRAYISLOCKED
// while locked.
VQCMN_API HRESULT SafeArrayDestroy(SAFEARRAY *psa);
// A deep copy in *ppsaOut (null for a null array).
VQCMN_API HRESULT SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut);
VQCMN_API UINT SafeArrayGetDim(SAFEARRAY *psa);
VQCMN_API UINT SafeArrayGetElemsize(SAFEARRAY *psa);
// The element type recorded at creation.
VQCMN_API HRESULT SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt);
// nDim counts from 1; DISP_E_BADINDEX outside 1..cDims.
VQCMN_API HRESULT SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound);
// lLbound + cElements - 1 (lLbound - 1 when the dimension is empty).
VQCMN_API HRESULT SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound);
VQCMN_API HRESULT SafeArrayLock(SAFEARRAY *psa);
// E_UNEXPECTED when not locked.
VQCMN_API HRESULT SafeArrayUnlock(SAFEARRAY *psa);
// Locks and hands out the data.
VQCMN_API HRESULT SafeArrayAccessData(SAFEARRAY *psa, void **ppvData);
VQCMN_API HRESULT SafeArrayUnaccessData(SAFEARRAY *psa);
// The address of one element (the array should be locked meanwhile).
VQCMN_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY *psa, LONG *rgIndices, void **ppvData);
// Copies one element out: a new BSTR, a VariantCopy, an AddRef'd interface.
VQCMN_API HRESULT SafeArrayGetElement(SAFEARRAY *psa, LONG *rgIndices, void *pv);
// Stores a copy of *pv (for BSTR arrays pv is the BSTR itself, for interface
// arrays the interface pointer), releasing the element it replaces.
VQCMN_API HRESULT SafeArrayPutElement(SAFEARRAY *psa, LONG *rgIndices, void *pv);

// ---- Dates ------------------------------------------------------------------------------
// A DATE counts days since 1899-12-30 00:00; its fraction is the time of day
// (for negative dates too). Valid from 0100-01-01 to 9999-12-31.

// Rounds to the nearest second (half up), carrying into the next day;
// milliseconds are 0. FALSE outside the valid range.
VQCMN_API INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime);
// Milliseconds are ignored. FALSE for an invalid date or time.
VQCMN_API INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE *pvtime);
// UTC, no time-zone conversion; FALSE for values of 2^63 and above.
VQCMN_API BOOL FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime);
VQCMN_API BOOL SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime);

// ---- GUIDs ------------------------------------------------------------------------------

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex, in COM task
// memory; E_OUTOFMEMORY (and *lplpsz null) when that fails.
VQCMN_API HRESULT StringFromIID(REFIID rclsid, LPOLESTR *lplpsz);
// The same text into a caller's buffer; characters written with the zero
// (39), or 0 when cchMax is too small.
VQCMN_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

// ---- Registry (read only) -------------------------------------------------------------------

#ifdef __cplusplus
// A pointer from a number is no constant expression; the compilers still
// place the value at build time.
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
#else
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#endif

// Reads the default value of subKey under key. Only HKEY_CLASSES_ROOT has
// content: the keys "Interface\{iid}" that VQCmnRegisterInterfaceName fills
// (compared without letter case). *valueSize is the buffer's size in bytes
// and becomes the bytes of the value with its zero. With value null the size
// alone is returned; when the buffer is too small: ERROR_MORE_DATA, the
// needed size, and nothing written. ERROR_FILE_NOT_FOUND for a missing key.
VQCMN_API LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR value, LONG *valueSize);

// ---- Clipboard format names ------------------------------------------------------------------

#ifdef __cplusplus
inline constexpr int CF_TEXT = 1;
inline constexpr int CF_BITMAP = 2;
inline constexpr int CF_METAFILEPICT = 3;
inline constexpr int CF_SYLK = 4;
inline constexpr int CF_DIF = 5;
inline constexpr int CF_TIFF = 6;
inline constexpr int CF_OEMTEXT = 7;
inline constexpr int CF_DIB = 8;
inline constexpr int CF_PALETTE = 9;
inline constexpr int CF_PENDATA = 10;
inline constexpr int CF_RIFF = 11;
inline constexpr int CF_WAVE = 12;
inline constexpr int CF_UNICODETEXT = 13;
inline constexpr int CF_ENHMETAFILE = 14;
inline constexpr int CF_HDROP = 15;
inline constexpr int CF_LOCALE = 16;
inline constexpr int CF_DIBV5 = 17;
#else
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_PENDATA 10
#define CF_RIFF 11
#define CF_WAVE 12
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14
#define CF_HDROP 15
#define CF_LOCALE 16
#define CF_DIBV5 17
#endif

// The id of a named format, 0xC000..0xFFFF; the same name (without letter
// case) gives the same id. 0 for a null or empty name or a full table.
VQCMN_API UINT RegisterClipboardFormatA(LPCSTR lpszFormat);
// Copies the registered name, cut to cchMaxCount - 1 characters plus the
// zero, and returns the characters copied. 0, with nothing written, for
// predefined or unknown formats and for a count below 1.
VQCMN_API int GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount);

// ---- The application's settings
// ------------------------------------------------------------------

// Sets the conventions that LOCALE_SYSTEM_DEFAULT, LOCALE_USER_DEFAULT and
// LOCALE_NEUTRAL stand for; returns the previous setting. Any LCID the
// conversions know (its sort order dropped); a default or an LCID that no
// locale data describes falls back to US English (0x0409), the setting at
// start, and VQCmnGetDefaultLocale then reports 0x0409.
VQCMN_API LCID VQCmnSetDefaultLocale(LCID locale);
VQCMN_API LCID VQCmnGetDefaultLocale(void);
// Registers the name that RegQueryValueA(HKEY_CLASSES_ROOT,
// "Interface\{iid}") reads; a null or empty name removes the entry.
// E_OUTOFMEMORY when the table cannot grow.
VQCMN_API HRESULT VQCmnRegisterInterfaceName(REFIID iid, const char *name);

VQCMN_END_EXTERN_C

#ifdef __cplusplus
inline bool IsEqualGUID(REFGUID first, REFGUID second) {
    const unsigned char *a = reinterpret_cast<const unsigned char *>(&first);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&second);
    for (size_t i = 0; i < sizeof(GUID); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}
inline bool IsEqualIID(REFIID first, REFIID second) {
    return IsEqualGUID(first, second);
}
inline bool operator==(REFGUID first, REFGUID second) {
    return IsEqualGUID(first, second);
}
inline bool operator!=(REFGUID first, REFGUID second) {
    return !IsEqualGUID(first, second);
}
#endif

#endif // VQCMN_NO_WIN_STANDIN

#endif // VQCMN_OLEAUTO_H
