// SPDX-License-Identifier: Apache-2.0
// Texts of VARIANTs and VARIANT type codes.
//
// A value is first made into a short piece of text (the number, the time of
// day, the cut text), then put into the caller's string, bare or marked with
// the type's name. Array texts are built in a growing buffer and stored once.
#include <vqcmn/diagtext.h>

#include "platform/oleauto/ole_type_table.h"
#include "trace/diagtext_text.h"
#include "variant/array_element.h"

#include <charconv>
#include <cstdint>
#include <cstring>

using vqcmn::diagtext::Builder;
using vqcmn::diagtext::Piece;

namespace {

// Cuts of the texts: a value is shown with at most 90 bytes, a BSTR element
// of an array with at most 80.
constexpr std::size_t kValueCut = 90;
constexpr std::size_t kElementTextCut = 80;

// The scalar types that have a text, VT_EMPTY among them; the arrays of all
// but VT_EMPTY have one too.
const char *scalarName(VARTYPE type) noexcept {
    const vqcmn::ole::TypeInfo &info = vqcmn::ole::typeInfo(type);
    return info.text == vqcmn::ole::TypeText::Full ? info.name : nullptr;
}

// The name of a single value's type, which marks it in variantWithType2string
// and which vartype2string gives: that of the type, and also for the 64-bit
// integers, which a long or unsigned long beyond 32 bits becomes and which
// are shown as numbers rather than as a bare type code. Their arrays have no
// text.
const char *valueName(VARTYPE type) noexcept {
    const vqcmn::ole::TypeInfo &info = vqcmn::ole::typeInfo(type);
    return info.text != vqcmn::ole::TypeText::None ? info.name : nullptr;
}

// The element type of an array type code that has a text, else VT_EMPTY.
VARTYPE arrayElementType(VARTYPE type) noexcept {
    if ((type & ~VT_TYPEMASK) != VT_ARRAY) {
        return VT_EMPTY;
    }
    const VARTYPE element = static_cast<VARTYPE>(type & VT_TYPEMASK);
    return element != VT_EMPTY && scalarName(element) ? element : VARTYPE{VT_EMPTY};
}

// A number as OLE Automation writes it for locale; empty when it cannot.
void setNumber(Piece &piece, VARIANT &number, LCID locale) noexcept {
    if (SUCCEEDED(VariantChangeTypeEx(&number, &number, locale, 0, VT_BSTR))) {
        vqcmn::diagtext::setWideCut(piece, number.bstrVal, kValueCut);
    } else {
        piece.set("");
    }
    VariantClear(&number);
}

// The time of day; empty for a date outside the valid range.
void setTimeOfDay(Piece &piece, DATE date) noexcept {
    SYSTEMTIME time;
    if (VariantTimeToSystemTime(date, &time)) {
        piece.format("%02d:%02d:%02d", static_cast<int>(time.wHour), static_cast<int>(time.wMinute),
                     static_cast<int>(time.wSecond));
    } else {
        piece.set("");
    }
}

enum class Context { Value, ArrayElement };

// The text of one value of a type that has a text (not VT_EMPTY), read from
// An integer in decimal, as "%lli" and "%llu" write it, without the C
// library's format parsing: every item of a read may be shown.
template <typename Integer> void setInteger(Piece &piece, Integer value) noexcept {
    const auto written = std::to_chars(piece.buffer, piece.buffer + Piece::kCapacity - 1, value);
    *written.ptr = '\0';
    piece.text = piece.buffer;
    piece.length = static_cast<std::size_t>(written.ptr - piece.buffer);
}

// storage laid out as that type: the VARIANT's value union for a scalar (the
// whole DECIMAL for VT_DECIMAL), the element for an array element.
void setValue(Piece &piece, VARTYPE type, const void *storage, LCID locale,
              Context context) noexcept {
    VARIANT number;
    std::memset(&number, 0, sizeof number);
    switch (type) {
    case VT_I1: {
        signed char value;
        std::memcpy(&value, storage, sizeof value);
        setInteger(piece, value);
        return;
    }
    case VT_UI1: {
        unsigned char value;
        std::memcpy(&value, storage, sizeof value);
        setInteger(piece, value);
        return;
    }
    case VT_I2: {
        SHORT value;
        std::memcpy(&value, storage, sizeof value);
        setInteger(piece, value);
        return;
    }
    case VT_UI2: {
        USHORT value;
        std::memcpy(&value, storage, sizeof value);
        setInteger(piece, value);
        return;
    }
    case VT_I4:
    case VT_INT: {
        LONG value;
        std::memcpy(&value, storage, sizeof value);
        setInteger(piece, value);
        return;
    }
    case VT_UI4:
    case VT_UINT: {
        ULONG value;
        std::memcpy(&value, storage, sizeof value);
        setInteger(piece, value);
        return;
    }
    case VT_I8: {
        LONGLONG value;
        std::memcpy(&value, storage, sizeof value);
        setInteger(piece, value);
        return;
    }
    case VT_UI8: {
        ULONGLONG value;
        std::memcpy(&value, storage, sizeof value);
        setInteger(piece, value);
        return;
    }
    case VT_BOOL: {
        VARIANT_BOOL value;
        std::memcpy(&value, storage, sizeof value);
        if (context == Context::Value) {
            piece.set(value != 0 ? "TRUE" : "FALSE");
        } else {
            piece.set(value != 0 ? "1" : "0");
        }
        return;
    }
    case VT_DATE: {
        DATE value;
        std::memcpy(&value, storage, sizeof value);
        setTimeOfDay(piece, value);
        return;
    }
    case VT_BSTR: {
        BSTR value;
        std::memcpy(&value, storage, sizeof value);
        vqcmn::diagtext::setWideCut(piece, value,
                                    context == Context::Value ? kValueCut : kElementTextCut);
        return;
    }
    case VT_R4:
        std::memcpy(&number.fltVal, storage, sizeof number.fltVal);
        break;
    case VT_R8:
        std::memcpy(&number.dblVal, storage, sizeof number.dblVal);
        break;
    case VT_CY:
        std::memcpy(&number.cyVal, storage, sizeof number.cyVal);
        break;
    case VT_DECIMAL:
        // The DECIMAL covers the type code, so the code is set after it.
        std::memcpy(&number.decVal, storage, sizeof number.decVal);
        break;
    default:
        piece.set("");
        return;
    }
    number.vt = type;
    setNumber(piece, number, locale);
}

const void *scalarStorage(const VARIANT *variant) noexcept {
    if (variant->vt == VT_DECIMAL) {
        return &variant->decVal;
    }
    return &variant->llVal;
}

void appendElementSeparator(Builder &out, std::uint64_t index, std::uint64_t count) noexcept {
    out.append(index + 1 < count ? ", " : ")");
}

// The elements of a one-dimensional array, fetched one by one; an element
// that cannot be fetched shows as an empty text.
void appendVectorElements(Builder &out, SAFEARRAY *array, VARTYPE type, LONG lower, LONG upper,
                          LCID locale) noexcept {
    const std::uint64_t count =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(upper) - lower + 1);
    Piece piece;
    for (std::uint64_t i = 0; i < count; ++i) {
        LONG index = static_cast<LONG>(lower + static_cast<std::int64_t>(i));
        // Large and aligned enough for every element type with a text; the
        // array's element size was checked against the type before.
        alignas(16) unsigned char element[16] = {};
        if (SUCCEEDED(SafeArrayGetElement(array, &index, element))) {
            setValue(piece, type, element, locale, Context::ArrayElement);
            if (type == VT_BSTR) {
                BSTR copy;
                std::memcpy(&copy, element, sizeof copy);
                SysFreeString(copy);
            }
            out.append(piece);
        }
        appendElementSeparator(out, i, count);
    }
}

// The elements of an array of several dimensions, in storage order.
bool appendStoredElements(Builder &out, SAFEARRAY *array, VARTYPE type, LCID locale) noexcept {
    std::uint64_t count = 1;
    for (USHORT dimension = 0; dimension < array->cDims; ++dimension) {
        if (__builtin_mul_overflow(count, std::uint64_t{array->rgsabound[dimension].cElements},
                                   &count)) {
            return false;
        }
    }
    void *data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        return false;
    }
    if (!data && count != 0) {
        SafeArrayUnaccessData(array);
        return false;
    }
    const unsigned size = vqcmn::variant::elementSizeOf(type);
    Piece piece;
    for (std::uint64_t i = 0; i < count; ++i) {
        setValue(piece, type, static_cast<const unsigned char *>(data) + i * size, locale,
                 Context::ArrayElement);
        out.append(piece);
        appendElementSeparator(out, i, count);
    }
    if (count == 0) {
        out.append(")");
    }
    SafeArrayUnaccessData(array);
    return true;
}

// The head and the elements; false when the array cannot be read (null, no
// bounds, elements of another type than the type code says).
bool buildArrayText(Builder &out, const VARIANT *variant, VARTYPE type, LCID locale,
                    bool withType) noexcept {
    SAFEARRAY *array = variant->parray;
    LONG lower = 0;
    LONG upper = 0;
    if (!array || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)) ||
        !vqcmn::variant::arrayHoldsElementsOf(array, type)) {
        return false;
    }
    if (withType) {
        out.format("%s[%d,%d] (", scalarName(type), static_cast<int>(lower),
                   static_cast<int>(upper));
    } else {
        out.format("[%d,%d] (", static_cast<int>(lower), static_cast<int>(upper));
    }
    if (SafeArrayGetDim(array) > 1) {
        return appendStoredElements(out, array, type, locale);
    }
    if (upper < lower) {
        out.append(")");
    } else {
        appendVectorElements(out, array, type, lower, upper, locale);
    }
    return true;
}

const char *variantText(VQCmnString *text, const VARIANT *variant, unsigned long locale,
                        bool withType) {
    if (!text) {
        return nullptr;
    }
    if (!variant) {
        text->format("%s", "");
        return *text;
    }
    const VARTYPE type = variant->vt;
    const LCID lcid = static_cast<LCID>(locale);
    if (type == VT_EMPTY) {
        text->format("%s", withType ? "EMPTY" : "");
        return *text;
    }
    if (const char *name = valueName(type)) {
        Piece piece;
        setValue(piece, type, scalarStorage(variant), lcid, Context::Value);
        if (!withType) {
            vqcmn::diagtext::storeText(text, piece.text, piece.length);
            return *text;
        }
        // "NAME(value)", the longest name being "DECIMAL".
        char line[sizeof "DECIMAL()" + Piece::kCapacity];
        const std::size_t nameLength = std::strlen(name);
        std::memcpy(line, name, nameLength);
        line[nameLength] = '(';
        std::memcpy(line + nameLength + 1, piece.text, piece.length);
        line[nameLength + 1 + piece.length] = ')';
        vqcmn::diagtext::storeText(text, line, nameLength + piece.length + 2);
        return *text;
    }
    if (const VARTYPE element = arrayElementType(type); element != VT_EMPTY) {
        Builder out;
        if (buildArrayText(out, variant, element, lcid, withType)) {
            out.storeInto(text);
        } else if (withType) {
            // Without a readable array only the type can be shown.
            vartype2string(text, type);
        } else {
            text->format("%s", "");
        }
        return *text;
    }
    text->format("VARIANT vt; 0x%8.8X", static_cast<unsigned>(type));
    return *text;
}

} // namespace

const char *vartype2string(VQCmnString *text, unsigned short vt) {
    if (!text) {
        return nullptr;
    }
    if (const char *name = valueName(vt)) {
        text->format("%s", name);
    } else if (const VARTYPE element = arrayElementType(vt); element != VT_EMPTY) {
        text->format("%s ARRAY", scalarName(element));
    } else {
        text->format("VARTYPE 0x%8.8X", static_cast<unsigned>(vt));
    }
    return *text;
}

const char *variant2string(VQCmnString *text, const VARIANT *variant, unsigned long locale) {
    return variantText(text, variant, locale, false);
}

const char *variantWithType2string(VQCmnString *text, const VARIANT *variant,
                                   unsigned long locale) {
    return variantText(text, variant, locale, true);
}
