// SPDX-License-Identifier: Apache-2.0
// Test helpers for conversions to and from text: a VARIANT's outcome as
// "TYPE:value" (UTF-8 for text) or "!ERROR", so that a table row states the
// input, the locale and the expected outcome in one line.
#ifndef VQCMN_TESTS_OLEAUTO_TEXT_SUPPORT_H
#define VQCMN_TESTS_OLEAUTO_TEXT_SUPPORT_H

#include <vqcmn/oleauto.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace oletext {

// Renders the outcome of a VARIANT conversion as one string that a test can compare. fromText
// wraps its text in a BSTR and hands it to convert, which runs VariantChangeTypeEx into a fresh
// destination and gives the result to describe, or a failure code to errorName. text goes from a
// number to its written form through the same convert. The returned strings own their characters,
// so convert and fromText can clear the VARIANTs they filled before returning.
inline std::string utf8(const char16_t *text, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t c = text[i];
        // A surrogate pair is joined into one code point before encoding: D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes. A high surrogate in the last
        // position has no partner to read, so it stays a single unit and takes the three-byte
        // branch.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The digits of an unsigned 128-bit number (a DECIMAL's 96-bit mantissa).
__extension__ typedef unsigned __int128 UInt128;
inline std::string digitsOf(UInt128 value) {
    std::string digits;
    // The body runs once even for zero, which therefore gives "0" and not an empty string.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return digits;
}

// The shortest text that reads back as the same number.
template <typename T> std::string shortest(T value) {
    char text[64];
    // Without a precision, to_chars picks the shortest form for the type T, so the float 0.1f
    // prints as 0.1 and not as the longer digits of its double value. It writes no terminator;
    // result.ptr marks the end.
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

// The VARIANT as "TYPE:value", read straight from its fields.
inline std::string describe(const VARIANT &v) {
    switch (v.vt) {
    case VT_EMPTY:
        return "EMPTY";
    case VT_NULL:
        return "NULL";
    case VT_I1:
        // Whether plain char is signed depends on the platform; the cast makes the byte 0x82 print
        // as -126 everywhere.
        return "I1:" + std::to_string(static_cast<signed char>(v.cVal));
    case VT_UI1:
        return "UI1:" + std::to_string(v.bVal);
    case VT_I2:
        return "I2:" + std::to_string(v.iVal);
    case VT_UI2:
        return "UI2:" + std::to_string(v.uiVal);
    case VT_I4:
        return "I4:" + std::to_string(v.lVal);
    case VT_UI4:
        return "UI4:" + std::to_string(v.ulVal);
    case VT_INT:
        return "INT:" + std::to_string(v.intVal);
    case VT_UINT:
        return "UINT:" + std::to_string(v.uintVal);
    case VT_I8:
        return "I8:" + std::to_string(v.llVal);
    case VT_UI8:
        return "UI8:" + std::to_string(v.ullVal);
    case VT_R4:
        return "R4:" + shortest(v.fltVal);
    case VT_R8:
        return "R8:" + shortest(v.dblVal);
    case VT_DATE:
        return "DATE:" + shortest(v.date);
    case VT_CY:
        // A CY counts ten-thousandths and is shown unscaled, so 12.5 appears as "CY:125000".
        return "CY:" + std::to_string(v.cyVal.int64);
    case VT_BOOL:
        return "BOOL:" + std::to_string(v.boolVal);
    case VT_ERROR:
        return "ERROR:" + std::to_string(v.scode);
    case VT_DECIMAL: {
        // Hi32 supplies the bits above the low 64. The scale is printed and not applied, so 1.50
        // held as 150 with scale 2 reads "DEC:150e-2" and stays distinct from 15 with scale 1.
        const UInt128 mantissa = (static_cast<UInt128>(v.decVal.Hi32) << 64) | v.decVal.Lo64;
        return std::string("DEC:") + (v.decVal.sign == DECIMAL_NEG ? "-" : "") +
               digitsOf(mantissa) + "e-" + std::to_string(v.decVal.scale);
    }
    case VT_BSTR:
        // The length comes from the BSTR and not from a terminator, so embedded null characters
        // show up; a null BSTR has length 0 and is not read.
        return "BSTR:" + utf8(v.bstrVal, SysStringLen(v.bstrVal));
    default:
        return "vt " + std::to_string(v.vt);
    }
}

inline std::string errorName(HRESULT result) {
    switch (result) {
    case DISP_E_TYPEMISMATCH:
        return "!MISMATCH";
    case DISP_E_OVERFLOW:
        return "!OVERFLOW";
    case DISP_E_BADVARTYPE:
        return "!BADVARTYPE";
    case E_INVALIDARG:
        return "!INVALIDARG";
    case E_OUTOFMEMORY:
        return "!OUTOFMEMORY";
    default:
        return "!HRESULT " + std::to_string(result);
    }
}

// Converts source to vt into a fresh destination; a failure must leave it
// empty.
inline std::string convert(const VARIANT &source, VARTYPE vt, LCID lcid, USHORT flags = 0) {
    VARIANT dest;
    VariantInit(&dest);
    const HRESULT result = VariantChangeTypeEx(&dest, &source, lcid, flags, vt);
    if (FAILED(result)) {
        EXPECT_EQ(dest.vt, VT_EMPTY) << "a failure stored something";
        return errorName(result);
    }
    EXPECT_EQ(dest.vt, vt);
    // The text has to be taken before VariantClear, which frees a BSTR result.
    std::string outcome = describe(dest);
    VariantClear(&dest);
    return outcome;
}

inline std::string fromText(std::u16string_view text, VARTYPE vt, LCID lcid = 0x0409,
                            USHORT flags = 0) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    std::string outcome = convert(source, vt, lcid, flags);
    VariantClear(&source);
    return outcome;
}

inline VARIANT r8(double value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

inline VARIANT r4(float value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R4;
    v.fltVal = value;
    return v;
}

inline VARIANT boolean(VARIANT_BOOL value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value;
    return v;
}

// The text of a number as VariantChangeTypeEx writes it, without the prefix.
inline std::string text(const VARIANT &number, LCID lcid = 0x0409, USHORT flags = 0) {
    const std::string outcome = convert(number, VT_BSTR, lcid, flags);
    // An outcome without the prefix, such as "!MISMATCH", is returned whole, so a failed
    // conversion shows its error name in the comparison.
    return outcome.rfind("BSTR:", 0) == 0 ? outcome.substr(5) : outcome;
}

} // namespace oletext

#endif // VQCMN_TESTS_OLEAUTO_TEXT_SUPPORT_H
