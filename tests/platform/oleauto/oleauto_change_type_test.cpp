// SPDX-License-Identifier: Apache-2.0
// VariantChangeType(Ex) over the scalar types: values in every direction,
// ranges, rounding, text syntax, locales, and the failure contract.
#include <vqcmn/oleauto.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include "platform/oleauto/oleauto_text_support.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using oletext::describe;
using oletext::errorName;
using oletext::shortest;

// Drives VariantChangeTypeEx through tables of source value, target type and expected text. A Src
// describes a value, build turns it into a VARIANT, convert runs the conversion and returns the
// rendered result or the name of the error, and expectCases compares that text for a whole table.
// Tests on in-place conversion, references, arrays and failures call the API directly, because
// they inspect a destination across several calls. The rounding mode and the default locale are
// state outside the tests that change them, so those tests put it back.
__extension__ typedef __int128 Int128;
// Wide enough for the 96-bit mantissa of a DECIMAL, with room to compute one step past the 64-bit
// limits.
__extension__ typedef unsigned __int128 UInt128;

// A source value as a table can hold it; build() makes the VARIANT.
struct Src {
    // The helpers below fill the members by position, so their order matters: {VT_UI4, 0, v}
    // passes over i to reach u, and {VT_R8, 0, 0, v} passes over both to reach d.
    VARTYPE vt;
    // Also carries the scaled currency count, the VT_BOOL word and the VT_ERROR code.
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    std::u16string text = {};
    // build stores the low 64 bits in Lo64 and the next 32 in Hi32; higher bits would be lost.
    UInt128 mantissa = 0;
    int scale = 0;
    bool negative = false;
    BYTE rawSign = 0; // when set, stored instead of the sign (invalid DECIMALs)
};

Src I1(int v) {
    return {VT_I1, v};
}
Src UI1(unsigned v) {
    return {VT_UI1, 0, v};
}
Src I2(int v) {
    return {VT_I2, v};
}
Src UI2(unsigned v) {
    return {VT_UI2, 0, v};
}
Src I4(std::int64_t v) {
    return {VT_I4, v};
}
Src UI4(std::uint64_t v) {
    return {VT_UI4, 0, v};
}
Src Int(std::int64_t v) {
    return {VT_INT, v};
}
Src UInt(std::uint64_t v) {
    return {VT_UINT, 0, v};
}
Src I8(std::int64_t v) {
    return {VT_I8, v};
}
Src UI8(std::uint64_t v) {
    return {VT_UI8, 0, v};
}
// Takes a double; build narrows it to float, so R4(1.0 / 3) holds the float nearest to a third.
Src R4(double v) {
    return {VT_R4, 0, 0, v};
}
Src R8(double v) {
    return {VT_R8, 0, 0, v};
}
Src Date(double v) {
    return {VT_DATE, 0, 0, v};
}
// Takes the amount in ten-thousandths, the unit of VT_CY: Cy(15000) is 1.5 and Cy(1) is 0.0001.
Src Cy(std::int64_t scaled) {
    return {VT_CY, scaled};
}
// Takes the raw number instead of a bool, so that a true stored as 1 can be built beside
// VARIANT_TRUE, which is -1.
Src Bool(int v) {
    return {VT_BOOL, v};
}
Src Error(std::int64_t v) {
    return {VT_ERROR, v};
}
Src Empty() {
    return {VT_EMPTY};
}
Src Null() {
    return {VT_NULL};
}
Src Str(const std::string &text) {
    Src s{VT_BSTR};
    // Each char becomes one UTF-16 unit without decoding, which is right for ASCII. Tests that
    // need other characters assign text themselves.
    s.text.assign(text.begin(), text.end());
    return s;
}
// The value is mantissa / 10^scale, so Dec(false, 25, 1) is 2.5. Nothing is checked here, which
// lets a test build a DECIMAL with a scale of 29.
Src Dec(bool negative, UInt128 mantissa, int scale) {
    Src s{VT_DECIMAL};
    s.negative = negative;
    s.mantissa = mantissa;
    s.scale = scale;
    return s;
}

// v must not own anything on entry, because VariantInit marks it empty without releasing its
// content. For a VT_BSTR the caller then owns the new string and has to clear v.
void build(const Src &s, VARIANT &v) {
    VariantInit(&v);
    switch (s.vt) {
    case VT_I1:
        v.cVal = static_cast<CHAR>(s.i);
        break;
    case VT_UI1:
        v.bVal = static_cast<BYTE>(s.u);
        break;
    case VT_I2:
        v.iVal = static_cast<SHORT>(s.i);
        break;
    case VT_UI2:
        v.uiVal = static_cast<USHORT>(s.u);
        break;
    case VT_I4:
        v.lVal = static_cast<LONG>(s.i);
        break;
    case VT_UI4:
        v.ulVal = static_cast<ULONG>(s.u);
        break;
    case VT_INT:
        v.intVal = static_cast<INT>(s.i);
        break;
    case VT_UINT:
        v.uintVal = static_cast<UINT>(s.u);
        break;
    case VT_I8:
        v.llVal = s.i;
        break;
    case VT_UI8:
        v.ullVal = s.u;
        break;
    case VT_R4:
        v.fltVal = static_cast<float>(s.d);
        break;
    case VT_R8:
        v.dblVal = s.d;
        break;
    case VT_DATE:
        v.date = s.d;
        break;
    case VT_CY:
        v.cyVal.int64 = s.i;
        break;
    case VT_BOOL:
        v.boolVal = static_cast<VARIANT_BOOL>(s.i);
        break;
    case VT_ERROR:
        v.scode = static_cast<SCODE>(s.i);
        break;
    case VT_BSTR:
        // The length is passed explicitly, so a zero inside or at the end of the text becomes part
        // of the BSTR.
        v.bstrVal = SysAllocStringLen(s.text.data(), static_cast<UINT>(s.text.size()));
        break;
    case VT_DECIMAL:
        v.decVal.Lo64 = static_cast<ULONGLONG>(s.mantissa);
        v.decVal.Hi32 = static_cast<ULONG>(s.mantissa >> 64);
        v.decVal.scale = static_cast<BYTE>(s.scale);
        // A rawSign of 0 means the sign follows from negative, so the override can express nonzero
        // sign bytes only.
        v.decVal.sign = s.rawSign != 0 ? s.rawSign : (s.negative ? DECIMAL_NEG : 0);
        break;
    default:
        break;
    }
    // Set for the types without a case too: VT_EMPTY and VT_NULL have no payload, and the tag is
    // their whole value.
    v.vt = s.vt;
}

std::string toText(UInt128 value) {
    return oletext::digitsOf(value);
}

std::string toText(Int128 value) {
    // Negating in 128 bits keeps the lowest 64-bit value representable: -2^63 becomes 2^63, which
    // a signed 64-bit integer could not hold.
    return value < 0 ? "-" + toText(static_cast<UInt128>(-value))
                     : toText(static_cast<UInt128>(value));
}

// Converts s to vt into a fresh destination; the outcome as text.
std::string convert(const Src &s, VARTYPE vt, LCID lcid = 0x0409, USHORT flags = 0) {
    VARIANT source;
    VARIANT dest;
    build(s, source);
    VariantInit(&dest);
    const HRESULT result = VariantChangeTypeEx(&dest, &source, lcid, flags, vt);
    std::string outcome;
    // Errors come back as text with a leading exclamation mark, such as !OVERFLOW, so one expected
    // string in a table can stand for a value or for a failure.
    if (FAILED(result)) {
        outcome = errorName(result);
        EXPECT_EQ(dest.vt, VT_EMPTY) << "a failure stored something";
    } else {
        EXPECT_EQ(dest.vt, vt);
        outcome = describe(dest);
    }
    VariantClear(&dest);
    VariantClear(&source);
    return outcome;
}

// Renders the source itself. The text labels failure messages, and it is also the expected result
// where a value is converted to the type it already has.
std::string name(const Src &s) {
    VARIANT v;
    build(s, v);
    const std::string text = describe(v);
    VariantClear(&v);
    return text;
}

// expected uses the notation of describe: a type prefix, then the value. Currency appears as its
// raw count, so 1.5 is CY:15000, and a decimal as mantissa and scale, so 1.5 is DEC:15e-1.
struct Case {
    Src source;
    VARTYPE target;
    std::string expected;
};

// The locale and flags apply to the whole table. The failure message prints the target type in
// decimal and the locale in hexadecimal.
void expectCases(const std::vector<Case> &cases, LCID lcid = 0x0409, USHORT flags = 0) {
    for (const Case &c : cases) {
        EXPECT_EQ(convert(c.source, c.target, lcid, flags), c.expected)
            << name(c.source) << " to vt " << c.target << " under " << std::hex << lcid;
    }
}

// The order is a contract: the expected lists in EmptyNullBoolAndErrorSources are indexed by
// position in this array, so a target added here needs an entry at the same place in each of them.
constexpr VARTYPE kTargets[] = {VT_EMPTY, VT_NULL, VT_I1,   VT_UI1,  VT_I2,      VT_UI2,  VT_I4,
                                VT_UI4,   VT_INT,  VT_UINT, VT_I8,   VT_UI8,     VT_R4,   VT_R8,
                                VT_CY,    VT_DATE, VT_BSTR, VT_BOOL, VT_DECIMAL, VT_ERROR};

// What a value n of every integer-valued type becomes in each target.
std::string integerIn(VARTYPE vt, std::int64_t n) {
    const std::string v = std::to_string(n);
    switch (vt) {
    case VT_EMPTY:
        return "EMPTY";
    case VT_NULL:
        return "NULL";
    case VT_I1:
        return "I1:" + v;
    case VT_I2:
        return "I2:" + v;
    case VT_I4:
        return "I4:" + v;
    case VT_INT:
        return "INT:" + v;
    case VT_I8:
        return "I8:" + v;
    case VT_UI1:
        // The sign is the only thing tested for unsigned targets, and no upper limit is applied
        // anywhere here. n must therefore fit the narrowest target; the caller uses 7, -7 and 0.
        return n < 0 ? "!OVERFLOW" : "UI1:" + v;
    case VT_UI2:
        return n < 0 ? "!OVERFLOW" : "UI2:" + v;
    case VT_UI4:
        return n < 0 ? "!OVERFLOW" : "UI4:" + v;
    case VT_UINT:
        return n < 0 ? "!OVERFLOW" : "UINT:" + v;
    case VT_UI8:
        return n < 0 ? "!OVERFLOW" : "UI8:" + v;
    case VT_R4:
        return "R4:" + v;
    case VT_R8:
        return "R8:" + v;
    case VT_DATE:
        return "DATE:" + v;
    case VT_CY:
        // Four implied decimals: 7 becomes CY:70000.
        return "CY:" + std::to_string(n * 10000);
    case VT_BSTR:
        return "BSTR:" + v;
    case VT_BOOL:
        return n != 0 ? "BOOL:-1" : "BOOL:0";
    case VT_DECIMAL:
        // The sign is written apart from the magnitude, and a whole number has scale 0, so -7 is
        // DEC:-7e-0.
        return "DEC:" + std::string(n < 0 ? "-" : "") + std::to_string(n < 0 ? -n : n) + "e-0";
    default:
        return "!MISMATCH"; // VT_ERROR
    }
}

TEST(OleChangeType, IntegerValuesReachEveryTargetFromEveryNumericType) {
    for (const std::int64_t n : {std::int64_t{7}, std::int64_t{-7}, std::int64_t{0}}) {
        const bool negative = n < 0;
        const std::uint64_t magnitude = static_cast<std::uint64_t>(negative ? -n : n);
        // The same number in each representation that can hold it. The second decimal carries two
        // trailing zeros, 700 at scale 2 for 7, so a conversion that ignored the scale would give
        // 700.
        std::vector<Src> sources = {I1(static_cast<int>(n)),
                                    I2(static_cast<int>(n)),
                                    I4(n),
                                    Int(n),
                                    I8(n),
                                    R4(static_cast<double>(n)),
                                    R8(static_cast<double>(n)),
                                    Cy(n * 10000),
                                    Dec(negative, magnitude, 0),
                                    Dec(negative, magnitude * 100, 2),
                                    Str(std::to_string(n)),
                                    Date(static_cast<double>(n))};
        // Unsigned sources cannot hold -7, so they join for 7 and 0 only. The 7 in the list is a
        // placeholder that the magnitude overwrites.
        if (!negative) {
            for (const Src &s : {UI1(7), UI2(7), UI4(7), UInt(7), UI8(7)}) {
                Src copy = s;
                copy.u = magnitude;
                sources.push_back(copy);
            }
        }
        for (const Src &source : sources) {
            for (const VARTYPE target : kTargets) {
                // integerIn gives the general rule; the branches below replace it for the pairs
                // that differ.
                std::string expected = integerIn(target, n);
                if (target == source.vt) {
                    expected = name(source); // the same type is a copy
                } else if (target == VT_DECIMAL && source.vt == VT_CY) {
                    // Currency keeps its four decimals as the scale of the decimal: 7 arrives as
                    // 70000 at scale 4, not as 7 at scale 0.
                    expected = "DEC:" + std::string(negative ? "-" : "") +
                               std::to_string(magnitude * 10000) + "e-4";
                } else if (target == VT_BSTR && source.vt == VT_DATE) {
                    // Day 0 is 1899-12-30, so 7 is 1900-01-06 and -7 is 1899-12-23. Day 0 itself
                    // with no time part is written as a time instead of a date.
                    expected = n == 7   ? "BSTR:1900-01-06"
                               : n == 0 ? "BSTR:00:00:00"
                                        : "BSTR:1899-12-23";
                } else if (target == VT_DATE && source.vt == VT_BSTR) {
                    expected = "!MISMATCH"; // text becomes a date only in a date form
                }
                EXPECT_EQ(convert(source, target), expected) << name(source) << " to vt " << target;
            }
        }
    }
}

TEST(OleChangeType, EmptyNullBoolAndErrorSources) {
    const std::vector<std::string> emptyTo = {"EMPTY",  "NULL",  "I1:0",   "UI1:0",    "I2:0",
                                              "UI2:0",  "I4:0",  "UI4:0",  "INT:0",    "UINT:0",
                                              "I8:0",   "UI8:0", "R4:0",   "R8:0",     "CY:0",
                                              "DATE:0", "BSTR:", "BOOL:0", "DEC:0e-0", "!MISMATCH"};
    // True counts as -1 and fills the unsigned targets with ones, 255 in VT_UI1 and 65535 in
    // VT_UI2. An integer source of -1 has no such exception and overflows there, as integerIn has
    // it for negative numbers.
    const std::vector<std::string> trueTo = {
        "EMPTY",           "NULL",           "I1:-1",
        "UI1:255",         "I2:-1",          "UI2:65535",
        "I4:-1",           "UI4:4294967295", "INT:-1",
        "UINT:4294967295", "I8:-1",          "UI8:18446744073709551615",
        "R4:-1",           "R8:-1",          "CY:-10000",
        "DATE:-1",         "BSTR:-1",        "BOOL:-1",
        "DEC:-1e-0",       "!MISMATCH"};
    // A non-canonical true (as an `int` 1 stores it) converts as the number 1.
    const std::vector<std::string> oneTo = {"EMPTY",  "NULL",   "I1:1",   "UI1:1",    "I2:1",
                                            "UI2:1",  "I4:1",   "UI4:1",  "INT:1",    "UINT:1",
                                            "I8:1",   "UI8:1",  "R4:1",   "R8:1",     "CY:10000",
                                            "DATE:1", "BSTR:1", "BOOL:1", "DEC:1e-0", "!MISMATCH"};
    // The cast to SCODE makes the code a signed 32-bit number, the same one that the expected text
    // prints below.
    constexpr std::int64_t kScode = static_cast<SCODE>(DISP_E_PARAMNOTFOUND);
    for (std::size_t i = 0; i < std::size(kTargets); ++i) {
        const VARTYPE target = kTargets[i];
        EXPECT_EQ(convert(Empty(), target), emptyTo[i]) << "EMPTY to vt " << target;
        EXPECT_EQ(convert(Bool(VARIANT_TRUE), target), trueTo[i]) << "true to vt " << target;
        EXPECT_EQ(convert(Bool(1), target), oneTo[i]) << "1 to vt " << target;
        // False gives the same results as an empty source except as text, where empty becomes a
        // string of length 0 and false becomes 0.
        EXPECT_EQ(convert(Bool(VARIANT_FALSE), target), emptyTo[i] == "BSTR:" ? "BSTR:0"
                                                        : target == VT_ERROR  ? "!MISMATCH"
                                                                              : emptyTo[i])
            << "false to vt " << target;
        // A null stays a null: it does not become empty.
        const std::string nullTo = target == VT_NULL ? "NULL" : "!MISMATCH";
        EXPECT_EQ(convert(Null(), target), nullTo) << "NULL to vt " << target;
        // An error code converts to VT_ERROR alone. Even VT_EMPTY and VT_NULL are refused,
        // although the numeric sources reach both.
        const std::string errorTo =
            target == VT_ERROR ? "ERROR:" + std::to_string(kScode) : "!MISMATCH";
        EXPECT_EQ(convert(Error(kScode), target), errorTo) << "ERROR to vt " << target;
    }
}

// The limits are 128-bit so that low - 1 and high + 1 can be computed for the 64-bit types without
// wrapping.
struct IntegerTarget {
    VARTYPE vt;
    const char *prefix;
    Int128 low;
    Int128 high;
};

constexpr IntegerTarget kIntegerTargets[] = {
    {VT_I1, "I1:", -128, 127},
    {VT_UI1, "UI1:", 0, 255},
    {VT_I2, "I2:", -32768, 32767},
    {VT_UI2, "UI2:", 0, 65535},
    {VT_I4, "I4:", INT32_MIN, INT32_MAX},
    {VT_UI4, "UI4:", 0, UINT32_MAX},
    {VT_INT, "INT:", INT32_MIN, INT32_MAX},
    {VT_UINT, "UINT:", 0, UINT32_MAX},
    {VT_I8, "I8:", INT64_MIN, INT64_MAX},
    {VT_UI8, "UI8:", 0, UINT64_MAX},
};

// Splits the number into sign and magnitude, as a DECIMAL stores it: -129 becomes a negative sign
// and the mantissa 129.
Src decimalOf(Int128 value) {
    return Dec(value < 0, static_cast<UInt128>(value < 0 ? -value : value), 0);
}

TEST(OleChangeType, IntegerTargetsOverflowJustBeyondTheirLimits) {
    for (const IntegerTarget &t : kIntegerTargets) {
        const std::string high = t.prefix + toText(t.high);
        const std::string low = t.prefix + toText(t.low);
        // Text and decimal sources state the limits exactly, also for the 64-bit types, so one
        // step decides: 127 fits VT_I1 and 128 does not.
        EXPECT_EQ(convert(Str(toText(t.high)), t.vt), high);
        EXPECT_EQ(convert(Str(toText(t.high + 1)), t.vt), "!OVERFLOW") << high;
        EXPECT_EQ(convert(Str(toText(t.low)), t.vt), low);
        EXPECT_EQ(convert(Str(toText(t.low - 1)), t.vt), "!OVERFLOW") << low;
        EXPECT_EQ(convert(decimalOf(t.high), t.vt), high);
        EXPECT_EQ(convert(decimalOf(t.high + 1), t.vt), "!OVERFLOW") << high;
        EXPECT_EQ(convert(decimalOf(t.low - 1), t.vt), "!OVERFLOW") << low;
        // UINT64_MAX lies above the range of the other targets in the table, and INT64_MIN lies
        // below it, so each of the two extremes fits its own type alone.
        EXPECT_EQ(convert(UI8(UINT64_MAX), t.vt), t.vt == VT_UI8 ? high : "!OVERFLOW");
        EXPECT_EQ(convert(I8(INT64_MIN), t.vt), t.vt == VT_I8 ? low : "!OVERFLOW");
        // Leaves out VT_I8 and VT_UI8. A double has 53 significant bits, so it could not hold
        // their limits with a half added or taken away.
        if (t.high < (Int128{1} << 53)) {
            // Rounding comes first: every high limit is odd, so +0.5 rounds up.
            const auto h = static_cast<double>(t.high);
            const auto l = static_cast<double>(t.low);
            EXPECT_EQ(convert(R8(h + 0.5), t.vt), "!OVERFLOW") << high;
            // For VT_I1 this is 126.5, a tie between 126 and 127 that goes to the even 126.
            EXPECT_EQ(convert(R8(h - 0.5), t.vt), t.prefix + toText(t.high - 1));
            EXPECT_EQ(convert(R8(l - 0.5), t.vt), low); // the low limits are even
            // For VT_I1 this is -129.5, which rounds to -130. For an unsigned type it is -1.5,
            // which rounds to -2.
            EXPECT_EQ(convert(R8(l - 1.5), t.vt), "!OVERFLOW") << low;
            EXPECT_EQ(convert(Str(toText(t.high) + ".5"), t.vt), "!OVERFLOW") << high;
        }
    }
    // 2^63 - 1024 and 2^64 - 2048 are the largest doubles below the two 64-bit limits, so the next
    // representable value must already overflow. NaN and the infinities count as overflow, not as
    // a mismatch. INT64_MAX as currency is 922337203685477.5807 and rounds up to ...478. As a
    // VT_UI1, -0.4 rounds to 0 and is accepted, while -0.6 rounds to -1 and is refused: the range
    // check follows the rounding.
    expectCases({
        {R8(0x1p63), VT_I8, "!OVERFLOW"},
        {R8(0x1p63 - 1024), VT_I8, "I8:9223372036854774784"},
        {R8(-0x1p63), VT_I8, "I8:-9223372036854775808"},
        {R8(0x1p64), VT_UI8, "!OVERFLOW"},
        {R8(0x1p64 - 2048), VT_UI8, "UI8:18446744073709549568"},
        {R8(NAN), VT_I4, "!OVERFLOW"},
        {R8(INFINITY), VT_I2, "!OVERFLOW"},
        {R8(-INFINITY), VT_UI8, "!OVERFLOW"},
        {Cy(INT64_MAX), VT_I8, "I8:922337203685478"},
        {Cy(INT64_MAX), VT_I4, "!OVERFLOW"},
        {Str("1e19"), VT_UI8, "UI8:10000000000000000000"},
        {Str("1e20"), VT_UI8, "!OVERFLOW"},
        {Str("-0.4"), VT_UI1, "UI1:0"},
        {Str("-0.6"), VT_UI1, "!OVERFLOW"},
    });
}

TEST(OleChangeType, FractionsRoundHalfToEven) {
    // A tie goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while the smallest excess
    // breaks the tie: Cy(25001) is 2.5001 and gives 3. The two long doubles are the neighbours of
    // 2.5 on either side. For currency the tie sits at the fifth decimal: 1.23445 is 12344.5
    // ten-thousandths and becomes 12344, and 1.23455 is 12345.5 and becomes 12346.
    expectCases({
        {R8(0.5), VT_I4, "I4:0"},
        {R8(1.5), VT_I4, "I4:2"},
        {R8(2.5), VT_I4, "I4:2"},
        {R8(3.5), VT_I4, "I4:4"},
        {R8(-2.5), VT_I4, "I4:-2"},
        {R8(-3.5), VT_I1, "I1:-4"},
        {R8(2.5000000000000004), VT_I4, "I4:3"},
        {R8(2.4999999999999996), VT_I4, "I4:2"},
        {R4(2.5), VT_UI2, "UI2:2"},
        {Date(2.5), VT_I2, "I2:2"},
        {R8(-0.5), VT_UI1, "UI1:0"},
        {Cy(25000), VT_I4, "I4:2"},
        {Cy(35000), VT_I4, "I4:4"},
        {Cy(-25000), VT_I4, "I4:-2"},
        {Cy(25001), VT_I4, "I4:3"},
        {Cy(-5000), VT_I8, "I8:0"},
        {Dec(false, 25, 1), VT_I4, "I4:2"},
        {Dec(false, 35, 1), VT_I4, "I4:4"},
        {Dec(false, 251, 2), VT_I4, "I4:3"},
        {Dec(true, 25, 1), VT_I4, "I4:-2"},
        {Dec(false, 5, 28), VT_I4, "I4:0"},
        {Str("2.5"), VT_I4, "I4:2"},
        {Str("3.5"), VT_I4, "I4:4"},
        {Str("-2.5"), VT_I4, "I4:-2"},
        {Str("2.50000000000000000000001"), VT_I4, "I4:3"},
        {Str("32766.5"), VT_I2, "I2:32766"},
        // Currency keeps four decimals, rounded the same way.
        {R8(1086.429176), VT_CY, "CY:10864292"},
        {R8(-1086.429176), VT_CY, "CY:-10864292"},
        {Str("1.23456"), VT_CY, "CY:12346"},
        {Str("1.23445"), VT_CY, "CY:12344"},
        {Str("1.23455"), VT_CY, "CY:12346"},
        {Dec(false, 123445, 5), VT_CY, "CY:12344"},
        {Dec(false, 123455, 5), VT_CY, "CY:12346"},
    });
    // Digits beyond what the parser keeps still decide a tie.
    EXPECT_EQ(convert(Str("2." + std::string(900, '0') + "1"), VT_I4), "I4:2");
    // The final 1, behind 900 zeros, lifts the value just above the tie, so the result is 3.
    // Without it the next line is an exact tie and gives 2. A parser that drops far digits must
    // still remember that one of them was not zero.
    EXPECT_EQ(convert(Str("2.5" + std::string(900, '0') + "1"), VT_I4), "I4:3");
    EXPECT_EQ(convert(Str("2.5" + std::string(900, '0')), VT_I4), "I4:2");
}

// The rounding is the conversion's own: a thread that changed the
// floating-point rounding mode gets the same integers, near 2^63 and 2^64
// too.
TEST(OleChangeType, RoundingIgnoresTheThreadsRoundingMode) {
    // The expected values are the same in all four modes. Rounding by the mode of the thread would
    // turn 2.5 into 3 under FE_UPWARD and 3.5 into 3 under FE_DOWNWARD.
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        // 2147483647.5 is a tie whose even neighbour is 2147483648, one past VT_I4. At the other
        // end, -2147483648.5 has the lowest VT_I4 value as its even neighbour and is accepted.
        expectCases({
            {R8(2.5), VT_I4, "I4:2"},
            {R8(3.5), VT_I4, "I4:4"},
            {R8(-2.5), VT_I4, "I4:-2"},
            {R8(-3.5), VT_I2, "I2:-4"},
            {R8(2.4999999999999996), VT_I4, "I4:2"},
            {R8(-0.75), VT_I4, "I4:-1"},
            {R8(0.25), VT_UI1, "UI1:0"},
            {R4(-1.5f), VT_I8, "I8:-2"},
            {R8(0x1p62 + 0x1p10), VT_I8, "I8:4611686018427388928"},
            {R8(-0x1p63), VT_I8, "I8:-9223372036854775808"},
            {R8(0x1p63), VT_UI8, "UI8:9223372036854775808"},
            {R8(0x1p63), VT_I8, "!OVERFLOW"},
            {R8(0x1p64), VT_UI8, "!OVERFLOW"},
            {R8(2147483647.5), VT_I4, "!OVERFLOW"},
            {R8(-2147483648.5), VT_I4, "I4:-2147483648"},
        });
    }
    // The mode belongs to the thread and would otherwise stay in force for the tests that run
    // after this one.
    std::fesetround(FE_TONEAREST);
}

// The targets differ in what they do at their edges. VT_R4 accepts an infinity but refuses a
// finite number too large for it, while VT_CY, VT_DECIMAL and VT_DATE refuse NaN. Numbers too
// small for the target become zero without an error.
TEST(OleChangeType, RealCurrencyDecimalAndDateRanges) {
    // ~UInt128{0} >> 32 is 2^96 - 1, the largest DECIMAL mantissa. -922337203685477.58085 is half
    // a unit below the lowest currency value and rounds back to it, the even neighbour. A double
    // turned into a decimal keeps 15 significant digits and a float 7, which is why a third has
    // fifteen threes in one case and seven in the other. A date may have a time part on the last
    // day of either end: 2958465.5 is accepted and 2958466 is not.
    expectCases({
        {R8(1e39), VT_R4, "!OVERFLOW"},
        {R8(-1e39), VT_R4, "!OVERFLOW"},
        {R8(3.4028235e38), VT_R4, "R4:3.4028235e+38"},
        {Str("1e39"), VT_R4, "!OVERFLOW"},
        {R8(INFINITY), VT_R4, "R4:inf"},
        {R8(1e-50), VT_R4, "R4:0"},
        {Dec(false, ~UInt128{0} >> 32, 0), VT_R4, "R4:7.9228163e+28"},
        {Str("1e308"), VT_R8, "R8:1e+308"},
        {Str("1e309"), VT_R8, "!OVERFLOW"},
        {Str("-1e309"), VT_R8, "!OVERFLOW"},
        {Str("1e-400"), VT_R8, "R8:0"},
        {Str("1" + std::string(400, '0')), VT_R8, "!OVERFLOW"},
        {Str("0." + std::string(500, '0') + "1"), VT_R8, "R8:0"},
        {UI8(UINT64_MAX), VT_R8, "R8:18446744073709551616"},
        {Dec(false, ~UInt128{0} >> 32, 0), VT_R8, "R8:7.922816251426434e+28"},
        {Cy(INT64_MAX), VT_R8, "R8:922337203685477.6"},
        {Str("922337203685477.5807"), VT_CY, "CY:9223372036854775807"},
        {Str("922337203685477.5808"), VT_CY, "!OVERFLOW"},
        {Str("-922337203685477.5808"), VT_CY, "CY:-9223372036854775808"},
        {Str("-922337203685477.58085"), VT_CY, "CY:-9223372036854775808"},
        {R8(1e15), VT_CY, "!OVERFLOW"},
        {R8(922337203685477.0), VT_CY, "CY:9223372036854770000"},
        {R8(NAN), VT_CY, "!OVERFLOW"},
        {I8(INT64_MAX), VT_CY, "!OVERFLOW"},
        {I8(922337203685477), VT_CY, "CY:9223372036854770000"},
        {Dec(false, ~UInt128{0} >> 32, 0), VT_CY, "!OVERFLOW"},
        {R8(1e29), VT_DECIMAL, "!OVERFLOW"},
        {R8(NAN), VT_DECIMAL, "!OVERFLOW"},
        {R8(0.1), VT_DECIMAL, "DEC:1e-1"},
        {R8(1.0 / 3), VT_DECIMAL, "DEC:333333333333333e-15"},
        {R4(1.0f / 3), VT_DECIMAL, "DEC:3333333e-7"},
        {R8(-1.5e20), VT_DECIMAL, "DEC:-150000000000000000000e-0"},
        {R8(1e-30), VT_DECIMAL, "DEC:0e-28"},
        {UI8(UINT64_MAX), VT_DECIMAL, "DEC:18446744073709551615e-0"},
        {I8(INT64_MIN), VT_DECIMAL, "DEC:-9223372036854775808e-0"},
        {R8(2958465.5), VT_DATE, "DATE:2958465.5"},
        {R8(2958466.0), VT_DATE, "!OVERFLOW"},
        {R8(-657434.5), VT_DATE, "DATE:-657434.5"},
        {R8(-657435.0), VT_DATE, "!OVERFLOW"},
        {I4(3000000), VT_DATE, "!OVERFLOW"},
        {R8(NAN), VT_DATE, "!OVERFLOW"},
        {Dec(false, 25, 1), VT_DATE, "DATE:2.5"},
    });
}

TEST(OleChangeType, DecimalTextIsExactAtTheTwentyEightDigitEdge) {
    // The first three use the full mantissa of 2^96 - 1, and the fourth and fifth are the smallest
    // steps at the largest scale, 28. A detour through a double would keep about 17 digits and
    // change the long ones.
    const char *const roundTrips[] = {
        "79228162514264337593543950335",
        "-79228162514264337593543950335",
        "7.9228162514264337593543950335",
        "0.0000000000000000000000000001",
        "-0.0000000000000000000000000001",
        "1234567890123456789012345678.9",
        "0.1234567890123456789012345678",
        "1.5",
        "100",
        "0",
    };
    for (const char *text : roundTrips) {
        VARIANT source;
        VARIANT decimal;
        VARIANT back;
        build(Str(text), source);
        VariantInit(&decimal);
        VariantInit(&back);
        ASSERT_EQ(VariantChangeTypeEx(&decimal, &source, 0x0409, 0, VT_DECIMAL), S_OK) << text;
        ASSERT_EQ(VariantChangeTypeEx(&back, &decimal, 0x0409, 0, VT_BSTR), S_OK) << text;
        // The text must return unchanged, so each entry above is in the form the conversion
        // writes: no trailing zeros after the point, no plus sign and no exponent.
        EXPECT_EQ(describe(back), std::string("BSTR:") + text);
        VariantClear(&source);
        VariantClear(&decimal);
        VariantClear(&back);
    }
    // 1.50 loses its trailing zero and 1E3 is written out at scale 0. With
    // 79228162514264337593543950335 in front there is no room for decimals: .4 is dropped, and .5
    // is a tie that would round up to the even ...336, past 96 bits.
    // 9.99999999999999999999999999995 rounds to 10, which is stored at scale 27 because scale 28
    // would need a mantissa of 10^29.
    expectCases({
        {Str("79228162514264337593543950336"), VT_DECIMAL, "!OVERFLOW"},
        {Str("7.9228162514264337593543950335"), VT_DECIMAL,
         "DEC:79228162514264337593543950335e-28"},
        {Str("1.50"), VT_DECIMAL, "DEC:15e-1"},
        {Str("1E3"), VT_DECIMAL, "DEC:1000e-0"},
        {Str("-0"), VT_DECIMAL, "DEC:0e-0"},
        // Beyond 28 decimals the value is rounded half to even.
        {Str("0.00000000000000000000000000005"), VT_DECIMAL, "DEC:0e-28"},
        {Str("0.00000000000000000000000000015"), VT_DECIMAL, "DEC:2e-28"},
        {Str("0.00000000000000000000000000025"), VT_DECIMAL, "DEC:2e-28"},
        // 29 digits fit only as far as 96 bits reach: decimals give way.
        {Str("79228162514264337593543950335.4"), VT_DECIMAL,
         "DEC:79228162514264337593543950335e-0"},
        {Str("79228162514264337593543950335.5"), VT_DECIMAL, "!OVERFLOW"},
        {Str("9.99999999999999999999999999995"), VT_DECIMAL,
         "DEC:10000000000000000000000000000e-27"},
    });
    // An invalid DECIMAL (scale above 28, a sign other than 0 and 0x80) is
    // refused, never read as some number.
    Src badScale = Dec(false, 1, 29);
    Src badSign = Dec(false, 1, 0);
    badSign.rawSign = 0x01;
    // The targets range from an integer to a truth value, so the DECIMAL has to be checked before
    // the conversion branches by target.
    for (const VARTYPE target : {VT_I4, VT_BSTR, VT_R8, VT_CY, VT_BOOL}) {
        EXPECT_EQ(convert(badScale, target), "!INVALIDARG");
        EXPECT_EQ(convert(badSign, target), "!INVALIDARG");
    }
}

TEST(OleChangeType, TextThatIsNotANumberIsAMismatch) {
    // Parentheses already mean a negative number, so a sign inside them is refused, and so is a
    // second sign. The hexadecimal prefix takes no sign and needs at least one digit. A digit from
    // another script does not count as a digit. The last two entries pass a length to the
    // constructor, since a plain literal would end at its embedded zero.
    const std::vector<std::u16string> texts = {u"abc",
                                               u"",
                                               u"   ",
                                               u"1x",
                                               u"1.2.3",
                                               u"--1",
                                               u"+-1",
                                               u"1-+",
                                               u"-1-",
                                               u"()",
                                               u"(1",
                                               u"(-1)",
                                               u"1e",
                                               u"e5",
                                               u"1e+",
                                               u"&H",
                                               u"&HG",
                                               u"&O8",
                                               u"-&H1",
                                               u"1 2",
                                               u"$$1",
                                               u"\u0661",
                                               std::u16string(u"12\0", 3),
                                               std::u16string(u"\0"
                                                              u"12",
                                                              3)};
    for (const std::u16string &text : texts) {
        Src source{VT_BSTR};
        source.text = text;
        // VT_BOOL and VT_DATE are included although they accept words and date forms of their own,
        // because none of these texts is one. VT_BSTR is absent, as text to text is a copy and
        // cannot mismatch.
        for (const VARTYPE target :
             {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8, VT_R4,
              VT_R8, VT_CY, VT_DECIMAL, VT_BOOL, VT_DATE}) {
            EXPECT_EQ(convert(source, target), "!MISMATCH")
                << name(source) << " (" << text.size() << " units) to vt " << target;
        }
    }
    // A null BSTR is the empty text.
    VARIANT source;
    VARIANT dest;
    VariantInit(&source);
    VariantInit(&dest);
    source.vt = VT_BSTR;
    // As a number a null BSTR fails just as the empty text in the list does; as text it converts
    // to a string of length 0.
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_BSTR), S_OK);
    EXPECT_EQ(dest.vt, VT_BSTR);
    // SysStringLen also returns 0 for null, so this check holds whether the result is an allocated
    // empty string or a null pointer.
    EXPECT_EQ(SysStringLen(dest.bstrVal), 0u);
    VariantClear(&dest);
}

TEST(OleChangeType, TextNumberSyntax) {
    // A trailing minus or enclosing parentheses negate. Group separators are skipped without
    // checking the group size, so 1,2,3 is 123. Hexadecimal digits are read as a 32-bit pattern
    // with a sign: &HFFFFFFFF is -1, &H80000000 is -2147483648 even when the target is a double,
    // and a ninth significant digit overflows. An exponent with more digits than an integer can
    // hold must still end in overflow or in zero.
    expectCases({
        {Str(" 12 "), VT_I4, "I4:12"},
        {Str("\t12\r\n"), VT_I4, "I4:12"},
        {Str("+12"), VT_I4, "I4:12"},
        {Str("12-"), VT_I4, "I4:-12"},
        {Str("12+"), VT_I4, "I4:12"},
        {Str("(12)"), VT_I4, "I4:-12"},
        {Str(" (12) "), VT_I4, "I4:-12"},
        {Str("0012"), VT_I4, "I4:12"},
        {Str("-0"), VT_I4, "I4:0"},
        {Str("1e3"), VT_I4, "I4:1000"},
        {Str("1.5E-1"), VT_R8, "R8:0.15"},
        {Str("-2.5e+2"), VT_I2, "I2:-250"},
        {Str(".5"), VT_R8, "R8:0.5"},
        {Str("5."), VT_R8, "R8:5"},
        {Str("1,234.5"), VT_R8, "R8:1234.5"},
        {Str("1,2,3"), VT_I4, "I4:123"},
        {Str("&H1F"), VT_I4, "I4:31"},
        {Str("&hff"), VT_UI1, "UI1:255"},
        {Str("&HFFFFFFFF"), VT_I4, "I4:-1"},
        {Str("&H80000000"), VT_R8, "R8:-2147483648"},
        {Str("&H100000000"), VT_I4, "!OVERFLOW"},
        {Str("&O17"), VT_I4, "I4:15"},
        {Str(" &H10 "), VT_I4, "I4:16"},
        {Str("0." + std::string(900, '3')), VT_R8, "R8:0.3333333333333333"},
        {Str("0.1"), VT_R4, "R4:0.1"},
        {Str("0.1"), VT_R8, "R8:0.1"},
        {Str("1e999999999999999999999"), VT_R8, "!OVERFLOW"},
        {Str("1e-999999999999999999999"), VT_R8, "R8:0"},
    });
    Src nbsp{VT_BSTR};
    // No-break spaces around a number are skipped like ordinary blanks. The text is assigned as
    // UTF-16 because Str would widen single bytes.
    nbsp.text = u"\u00A07\u00A0";
    EXPECT_EQ(convert(nbsp, VT_I4), "I4:7");
}

// Text to VT_R8 and VT_R4 rounds correctly: the same as from_chars on the
// same digits, over short and long mantissas and small and large exponents.
TEST(OleChangeType, TextToRealRoundsLikeFromChars) {
    // A fixed start value gives the same 3000 texts on each run, so a failure can be repeated.
    std::uint64_t state = 12345;
    const auto next = [&state] {
        // The product wraps modulo 2^64, which is well defined for unsigned integers. The low bits
        // of such a generator repeat after short periods, so the shift below hands out the high
        // ones.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string text = next() % 2 == 0 ? "" : "-";
        // One text in three has up to 40 digits, more than a double can tell apart, and the others
        // have up to 17.
        const int digits = 1 + static_cast<int>(next() % (i % 3 == 0 ? 40 : 17));
        for (int d = 0; d < digits; ++d) {
            text += static_cast<char>('0' + next() % 10);
            // A point can follow the first digit only, and not when that digit is the last one, so
            // the text never ends in a point before its exponent.
            if (d == 0 && digits > 1 && next() % 2 == 0) {
                text += '.';
            }
        }
        // Exponents run from -45 to 44. That crosses both ends of the float range, about 1e-45 and
        // 3.4e38, while the values stay well inside the range of a double.
        text += "e" + std::to_string(static_cast<int>(next() % 90) - 45);
        double expectedDouble = 0;
        float expectedFloat = 0;
        std::from_chars(text.data(), text.data() + text.size(), expectedDouble);
        const auto floatResult =
            std::from_chars(text.data(), text.data() + text.size(), expectedFloat);
        // A zero has no sign here: "-0" reads as 0.
        EXPECT_EQ(convert(Str(text), VT_R8), "R8:" + shortest(expectedDouble + 0.0)) << text;
        // from_chars reports a float out of range and leaves the variable at its initial 0, so
        // there is no value to compare in that case.
        if (floatResult.ec == std::errc{}) {
            EXPECT_EQ(convert(Str(text), VT_R4), "R4:" + shortest(expectedFloat + 0.0f)) << text;
        }
    }
}

TEST(OleChangeType, NumbersToText) {
    // A double is written with 15 significant digits and a float with 7, with trailing zeros
    // removed. A whole part longer than that switches to an exponent: 123456789012345 stays plain,
    // while 1e15 and the eight-digit float 16777216 do not. Small numbers stay plain at 0.00001
    // and have an exponent at 1e-300. A negative zero loses its sign, as a double and as a
    // decimal. Integers, currency and decimals are written exactly.
    expectCases({
        {R8(1.5), VT_BSTR, "BSTR:1.5"},
        {R8(0.1), VT_BSTR, "BSTR:0.1"},
        {R8(1.0 / 3), VT_BSTR, "BSTR:0.333333333333333"},
        {R8(3.14159265358979323846), VT_BSTR, "BSTR:3.14159265358979"},
        {R8(1e20), VT_BSTR, "BSTR:1E+20"},
        {R8(1e15), VT_BSTR, "BSTR:1E+15"},
        {R8(123456789012345.0), VT_BSTR, "BSTR:123456789012345"},
        {R8(123456789012345678.0), VT_BSTR, "BSTR:1.23456789012346E+17"},
        {R8(1e-4), VT_BSTR, "BSTR:0.0001"},
        {R8(1e-5), VT_BSTR, "BSTR:0.00001"},
        {R8(-1.5), VT_BSTR, "BSTR:-1.5"},
        {R8(1e-300), VT_BSTR, "BSTR:1E-300"},
        {R8(0.0), VT_BSTR, "BSTR:0"},
        {R8(-0.0), VT_BSTR, "BSTR:0"},
        {R8(NAN), VT_BSTR, "BSTR:NaN"},
        {R8(INFINITY), VT_BSTR, "BSTR:Infinity"},
        {R8(-INFINITY), VT_BSTR, "BSTR:-Infinity"},
        {R4(3.14159265358979323846), VT_BSTR, "BSTR:3.141593"},
        {R4(1.0 / 3), VT_BSTR, "BSTR:0.3333333"},
        {R4(16777216.0), VT_BSTR, "BSTR:1.677722E+07"},
        {R4(0.1), VT_BSTR, "BSTR:0.1"},
        {Cy(12345), VT_BSTR, "BSTR:1.2345"},
        {Cy(15000), VT_BSTR, "BSTR:1.5"},
        {Cy(10000), VT_BSTR, "BSTR:1"},
        {Cy(-5), VT_BSTR, "BSTR:-0.0005"},
        {Cy(0), VT_BSTR, "BSTR:0"},
        {Cy(INT64_MAX), VT_BSTR, "BSTR:922337203685477.5807"},
        {Cy(INT64_MIN), VT_BSTR, "BSTR:-922337203685477.5808"},
        {Dec(false, 150, 2), VT_BSTR, "BSTR:1.5"},
        {Dec(true, 0, 3), VT_BSTR, "BSTR:0"},
        {Dec(true, 1, 28), VT_BSTR, "BSTR:-0.0000000000000000000000000001"},
        {Dec(false, 100, 0), VT_BSTR, "BSTR:100"},
        {I1(-128), VT_BSTR, "BSTR:-128"},
        {UI1(255), VT_BSTR, "BSTR:255"},
        {I8(INT64_MIN), VT_BSTR, "BSTR:-9223372036854775808"},
        {UI8(UINT64_MAX), VT_BSTR, "BSTR:18446744073709551615"},
        {UInt(4294967295u), VT_BSTR, "BSTR:4294967295"},
    });
}

TEST(OleChangeType, LocaleSeparators) {
    // Unlike Case, each row has its own locale, so that the same text can be read under different
    // conventions within one table.
    struct LocaleCase {
        LCID lcid;
        Src source;
        VARTYPE target;
        std::string expected;
    };
    // The text 1,5 shows the effect: under 0x0407 the comma is the decimal sign and the result is
    // 1.5, under 0x0409 it separates groups and the result is 15. Under 0x040C a point is neither,
    // so 1.5 is a mismatch. On output only the decimal sign changes: no group separators are
    // written, and the exponent form stays the same.
    const std::vector<LocaleCase> cases = {
        {0x0409, R8(1.5), VT_BSTR, "BSTR:1.5"},
        {0x0809, R8(1.5), VT_BSTR, "BSTR:1.5"},
        {0x0407, R8(1.5), VT_BSTR, "BSTR:1,5"},
        {0x040C, R8(1.5), VT_BSTR, "BSTR:1,5"},
        {LOCALE_INVARIANT, R8(1.5), VT_BSTR, "BSTR:1.5"},
        {0x10407, R8(1.5), VT_BSTR, "BSTR:1,5"}, // a sort order does not matter
        {0x0407, R8(1e20), VT_BSTR, "BSTR:1E+20"},
        {0x0407, R8(1234567.25), VT_BSTR, "BSTR:1234567,25"},
        {0x0407, R4(0.5), VT_BSTR, "BSTR:0,5"},
        {0x0407, Cy(15000), VT_BSTR, "BSTR:1,5"},
        {0x040C, Dec(true, 15, 1), VT_BSTR, "BSTR:-1,5"},
        {0x0407, I4(-1234567), VT_BSTR, "BSTR:-1234567"},
        {0x0407, Str("1,5"), VT_R8, "R8:1.5"},
        {0x0407, Str("1.000"), VT_I4, "I4:1000"},
        {0x0407, Str("1.000,5"), VT_R8, "R8:1000.5"},
        {0x0407, Str("1,25"), VT_CY, "CY:12500"},
        {0x0407, Str("1,25"), VT_DECIMAL, "DEC:125e-2"},
        {0x0409, Str("1,5"), VT_R8, "R8:15"},
        {0x0809, Str("1,000.5"), VT_R8, "R8:1000.5"},
        {0x040C, Str("1 000,5"), VT_R8, "R8:1000.5"},
        {0x040C, Str("1.5"), VT_R8, "!MISMATCH"},
        {LOCALE_INVARIANT, Str("1,000.25"), VT_R8, "R8:1000.25"},
        {0x0407, Str("2,5"), VT_I4, "I4:2"},
    };
    for (const LocaleCase &c : cases) {
        EXPECT_EQ(convert(c.source, c.target, c.lcid), c.expected)
            << name(c.source) << " under " << std::hex << c.lcid;
    }
    Src frenchThousands{VT_BSTR};
    // Both the no-break space and the narrow no-break space separate groups here, even when mixed
    // in one number. The ordinary space is covered in the table above.
    frenchThousands.text = u"1\u00A0000\u202F000,5";
    EXPECT_EQ(convert(frenchThousands, VT_R8, 0x040C), "R8:1000000.5");
}

// The default locale belongs to the whole process. Restoring it in TearDown also covers a test
// that an ASSERT ends early, so later tests still start from 0x0409.
class OleProcessLocale : public ::testing::Test {
protected:
    void TearDown() override { VQCmnSetDefaultLocale(0x0409); }
};

TEST_F(OleProcessLocale, DefaultsFollowTheProcessSetting) {
    EXPECT_EQ(VQCmnGetDefaultLocale(), 0x0409u);
    // The three placeholder locales stand for whatever the process setting is at the time of the
    // call. The same loop runs again after the change below and must then see the new conventions.
    for (const LCID lcid : {LOCALE_SYSTEM_DEFAULT, LOCALE_USER_DEFAULT, LOCALE_NEUTRAL}) {
        EXPECT_EQ(convert(R8(1.5), VT_BSTR, lcid), "BSTR:1.5") << lcid;
    }
    // The setter returns the previous value, so each call in this test also confirms what the one
    // before it left behind.
    EXPECT_EQ(VQCmnSetDefaultLocale(0x0407), 0x0409u);
    for (const LCID lcid : {LOCALE_SYSTEM_DEFAULT, LOCALE_USER_DEFAULT, LOCALE_NEUTRAL}) {
        EXPECT_EQ(convert(R8(1.5), VT_BSTR, lcid), "BSTR:1,5") << lcid;
        EXPECT_EQ(convert(Str("1.000,5"), VT_R8, lcid), "R8:1000.5") << lcid;
        // The day comes first under 0x0407: 2.1.2000 is 2 January 2000, day 36527. Read with the
        // month first it would be 1 February, day 36557.
        EXPECT_EQ(convert(Str("2.1.2000"), VT_DATE, lcid), "DATE:36527") << lcid;
    }
    // Explicit locales keep their own conventions.
    EXPECT_EQ(convert(R8(1.5), VT_BSTR, 0x0409), "BSTR:1.5");
    // VariantChangeType uses the process setting.
    VARIANT source;
    VARIANT dest;
    build(R8(2.25), source);
    VariantInit(&dest);
    // This variant takes no locale argument, so the comma in the result can come only from the
    // process setting made above.
    ASSERT_EQ(VariantChangeType(&dest, &source, 0, VT_BSTR), S_OK);
    EXPECT_EQ(describe(dest), "BSTR:2,25");
    VariantClear(&dest);
    // A default or unknown value resets the setting to US English.
    EXPECT_EQ(VQCmnSetDefaultLocale(LOCALE_SYSTEM_DEFAULT), 0x0407u);
    EXPECT_EQ(VQCmnGetDefaultLocale(), 0x0409u);
    EXPECT_EQ(VQCmnSetDefaultLocale(0x040C), 0x0409u);
    // An unknown locale is not an error: the call returns the previous 0x040C, and the setting
    // falls back to 0x0409.
    EXPECT_EQ(VQCmnSetDefaultLocale(0x1234), 0x040Cu);
    EXPECT_EQ(VQCmnGetDefaultLocale(), 0x0409u);
}

TEST(OleChangeType, BoolText) {
    // VARIANT_ALPHABOOL asks for words. Without the flag true is written as -1 and false as 0, as
    // the lists for all targets expect. A stored 1 also becomes True, since any nonzero word is
    // true.
    expectCases({{Bool(VARIANT_TRUE), VT_BSTR, "BSTR:True"},
                 {Bool(VARIANT_FALSE), VT_BSTR, "BSTR:False"},
                 {Bool(1), VT_BSTR, "BSTR:True"}},
                0x0409, VARIANT_ALPHABOOL);
    // Reading the words needs no flag, and letter case and outer blanks do not matter. A number is
    // true when it is not zero, without rounding or a range check first: 0.1, Cy(1) and 1e-300 are
    // true, and so is 1e400, which would overflow as a double. The words work for VT_BOOL only, so
    // True is a mismatch for VT_I4.
    expectCases({
        {Str("True"), VT_BOOL, "BOOL:-1"},
        {Str("FALSE"), VT_BOOL, "BOOL:0"},
        {Str(" tRuE "), VT_BOOL, "BOOL:-1"},
        {Str("0"), VT_BOOL, "BOOL:0"},
        {Str("0.1"), VT_BOOL, "BOOL:-1"},
        {Str("-1"), VT_BOOL, "BOOL:-1"},
        {Str("1e400"), VT_BOOL, "BOOL:-1"},
        {Str("yes"), VT_BOOL, "!MISMATCH"},
        {Str("truex"), VT_BOOL, "!MISMATCH"},
        {Str("True"), VT_I4, "!MISMATCH"},
        {R8(NAN), VT_BOOL, "BOOL:-1"},
        {R8(1e-300), VT_BOOL, "BOOL:-1"},
        {Dec(false, 0, 5), VT_BOOL, "BOOL:0"},
        {Cy(1), VT_BOOL, "BOOL:-1"},
    });
}

TEST(OleChangeType, FailureLeavesTheDestinationUntouched) {
    VARIANT source;
    VARIANT dest;
    build(Str("abc"), source);
    // The destination starts with a string of its own, so a conversion that cleared it before it
    // was sure to succeed would be noticed.
    build(Str("keep"), dest);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(describe(dest), "BSTR:keep");
    // In place, a failure keeps the source as it was.
    EXPECT_EQ(VariantChangeTypeEx(&source, &source, 0x0409, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(describe(source), "BSTR:abc");
    // Success releases what the destination held (the sanitizer sees leaks).
    VariantClear(&source);
    // Repeats the check with an overflow, a failure found only after the source has been read as a
    // valid number.
    build(R8(1e300), source);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_I4), DISP_E_OVERFLOW);
    EXPECT_EQ(describe(dest), "BSTR:keep");
    // The first success in this test: it replaces the string that survived the failures, and has
    // to free it.
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_BSTR), S_OK);
    EXPECT_EQ(describe(dest), "BSTR:1E+300");
    VariantClear(&source);
    VariantClear(&dest);
}

TEST(OleChangeType, InPlaceConversions) {
    // One VARIANT is source and destination throughout, so each result must be complete before the
    // old content is released.
    VARIANT v;
    build(Str(" 42 "), v);
    ASSERT_EQ(VariantChangeTypeEx(&v, &v, 0x0409, 0, VT_I4), S_OK);
    EXPECT_EQ(describe(v), "I4:42");
    // The steps from here run under 0x0407. A whole number has no decimal sign, so the text at the
    // end is the same as it would be under 0x0409.
    ASSERT_EQ(VariantChangeTypeEx(&v, &v, 0x0407, 0, VT_R8), S_OK);
    ASSERT_EQ(VariantChangeTypeEx(&v, &v, 0x0407, 0, VT_DECIMAL), S_OK);
    EXPECT_EQ(describe(v), "DEC:42e-0");
    ASSERT_EQ(VariantChangeTypeEx(&v, &v, 0x0407, 0, VT_BSTR), S_OK);
    EXPECT_EQ(describe(v), "BSTR:42");
    // Text onto itself: freeing the old string before copying it would read released memory.
    ASSERT_EQ(VariantChangeTypeEx(&v, &v, 0x0407, 0, VT_BSTR), S_OK);
    EXPECT_EQ(describe(v), "BSTR:42");
    // Converting to VT_EMPTY releases the string, which is why the test ends without a
    // VariantClear.
    ASSERT_EQ(VariantChangeTypeEx(&v, &v, 0x0407, 0, VT_EMPTY), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(OleChangeType, BadTypesReferencesAndArrays) {
    VARIANT source;
    VARIANT dest;
    build(I4(5), source);
    VariantInit(&dest);
    // None of these can be the type of a result: an unassigned number, a reference, a vector, an
    // array without an element type, and types that a VARIANT does not store.
    for (const VARTYPE target :
         {VARTYPE{15}, VARTYPE{VT_BYREF | VT_I4}, VARTYPE{VT_VECTOR | VT_I4},
          VARTYPE{VT_ARRAY | VT_EMPTY}, VARTYPE{VT_ARRAY | VT_NULL}, VARTYPE{VT_ILLEGAL},
          VARTYPE{VT_VOID}, VARTYPE{VT_RESERVED | VT_I4}}) {
        EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, target), DISP_E_BADVARTYPE)
            << target;
        EXPECT_EQ(dest.vt, VT_EMPTY);
    }
    for (const VARTYPE bad : {VARTYPE{15}, VARTYPE{VT_ILLEGAL}, VARTYPE{VT_VECTOR | VT_I4},
                              VARTYPE{VT_VARIANT}, VARTYPE{VT_BYREF | VT_EMPTY}}) {
        // Only the tag changes and the payload of the I4 stays, so a bad type must be refused
        // before the payload is read as something else.
        source.vt = bad;
        EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_I4), DISP_E_BADVARTYPE) << bad;
    }
    // source still has the last bad type from the loop, which alone would give DISP_E_BADVARTYPE.
    // The null pointer is therefore checked first.
    EXPECT_EQ(VariantChangeTypeEx(nullptr, &source, 0x0409, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantChangeTypeEx(&dest, nullptr, 0x0409, 0, VT_I4), E_INVALIDARG);

    // A by-reference source is read through its pointer; the result is a value.
    LONG referenced = 42;
    // From here on source borrows what it points to. It must not be used to free those values, and
    // they must outlive the calls.
    source.vt = VT_BYREF | VT_I4;
    source.plVal = &referenced;
    ASSERT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_R8), S_OK);
    EXPECT_EQ(describe(dest), "R8:42");
    DECIMAL decimal{};
    // 15 at scale 1 is 1.5.
    decimal.Lo64 = 15;
    decimal.scale = 1;
    source.vt = VT_BYREF | VT_DECIMAL;
    source.pdecVal = &decimal;
    ASSERT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_BSTR), S_OK);
    EXPECT_EQ(describe(dest), "BSTR:1.5");
    VARIANT inner;
    build(Str("17"), inner);
    // A reference to a whole VARIANT is followed to its content, so the text 17 inside is parsed
    // as if it had been passed directly.
    source.vt = VT_BYREF | VT_VARIANT;
    source.pvarVal = &inner;
    ASSERT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_UI1), S_OK);
    EXPECT_EQ(describe(dest), "UI1:17");
    // A second pointer to the string that inner owns, so it is not freed on its own.
    BSTR text = inner.bstrVal;
    source.vt = VT_BYREF | VT_BSTR;
    source.pbstrVal = &text;
    ASSERT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_BSTR), S_OK);
    EXPECT_EQ(describe(dest), "BSTR:17");
    EXPECT_NE(dest.bstrVal, inner.bstrVal) << "the result owns its own copy";
    // In place, the reference is replaced by the value and nothing is freed.
    ASSERT_EQ(VariantChangeTypeEx(&source, &source, 0x0409, 0, VT_I4), S_OK);
    EXPECT_EQ(describe(source), "I4:17");
    EXPECT_EQ(describe(inner), "BSTR:17");
    VARIANT loop;
    loop.vt = VT_BYREF | VT_VARIANT;
    // A reference that leads back to itself: following it without a limit would never end, so it
    // has to be refused.
    loop.pvarVal = &loop;
    source.vt = VT_BYREF | VT_VARIANT;
    source.pvarVal = &loop;
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_I4), E_INVALIDARG);
    // A reference with a null data pointer is an invalid argument. A null reference to a VARIANT
    // is reported differently, as the next test shows.
    source.vt = VT_BYREF | VT_I4;
    source.plVal = nullptr;
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_I4), E_INVALIDARG);
    // inner owns the string that source and text merely pointed to, so this is the one release it
    // gets.
    VariantClear(&inner);

    // Arrays convert only to an array of the same type (a deep copy).
    source.vt = VT_ARRAY | VT_I4;
    // source owns this array, unlike the references above, and the VariantClear near the end of
    // the test frees it.
    source.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    ASSERT_NE(source.parray, nullptr);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_ARRAY | VT_R8),
              DISP_E_TYPEMISMATCH);
    // dest has held the text 17 since the by-reference string conversion and kept it through the
    // failures in between. This success releases it.
    ASSERT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_ARRAY | VT_I4), S_OK);
    EXPECT_EQ(dest.vt, VT_ARRAY | VT_I4);
    // Two different pointers mean that both VARIANTs own an array, so each of them is cleared
    // separately.
    EXPECT_NE(dest.parray, source.parray);
    EXPECT_EQ(dest.parray->rgsabound[0].cElements, 2u);
    VariantClear(&dest);
    // Even VT_EMPTY is refused for an array, although scalar sources such as numbers and booleans
    // convert to it.
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_EMPTY), DISP_E_TYPEMISMATCH);
    VariantClear(&source);
    // The opposite direction: a scalar is not wrapped into an array of one element.
    build(I4(1), source);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_ARRAY | VT_I4),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(dest.vt, VT_EMPTY);
}

// A reference to no VARIANT holds nothing to convert: a type mismatch, also
// for a by-reference target, which is a bad type for every other source.
TEST(OleChangeType, NullVariantReferenceIsAMismatchWhateverTheTarget) {
    VARIANT nothing;
    VariantInit(&nothing);
    nothing.vt = VT_BYREF | VT_VARIANT;
    nothing.pvarVal = nullptr;
    VARIANT value;
    build(I4(5), value);
    // The rows fix the order of the checks. A target built on the unknown type 15 is refused
    // before the source counts. Next comes the null reference, and only then the rule against
    // by-reference targets, which the last row meets with an ordinary value.
    const struct {
        const VARIANT *source;
        VARTYPE target;
        HRESULT expected;
    } cases[] = {
        {&nothing, VT_I4, DISP_E_TYPEMISMATCH},
        {&nothing, VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH},
        {&nothing, VT_BYREF | VT_BSTR, DISP_E_TYPEMISMATCH},
        {&nothing, VT_BYREF | VARTYPE{15}, DISP_E_BADVARTYPE},
        {&value, VT_BYREF | VT_I4, DISP_E_BADVARTYPE},
    };
    for (const auto &c : cases) {
        VARIANT dest;
        VariantInit(&dest);
        EXPECT_EQ(VariantChangeTypeEx(&dest, c.source, 0x0409, 0, c.target), c.expected)
            << c.target;
        EXPECT_EQ(dest.vt, VT_EMPTY);
    }
}

TEST(OleChangeType, OutOfMemoryReturnsAnErrorAndKeepsTheDestination) {
    // Each of these needs a new string for its result. That includes the empty source, whose text
    // has length 0, and the text source, which is copied and not shared.
    const Src sources[] = {R8(1.5), Str("text"), Empty(), Dec(false, 15, 1), Bool(-1)};
    for (const Src &s : sources) {
        VARIANT source;
        VARIANT dest;
        build(s, source);
        // An integer destination owns no memory, so it needs no release at the end and any change
        // to it shows at once.
        build(I4(9), dest);
        {
            // The failures last as long as this object, so the block covers the conversion alone.
            // The source string was allocated before it, and the checks after it can allocate
            // again.
            VQCmnTestAllocationFailures failing(0, 1000);
            EXPECT_EQ(VariantChangeTypeEx(&dest, &source, 0x0409, 0, VT_BSTR), E_OUTOFMEMORY)
                << name(s);
            // Confirms that the error came from a refused allocation and not from an earlier
            // check.
            EXPECT_GT(failing.injected(), 0);
        }
        EXPECT_EQ(describe(dest), "I4:9");
        VariantClear(&source);
    }
}

} // namespace
