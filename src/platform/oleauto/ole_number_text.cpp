// SPDX-License-Identifier: Apache-2.0
// Numbers to text and text to numbers. Text is read straight from UTF-16
// (digits and signs are ASCII in every locale; separators and currency
// symbols are compared as UTF-16 units) into a decimal digit string, from
// which every target type is rounded exactly once.
#include "platform/oleauto/ole_internal.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace vqcmn::ole {

namespace {

constexpr std::int64_t kExponentLimit = 1000000; // far beyond every type's range
constexpr u128 kSignedLimit = static_cast<u128>(1) << 127;

bool isDigit(char16_t c) noexcept {
    return c >= u'0' && c <= u'9';
}

// A blank stands for every blank the locale may mean (a space, a no-break
// space, a narrow no-break space), an apostrophe for both apostrophes.
bool isThousandsSeparator(char16_t c, const LocaleConventions &locale) noexcept {
    const char16_t separator = locale.thousandsSeparator;
    if (separator == u' ' || separator == 0x00A0 || separator == 0x202F) {
        return c == u' ' || c == 0x00A0 || c == 0x202F;
    }
    if (separator == u'\'' || separator == 0x2019) {
        return c == u'\'' || c == 0x2019;
    }
    return c == separator;
}

void skipBlanks(const char16_t *&at, const char16_t *end) noexcept {
    while (at != end && isBlank(*at)) {
        ++at;
    }
}

bool takeCurrency(const char16_t *&at, const char16_t *end,
                  const LocaleConventions &locale) noexcept {
    const std::size_t length = locale.currencyLength;
    if (length == 0 || static_cast<std::size_t>(end - at) < length ||
        std::char_traits<char16_t>::compare(at, locale.currency, length) != 0) {
        return false;
    }
    at += length;
    return true;
}

// Zero, before digits are added (the digit buffer is left as it is).
void startNumber(TextNumber &number) noexcept {
    number.negative = false;
    number.sticky = false;
    number.count = 0;
    number.exponent = 0;
}

void stripTrailingZeros(TextNumber &number) noexcept {
    if (number.sticky) {
        return; // the zeros are followed by dropped digits that are not
    }
    while (number.count > 0 && number.digits[number.count - 1] == '0') {
        --number.count;
        ++number.exponent;
    }
    if (number.count == 0) {
        number.exponent = 0; // zero has no scale: "0.00" is a plain 0
    }
}

void addDigit(TextNumber &number, char digit, bool afterPoint) noexcept {
    if (number.count == 0 && digit == '0') {
        number.exponent -= afterPoint ? 1 : 0;
        return;
    }
    if (number.count < TextNumber::kMaxDigits) {
        number.digits[number.count++] = digit;
        number.exponent -= afterPoint ? 1 : 0;
        return;
    }
    number.sticky = number.sticky || digit != '0';
    number.exponent += afterPoint ? 0 : 1;
}

// "&Hxxxx" and "&Oxxxx": a bit pattern of the field's width. Leading zeros
// add no bits.
Conversion parseRadix(const char16_t *at, const char16_t *end, RadixField field,
                      TextNumber &number) noexcept {
    const char16_t kind = asciiLower(at[1]);
    const unsigned radix = kind == u'h' ? 16 : 8;
    at += 2;
    std::uint64_t value = 0;
    bool any = false;
    bool tooLarge = false;
    for (; at != end && !isBlank(*at); ++at) {
        const char16_t c = asciiLower(*at);
        unsigned digit;
        if (isDigit(c)) {
            digit = static_cast<unsigned>(c - u'0');
        } else if (radix == 16 && c >= u'a' && c <= u'f') {
            digit = static_cast<unsigned>(c - u'a' + 10);
        } else {
            return Conversion::Mismatch;
        }
        if (digit >= radix) {
            return Conversion::Mismatch;
        }
        any = true;
        if (value > (UINT64_MAX - digit) / radix) {
            tooLarge = true; // the digits still have to be read for a mismatch
        } else {
            value = value * radix + digit;
        }
    }
    skipBlanks(at, end);
    if (!any || at != end) {
        return Conversion::Mismatch;
    }
    const auto bits = static_cast<unsigned>(field.bits);
    if (tooLarge || static_cast<unsigned>(std::bit_width(value)) > bits) {
        return Conversion::Overflow;
    }
    const bool negative = field.isSigned && ((value >> (bits - 1)) & 1) != 0;
    // 2^bits - value, computed in 64 bits also when bits is 64
    const std::uint64_t magnitude =
        negative ? (bits == 64 ? ~value + 1 : (std::uint64_t{1} << bits) - value) : value;
    textNumberFromInteger(number, negative, magnitude);
    return Conversion::Ok;
}

} // namespace

Conversion parseNumber(const char16_t *text, std::size_t length, const LocaleConventions &locale,
                       RadixField radix, TextNumber &number) noexcept {
    startNumber(number);
    const char16_t *at = text;
    const char16_t *end = text + length;
    skipBlanks(at, end);
    if (end - at >= 2 && *at == u'&' && (asciiLower(at[1]) == u'h' || asciiLower(at[1]) == u'o')) {
        return parseRadix(at, end, radix, number);
    }
    bool signSeen = false;
    bool parenthesis = false;
    bool currencySeen = false;
    for (;;) {
        if (!signSeen && !parenthesis && at != end && (*at == u'+' || *at == u'-')) {
            number.negative = *at == u'-';
            signSeen = true;
            ++at;
            skipBlanks(at, end);
        } else if (!signSeen && !parenthesis && at != end && *at == u'(') {
            parenthesis = true;
            ++at;
        } else if (!currencySeen && takeCurrency(at, end, locale)) {
            currencySeen = true;
            skipBlanks(at, end);
        } else {
            break;
        }
    }
    bool anyDigit = false;
    bool afterPoint = false;
    for (; at != end; ++at) {
        const char16_t c = *at;
        if (isDigit(c)) {
            anyDigit = true;
            addDigit(number, static_cast<char>(c), afterPoint);
        } else if (c == locale.decimalSeparator && !afterPoint) {
            afterPoint = true;
        } else if (anyDigit && !afterPoint && isThousandsSeparator(c, locale)) {
            continue;
        } else {
            break;
        }
    }
    if (!anyDigit) {
        return Conversion::Mismatch;
    }
    if (at != end && (*at == u'e' || *at == u'E')) {
        ++at;
        bool negativeExponent = false;
        if (at != end && (*at == u'+' || *at == u'-')) {
            negativeExponent = *at == u'-';
            ++at;
        }
        if (at == end || !isDigit(*at)) {
            return Conversion::Mismatch;
        }
        std::int64_t exponent = 0;
        for (; at != end && isDigit(*at); ++at) {
            exponent = exponent * 10 + (*at - u'0');
            if (exponent > kExponentLimit) {
                exponent = kExponentLimit;
            }
        }
        number.exponent += negativeExponent ? -exponent : exponent;
    }
    // After the number the symbol may stand again, repeated ("$11$$", "11 $"),
    // whichever side the locale writes it on.
    for (;;) {
        const char16_t *symbol = at;
        skipBlanks(symbol, end);
        if (!takeCurrency(symbol, end, locale)) {
            break;
        }
        at = symbol;
    }
    if (parenthesis) {
        if (at == end || *at != u')') {
            return Conversion::Mismatch;
        }
        number.negative = true;
        ++at;
    } else if (!signSeen && at != end && (*at == u'+' || *at == u'-')) {
        number.negative = *at == u'-';
        ++at;
    }
    skipBlanks(at, end);
    if (at != end) {
        return Conversion::Mismatch;
    }
    stripTrailingZeros(number);
    return Conversion::Ok;
}

void textNumberFromInteger(TextNumber &number, bool negative, std::uint64_t magnitude) noexcept {
    number.negative = negative;
    number.sticky = false;
    number.exponent = 0;
    char text[24] = {};
    const auto result = std::to_chars(text, text + sizeof(text), magnitude);
    number.count = magnitude == 0 ? 0 : static_cast<int>(result.ptr - text);
    std::memcpy(number.digits, text, static_cast<std::size_t>(number.count));
    stripTrailingZeros(number);
}

void textNumberFromScientific(TextNumber &number, const char *text, std::size_t length) noexcept {
    startNumber(number);
    const char *at = text;
    const char *end = text + length;
    if (at != end && *at == '-') {
        number.negative = true;
        ++at;
    }
    bool afterPoint = false;
    for (; at != end && *at != 'e'; ++at) {
        if (*at == '.') {
            afterPoint = true;
        } else {
            addDigit(number, *at, afterPoint);
        }
    }
    if (at != end) {
        std::int64_t exponent = 0;
        std::from_chars(at + (at[1] == '+' ? 2 : 1), end, exponent);
        number.exponent += exponent;
    }
    stripTrailingZeros(number);
}

Conversion textNumberToScaledInteger(const TextNumber &number, int scale,
                                     u128 &magnitude) noexcept {
    magnitude = 0;
    if (number.count == 0) {
        return Conversion::Ok;
    }
    const std::int64_t exponent = number.exponent + scale;
    const std::int64_t wholeDigits = number.count + exponent;
    if (wholeDigits > 39) {
        return Conversion::Overflow;
    }
    u128 value = 0;
    const int taken = static_cast<int>(wholeDigits < number.count ? wholeDigits : number.count);
    for (int i = 0; i < taken; ++i) {
        if (value >= kSignedLimit / 10) {
            return Conversion::Overflow;
        }
        value = value * 10 + static_cast<unsigned>(number.digits[i] - '0');
    }
    for (std::int64_t i = number.count; i < wholeDigits; ++i) {
        if (value >= kSignedLimit / 10) {
            return Conversion::Overflow;
        }
        value *= 10;
    }
    if (wholeDigits >= 0 && wholeDigits < number.count) {
        const char first = number.digits[wholeDigits];
        const bool beyondHalf = wholeDigits + 1 < number.count || number.sticky;
        if (first > '5' || (first == '5' && (beyondHalf || (value & 1) != 0))) {
            ++value;
        }
    }
    if (value >= kSignedLimit) {
        return Conversion::Overflow;
    }
    magnitude = value;
    return Conversion::Ok;
}

namespace {

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Up to 15 digits are below 2^53 and exact as a double; with an exactly held
// power of ten one multiplication or division rounds correctly.
bool quickDouble(const TextNumber &number, double &value) noexcept {
    if (number.count > 15 || number.sticky || number.exponent < -22 || number.exponent > 22) {
        return false;
    }
    std::uint64_t digits = 0;
    for (int i = 0; i < number.count; ++i) {
        digits = digits * 10 + static_cast<unsigned>(number.digits[i] - '0');
    }
    const auto whole = static_cast<double>(digits);
    value = number.exponent < 0 ? whole / kExactPowers[-number.exponent]
                                : whole * kExactPowers[number.exponent];
    value = number.negative ? -value : value;
    return true;
}

template <typename Real>
Conversion textNumberToReal(const TextNumber &number, Real &value) noexcept {
    if (number.count == 0) {
        value = 0;
        return Conversion::Ok;
    }
    if constexpr (sizeof(Real) == sizeof(double)) {
        if (quickDouble(number, value)) {
            return Conversion::Ok;
        }
    }
    char text[TextNumber::kMaxDigits + 32];
    std::size_t length = 0;
    if (number.negative) {
        text[length++] = '-';
    }
    std::memcpy(text + length, number.digits, static_cast<std::size_t>(number.count));
    length += static_cast<std::size_t>(number.count);
    std::int64_t exponent = number.exponent;
    if (number.sticky) {
        text[length++] = '1'; // stands for the dropped digits, which are not all zero
        --exponent;
    }
    text[length++] = 'e';
    length = static_cast<std::size_t>(
        std::to_chars(text + length, text + sizeof(text), exponent).ptr - text);
    Real parsed = 0;
    const auto result = std::from_chars(text, text + length, parsed);
    if (result.ec == std::errc::result_out_of_range) {
        if (number.count + number.exponent > 0) {
            return Conversion::Overflow;
        }
        parsed = 0; // too small for the type: it becomes zero
    }
    value = parsed;
    return Conversion::Ok;
}

} // namespace

Conversion textNumberToDouble(const TextNumber &number, double &value) noexcept {
    return textNumberToReal(number, value);
}

Conversion textNumberToFloat(const TextNumber &number, float &value) noexcept {
    return textNumberToReal(number, value);
}

Conversion textNumberToDecimal(const TextNumber &number, DECIMAL &value) noexcept {
    int scale = 0;
    if (number.exponent < 0) {
        scale = number.exponent < -kMaxDecimalScale ? kMaxDecimalScale
                                                    : static_cast<int>(-number.exponent);
    }
    // Fewer decimals when the digits do not fit 96 bits; each try rounds
    // from the text again, so the value is rounded once.
    for (;; --scale) {
        u128 magnitude;
        const Conversion result = textNumberToScaledInteger(number, scale, magnitude);
        if (result == Conversion::Ok && magnitude < kDecimalLimit) {
            value.wReserved = 0;
            setDecimal(value, number.negative && magnitude != 0, magnitude, scale);
            return Conversion::Ok;
        }
        if (scale == 0) {
            return Conversion::Overflow;
        }
    }
}

std::size_t formatSigned(std::int64_t value, char *out) noexcept {
    return static_cast<std::size_t>(std::to_chars(out, out + kTextCapacity, value).ptr - out);
}

std::size_t formatUnsigned(std::uint64_t value, char *out) noexcept {
    return static_cast<std::size_t>(std::to_chars(out, out + kTextCapacity, value).ptr - out);
}

namespace {

// Reads to_chars' scientific form ("d.ddde+xx") of a positive value: its
// digits and the decimal exponent of the first.
int readScientific(const char *text, const char *end, char *digits, int &exponent) noexcept {
    int count = 0;
    const char *at = text;
    for (; *at != 'e'; ++at) {
        if (*at != '.') {
            digits[count++] = *at;
        }
    }
    ++at;
    std::from_chars(*at == '+' ? at + 1 : at, end, exponent);
    return count;
}

std::uint64_t powerOfFive(int exponent) noexcept {
    std::uint64_t power = 1;
    for (int i = 0; i < exponent; ++i) {
        power *= 5;
    }
    return power;
}

// Whether magnitude is exactly digits * 10^scale, digits odd (it ends in 5).
// With magnitude = m * 2^q, m odd, both sides agree only when q == scale
// and the odd parts agree.
bool isExactly(double magnitude, std::uint64_t digits, int scale) noexcept {
    int binaryExponent;
    const double fraction = std::frexp(magnitude, &binaryExponent);
    auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int q = binaryExponent - 53;
    while ((m & 1) == 0) {
        m >>= 1;
        ++q;
    }
    if (q != scale) {
        return false;
    }
    // Beyond these powers of five one side has more significant bits than
    // a double or the 16 digits can hold.
    if (scale >= 0) {
        return scale <= 22 &&
               static_cast<u128>(m) == static_cast<u128>(digits) * powerOfFive(scale);
    }
    return -scale <= 27 && static_cast<u128>(digits) == static_cast<u128>(m) * powerOfFive(-scale);
}

// Adds one to the last of count digits; true when the carry leaves them
// (9.99 becomes 1.00 of the next power of ten).
bool incrementDigits(char *digits, int count) noexcept {
    int i = count - 1;
    for (; i >= 0 && digits[i] == '9'; --i) {
        digits[i] = '0';
    }
    if (i >= 0) {
        ++digits[i];
        return false;
    }
    digits[0] = '1';
    return true;
}

// magnitude (positive, finite) rounded to precision digits, an exact tie
// away from zero; the digits without trailing zeros and the decimal
// exponent of the first.
int roundToDigits(double magnitude, int precision, char *digits, int &exponent) noexcept {
    // One digit more, correctly rounded: unless it is a 5, it rounds the
    // rest the way the exact value would.
    char text[kTextCapacity];
    auto written = std::to_chars(text, text + sizeof(text), magnitude,
                                 std::chars_format::scientific, precision);
    readScientific(text, written.ptr, digits, exponent);
    const char next = digits[precision];
    bool up = next > '5';
    if (next == '5') {
        std::uint64_t whole = 0;
        for (int i = 0; i <= precision; ++i) {
            whole = whole * 10 + static_cast<unsigned>(digits[i] - '0');
        }
        if (isExactly(magnitude, whole, exponent - precision)) {
            up = true; // a tie, which to_chars would round to even
        } else {
            written = std::to_chars(text, text + sizeof(text), magnitude,
                                    std::chars_format::scientific, precision - 1);
            readScientific(text, written.ptr, digits, exponent);
        }
    }
    if (up && incrementDigits(digits, precision)) {
        ++exponent;
    }
    int count = precision;
    while (count > 1 && digits[count - 1] == '0') {
        --count;
    }
    return count;
}

} // namespace

std::size_t formatReal(double value, int precision, char *out) noexcept {
    if (std::isnan(value)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    if (std::isinf(value)) {
        const char *text = value < 0 ? "-Infinity" : "Infinity";
        const std::size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        return length;
    }
    if (value == 0) {
        out[0] = '0';
        return 1;
    }
    char digits[kTextCapacity];
    int exponent;
    const int count = roundToDigits(std::fabs(value), precision, digits, exponent);
    std::size_t length = 0;
    if (value < 0) {
        out[length++] = '-';
    }
    const int lastPlace = exponent - count + 1; // the power of ten of the last digit
    if (exponent < precision && lastPlace >= -precision) {
        if (exponent < 0) {
            out[length++] = '0';
            out[length++] = '.';
            for (int i = exponent + 1; i < 0; ++i) {
                out[length++] = '0';
            }
            std::memcpy(out + length, digits, static_cast<std::size_t>(count));
            return length + static_cast<std::size_t>(count);
        }
        for (int i = 0; i <= exponent; ++i) {
            out[length++] = i < count ? digits[i] : '0';
        }
        if (count > exponent + 1) {
            out[length++] = '.';
            for (int i = exponent + 1; i < count; ++i) {
                out[length++] = digits[i];
            }
        }
        return length;
    }
    out[length++] = digits[0];
    if (count > 1) {
        out[length++] = '.';
        std::memcpy(out + length, digits + 1, static_cast<std::size_t>(count - 1));
        length += static_cast<std::size_t>(count - 1);
    }
    out[length++] = 'E';
    out[length++] = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) {
        out[length++] = '0';
    }
    return static_cast<std::size_t>(
        std::to_chars(out + length, out + kTextCapacity, magnitude).ptr - out);
}

BSTR bstrFromNumberText(const char *text, std::size_t length, char16_t decimalSeparator) noexcept {
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (result != nullptr) {
        for (std::size_t i = 0; i < length; ++i) {
            result[i] = text[i] == '.' ? decimalSeparator : static_cast<unsigned char>(text[i]);
        }
    }
    return result;
}

} // namespace vqcmn::ole
