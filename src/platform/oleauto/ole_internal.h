// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the OLE Automation stand-in: locale conventions, exact
// decimal arithmetic on 128-bit integers, the number parser and formatters
// used by VariantChangeType; the VARIANT type checks come with the type table.
#ifndef VQCMN_PLATFORM_OLE_INTERNAL_H
#define VQCMN_PLATFORM_OLE_INTERNAL_H

#include <vqcmn/oleauto.h>

#include "platform/oleauto/ole_type_table.h"

#include <cstddef>
#include <cstdint>

namespace vqcmn::ole {

__extension__ using u128 = unsigned __int128;
__extension__ using i128 = __int128;

// ---- Locales ------------------------------------------------------------------

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

constexpr std::size_t kCurrencyCapacity = 8;
constexpr std::size_t kDesignatorCapacity = 8;

struct LocaleConventions {
    char16_t decimalSeparator;
    char16_t thousandsSeparator;
    DateOrder dateOrder;
    char16_t dateSeparator;
    bool spacedDate;              // a blank follows each date separator ("2000. 1. 2.")
    bool currencyLeading;         // the symbol stands before the amount
    unsigned char currencyLength; // 0: no symbol is accepted
    char16_t currency[kCurrencyCapacity];
    const char *trueWord; // VARIANT_LOCALBOOL's words
    const char *falseWord;
    // The locale's own designators of a 12-hour clock (0 units: none, as for
    // a locale whose times run to 24); text to DATE reads them beside "AM"
    // and "PM".
    unsigned char amLength = 0;
    unsigned char pmLength = 0;
    char16_t am[kDesignatorCapacity] = {};
    char16_t pm[kDesignatorCapacity] = {};
};

// The conventions of lcid (its sort order ignored); the three defaults
// resolve to the process setting. False for an LCID that no source knows.
bool localeConventions(LCID lcid, LocaleConventions &out) noexcept;

// ---- Exact decimals -------------------------------------------------------------

constexpr int kMaxDecimalScale = 28;
constexpr u128 kDecimalLimit = (static_cast<u128>(1) << 96); // first value too large

// 10^exponent for exponent 0..38.
u128 powerOfTen(int exponent) noexcept;
// m / 10^drop rounded half to even.
u128 divideRoundEven(u128 m, int drop) noexcept;

inline u128 decimalMantissa(const DECIMAL &d) noexcept {
    return (static_cast<u128>(d.Hi32) << 64) | d.Lo64;
}
inline bool isValidDecimal(const DECIMAL &d) noexcept {
    return d.scale <= kMaxDecimalScale && (d.sign == 0 || d.sign == DECIMAL_NEG);
}
// m must be below kDecimalLimit. Leaves wReserved alone.
void setDecimal(DECIMAL &d, bool negative, u128 m, int scale) noexcept;

// ---- Text numbers ---------------------------------------------------------------

// A number read from text: (negative ? -1 : 1) * digits * 10^exponent, the
// digits without leading or trailing zeros. Digits beyond kMaxDigits are
// dropped; `sticky` tells whether any of them was not zero, which is all that
// correct rounding needs of them.
struct TextNumber {
    static constexpr int kMaxDigits = 800;
    bool negative;
    bool sticky;
    int count;
    std::int64_t exponent;
    char digits[kMaxDigits]; // '0'..'9'
};

enum class Conversion { Ok, Mismatch, Overflow };

// The field in which "&H"/"&O" forms are read: their bits are a pattern of
// that width, two's complement when signed; more bits are an overflow.
struct RadixField {
    int bits;
    bool isSigned;
};
constexpr RadixField kRadixField32{32, true};

// Reads UTF-16 text by the rules of Automation number parsing: blanks around,
// one sign before or after (blanks may follow a leading one), parentheses for
// a negative value, the locale's currency symbol where the locale writes it,
// its decimal and thousands separators, an exponent, and "&H"/"&O" integers.
// Anything else is a mismatch.
Conversion parseNumber(const char16_t *text, std::size_t length, const LocaleConventions &locale,
                       RadixField radix, TextNumber &number) noexcept;
// Fills number with an integer (the &H forms and tests use it).
void textNumberFromInteger(TextNumber &number, bool negative, std::uint64_t magnitude) noexcept;
// Reads the output of to_chars in scientific form ("d.ddde+xx").
void textNumberFromScientific(TextNumber &number, const char *text, std::size_t length) noexcept;
// The value times 10^scale, rounded half to even; Overflow beyond 2^127.
Conversion textNumberToScaledInteger(const TextNumber &number, int scale, u128 &magnitude) noexcept;
Conversion textNumberToDouble(const TextNumber &number, double &value) noexcept;
Conversion textNumberToFloat(const TextNumber &number, float &value) noexcept;
Conversion textNumberToDecimal(const TextNumber &number, DECIMAL &value) noexcept;

// Correctly rounded (negative ? -1 : 1) * m / 10^scale.
double exactToDouble(bool negative, u128 m, int scale) noexcept;
float exactToFloat(bool negative, u128 m, int scale) noexcept;

// ---- Formatting (ASCII, no terminator; the buffers hold kTextCapacity) ----------

constexpr std::size_t kTextCapacity = 64;

std::size_t formatSigned(std::int64_t value, char *out) noexcept;
std::size_t formatUnsigned(std::uint64_t value, char *out) noexcept;
// value rounded to precision significant digits (an exact tie away from
// zero), in plain digits when they all lie within precision places of the
// decimal point, else as "d.dddE+dd"; a '.' stands for the decimal
// separator. "NaN", "Infinity", "-Infinity"; -0 gives "0".
std::size_t formatReal(double value, int precision, char *out) noexcept;
// Every significant digit, no exponent, trailing fraction zeros removed.
std::size_t formatExact(bool negative, u128 m, int scale, char16_t decimalSeparator,
                        char *out) noexcept;

// A BSTR of the ASCII text; null when out of memory.
BSTR bstrFromAscii(const char *text, std::size_t length) noexcept;
// The same with every '.' written as decimalSeparator.
BSTR bstrFromNumberText(const char *text, std::size_t length, char16_t decimalSeparator) noexcept;

// ---- Byte arrays and texts -----------------------------------------------------

// The bytes of a one-dimensional array of VT_UI1 as a BSTR: E_INVALIDARG for
// a null array, DISP_E_TYPEMISMATCH for any other array.
HRESULT bstrFromByteArray(SAFEARRAY *array, BSTR &out) noexcept;
// The BSTR's bytes as a VT_UI1 vector from 0 (a null BSTR gives none).
HRESULT byteArrayFromBstr(BSTR text, SAFEARRAY *&out) noexcept;

// ---- Dates ------------------------------------------------------------------------

// 0100-01-01 00:00 is -657434.0 and its 23:59 is near -657435.0 (the
// fraction of a negative date counts forward in the day); 2958466.0 is
// 10000-01-01.
inline bool isDateInRange(double date) noexcept {
    return date > -657435.0 && date < 2958466.0;
}

// "YYYY-MM-DD hh:mm:ss", the date left out when the day part is 0 and the
// time when it rounds to midnight; 0 when the date is out of range.
std::size_t formatDate(double date, char *out) noexcept;
// The ISO-like form, the locale's short date and a time of day (24-hour, or
// 12-hour with AM/PM or the locale's designators before or after it); false
// when the text is none of them.
bool parseDate(const char16_t *text, std::size_t length, const LocaleConventions &locale,
               double &date) noexcept;
// Builds a DATE from calendar fields; false for an invalid date or time.
bool dateFromFields(int year, int month, int day, int hour, int minute, int second,
                    double &date) noexcept;

// ---- Characters ---------------------------------------------------------------------

inline bool isBlank(char16_t c) noexcept {
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0; // tab, LF, VT, FF, CR
}
inline char16_t asciiLower(char16_t c) noexcept {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace vqcmn::ole

#endif // VQCMN_PLATFORM_OLE_INTERNAL_H
