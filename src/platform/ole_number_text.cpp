// Numbers to text and text to numbers. Text is read straight from UTF-16
// (digits, signs and separators are ASCII in every locale we know) into a
// decimal digit string, from which every target type is rounded exactly once.
#include "platform/ole_internal.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vqcmn::ole {

namespace {

constexpr std::int64_t kExponentLimit = 1000000; // far beyond every type's range
// A magnitude below 2^127 keeps its value when it is cast to a signed 128-bit integer and can then
// be negated.
constexpr u128 kSignedLimit = static_cast<u128>(1) << 127;

bool isDigit(char16_t c) noexcept {
    return c >= u'0' && c <= u'9';
}

// A locale that groups with a plain space also accepts the two no-break spaces, U+00A0 and U+202F,
// which formatted text often carries in its place.
bool isThousandsSeparator(char16_t c, const LocaleConventions &locale) noexcept {
    if (locale.thousandsSeparator == u' ') {
        return c == u' ' || c == 0x00A0 || c == 0x202F;
    }
    return c == locale.thousandsSeparator;
}

// Zero, before digits are added (the digit buffer is left as it is).
void startNumber(TextNumber &number) noexcept {
    number.negative = false;
    number.sticky = false;
    number.count = 0;
    number.exponent = 0;
}

// The value is digits times 10^exponent, so a trailing zero can move into the exponent: "1200"
// becomes digits "12" with exponent 2. The rounding in textNumberToScaledInteger relies on this,
// because it takes any digit after a 5 as proof of more than half.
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

// Leading zeros are not stored, but after the point they still lower the exponent: "0.05" ends as
// digit 5 with exponent -2. A stored number therefore starts with a nonzero digit, and count 0
// means zero.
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
    // The buffer is full, so the digit is dropped. sticky remembers whether a dropped digit was
    // nonzero, and a dropped digit before the point still counts as a factor of ten.
    number.sticky = number.sticky || digit != '0';
    number.exponent += afterPoint ? 0 : 1;
}

// "&Hxxxx" and "&Oxxxx": a 32-bit pattern read as a signed value.
Conversion parseRadix(const char16_t *at, const char16_t *end, TextNumber &number) noexcept {
    // The caller has checked that two characters are there, so at[1] can be read.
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
        // This turns away 8 and 9 in an octal number.
        if (digit >= radix) {
            return Conversion::Mismatch;
        }
        any = true;
        value = value * radix + digit;
        tooLarge = tooLarge || value > 0xFFFFFFFFu;
        value &= 0xFFFFFFFFFu; // keeps the product small; tooLarge is sticky
    }
    while (at != end && isBlank(*at)) {
        ++at;
    }
    // Blanks may follow the digits but nothing else may, and a bare "&H" is no number. This is
    // tested before the size, so malformed text gives Mismatch even when its digits are also too
    // many.
    if (!any || at != end) {
        return Conversion::Mismatch;
    }
    if (tooLarge) {
        return Conversion::Overflow;
    }
    // The pattern's top bit becomes the sign: "&HFFFF" is 65535, while "&HFFFFFFFF" is -1.
    // Widening to 64 bits before the negation below lets -2^31 be negated without overflow.
    const auto pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    const std::int64_t signedValue = pattern;
    textNumberFromInteger(number, signedValue < 0,
                          static_cast<std::uint64_t>(signedValue < 0 ? -signedValue : signedValue));
    return Conversion::Ok;
}

} // namespace

// Reads blanks, a sign or an opening parenthesis, digits with separators, an exponent, a closing
// parenthesis or trailing sign, and blanks again. Whatever is left after that makes the text a
// Mismatch, so number has a meaning only when Ok is returned.
Conversion parseNumber(const char16_t *text, std::size_t length, const LocaleConventions &locale,
                       TextNumber &number) noexcept {
    startNumber(number);
    const char16_t *at = text;
    const char16_t *end = text + length;
    while (at != end && isBlank(*at)) {
        ++at;
    }
    if (end - at >= 2 && *at == u'&' && (asciiLower(at[1]) == u'h' || asciiLower(at[1]) == u'o')) {
        return parseRadix(at, end, number);
    }
    bool signSeen = false;
    bool parenthesis = false;
    // The digits must follow the sign directly: "- 5" stops at the blank with no digit seen and is
    // a Mismatch, and so is "(-5)".
    if (at != end && (*at == u'+' || *at == u'-')) {
        number.negative = *at == u'-';
        signSeen = true;
        ++at;
    } else if (at != end && *at == u'(') {
        parenthesis = true;
        ++at;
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
    // ".5" and "5." both pass, but a lone separator does not.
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
            // Clamping after each digit keeps the next multiplication far from overflow, however
            // long the exponent is.
            if (exponent > kExponentLimit) {
                exponent = kExponentLimit;
            }
        }
        // The digits after the point have already lowered the exponent: "1.25e3" is 125 with -2 +
        // 3 = 1, that is 1250.
        number.exponent += negativeExponent ? -exponent : exponent;
    }
    // Parentheses mean a negative number, so "(5)" is -5. A trailing sign as in "5-" counts only
    // when no sign stood in front.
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
    while (at != end && isBlank(*at)) {
        ++at;
    }
    if (at != end) {
        return Conversion::Mismatch;
    }
    // This must come after the exponent has been added, so that "0e5" ends as a zero without
    // scale.
    stripTrailingZeros(number);
    return Conversion::Ok;
}

void textNumberFromInteger(TextNumber &number, bool negative, std::uint64_t magnitude) noexcept {
    number.negative = negative;
    number.sticky = false;
    number.exponent = 0;
    char text[24] = {};
    const auto result = std::to_chars(text, text + sizeof(text), magnitude);
    // Zero is held as no digits at all, although to_chars writes a "0".
    number.count = magnitude == 0 ? 0 : static_cast<int>(result.ptr - text);
    std::memcpy(number.digits, text, static_cast<std::size_t>(number.count));
    stripTrailingZeros(number);
}

// Takes the form std::to_chars writes in scientific format, such as "-1.25e+03". The text is not
// validated: a character other than the point or 'e' is stored as a digit.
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
        // from_chars does not accept a plus sign, so it is stepped over.
        std::from_chars(at + (at[1] == '+' ? 2 : 1), end, exponent);
        number.exponent += exponent;
    }
    stripTrailingZeros(number);
}

// Gives the number times 10^scale, rounded half to even. 12.345 at scale 2 keeps 1234 and drops a
// lone 5, so it stays at the even 1234; 12.355 goes from 1235 to 1236. The sign is left to the
// caller, and magnitude is 0 on overflow.
Conversion textNumberToScaledInteger(const TextNumber &number, int scale,
                                     u128 &magnitude) noexcept {
    magnitude = 0;
    if (number.count == 0) {
        return Conversion::Ok;
    }
    const std::int64_t exponent = number.exponent + scale;
    const std::int64_t wholeDigits = number.count + exponent;
    // The first digit is not zero, so 40 whole digits mean at least 10^39, which is above 2^127.
    // The test also bounds the loop that appends zeros.
    if (wholeDigits > 39) {
        return Conversion::Overflow;
    }
    u128 value = 0;
    const int taken = static_cast<int>(wholeDigits < number.count ? wholeDigits : number.count);
    for (int i = 0; i < taken; ++i) {
        // Checked before the multiplication, so that value * 10 + 9 still lies below 2^127.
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
    // With wholeDigits 0 the first digit is the tenths: 0.5 rounds to the even 0, and 0.51 to 1. A
    // negative wholeDigits means a value below 0.1, which stays 0.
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
    // Outside these bounds the digits or the power of ten may not be exact, and textNumberToReal
    // takes the slower path through from_chars.
    if (number.count > 15 || number.sticky || number.exponent < -22 || number.exponent > 22) {
        return false;
    }
    std::uint64_t digits = 0;
    for (int i = 0; i < number.count; ++i) {
        digits = digits * 10 + static_cast<unsigned>(number.digits[i] - '0');
    }
    const auto whole = static_cast<double>(digits);
    // Negative powers of ten have no exact double, so the code divides by the positive one: 1.25
    // is 125 / 100, with a single rounding.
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
    // A float does not take this path, because rounding to double first and then to float would
    // round twice.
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
    // The extra digit places the value just above the kept digits, which settles a tie in the
    // right direction. One more digit means one less in the exponent.
    if (number.sticky) {
        text[length++] = '1'; // stands for the dropped digits, which are not all zero
        --exponent;
    }
    text[length++] = 'e';
    length = static_cast<std::size_t>(
        std::to_chars(text + length, text + sizeof(text), exponent).ptr - text);
    Real parsed = 0;
    const auto result = std::from_chars(text, text + length, parsed);
    // The same error code covers values too large and too small. count + exponent gives the place
    // of the leading digit: 401 for "1e400", which overflows, and -399 for "1e-400", which becomes
    // zero.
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

// Starts with as many decimals as the digits need, up to kMaxDecimalScale: 1.5 becomes 15 at scale
// 1. A positive exponent keeps scale 0 and is written out as zeros. value is set only on success.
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
            // A zero carries no minus sign, whether it was read as "-0" or a small negative number
            // was rounded to it.
            setDecimal(value, number.negative && magnitude != 0, magnitude, scale);
            return Conversion::Ok;
        }
        if (scale == 0) {
            return Conversion::Overflow;
        }
    }
}

// out must have room for kTextCapacity characters. The result is its length; no terminating zero
// is written, here or in the other format functions.
std::size_t formatSigned(std::int64_t value, char *out) noexcept {
    return static_cast<std::size_t>(std::to_chars(out, out + kTextCapacity, value).ptr - out);
}

std::size_t formatUnsigned(std::uint64_t value, char *out) noexcept {
    return static_cast<std::size_t>(std::to_chars(out, out + kTextCapacity, value).ptr - out);
}

// precision counts significant digits, and the general format picks the plain or the exponent form
// by size: at 15 digits 1234.5 stays plain, while 1e20 becomes "1E+20". The zero branch also drops
// the sign of a negative zero.
std::size_t formatReal(double value, int precision, char16_t decimalSeparator, char *out) noexcept {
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
    const auto result =
        std::to_chars(out, out + kTextCapacity, value, std::chars_format::general, precision);
    const auto length = static_cast<std::size_t>(result.ptr - out);
    for (std::size_t i = 0; i < length; ++i) {
        if (out[i] == 'e') {
            out[i] = 'E';
        } else if (out[i] == '.') {
            out[i] = static_cast<char>(decimalSeparator);
        }
    }
    return length;
}

} // namespace vqcmn::ole
