// SPDX-License-Identifier: Apache-2.0
// VARIANTs from random bytes: well-formed scalars and arrays of every type
// the conversions know, and texts of any bytes. Each value is converted to a
// random type under a random locale (in place and into another VARIANT),
// shown by variant2string and variantWithType2string, copied and compared.
// Integers must survive the way to text and back; a failed conversion must
// leave its destination as it was.
#include <vqcmn/diagtext.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/variant.h>

#include "platform/oleauto/ole_type_table.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "variant check failed: %s\n", what);
        std::abort();
    }
}

const VARTYPE kScalars[] = {VT_I1,  VT_UI1,  VT_I2,   VT_UI2,  VT_I4,     VT_UI4,
                            VT_INT, VT_UINT, VT_I8,   VT_UI8,  VT_R4,     VT_R8,
                            VT_CY,  VT_DATE, VT_BSTR, VT_BOOL, VT_DECIMAL};
// The table's locales, some from the locale data (a year-month-day order,
// blanks after the date separators, a trailing currency symbol, an
// apostrophe grouping) and one that no data describes.
const LCID kLocales[] = {LOCALE_SYSTEM_DEFAULT,
                         LOCALE_USER_DEFAULT,
                         LOCALE_INVARIANT,
                         0x0409,
                         0x0809,
                         0x0407,
                         0x040C,
                         0x0410,
                         0x0411,
                         0x0412,
                         0x0C0C,
                         0x0807,
                         0x1234};

// The bytes of an integer type's value (a VARIANT_BOOL among them); 0 for
// the other types.
std::size_t integerSize(VARTYPE vt) {
    const vqcmn::ole::TypeInfo &type = vqcmn::ole::typeInfo(vt);
    const bool integer = type.kind == vqcmn::ole::TypeKind::Signed ||
                         type.kind == vqcmn::ole::TypeKind::Unsigned ||
                         type.kind == vqcmn::ole::TypeKind::Bool;
    return integer ? type.size : 0;
}

bool isInteger(VARTYPE vt) {
    return integerSize(vt) != 0;
}

BSTR randomBstr(FuzzedDataProvider &input) {
    const std::string bytes = input.ConsumeRandomLengthString(200);
    std::u16string units((bytes.size() + 1) / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), bytes.size());
    return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

// A number-like text: digits, signs, separators, exponents and blanks in any
// order, so that the parser meets its hard cases more often than random
// units would give.
BSTR numberText(FuzzedDataProvider &input) {
    static const char16_t pieces[][6] = {u"0",     u"1", u"9", u"5", u"-",  u"+",  u".",
                                         u",",     u"e", u"E", u" ", u"\t", u"12", u"1e308",
                                         u"79228", u"&", u"$", u"(", u")"};
    std::u16string text;
    const int count = input.ConsumeIntegralInRange(0, 40);
    for (int i = 0; i < count; ++i) {
        text += pieces[input.ConsumeIntegralInRange<std::size_t>(0, std::size(pieces) - 1)];
    }
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// A scalar element's bytes of type vt into place (an array element or the
// union of a VARIANT).
void fillScalar(FuzzedDataProvider &input, VARTYPE vt, void *place) {
    switch (vt) {
    case VT_BSTR:
        *static_cast<BSTR *>(place) = input.ConsumeBool() ? numberText(input) : randomBstr(input);
        break;
    case VT_DECIMAL: {
        DECIMAL value{};
        value.scale = input.ConsumeIntegralInRange<BYTE>(0, 28);
        value.sign = input.ConsumeBool() ? 0x80 : 0;
        value.Hi32 = input.ConsumeIntegral<ULONG>();
        value.Lo64 = input.ConsumeIntegral<ULONGLONG>();
        std::memcpy(place, &value, sizeof value);
        break;
    }
    case VT_DATE: {
        const double date = input.ConsumeBool()
                                ? input.ConsumeFloatingPointInRange(-657434.0, 2958465.99)
                                : input.ConsumeFloatingPoint<double>();
        std::memcpy(place, &date, sizeof date);
        break;
    }
    case VT_R4: {
        const float value = input.ConsumeFloatingPoint<float>();
        std::memcpy(place, &value, sizeof value);
        break;
    }
    case VT_R8: {
        const double value = input.ConsumeFloatingPoint<double>();
        std::memcpy(place, &value, sizeof value);
        break;
    }
    case VT_BOOL: {
        const VARIANT_BOOL value =
            input.ConsumeBool() ? VARIANT_TRUE : input.ConsumeIntegral<VARIANT_BOOL>();
        std::memcpy(place, &value, sizeof value);
        break;
    }
    default: {
        // Integers and currencies: exactly the type's bytes (the rest of a
        // VARIANT's union stays zero).
        const std::uint64_t value = input.ConsumeIntegral<std::uint64_t>();
        std::memcpy(place, &value, vqcmn::ole::elementSize(vt));
        break;
    }
    }
}

void makeValue(FuzzedDataProvider &input, VARIANT &value) {
    VariantInit(&value);
    const VARTYPE vt = input.PickValueInArray(kScalars);
    // A scalar; I8 and UI8 only as scalars (no array conversion knows them).
    if (!input.ConsumeBool() || vt == VT_DECIMAL || vt == VT_I8 || vt == VT_UI8) {
        if (vt == VT_DECIMAL) {
            fillScalar(input, vt, &value);
        } else {
            fillScalar(input, vt, &value.llVal);
        }
        value.vt = vt;
        return;
    }
    SAFEARRAYBOUND bounds[2];
    const UINT dims = input.ConsumeIntegralInRange(1, 2);
    for (UINT i = 0; i < dims; ++i) {
        bounds[i].cElements = input.ConsumeIntegralInRange(0, 6);
        bounds[i].lLbound = input.ConsumeIntegralInRange(-3, 3);
    }
    SAFEARRAY *array = SafeArrayCreate(vt, dims, bounds);
    check(array != nullptr, "SafeArrayCreate");
    void *elements = nullptr;
    check(SafeArrayAccessData(array, &elements) == S_OK, "SafeArrayAccessData");
    const ULONG count = dims == 1 ? bounds[0].cElements : bounds[0].cElements * bounds[1].cElements;
    const UINT size = SafeArrayGetElemsize(array);
    for (ULONG i = 0; i < count; ++i) {
        fillScalar(input, vt, static_cast<char *>(elements) + static_cast<std::size_t>(i) * size);
    }
    if (dims == 2 && count != 0) {
        // rgIndices[0] is dimension 1, the first bound given, which varies
        // fastest: the last element of each dimension alone lies one stride
        // of that dimension per step from the first.
        LONG lastOfFirst[2] = {bounds[0].lLbound + static_cast<LONG>(bounds[0].cElements) - 1,
                               bounds[1].lLbound};
        LONG lastOfSecond[2] = {bounds[0].lLbound,
                                bounds[1].lLbound + static_cast<LONG>(bounds[1].cElements) - 1};
        void *address = nullptr;
        check(SafeArrayPtrOfIndex(array, lastOfFirst, &address) == S_OK &&
                  address == static_cast<char *>(elements) + (bounds[0].cElements - 1) * size,
              "index of dimension 1");
        check(SafeArrayPtrOfIndex(array, lastOfSecond, &address) == S_OK &&
                  address == static_cast<char *>(elements) +
                                 (bounds[1].cElements - 1) * bounds[0].cElements * size,
              "index of dimension 2");
    }
    SafeArrayUnaccessData(array);
    value.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    value.parray = array;
}

bool knownResult(HRESULT result) {
    return result == S_OK || result == DISP_E_TYPEMISMATCH || result == DISP_E_OVERFLOW ||
           result == DISP_E_BADVARTYPE || result == E_INVALIDARG;
}

void expectText(VQCmnString &text, const char *returned) {
    check(returned == static_cast<const char *>(text), "the returned text is the string's");
    check(returned == nullptr || std::strlen(returned) == text.getLength(), "text length");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    VARIANT value;
    makeValue(input, value);
    while (input.remaining_bytes() > 0) {
        const LCID locale = input.PickValueInArray(kLocales);
        const VARTYPE to = input.PickValueInArray(kScalars);
        switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            VARIANT converted;
            VariantInit(&converted);
            converted.vt = VT_I4;
            converted.lVal = 4711;
            const HRESULT result = VariantChangeTypeEx(&converted, &value, locale, 0, to);
            check(knownResult(result), "conversion result");
            if (result == S_OK) {
                check(converted.vt == to, "converted type");
                if (isInteger(value.vt) && to == VT_BSTR) {
                    // Integers survive the way to text and back.
                    VARIANT back;
                    VariantInit(&back);
                    check(VariantChangeTypeEx(&back, &converted, locale, 0, value.vt) == S_OK,
                          "text back");
                    if (value.vt == VT_BOOL) {
                        check((back.boolVal != 0) == (value.boolVal != 0), "boolean round trip");
                    } else {
                        check(std::memcmp(&back.llVal, &value.llVal, integerSize(value.vt)) == 0,
                              "integer round trip");
                    }
                    VariantClear(&back);
                }
            } else {
                check(converted.vt == VT_I4 && converted.lVal == 4711,
                      "a failed conversion changed its destination");
            }
            VariantClear(&converted);
            break;
        }
        case 1: {
            VQCmnVariant copy(value);
            const VARTYPE before = copy.vt;
            const int done = copy.changeDatatype(to);
            check(done ? copy.vt == to : copy.vt == before, "in-place conversion");
            break;
        }
        case 2: {
            VQCmnString plain("previous");
            VQCmnString typed;
            VQCmnString type;
            expectText(plain, variant2string(&plain, &value, locale));
            expectText(typed, variantWithType2string(&typed, &value, locale));
            expectText(type, vartype2string(&type, value.vt));
            if (value.vt == VT_BSTR) {
                check(plain.getLength() <= 90, "a text value is cut at 90 bytes");
            }
            break;
        }
        case 3: {
            const VQCmnVariant copy(value);
            if ((value.vt & VT_ARRAY) != 0) {
                check(SafeArrayGetDim(value.parray) != 1 ||
                          VQCmnVariant::areEqualArrays(&copy, &value) == 1,
                      "a copied array equals its source");
            } else if (value.vt != VT_I8 && value.vt != VT_UI8 &&
                       VQCmnVariant::areEqual(&copy, &value) != 1) {
                std::fprintf(stderr, "vt 0x%04X\n", value.vt);
                check(false, "a copy equals its source");
            }
            break;
        }
        }
    }
    VariantClear(&value);
    return 0;
}
