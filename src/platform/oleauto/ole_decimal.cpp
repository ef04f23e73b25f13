// SPDX-License-Identifier: Apache-2.0
// Exact decimal arithmetic for DECIMAL and CY: values are a magnitude of up
// to 128 bits and a power-of-ten scale. Rounding is half to even throughout.
#include "platform/oleauto/ole_internal.h"

#include <charconv>

namespace vqcmn::ole {

namespace {

// Scales, rounds and prints exact decimals in integer arithmetic. A compile-time table of powers
// of ten serves the rounding division, and one digit writer serves both the plain text form and
// the conversion to float or double, where from_chars then does the only rounding. No mutable
// state is kept, and callers supply the text buffers.
constexpr int kMaxPower = 38;

struct PowersOfTen {
    u128 values[kMaxPower + 1];
    constexpr PowersOfTen() : values() {
        u128 value = 1;
        for (int i = 0; i <= kMaxPower; ++i) {
            values[i] = value;
            // The last pass wraps, which unsigned arithmetic allows, and that value is never
            // stored.
            value *= 10;
        }
    }
};
constexpr PowersOfTen kPowers;

// The decimal digits of m, most significant first; returns their count.
std::size_t writeDigits(u128 m, char *out) noexcept {
    // 2^128 - 1 has 39 digits; zero still yields one digit.
    char reversed[40];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    } while (m != 0);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = reversed[count - 1 - i];
    }
    return count;
}

// "[-]digits e-scale" for from_chars, which rounds correctly.
template <typename Real> Real exactToReal(bool negative, u128 m, int scale) noexcept {
    // Negative 12345 at scale 2 becomes "-12345e-2", read as -123.45.
    char text[kTextCapacity];
    std::size_t length = 0;
    if (negative) {
        text[length++] = '-';
    }
    length += writeDigits(m, text + length);
    text[length++] = 'e';
    text[length++] = '-';
    length += writeDigits(static_cast<u128>(scale), text + length);
    Real value = 0;
    std::from_chars(text, text + length, value);
    return value;
}

} // namespace

u128 powerOfTen(int exponent) noexcept {
    return kPowers.values[exponent];
}

u128 divideRoundEven(u128 m, int drop) noexcept {
    // Also keeps the divisor even: with a divisor of 1, half would be 0 and every odd m would be
    // rounded up.
    if (drop <= 0) {
        return m;
    }
    if (drop > kMaxPower) {
        return 0; // m < 2^128 < 5 * 10^38: below half of 10^39
    }
    const u128 divisor = kPowers.values[drop];
    u128 quotient = m / divisor;
    const u128 remainder = m % divisor;
    const u128 half = divisor / 2;
    // With drop 1, 25 gives 2 because 2 is even, while 35 goes from 3 to 4.
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) {
        ++quotient;
    }
    return quotient;
}

void setDecimal(DECIMAL &d, bool negative, u128 m, int scale) noexcept {
    d.Lo64 = static_cast<ULONGLONG>(m);
    d.Hi32 = static_cast<ULONG>(m >> 64);
    d.scale = static_cast<BYTE>(scale);
    d.sign = negative ? DECIMAL_NEG : 0;
}

double exactToDouble(bool negative, u128 m, int scale) noexcept {
    return exactToReal<double>(negative, m, scale);
}

float exactToFloat(bool negative, u128 m, int scale) noexcept {
    return exactToReal<float>(negative, m, scale);
}

std::size_t formatExact(bool negative, u128 m, int scale, char16_t decimalSeparator,
                        char *out) noexcept {
    // 1500 at scale 2 becomes 15 at scale 0; for zero only the scale ends the loop.
    while (scale > 0 && m % 10 == 0) {
        --scale;
        m /= 10;
    }
    std::size_t length = 0;
    if (negative && m != 0) {
        out[length++] = '-';
    }
    char digits[40];
    const auto count = static_cast<int>(writeDigits(m, digits));
    // 12345 at scale 2 gives 3, hence 123.45; 5 at scale 3 gives -2, hence two zeros after the
    // separator, 0.005.
    const int whole = count - scale;
    if (whole <= 0) {
        out[length++] = '0';
    } else {
        for (int i = 0; i < whole; ++i) {
            out[length++] = digits[i];
        }
    }
    if (scale > 0) {
        out[length++] = static_cast<char>(decimalSeparator);
        for (int i = whole; i < 0; ++i) {
            out[length++] = '0';
        }
        for (int i = whole < 0 ? 0 : whole; i < count; ++i) {
            out[length++] = digits[i];
        }
    }
    return length;
}

} // namespace vqcmn::ole
