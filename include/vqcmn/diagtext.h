// SPDX-License-Identifier: Apache-2.0
// Display texts for trace lines and other diagnostics.
//
// Eight conversions turn the values an OPC server or client handles (VARIANTs
// and their type codes, OPC qualities and access rights, clipboard formats,
// interface identifiers, file times) into short 8-bit texts. Each replaces the
// text of the caller's VQCmnString and returns that string's text, which stays
// valid until the string changes or is destroyed (it is null only when memory
// ran out and the string was left empty, or when no string was given: a null
// text gives null and nothing is converted). None throws, keeps state or
// takes a lock: any number of threads may call them, each with its own string.
// A failing platform call never yields garbage: a null or unconvertible wide
// text shows as "(null)"; a number, date or file time that cannot be
// converted, and an array element that cannot be fetched, as the empty text.
// An array that cannot be read (null, bounds unreadable, elements of another
// type than its type code says) gives the empty text, or its type's name alone
// in variantWithType2string. Wide texts become 8-bit in the calling thread's
// ANSI code page; a text cut to a length ends before a character that would
// not fit whole.
#ifndef VQCMN_DIAGTEXT_H
#define VQCMN_DIAGTEXT_H

#include <vqcmn/export.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/string.h>

// The name of a VARIANT type ("I4", "BSTR ARRAY", ...), the same that marks
// its values in variantWithType2string ("I8" as in "I8(5000000000)");
// "VARTYPE 0x%8.8X" for codes without a name, by-reference codes and arrays
// of 64-bit integers among them.
VQCMN_API const char *vartype2string(VQCmnString *text, unsigned short vt);

// The value of a VARIANT; numbers are written as OLE Automation writes them
// for locale (cut at 90 bytes), texts cut at 90 bytes, dates as hh:mm:ss,
// arrays as "[l,u] (a, b)" with BSTR elements cut at 80 bytes; an array of
// several dimensions shows the bounds of dimension 1 and all its elements in
// storage order. VT_I8 and VT_UI8 (what a long beyond 32 bits becomes) show
// their number, as VT_I4 and VT_UI4 do. Types without a text (VT_NULL,
// by-reference types, arrays of VARIANTs or of 64-bit integers, ...) give
// "VARIANT vt; 0x%8.8X".
VQCMN_API const char *variant2string(VQCmnString *text, const VARIANT *variant,
                                     unsigned long locale);

// As variant2string, marked with the type: "I4(5)", "I8(-5000000000)",
// "I4[0,1] (1, 2)".
VQCMN_API const char *variantWithType2string(VQCmnString *text, const VARIANT *variant,
                                             unsigned long locale);

// An OPC quality: "GOOD ", "BAD (comm failure)", "QUALITY 0x0080", ... The
// quality word always ends in a blank, also when no substatus text follows:
// 0xC0 gives "GOOD " with its blank, which callers comparing texts rely on.
VQCMN_API const char *quality2string(VQCmnString *text, unsigned short quality);

// OPC access rights: "", "READ", "WRITE" or "READ and WRITE".
VQCMN_API const char *accessRights2string(VQCmnString *text, unsigned long accessRights);

// The registered name of a clipboard format; a format without a name (the
// predefined ones) leaves text as it was.
VQCMN_API const char *clipformat2string(VQCmnString *text, unsigned short format);

// The registered name of an interface, else its identifier in braces, else
// the empty text.
VQCMN_API const char *IID2string(VQCmnString *text, const GUID &iid);

// The time of day of a file time (UTC, no time-zone conversion) as
// hh:mm:ss.mmm; the empty text when the time cannot be converted. fileTime
// must not be null.
VQCMN_API const char *filetime2string(VQCmnString *text, FILETIME *fileTime);

#endif // VQCMN_DIAGTEXT_H
