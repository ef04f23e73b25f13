// SPDX-License-Identifier: Apache-2.0
// VariantChangeType(Ex): every scalar Automation type to every other. The
// source is first read into one of a few kinds (signed, unsigned, real,
// currency, decimal, bool, text, ...), then rounded once into the target:
// half to even for integers and currency, overflow outside the target's range.
// The result is built in a temporary and stored only on success.
#include "platform/oleauto/ole_internal.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace ole = vqcmn::ole;
using ole::i128;
using ole::u128;

namespace {

// The table's kinds; every by-value type is read as one of them.
using Kind = ole::TypeKind;

// A by-value VARIANT read as a number, text or object; it owns nothing.
struct Source {
    Kind kind;
    // Kept beside the kind because VT_R4, VT_R8 and VT_DATE are all read as Real, yet differ in
    // digits and text form.
    VARTYPE vt;
    // Holds integers, VARIANT_BOOL and SCODE values as they are, and a currency as its value times
    // 10000.
    std::int64_t signedValue;
    std::uint64_t unsignedValue;
    double real;
    // Points to the VARIANT given to classify, which must outlive this Source. Texts, decimals and
    // objects are read through it later.
    const VARIANT *variant;
};

// The integer of the given width at the start of the value union: every
// signed type, the currency's scaled integer, a VARIANT_BOOL and an SCODE
// are read the same way.
std::int64_t signedAt(const VARIANT &v, unsigned size) noexcept {
    switch (size) {
    case 1:
        // Whether plain char is signed depends on the platform, so the cast makes the sign
        // extension certain.
        return static_cast<signed char>(v.cVal);
    case 2:
        return v.iVal;
    case 4:
        return v.lVal;
    default:
        return v.llVal;
    }
}

// The counterpart of signedAt for unsigned types: narrower fields are extended with zeros, so a
// byte 0xFF is 255 and not -1.
std::uint64_t unsignedAt(const VARIANT &v, unsigned size) noexcept {
    switch (size) {
    case 1:
        return v.bVal;
    case 2:
        return v.uiVal;
    case 4:
        return v.ulVal;
    default:
        return v.ullVal;
    }
}

// Fills the one field that belongs to the type's kind and leaves the others zero. It reports no
// error: a kind without a number is refused later by the conversion that cannot use it.
Source classify(const VARIANT &v) noexcept {
    const ole::TypeInfo &type = ole::typeInfo(v.vt);
    Source s{type.kind, v.vt, 0, 0, 0.0, &v};
    switch (type.kind) {
    case Kind::Signed:
    case Kind::Currency:
    case Kind::Bool:
    case Kind::Error:
        s.signedValue = signedAt(v, type.size);
        break;
    case Kind::Unsigned:
        s.unsignedValue = unsignedAt(v, type.size);
        break;
    case Kind::Real:
        s.real = type.size == sizeof(float) ? double{v.fltVal} : v.dblVal;
        break;
    default:
        break; // no number: a decimal, a text or an object is read where it is used
    }
    return s;
}

// Any outcome other than Ok and Overflow is reported as a type mismatch.
HRESULT resultOf(ole::Conversion conversion) noexcept {
    switch (conversion) {
    case ole::Conversion::Ok:
        return S_OK;
    case ole::Conversion::Overflow:
        return DISP_E_OVERFLOW;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// The locale is looked up first, so an unknown one gives E_INVALIDARG whatever the text says. A
// null BSTR counts as a text of length 0.
HRESULT parseText(const Source &s, LCID lcid, ole::TextNumber &number,
                  ole::RadixField radix = ole::kRadixField32) noexcept {
    ole::LocaleConventions locale;
    if (!ole::localeConventions(lcid, locale)) {
        return E_INVALIDARG;
    }
    const BSTR text = s.variant->bstrVal;
    return resultOf(ole::parseNumber(text, SysStringLen(text), locale, radix, number));
}

// x rounded half to even, for |x| < 2^63. Truncation and the fraction it
// leaves are exact and do not depend on the rounding mode of the thread (an
// application may have changed it), and the rounding step is a select
// rather than a branch, which halves and their neighbours would mispredict.
std::int64_t roundHalfEven(double x) noexcept {
    const auto whole = static_cast<std::int64_t>(x);
    const double fraction = std::fabs(x - static_cast<double>(whole));
    const bool away = fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0);
    const std::int64_t step = x < 0 ? -1 : 1;
    return whole + (away ? step : 0);
}

// x rounded half to even into value; false beyond 64 bits. No target
// reaches further, which keeps the conversion of the double in hardware.
// From 2^53 on every double is whole; NaN and the infinities fail both range
// tests.
inline bool realToInteger(double x, i128 &value) noexcept {
    if (x >= -0x1p63 && x < 0x1p63) {
        value = roundHalfEven(x);
        return true;
    }
    if (x >= 0x1p63 && x < 0x1p64) {
        value = static_cast<i128>(static_cast<std::uint64_t>(x));
        return true;
    }
    return false;
}

// A CY or DECIMAL as sign, magnitude and scale.
struct Exact {
    // The value is magnitude / 10^scale with the sign kept apart: a currency of -1.5 is negative,
    // 15000, scale 4.
    bool negative;
    u128 magnitude;
    int scale;
};

// False for an invalid DECIMAL (scale above 28, a sign other than 0 and 0x80).
bool exactOf(const Source &s, Exact &exact) noexcept {
    if (s.kind == Kind::Currency) {
        exact.negative = s.signedValue < 0;
        // Widened to 128 bits before the negation, because the lowest 64-bit value has no positive
        // counterpart in 64 bits.
        exact.magnitude = exact.negative ? static_cast<u128>(-static_cast<i128>(s.signedValue))
                                         : static_cast<u128>(s.signedValue);
        exact.scale = 4;
        return true;
    }
    const DECIMAL &d = s.variant->decVal;
    if (!ole::isValidDecimal(d)) {
        return false;
    }
    exact.negative = d.sign == DECIMAL_NEG;
    exact.magnitude = ole::decimalMantissa(d);
    exact.scale = d.scale;
    return true;
}

// magnitude must be below 2^127. The 96-bit mantissa of a DECIMAL and the results of
// textNumberToScaledInteger are.
i128 withSign(bool negative, u128 magnitude) noexcept {
    return negative ? -static_cast<i128>(magnitude) : static_cast<i128>(magnitude);
}

// The text's value times 10^scale, rounded half to even.
HRESULT textTimesPowerOfTen(const Source &s, LCID lcid, int scale, i128 &out,
                            ole::RadixField radix = ole::kRadixField32) noexcept {
    // Integers use scale 0 and currency scale 4: "1.23455" is 12345.5 at scale 4 and becomes
    // 12346. The text is rounded straight to the target's unit, without a double in between. out
    // is written only on success.
    ole::TextNumber number;
    const HRESULT parsed = parseText(s, lcid, number, radix);
    if (FAILED(parsed)) {
        return parsed;
    }
    u128 magnitude;
    const HRESULT rounded = resultOf(ole::textNumberToScaledInteger(number, scale, magnitude));
    if (SUCCEEDED(rounded)) {
        out = withSign(number.negative, magnitude);
    }
    return rounded;
}

// Any source as an integer in [low, high]. An unsigned target takes true as
// all bits set.
HRESULT toInteger(const Source &s, LCID lcid, i128 low, i128 high, bool unsignedTarget,
                  i128 &out) noexcept {
    i128 value = 0;
    switch (s.kind) {
    case Kind::Empty:
        break;
    case Kind::Signed:
        value = s.signedValue;
        break;
    case Kind::Unsigned:
        value = s.unsignedValue;
        break;
    case Kind::Real:
        if (!realToInteger(s.real, value)) {
            return DISP_E_OVERFLOW;
        }
        break;
    case Kind::Currency:
    case Kind::Decimal: {
        Exact e;
        if (!exactOf(s, e)) {
            return E_INVALIDARG;
        }
        value = withSign(e.negative, ole::divideRoundEven(e.magnitude, e.scale));
        break;
    }
    case Kind::Bool:
        value = unsignedTarget && s.signedValue < 0 ? high : s.signedValue;
        break;
    case Kind::Text: {
        // "&H"/"&O" forms are read in the target's width.
        int bits = low < 0 ? 1 : 0;
        for (i128 rest = high; rest != 0; rest >>= 1) {
            ++bits;
        }
        const HRESULT read = textTimesPowerOfTen(s, lcid, 0, value, {bits, low < 0});
        if (FAILED(read)) {
            return read;
        }
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    if (value < low || value > high) {
        return DISP_E_OVERFLOW;
    }
    out = value;
    return S_OK;
}

// The real targets differ only in how a real narrows and which exact and
// text readers round into them.
HRESULT narrowReal(double value, double &out) noexcept {
    out = value;
    return S_OK;
}
HRESULT narrowReal(double value, float &out) noexcept {
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        // Half an ulp above FLT_MAX still rounds down to it.
        if (std::fabs(value) >= 0x1.ffffffp127) {
            return DISP_E_OVERFLOW;
        }
        out = value < 0 ? -FLT_MAX : FLT_MAX;
        return S_OK;
    }
    out = static_cast<float>(value);
    return S_OK;
}
void exactToReal(const Exact &e, double &out) noexcept {
    out = ole::exactToDouble(e.negative, e.magnitude, e.scale);
}
void exactToReal(const Exact &e, float &out) noexcept {
    out = ole::exactToFloat(e.negative, e.magnitude, e.scale);
}
ole::Conversion textToReal(const ole::TextNumber &number, double &out) noexcept {
    return ole::textNumberToDouble(number, out);
}
ole::Conversion textToReal(const ole::TextNumber &number, float &out) noexcept {
    return ole::textNumberToFloat(number, out);
}

// VT_R8 (Real = double) and VT_R4 (float).
template <typename Real> HRESULT toReal(const Source &s, LCID lcid, Real &out) noexcept {
    switch (s.kind) {
    case Kind::Empty:
        out = 0;
        return S_OK;
    case Kind::Signed:
    case Kind::Bool:
        out = static_cast<Real>(s.signedValue);
        return S_OK;
    case Kind::Unsigned:
        out = static_cast<Real>(s.unsignedValue);
        return S_OK;
    case Kind::Real:
        return narrowReal(s.real, out);
    case Kind::Currency:
    case Kind::Decimal: {
        Exact e;
        if (!exactOf(s, e)) {
            return E_INVALIDARG;
        }
        exactToReal(e, out);
        return S_OK;
    }
    case Kind::Text: {
        ole::TextNumber number;
        const HRESULT parsed = parseText(s, lcid, number);
        return FAILED(parsed) ? parsed : resultOf(textToReal(number, out));
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT toDouble(const Source &s, LCID lcid, double &out) noexcept {
    return toReal(s, lcid, out);
}

// Bounds of the scaled integer, not of the amount: with four decimals the highest currency value
// is 922337203685477.5807.
constexpr i128 kCurrencyLow = INT64_MIN;
constexpr i128 kCurrencyHigh = INT64_MAX;

// Works in units of 1/10000, so 1.5 is 15000. The product of a 64-bit integer and 10000 fits
// easily into 128 bits, which leaves the range check to a single place at the end.
HRESULT toCurrency(const Source &s, LCID lcid, LONGLONG &out) noexcept {
    i128 scaled = 0;
    switch (s.kind) {
    case Kind::Empty:
        break;
    case Kind::Signed:
    case Kind::Bool:
        scaled = static_cast<i128>(s.signedValue) * 10000;
        break;
    case Kind::Unsigned:
        scaled = static_cast<i128>(s.unsignedValue) * 10000;
        break;
    case Kind::Real: {
        if (!std::isfinite(s.real)) {
            return DISP_E_OVERFLOW;
        }
        // The 64-bit mantissa of long double keeps the product nearly exact.
        const long double product = static_cast<long double>(s.real) * 10000.0L;
        // Checked before the rounding, because the test for an odd number casts the rounded value
        // to a 64-bit integer.
        if (product < -0x1p63L || product >= 0x1p63L) {
            return DISP_E_OVERFLOW;
        }
        long double rounded = std::floor(product);
        const long double fraction = product - rounded;
        if (fraction > 0.5L ||
            (fraction == 0.5L && (static_cast<std::int64_t>(rounded) & 1) != 0)) {
            rounded += 1.0L;
        }
        // Rounding up can reach the limit that the product was still below: 2^63 - 0.5 has the odd
        // floor 2^63 - 1 and goes up to 2^63.
        if (rounded >= 0x1p63L) {
            return DISP_E_OVERFLOW;
        }
        scaled = static_cast<i128>(rounded);
        break;
    }
    case Kind::Currency:
        scaled = s.signedValue;
        break;
    case Kind::Decimal: {
        Exact e;
        if (!exactOf(s, e)) {
            return E_INVALIDARG;
        }
        // More than four decimals are rounded away: 1.23456 is 123456 at scale 5 and becomes
        // 12346. Fewer are filled up: 1.5 is 15 at scale 1, times 10^3 gives 15000. A 96-bit
        // mantissa times at most 10^4 stays far below 2^127.
        const u128 magnitude = e.scale >= 4 ? ole::divideRoundEven(e.magnitude, e.scale - 4)
                                            : e.magnitude * ole::powerOfTen(4 - e.scale);
        scaled = withSign(e.negative, magnitude);
        break;
    }
    case Kind::Text: {
        const HRESULT read = textTimesPowerOfTen(s, lcid, 4, scaled);
        if (FAILED(read)) {
            return read;
        }
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    if (scaled < kCurrencyLow || scaled > kCurrencyHigh) {
        return DISP_E_OVERFLOW;
    }
    out = static_cast<LONGLONG>(scaled);
    return S_OK;
}

// The value is magnitude / 10^scale, so currency passes through here as well as integers. A zero
// is stored without a minus sign.
void decimalFromInteger(DECIMAL &out, bool negative, u128 magnitude, int scale) noexcept {
    out.wReserved = 0;
    ole::setDecimal(out, negative && magnitude != 0, magnitude, scale);
}

HRESULT toDecimal(const Source &s, LCID lcid, DECIMAL &out) noexcept {
    switch (s.kind) {
    case Kind::Empty:
        decimalFromInteger(out, false, 0, 0);
        return S_OK;
    case Kind::Signed:
    case Kind::Bool: {
        const bool negative = s.signedValue < 0;
        decimalFromInteger(out, negative,
                           negative ? static_cast<u128>(-static_cast<i128>(s.signedValue))
                                    : static_cast<u128>(s.signedValue),
                           0);
        return S_OK;
    }
    case Kind::Unsigned:
        decimalFromInteger(out, false, s.unsignedValue, 0);
        return S_OK;
    case Kind::Real: {
        if (!std::isfinite(s.real)) {
            return DISP_E_OVERFLOW;
        }
        // The digits the type is good for: 7 for VT_R4, 15 for VT_R8/VT_DATE.
        char text[ole::kTextCapacity];
        // The scientific format counts the digits after the point, so 6 and 14 give 7 and 15 in
        // all. A VT_R4 of 0.1 is written as 1.000000e-01 and becomes the decimal 0.1, without the
        // binary tail of the float.
        const int precision = s.vt == VT_R4 ? 6 : 14;
        const auto written = std::to_chars(text, text + sizeof(text), s.real,
                                           std::chars_format::scientific, precision);
        ole::TextNumber number;
        ole::textNumberFromScientific(number, text, static_cast<std::size_t>(written.ptr - text));
        return resultOf(ole::textNumberToDecimal(number, out));
    }
    case Kind::Currency: {
        Exact e;
        // The result can be ignored, because exactOf fails only for an invalid DECIMAL and this is
        // a currency.
        exactOf(s, e);
        // The four decimals of the currency are kept: 1.5 becomes 15000 at scale 4.
        decimalFromInteger(out, e.negative, e.magnitude, e.scale);
        return S_OK;
    }
    case Kind::Text: {
        ole::TextNumber number;
        const HRESULT parsed = parseText(s, lcid, number);
        return FAILED(parsed) ? parsed : resultOf(ole::textNumberToDecimal(number, out));
    }
    // A VT_DECIMAL source does not reach this switch, since convert copies equal types before it
    // calls convertScalar.
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Without letter case (ASCII words).
bool equalsWord(const char16_t *at, const char16_t *end, const char *word) noexcept {
    for (; *word != 0; ++word, ++at) {
        if (at == end || ole::asciiLower(*at) != ole::asciiLower(static_cast<char16_t>(*word))) {
            return false;
        }
    }
    // The word has ended, so the text must end here too; "Truest" is not "true".
    return at == end;
}

// In exactly this letter case (ASCII words).
bool equalsExactly(const char16_t *at, const char16_t *end, const char *word) noexcept {
    for (; *word != 0; ++word, ++at) {
        if (at == end || *at != static_cast<char16_t>(*word)) {
            return false;
        }
    }
    return at == end;
}

// "True"/"False" and, with VARIANT_LOCALBOOL, the locale's words in any
// letter case, "#TRUE#"/"#FALSE#" in capitals only; 1 true, 0 false, -1 none
// of them.
int boolWord(const char16_t *begin, const char16_t *end, const ole::LocaleConventions &locale,
             USHORT flags) noexcept {
    if (equalsWord(begin, end, "true") || equalsExactly(begin, end, "#TRUE#")) {
        return 1;
    }
    if (equalsWord(begin, end, "false") || equalsExactly(begin, end, "#FALSE#")) {
        return 0;
    }
    if ((flags & VARIANT_LOCALBOOL) != 0) {
        if (equalsWord(begin, end, locale.trueWord)) {
            return 1;
        }
        if (equalsWord(begin, end, locale.falseWord)) {
            return 0;
        }
    }
    return -1;
}

// Tests for zero without rounding, so 0.4 is true although it would become 0 as an integer. In the
// same way a currency of 0.0001 is true, its scaled value being 1.
HRESULT toBool(const Source &s, LCID lcid, USHORT flags, VARIANT_BOOL &out) noexcept {
    bool value = false;
    switch (s.kind) {
    case Kind::Empty:
        break;
    case Kind::Signed:
    case Kind::Currency:
        value = s.signedValue != 0;
        break;
    case Kind::Unsigned:
        value = s.unsignedValue != 0;
        break;
    case Kind::Real:
        value = s.real != 0.0; // NaN is not zero, so true
        break;
    case Kind::Decimal: {
        Exact e;
        if (!exactOf(s, e)) {
            return E_INVALIDARG;
        }
        value = e.magnitude != 0;
        break;
    }
    case Kind::Text: {
        const BSTR text = s.variant->bstrVal;
        const char16_t *begin = text;
        const char16_t *end = text + SysStringLen(text);
        // The blanks are cut off for the comparison with words. A text of blanks alone ends with
        // begin == end and matches no English word.
        while (begin != end && ole::isBlank(*begin)) {
            ++begin;
        }
        while (end != begin && ole::isBlank(end[-1])) {
            --end;
        }
        ole::LocaleConventions locale;
        if (!ole::localeConventions(lcid, locale)) {
            return E_INVALIDARG;
        }
        const int word = boolWord(begin, end, locale, flags);
        // A text that is no known word falls through to the number parser, so "0" is false and
        // "12" is true.
        if (word >= 0) {
            value = word != 0;
            break;
        }
        ole::TextNumber number;
        const HRESULT parsed = parseText(s, lcid, number);
        if (FAILED(parsed) && parsed != DISP_E_OVERFLOW) {
            return parsed;
        }
        // A number too large to read is certainly not zero, so overflow counts as true. Otherwise
        // no stored digits means zero. number is not looked at after an overflow.
        value = parsed == DISP_E_OVERFLOW || number.count != 0;
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT toDate(const Source &s, LCID lcid, DATE &out) noexcept {
    double value;
    if (s.kind == Kind::Text) {
        ole::LocaleConventions locale;
        if (!ole::localeConventions(lcid, locale)) {
            return E_INVALIDARG;
        }
        const BSTR text = s.variant->bstrVal;
        return ole::parseDate(text, SysStringLen(text), locale, out) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    const HRESULT result = toDouble(s, lcid, value);
    if (FAILED(result)) {
        return result;
    }
    if (!ole::isDateInRange(value)) {
        return DISP_E_OVERFLOW;
    }
    out = value;
    return S_OK;
}

// Number and date text is first built in a local buffer without regard to the locale. The locale's
// decimal separator comes in at the end, with the call that makes the BSTR. A new BSTR in out
// belongs to the caller.
HRESULT toText(const Source &s, LCID lcid, USHORT flags, BSTR &out) noexcept {
    char text[ole::kTextCapacity];
    std::size_t length = 0;
    ole::LocaleConventions locale;
    if (!ole::localeConventions(lcid, locale)) {
        return E_INVALIDARG;
    }
    switch (s.kind) {
    case Kind::Empty:
        break;
    case Kind::Signed:
        length = ole::formatSigned(s.signedValue, text);
        break;
    case Kind::Unsigned:
        length = ole::formatUnsigned(s.unsignedValue, text);
        break;
    case Kind::Real:
        if (s.vt == VT_DATE) {
            length = ole::formatDate(s.real, text);
            // Length 0 is how formatDate says that the value has no date text.
            if (length == 0) {
                return DISP_E_OVERFLOW;
            }
        } else {
            // 7 and 15 significant digits are what float and double reliably hold.
            length = ole::formatReal(s.real, s.vt == VT_R4 ? 7 : 15, text);
        }
        break;
    case Kind::Currency:
    case Kind::Decimal: {
        Exact e;
        if (!exactOf(s, e)) {
            return E_INVALIDARG;
        }
        length = ole::formatExact(e.negative, e.magnitude, e.scale, u'.', text);
        break;
    }
    case Kind::Bool:
        // Without either flag a boolean is written as its number, "-1" for VARIANT_TRUE and "0"
        // for false. VARIANT_LOCALBOOL wins when both flags are set.
        if ((flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) != 0) {
            const bool local = (flags & VARIANT_LOCALBOOL) != 0;
            const char *word = s.signedValue != 0 ? (local ? locale.trueWord : "True")
                                                  : (local ? locale.falseWord : "False");
            length = std::strlen(word);
            std::memcpy(text, word, length);
        } else {
            length = ole::formatSigned(s.signedValue, text);
        }
        break;
    // A VT_BSTR source does not come here for its own type, because convert copies equal types
    // beforehand.
    default:
        return DISP_E_TYPEMISMATCH;
    }
    out = ole::bstrFromNumberText(text, length, locale.decimalSeparator);
    return out == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT toObject(const Source &s, VARTYPE vt, IUnknown *&out) noexcept {
    if (s.kind != Kind::Object) {
        return DISP_E_TYPEMISMATCH;
    }
    // IDispatch derives from IUnknown and both pointers share the union, so punkVal serves either
    // type.
    IUnknown *object = s.variant->punkVal;
    out = nullptr;
    // A null object is a valid value and converts to a null pointer of the other type.
    if (object == nullptr) {
        return S_OK;
    }
    void *wanted = nullptr;
    const HRESULT result =
        object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &wanted);
    // Whatever error the object returns, the caller sees E_NOINTERFACE. On success QueryInterface
    // has added a reference, which the resulting VARIANT now owns.
    if (FAILED(result) || wanted == nullptr) {
        return E_NOINTERFACE;
    }
    out = static_cast<IUnknown *>(wanted);
    return S_OK;
}

// The value's bits as one 64-bit store (narrower fields zero-extended, as
// VariantInit leaves them): the final copy of the VARIANT then reads whole
// words that the processor can forward from the stores.
template <typename T> void storeBits(VARIANT &out, T value) noexcept {
    std::uint64_t bits = 0;
    // The value goes into the low bytes, where the narrower union members start on a little-endian
    // processor: a SHORT of -1 is stored as 0xFFFF and read back through iVal as -1.
    std::memcpy(&bits, &value, sizeof(T));
    out.ullVal = bits;
}

// The bounds of the integer targets by their size in bytes (1, 2, 4, 8).
struct IntegerBounds {
    i128 low;
    i128 high;
    std::uint64_t mask;
};
constexpr IntegerBounds integerBounds(unsigned size, bool isUnsigned) noexcept {
    const unsigned bits = size * 8;
    const i128 span = i128{1} << (isUnsigned ? bits : bits - 1);
    return {isUnsigned ? 0 : -span, span - 1,
            bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1};
}
constexpr IntegerBounds kSignedBounds[] = {integerBounds(1, false), integerBounds(2, false),
                                           integerBounds(4, false), integerBounds(8, false)};
constexpr IntegerBounds kUnsignedBounds[] = {integerBounds(1, true), integerBounds(2, true),
                                             integerBounds(4, true), integerBounds(8, true)};

const IntegerBounds &boundsOf(const ole::TypeInfo &target) noexcept {
    const unsigned index = target.size == 1 ? 0 : target.size == 2 ? 1 : target.size == 4 ? 2 : 3;
    return target.kind == Kind::Unsigned ? kUnsignedBounds[index] : kSignedBounds[index];
}

// An integer target of the table's kind and size; the field holds the
// value's bits zero-extended, as storeBits leaves them.
HRESULT storeInteger(const ole::TypeInfo &target, const Source &s, LCID lcid,
                     VARIANT &out) noexcept {
    const bool isUnsigned = target.kind == Kind::Unsigned;
    const IntegerBounds &bounds = boundsOf(target);
    i128 value;
    const HRESULT result = toInteger(s, lcid, bounds.low, bounds.high, isUnsigned, value);
    if (SUCCEEDED(result)) {
        out.ullVal = static_cast<std::uint64_t>(value) & bounds.mask;
    }
    return result;
}

// Sets the type with the reserved words as one store (see storeBits).
void setType(VARIANT &out, VARTYPE vt) noexcept {
    std::uint64_t head;
    std::memcpy(&head, &out, sizeof(head));
    // Replaces just the low 16 bits, the type on a little-endian processor. The other bytes must
    // survive, because in a DECIMAL they hold the scale, the sign and the upper 32 bits of the
    // mantissa.
    head = (head & ~std::uint64_t{0xFFFF}) | vt;
    std::memcpy(static_cast<void *>(&out), &head, sizeof(head));
}

// The target's branch is the table's kind of it (and its size), as the
// source's is the kind it is read as.
HRESULT convertScalar(const VARIANT &view, LCID lcid, USHORT flags, VARTYPE vt,
                      VARIANT &out) noexcept {
    const Source s = classify(view);
    const ole::TypeInfo &target = ole::typeInfo(vt);
    HRESULT result;
    switch (target.kind) {
    case Kind::Signed:
    case Kind::Unsigned:
        result = storeInteger(target, s, lcid, out);
        break;
    case Kind::Real:
        if (target.size == sizeof(float)) {
            float value = 0;
            result = toReal(s, lcid, value);
            storeBits(out, value);
        } else if (vt == VT_DATE) {
            result = toDate(s, lcid, out.date);
        } else {
            result = toDouble(s, lcid, out.dblVal);
        }
        break;
    case Kind::Currency:
        result = toCurrency(s, lcid, out.cyVal.int64);
        break;
    case Kind::Decimal:
        result = toDecimal(s, lcid, out.decVal);
        break;
    case Kind::Bool: {
        VARIANT_BOOL value = VARIANT_FALSE;
        result = toBool(s, lcid, flags, value);
        storeBits(out, value);
        break;
    }
    case Kind::Text:
        result = toText(s, lcid, flags, out.bstrVal);
        break;
    case Kind::Object:
        result = toObject(s, vt, out.punkVal);
        break;
    default:
        result = DISP_E_TYPEMISMATCH;
        break;
    }
    if (SUCCEEDED(result)) {
        setType(out, vt); // after the value: a DECIMAL overlays the type field
    }
    return result;
}

// VT_VARIANT and VT_RECORD are types no value converts to, not bad types.
bool isValidTarget(VARTYPE vt) noexcept {
    // The result is always a value of its own, so a by-reference target makes no sense. An array
    // target is valid when its element type has a known size.
    if ((vt & (VT_BYREF | VT_VECTOR | VT_RESERVED)) != 0) {
        return false;
    }
    if ((vt & VT_ARRAY) != 0) {
        return ole::elementSize(vt & VT_TYPEMASK) != 0;
    }
    return ole::isValueType(vt) || vt == VT_VARIANT || vt == VT_RECORD;
}

// A by-value view of a by-reference VARIANT (one level, or two through
// VT_VARIANT | VT_BYREF); the view owns nothing.
HRESULT dereference(const VARIANT &source, VARIANT &view, bool throughVariant) noexcept {
    // A flat copy: texts, arrays and objects in the view still belong to the source. The view must
    // therefore not be cleared, and it is usable only as long as the source lives.
    std::memcpy(static_cast<void *>(&view), &source, sizeof(VARIANT));
    if ((source.vt & VT_BYREF) == 0) {
        return S_OK;
    }
    const VARTYPE base = source.vt & ~VT_BYREF;
    if (source.byref == nullptr) {
        // A reference to no VARIANT holds no value of any type.
        return base == VT_VARIANT ? DISP_E_TYPEMISMATCH : E_INVALIDARG;
    }
    if (base == VT_VARIANT) {
        const VARIANT &inner = *source.pvarVal;
        // An inner reference to yet another VARIANT would be a third level. Refusing it here,
        // together with the false passed below, ends the recursion after one step.
        if (!throughVariant || inner.vt == (VT_BYREF | VT_VARIANT)) {
            return E_INVALIDARG;
        }
        // The entry point checked only the outer type, so the inner one has to be checked before
        // it is used.
        if (!ole::isValidVariantType(inner.vt)) {
            return DISP_E_BADVARTYPE;
        }
        return dereference(inner, view, false);
    }
    // Clears away the copied pointer, so that a narrow value does not leave parts of it in the
    // view.
    VariantInit(&view);
    if ((base & VT_ARRAY) != 0) {
        view.parray = *source.pparray;
    } else if (base == VT_DECIMAL) {
        view.decVal = *source.pdecVal;
    } else {
        std::memcpy(&view.llVal, source.byref, ole::elementSize(base));
    }
    // Set last, because the DECIMAL assignment above also overwrites the bytes of the type field.
    view.vt = base;
    return S_OK;
}

HRESULT convert(const VARIANT &view, LCID lcid, USHORT flags, VARTYPE vt, VARIANT &out) noexcept {
    const VARTYPE from = view.vt;
    if (vt == VT_EMPTY || vt == VT_NULL) {
        // Every other value is dropped; an error code or an array is not, and
        // a null does not become empty.
        if (from == VT_ERROR || (from & VT_ARRAY) != 0 || (from == VT_NULL && vt == VT_EMPTY)) {
            return DISP_E_TYPEMISMATCH;
        }
        out.vt = vt;
        return S_OK;
    }
    if (vt == VT_VARIANT || vt == VT_RECORD) {
        return DISP_E_TYPEMISMATCH;
    }
    if (from == vt) {
        return VariantCopy(&out, &view);
    }
    // An error code converts only to itself.
    if (from == VT_ERROR || vt == VT_ERROR) {
        return DISP_E_TYPEMISMATCH;
    }
    // Bytes travel as text: a byte array's bytes become a BSTR's, and back.
    if (from == (VT_ARRAY | VT_UI1) && vt == VT_BSTR) {
        const HRESULT result = ole::bstrFromByteArray(view.parray, out.bstrVal);
        if (SUCCEEDED(result)) {
            out.vt = VT_BSTR;
        }
        return result;
    }
    if (from == VT_BSTR && vt == (VT_ARRAY | VT_UI1)) {
        const HRESULT result = ole::byteArrayFromBstr(view.bstrVal, out.parray);
        if (SUCCEEDED(result)) {
            out.vt = vt;
        }
        return result;
    }
    if (((from | vt) & VT_ARRAY) != 0) {
        return DISP_E_TYPEMISMATCH; // arrays change neither into scalars nor element types
    }
    return convertScalar(view, lcid, flags, vt, out);
}

// Word by word, as the result was written (a wider load across two narrower
// stores would wait for both to reach the cache).
void storeResult(VARIANT &dest, const VARIANT &value) noexcept {
    // Three words are 24 bytes, the size of a VARIANT on a 64-bit platform.
    std::uint64_t words[3];
    std::memcpy(words, &value, sizeof(words));
    auto *target = reinterpret_cast<unsigned char *>(&dest);
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint64_t word;
        std::memcpy(&word, &words[i], sizeof(word));
        __asm__ volatile("" : "+r"(word)); // keeps the compiler from merging the words
        std::memcpy(target + i * sizeof(word), &word, sizeof(word));
    }
}

// A number to an integer or a real, the conversion of every item of a
// client's read: a source by value that is read without its locale, a
// target of the same kind, and a destination that owns nothing. The result
// goes from a register into the destination's words, without the temporary
// VARIANT of the general path. False when the case is not one of those.
bool convertNumber(VARIANTARG &dest, const VARIANTARG &source, VARTYPE vt,
                   HRESULT &result) noexcept {
    const ole::TypeInfo &from = ole::typeInfo(source.vt);
    const ole::TypeInfo &to = ole::typeInfo(vt);
    const ole::TypeInfo &held = ole::typeInfo(dest.vt);
    const bool plainSource = from.kind == Kind::Signed || from.kind == Kind::Unsigned ||
                             from.kind == Kind::Real || from.kind == Kind::Bool ||
                             from.kind == Kind::Currency;
    const bool integerTarget = to.kind == Kind::Signed || to.kind == Kind::Unsigned;
    if (!plainSource || !(integerTarget || vt == VT_R8) || !held.byValue ||
        held.ownership != ole::Ownership::Nothing) {
        return false;
    }
    const Source s = classify(source);
    std::uint64_t bits = 0;
    if (integerTarget) {
        const bool isUnsigned = to.kind == Kind::Unsigned;
        const IntegerBounds &bounds = boundsOf(to);
        i128 value = 0;
        if (s.kind == Kind::Real) {
            // The common case, without the call and the switch of toInteger.
            result = realToInteger(s.real, value) && value >= bounds.low && value <= bounds.high
                         ? S_OK
                         : DISP_E_OVERFLOW;
        } else {
            result = toInteger(s, LOCALE_INVARIANT, bounds.low, bounds.high, isUnsigned, value);
        }
        bits = static_cast<std::uint64_t>(value) & bounds.mask;
    } else {
        double value = 0;
        result = toDouble(s, LOCALE_INVARIANT, value);
        std::memcpy(&bits, &value, sizeof(bits));
    }
    if (SUCCEEDED(result)) {
        // Word by word from registers, as storeResult stores.
        std::uint64_t words[3] = {vt, bits, 0};
        auto *target = reinterpret_cast<unsigned char *>(&dest);
        for (std::size_t i = 0; i < 3; ++i) {
            __asm__ volatile("" : "+r"(words[i]));
            std::memcpy(target + i * sizeof(words[i]), &words[i], sizeof(words[i]));
        }
    }
    return true;
}

} // namespace

HRESULT VariantChangeTypeEx(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, LCID lcid,
                            USHORT wFlags, VARTYPE vt) {
    if (pvargDest == nullptr || pvarSrc == nullptr) {
        return E_INVALIDARG;
    }
    HRESULT quick;
    if (convertNumber(*pvargDest, *pvarSrc, vt, quick)) {
        return quick;
    }
    // A reference to no VARIANT holds nothing to convert, also for a target
    // that is itself a reference.
    if (pvarSrc->vt == (VT_BYREF | VT_VARIANT) && pvarSrc->byref == nullptr &&
        isValidTarget(vt & ~VT_BYREF)) {
        return DISP_E_TYPEMISMATCH;
    }
    if (!isValidTarget(vt) || !ole::isValidVariantType(pvarSrc->vt)) {
        return DISP_E_BADVARTYPE;
    }
    VARIANT view;
    HRESULT result = dereference(*pvarSrc, view, true);
    if (FAILED(result)) {
        return result;
    }
    VARIANT converted;
    std::memset(static_cast<void *>(&converted), 0, sizeof(converted));
    result = convert(view, lcid, wFlags, vt, converted);
    if (FAILED(result)) {
        return result;
    }
    // Clearing the destination releases the source too when both are one;
    // the result already holds copies of whatever it needs. A plain value
    // owns nothing: storing over it is its clearing.
    const ole::TypeInfo &held = ole::typeInfo(pvargDest->vt);
    const HRESULT cleared =
        held.byValue && held.ownership == ole::Ownership::Nothing ? S_OK : VariantClear(pvargDest);
    if (FAILED(cleared)) {
        VariantClear(&converted);
        return cleared;
    }
    storeResult(*pvargDest, converted);
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT wFlags,
                          VARTYPE vt) {
    // The user's default locale decides separators and words here; callers that need a fixed
    // format pass their own to VariantChangeTypeEx.
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
