// SPDX-License-Identifier: Apache-2.0
// Out-of-memory sweep of the value types: every string operation that
// allocates, VARIANT copies and conversions, and the display texts.
#include "reliability/oom_sweep.h"
#include "variant/variant_test_support.h"

#include <vqcmn/diagtext.h>
#include <vqcmn/frame.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/platform.h>
#include <vqcmn/string.h>
#include <vqcmn/variant.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace oomsweep;
using varianttest::bstrVariant;
using varianttest::bstrVectorVariant;

namespace {

// The text of a string, nullopt for a string without a block: the two empty
// forms are told apart because the conversion operators hand out the pointer.
std::optional<std::string> textOf(const VQCmnString &text) {
    const char *data = text;
    if (data == nullptr) {
        return std::nullopt;
    }
    return std::string(data);
}

// A string operation: it starts from `before`, changes `subject` and reports
// what it returned as text ("" when it returns nothing).
struct StringCase {
    const char *name;
    const char *before;
    std::function<std::string(VQCmnString &subject)> act;
    std::optional<std::string> afterSuccess;
    std::string resultOnSuccess;
    // nullopt: the string ends empty without a block.
    std::optional<std::string> afterFailure;
    std::string resultOnFailure;
};

std::string shown(const std::optional<std::string> &text) {
    return text ? *text : "<null>";
}

const std::string kLong(1500, 'L');

std::vector<StringCase> stringCases() {
    return {
        {"copy constructor", "abc",
         [](VQCmnString &s) {
             VQCmnString copy(s);
             return shown(textOf(copy));
         },
         "abc", "abc", "abc", "<null>"},
        {"pointer copy constructor", "abc",
         [](VQCmnString &s) {
             VQCmnString copy(&s);
             return shown(textOf(copy));
         },
         "abc", "abc", "abc", "<null>"},
        {"text constructor", nullptr,
         [](VQCmnString &) {
             VQCmnString text("xyz");
             return shown(textOf(text));
         },
         std::nullopt, "xyz", std::nullopt, "<null>"},
        {"char constructor", nullptr,
         [](VQCmnString &) {
             VQCmnString one('q');
             return shown(textOf(one));
         },
         std::nullopt, "q", std::nullopt, "<null>"},
        {"assign text", "old", [](VQCmnString &s) { return (s = "new"), std::string(); }, "new", "",
         std::nullopt, ""},
        {"assign char", "old", [](VQCmnString &s) { return (s = 'c'), std::string(); }, "c", "",
         std::nullopt, ""},
        {"assign itself", "self",
         [](VQCmnString &s) {
             const VQCmnString &same = s;
             s = same;
             return std::string();
         },
         "self", "", std::nullopt, ""},
        {"assign own tail", "abcdef",
         [](VQCmnString &s) {
             s = static_cast<const char *>(s) + 3;
             return std::string();
         },
         "def", "", std::nullopt, ""},
        {"plus", "ab",
         [](VQCmnString &s) {
             VQCmnString joined = s + "cd";
             return shown(textOf(joined));
         },
         "ab", "abcd", "ab", "<null>"},
        {"plus char", "ab",
         [](VQCmnString &s) {
             VQCmnString joined = s + 'c';
             return shown(textOf(joined));
         },
         "ab", "abc", "ab", "<null>"},
        {"plus equals itself", "ab",
         [](VQCmnString &s) {
             const VQCmnString &same = s;
             s += same;
             return std::string();
         },
         "abab", "", std::nullopt, ""},
        {"plus equals empty text", "ab", [](VQCmnString &s) { return (s += ""), std::string(); },
         "ab", "", std::nullopt, ""},
        {"format from own text", "abc",
         [](VQCmnString &s) {
             s.format("%s-%d-%s", static_cast<const char *>(s), 7, static_cast<const char *>(s));
             return std::string();
         },
         "abc-7-abc", "", std::nullopt, ""},
        {"format longer than any work buffer", "x",
         [](VQCmnString &s) {
             s.format("%s|%s", kLong.c_str(), kLong.c_str());
             return std::string();
         },
         kLong + "|" + kLong, "", std::nullopt, ""},
        {"getBuffer", "abc",
         [](VQCmnString &s) { return std::string(s.getBuffer(40) != nullptr ? "buffer" : "null"); },
         "abc", "buffer", "abc", "null"},
        {"replace", "abcb", [](VQCmnString &s) { return std::to_string(s.replace("b", "xyz")); },
         "axyzcxyz", "2", "abcb", "0"},
        {"cloneToWCHAR", "abc",
         [](VQCmnString &s) {
             char16_t *wide = s.cloneToWCHAR();
             std::string result = wide == nullptr                  ? "null"
                                  : std::u16string(wide) == u"abc" ? "abc"
                                                                   : "wrong";
             CoTaskMemFree(wide);
             return result;
         },
         "abc", "abc", "abc", "null"},
        {"exception copy", nullptr,
         [](VQCmnString &) {
             VQCmnException thrown(1, "Out of memory");
             VQCmnException copy(thrown);
             const char *text = copy.text;
             return std::to_string(copy.code) + ":" + (text ? text : "<null>");
         },
         std::nullopt, "1:Out of memory", std::nullopt, "1:<null>"},
    };
}

} // namespace

// Each operation either does its whole work or ends in its failure state:
// copies, joins and format leave the string empty, getBuffer and replace keep
// the old text and say so. A failure that leaves the result intact is fine
// too (an allocation the operation could do without).
TEST(OomSweep, StringOperations) {
    for (const StringCase &c : stringCases()) {
        sweep(std::string("string ") + c.name, [&c](long point, long failures) {
            VQCmnString subject(c.before);
            std::string result;
            Outcome outcome = attempt(point, failures, [&] { result = c.act(subject); });
            EXPECT_FALSE(outcome.threw) << "strings throw nothing";
            const bool whole = textOf(subject) == c.afterSuccess && result == c.resultOnSuccess;
            if (outcome.injected == 0) {
                EXPECT_TRUE(whole) << shown(textOf(subject)) << " / " << result;
            } else if (!whole) {
                EXPECT_EQ(shown(textOf(subject)), shown(c.afterFailure));
                EXPECT_EQ(result, c.resultOnFailure);
            }
            return outcome.injected;
        });
    }
}

namespace {

VQCmnVariant decimalVariant() {
    VQCmnVariant value(varianttest::makeDecimal(123456789ull, 4, true));
    return value;
}

// A VARIANT value with everything it owns: a BSTR, an array of BSTRs, an
// array of numbers, a decimal.
std::vector<std::pair<std::string, std::function<VQCmnVariant()>>> ownedValues() {
    return {
        {"BSTR", [] { return bstrVariant(u"temperature \u00e9"); }},
        {"BSTR array",
         [] {
             return bstrVectorVariant(2, {u"one", nullptr, u"three"});
         }},
        {"R8 array",
         [] {
             return varianttest::vectorVariant<double>(VT_R8, -1, {1.5, -2.25, 1e300});
         }},
        {"I4 matrix",
         [] {
             return varianttest::matrixVariant(2, 3, {1, 2, 3, 4, 5, 6});
         }},
        {"DECIMAL", decimalVariant},
    };
}

} // namespace

// The value's full description, as the trace would show it.
std::string describe(const VARIANT &value) {
    VQCmnString text;
    return shown(textOf(VQCmnString(variantWithType2string(&text, &value, LOCALE_INVARIANT))));
}

// A copy is whole or, when it failed, VT_EMPTY: never a half-copied array that
// shares or leaks the source's elements. The source is never touched.
TEST(OomSweep, VariantCopies) {
    for (const auto &value : ownedValues()) {
        const std::function<VQCmnVariant()> &make = value.second;
        const std::string whole = describe(make());
        sweep("variant copy " + value.first, [&](long point, long failures) {
            const VQCmnVariant source = make();
            std::optional<VQCmnVariant> constructed;
            VQCmnVariant assigned(3.5);
            VARIANT copied;
            VariantInit(&copied);
            VARIANT target;
            HRESULT copyResult = S_OK;
            int copyToResult = 0;
            Outcome outcome = attempt(point, failures, [&] {
                constructed.emplace(source);
                assigned = source;
                copyResult = VariantCopy(&copied, &source);
                copyToResult = source.copyTo(&target);
            });
            EXPECT_FALSE(outcome.threw);
            EXPECT_EQ(describe(source), whole) << "the source changed";
            for (const VARIANT *copy : {static_cast<const VARIANT *>(&*constructed),
                                        static_cast<const VARIANT *>(&assigned)}) {
                if (copy->vt != VT_EMPTY || outcome.injected == 0) {
                    EXPECT_EQ(describe(*copy), whole);
                }
            }
            if (copyResult == S_OK) {
                EXPECT_EQ(describe(copied), whole);
            } else {
                EXPECT_EQ(copyResult, E_OUTOFMEMORY);
                EXPECT_EQ(copied.vt, VT_EMPTY);
            }
            if (copyToResult == 1) {
                EXPECT_EQ(describe(target), whole);
            } else {
                EXPECT_EQ(target.vt, VT_EMPTY);
            }
            if (outcome.injected == 0) {
                EXPECT_EQ(copyResult, S_OK);
                EXPECT_EQ(copyToResult, 1);
            }
            VariantClear(&copied);
            VariantClear(&target);
            return outcome.injected;
        });
    }
}

namespace {

struct Conversion {
    const char *name;
    std::function<VQCmnVariant()> make;
    VARTYPE to;
    LCID locale;
};

std::vector<Conversion> conversions() {
    return {
        {"I4 to BSTR", [] { return VQCmnVariant(-123456L); }, VT_BSTR, LOCALE_USER_DEFAULT},
        {"R8 to BSTR (comma)", [] { return VQCmnVariant(-1.25e-7); }, VT_BSTR, 0x0407},
        {"DECIMAL to BSTR", decimalVariant, VT_BSTR, LOCALE_INVARIANT},
        {"BOOL to BSTR", [] { return VQCmnVariant(static_cast<int>(VARIANT_TRUE)); }, VT_BSTR,
         LOCALE_USER_DEFAULT},
        {"BSTR to R8", [] { return bstrVariant(u"  -12.5e3 "); }, VT_R8, LOCALE_USER_DEFAULT},
        {"BSTR to DECIMAL", [] { return bstrVariant(u"-7922816251426.4337593543950335"); },
         VT_DECIMAL, LOCALE_INVARIANT},
        {"BSTR to DATE", [] { return bstrVariant(u"12:34:56"); }, VT_DATE, LOCALE_USER_DEFAULT},
        {"BSTR to BSTR", [] { return bstrVariant(u"same"); }, VT_BSTR, LOCALE_USER_DEFAULT},
    };
}

} // namespace

// A conversion that runs out of memory reports E_OUTOFMEMORY and leaves the
// destination as it was; in place, the value keeps its old type and content.
TEST(OomSweep, VariantConversions) {
    for (const Conversion &c : conversions()) {
        VQCmnVariant expected;
        {
            VQCmnVariant source = c.make();
            ASSERT_EQ(VariantChangeTypeEx(&expected, &source, c.locale, 0, c.to), S_OK) << c.name;
        }
        sweep(std::string("variant convert ") + c.name, [&](long point, long failures) {
            VQCmnVariant source = c.make();
            const VQCmnVariant original = c.make();
            VQCmnVariant inPlace = c.make();
            VQCmnVariant destination(42L);
            HRESULT intoOther = S_OK;
            HRESULT inItself = S_OK;
            Outcome outcome = attempt(point, failures, [&] {
                intoOther = VariantChangeTypeEx(&destination, &source, c.locale, 0, c.to);
                inItself = VariantChangeTypeEx(&inPlace, &inPlace, c.locale, 0, c.to);
            });
            EXPECT_EQ(describe(source), describe(original));
            if (intoOther == S_OK) {
                EXPECT_EQ(describe(destination), describe(expected));
            } else {
                EXPECT_EQ(intoOther, E_OUTOFMEMORY);
                EXPECT_EQ(describe(destination), "I4(42)");
            }
            if (inItself == S_OK) {
                EXPECT_EQ(describe(inPlace), describe(expected));
            } else {
                EXPECT_EQ(inItself, E_OUTOFMEMORY);
                EXPECT_EQ(describe(inPlace), describe(original));
            }
            if (outcome.injected == 0) {
                EXPECT_EQ(intoOther, S_OK);
                EXPECT_EQ(inItself, S_OK);
            }
            return outcome.injected;
        });
    }
}

namespace {

std::vector<std::string> splitAt(const std::string &text, const std::string &separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size()) {
        pieces.push_back(text.substr(start, at - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// True when got is whole with one stretch of it shown as "" or "(null)": what
// a value, element or type name whose conversion ran out of memory shows as.
bool oneStretchLost(const std::string &got, const std::string &whole) {
    for (const std::string lost : {"", "(null)"}) {
        if (got.size() < lost.size() || got.size() - lost.size() > whole.size()) {
            continue;
        }
        for (std::size_t keptFront = 0; keptFront <= got.size() - lost.size(); ++keptFront) {
            const std::size_t keptBack = got.size() - lost.size() - keptFront;
            if (got.compare(0, keptFront, whole, 0, keptFront) == 0 &&
                got.compare(keptFront, lost.size(), lost) == 0 &&
                got.compare(got.size() - keptBack, keptBack, whole, whole.size() - keptBack,
                            keptBack) == 0) {
                return true;
            }
        }
    }
    return false;
}

// A display text made while memory ran short: the whole text, the empty one,
// or the whole layout (head, separators, closing bracket) with some values
// shown empty or as "(null)". Never garbage, never a value it does not hold.
void expectDegradedText(const std::string &got, const std::string &whole) {
    if (got == whole || got == "<null>" || got.empty()) {
        return;
    }
    const std::vector<std::string> gotPieces = splitAt(got, ", ");
    const std::vector<std::string> wholePieces = splitAt(whole, ", ");
    ASSERT_EQ(gotPieces.size(), wholePieces.size()) << got << " from " << whole;
    for (std::size_t i = 0; i < gotPieces.size(); ++i) {
        EXPECT_TRUE(oneStretchLost(gotPieces[i], wholePieces[i]))
            << "piece " << i << " of " << got << " from " << whole;
    }
}

} // namespace

// Running short of memory never makes a display text show garbage or lose
// its layout; a value that could not be converted shows empty (as the
// conversions do for every failed platform call).
TEST(OomSweep, VariantTexts) {
    for (const auto &[name, make] : ownedValues()) {
        const VQCmnVariant value = make();
        VQCmnString plainExpected;
        VQCmnString typedExpected;
        VQCmnString ownExpected;
        const std::string plain = variant2string(&plainExpected, &value, LOCALE_USER_DEFAULT);
        const std::string typed = variantWithType2string(&typedExpected, &value, 0x0407);
        const std::string own = value.toString(&ownExpected);
        sweep("variant text " + name, [&](long point, long failures) {
            VQCmnString first("previous");
            VQCmnString second("previous");
            VQCmnString third("previous");
            const char *plainResult = nullptr;
            const char *typedResult = nullptr;
            const char *ownResult = nullptr;
            Outcome outcome = attempt(point, failures, [&] {
                plainResult = variant2string(&first, &value, LOCALE_USER_DEFAULT);
                typedResult = variantWithType2string(&second, &value, 0x0407);
                ownResult = value.toString(&third);
            });
            const std::vector<std::tuple<const char *, VQCmnString *, const std::string *>> results{
                {plainResult, &first, &plain},
                {typedResult, &second, &typed},
                {ownResult, &third, &own}};
            for (const auto &[returned, text, whole] : results) {
                EXPECT_EQ(returned, static_cast<const char *>(*text));
                const std::string got = shown(textOf(*text));
                if (outcome.injected == 0) {
                    EXPECT_EQ(got, *whole);
                } else {
                    expectDegradedText(got, *whole);
                }
            }
            return outcome.injected;
        });
    }
}
