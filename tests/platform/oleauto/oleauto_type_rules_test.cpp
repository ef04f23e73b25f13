// SPDX-License-Identifier: Apache-2.0
// VariantChangeType(Ex): which pairs of types convert at all. VT_EMPTY and
// VT_NULL as targets, VT_ERROR, the VT_VARIANT and VT_RECORD targets, a null
// reference to a VARIANT, and byte arrays to text and back.
#include <vqcmn/oleauto.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks which source and target types VariantChangeTypeEx accepts, which error it gives for the
// rest, and that a failure leaves the destination as it was. sourceOf builds a source that owns
// its payload, convertInto runs the conversion over a destination with known contents, and the
// tests loop over type codes with the two. Object sources share gObject, whose count shows whether
// references balance, so each test must clear the sources it makes. The last tests take byte
// arrays to text and back, also with source and destination being the same VARIANT.
class CountedObject : public IUnknown {
public:
    // Answers any interface id with itself and one added reference, which the receiver has to
    // release.
    HRESULT QueryInterface(REFIID, void **ppvObject) override {
        AddRef();
        *ppvObject = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    // Nothing is deleted at zero, because the one instance has static storage.
    ULONG Release() override { return --references; }
    // Starts at 1 for the static object itself, so balanced use brings it back to 1 and not to 0.
    ULONG references = 1;
};

CountedObject gObject;

// A source VARIANT of type vt holding a non-zero value; it owns its BSTR, its
// array or one reference on the object.
VARIANT sourceOf(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    switch (vt) {
    case VT_BSTR:
        v.bstrVal = SysAllocString(u"12");
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        // punkVal and pdispVal share storage in the VARIANT, so one assignment serves both types.
        // The added reference is the one VariantClear gives back.
        v.punkVal = &gObject;
        gObject.AddRef();
        break;
    case VT_DECIMAL:
        v.decVal.Lo64 = 12;
        break;
    case VT_R4:
        v.fltVal = 12.0f;
        break;
    case VT_R8:
    case VT_DATE:
        // VT_DATE is a double as well and occupies the same storage.
        v.dblVal = 12.0;
        break;
    default:
        // The mask strips VT_ARRAY to get the element type: VT_ARRAY | VT_I4 makes a vector of two
        // VT_I4 elements.
        if ((vt & VT_ARRAY) != 0) {
            v.parray = SafeArrayCreateVector(vt & VT_TYPEMASK, 0, 2);
        } else {
            // Filling all eight bytes also gives VT_EMPTY and VT_NULL a payload, so a conversion
            // that copied it along would be noticed.
            v.llVal = 12;
        }
        break;
    }
    v.vt = vt;
    return v;
}

// VT_ERROR is left out because it follows rules of its own; unlike these types it becomes neither
// empty nor null.
constexpr VARTYPE kScalarSources[] = {VT_EMPTY,   VT_NULL,    VT_I1,      VT_UI1,  VT_I2,   VT_UI2,
                                      VT_I4,      VT_UI4,     VT_INT,     VT_UINT, VT_I8,   VT_UI8,
                                      VT_R4,      VT_R8,      VT_CY,      VT_DATE, VT_BSTR, VT_BOOL,
                                      VT_DECIMAL, VT_UNKNOWN, VT_DISPATCH};

// Converts into a destination that holds 4711; the destination must keep it
// whenever the conversion fails.
HRESULT convertInto(VARIANT &dest, const VARIANT &source, VARTYPE vt) {
    // Overwrites dest without releasing it, so it may be uninitialised, but a caller that reuses
    // it after a success has to clear it first if it owns anything.
    VariantInit(&dest);
    dest.vt = VT_I4;
    dest.lVal = 4711;
    const HRESULT result = VariantChangeTypeEx(&dest, &source, 0x0409, 0, vt);
    if (FAILED(result)) {
        EXPECT_EQ(dest.vt, VT_I4);
        EXPECT_EQ(dest.lVal, 4711);
    }
    return result;
}

TEST(OleTypeRules, EveryScalarBecomesEmptyOrNullWithItsValueDropped) {
    for (const VARTYPE target : {VARTYPE{VT_EMPTY}, VARTYPE{VT_NULL}}) {
        for (const VARTYPE from : kScalarSources) {
            VARIANT source = sourceOf(from);
            VARIANT dest;
            if (from == VT_NULL && target == VT_EMPTY) {
                // A null does not become empty.
                EXPECT_EQ(convertInto(dest, source, target), DISP_E_TYPEMISMATCH);
                continue;
            }
            ASSERT_EQ(convertInto(dest, source, target), S_OK) << from << " to " << target;
            EXPECT_EQ(dest.vt, target);
            // The source payload is not zero, so a conversion that changed only the type code
            // would fail here.
            EXPECT_EQ(dest.llVal, 0) << from << " to " << target << ": a value was kept";
            EXPECT_EQ(VariantClear(&dest), S_OK);
            EXPECT_EQ(VariantClear(&source), S_OK);
        }
        // Read through a reference, too.
        LONG referenced = 3;
        VARIANT reference;
        VariantInit(&reference);
        // The reference only points at the local variable and owns nothing, so it needs no
        // VariantClear.
        reference.vt = VT_BYREF | VT_I4;
        reference.plVal = &referenced;
        VARIANT dest;
        EXPECT_EQ(convertInto(dest, reference, target), S_OK);
        EXPECT_EQ(dest.vt, target);
    }
    // Expects 1 because the object sources above were cleared and the conversions to empty or null
    // kept no reference.
    EXPECT_EQ(gObject.references, 1u) << "no reference is taken or lost";
}

TEST(OleTypeRules, ErrorsAndArraysBecomeNeitherEmptyNorNull) {
    SCODE code = DISP_E_PARAMNOTFOUND;
    VARIANT errorReference;
    VariantInit(&errorReference);
    errorReference.vt = VT_BYREF | VT_ERROR;
    errorReference.pscode = &code;
    for (const VARTYPE target : {VARTYPE{VT_EMPTY}, VARTYPE{VT_NULL}}) {
        for (const VARTYPE from : {VARTYPE{VT_ERROR}, VARTYPE{VT_ARRAY | VT_I4},
                                   VARTYPE{VT_ARRAY | VT_BSTR}, VARTYPE{VT_ARRAY | VT_VARIANT}}) {
            VARIANT source = sourceOf(from);
            VARIANT dest;
            EXPECT_EQ(convertInto(dest, source, target), DISP_E_TYPEMISMATCH)
                << from << " to " << target;
            VariantClear(&source);
        }
        VARIANT dest;
        EXPECT_EQ(convertInto(dest, errorReference, target), DISP_E_TYPEMISMATCH);
    }
}

TEST(OleTypeRules, ErrorConvertsOnlyToError) {
    VARIANT error = sourceOf(VT_ERROR);
    // Replaces the 12 from sourceOf with a real error code, so the copy below can be recognised by
    // its value.
    error.scode = DISP_E_PARAMNOTFOUND;
    VARIANT dest;
    ASSERT_EQ(convertInto(dest, error, VT_ERROR), S_OK);
    EXPECT_EQ(dest.vt, VT_ERROR);
    EXPECT_EQ(dest.scode, DISP_E_PARAMNOTFOUND);
    for (const VARTYPE target :
         {VARTYPE{VT_I4}, VARTYPE{VT_UI4}, VARTYPE{VT_INT}, VARTYPE{VT_I2}, VARTYPE{VT_I8},
          VARTYPE{VT_R8}, VARTYPE{VT_CY}, VARTYPE{VT_DECIMAL}, VARTYPE{VT_BOOL}, VARTYPE{VT_BSTR},
          VARTYPE{VT_DATE}, VARTYPE{VT_UNKNOWN}}) {
        EXPECT_EQ(convertInto(dest, error, target), DISP_E_TYPEMISMATCH) << "error to " << target;
    }
    // The opposite direction: no scalar turns into an error, not even an integer of the same
    // width.
    for (const VARTYPE from : kScalarSources) {
        VARIANT source = sourceOf(from);
        EXPECT_EQ(convertInto(dest, source, VT_ERROR), DISP_E_TYPEMISMATCH) << from << " to error";
        VariantClear(&source);
    }
}

TEST(OleTypeRules, VariantAndRecordTargetsAreMismatches) {
    std::vector<VARTYPE> sources(std::begin(kScalarSources), std::end(kScalarSources));
    sources.push_back(VT_ERROR);
    sources.push_back(VT_ARRAY | VT_I4);
    for (const VARTYPE target : {VARTYPE{VT_VARIANT}, VARTYPE{VT_RECORD}}) {
        for (const VARTYPE from : sources) {
            VARIANT source = sourceOf(from);
            VARIANT dest;
            EXPECT_EQ(convertInto(dest, source, target), DISP_E_TYPEMISMATCH)
                << from << " to " << target;
            VariantClear(&source);
        }
    }
    // Codes that are no type at all stay bad types.
    VARIANT source = sourceOf(VT_I4);
    VARIANT dest;
    // These give a different error from the targets above: VT_VARIANT and VT_RECORD are known
    // types without a conversion, while these codes are rejected as types. 15 is a gap between
    // VT_DECIMAL (14) and VT_I1 (16).
    for (const VARTYPE target : {VARTYPE{VT_BYREF | VT_VARIANT}, VARTYPE{VT_ARRAY | VT_RECORD},
                                 VARTYPE{VT_VOID}, VARTYPE{15}}) {
        EXPECT_EQ(convertInto(dest, source, target), DISP_E_BADVARTYPE) << target;
    }
}

TEST(OleTypeRules, NullReferenceToAVariantIsAMismatchForEveryTarget) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BYREF | VT_VARIANT;
    source.pvarVal = nullptr;
    // The list includes VT_EMPTY and VT_NULL, which accept nearly any scalar, and array targets:
    // the null pointer is a mismatch whatever is asked for.
    for (const VARTYPE target :
         {VARTYPE{VT_EMPTY}, VARTYPE{VT_NULL}, VARTYPE{VT_I2}, VARTYPE{VT_I4}, VARTYPE{VT_UI1},
          VARTYPE{VT_R8}, VARTYPE{VT_CY}, VARTYPE{VT_DATE}, VARTYPE{VT_BSTR}, VARTYPE{VT_BOOL},
          VARTYPE{VT_ERROR}, VARTYPE{VT_DECIMAL}, VARTYPE{VT_UNKNOWN}, VARTYPE{VT_DISPATCH},
          VARTYPE{VT_VARIANT}, VARTYPE{VT_RECORD}, VARTYPE{VT_ARRAY | VT_UI1},
          VARTYPE{VT_ARRAY | VT_VARIANT}}) {
        VARIANT dest;
        EXPECT_EQ(convertInto(dest, source, target), DISP_E_TYPEMISMATCH) << target;
    }
    // In place the source is also the destination, so the failure must leave the reference itself
    // untouched.
    EXPECT_EQ(VariantChangeTypeEx(&source, &source, 0x0409, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(source.vt, VT_BYREF | VT_VARIANT);
}

// The returned VARIANT owns its array and the caller clears it. The copy is skipped for no bytes,
// since the data pointer of an empty vector may be null.
VARIANT byteArray(const std::vector<unsigned char> &bytes, LONG lower = 0) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, lower, static_cast<ULONG>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(v.parray->pvData, bytes.data(), bytes.size());
    }
    return v;
}

// Counts bytes and not characters: a text made from {1, 2, 3} is one and a half UTF-16 units long,
// and SysStringLen would lose the last byte.
std::vector<unsigned char> bytesOf(BSTR text) {
    const auto *begin = reinterpret_cast<const unsigned char *>(text);
    return std::vector<unsigned char>(begin, begin + SysStringByteLen(text));
}

// Reads the first bound only, so it suits one-dimensional arrays of one-byte elements.
std::vector<unsigned char> bytesOf(SAFEARRAY *array) {
    const auto *begin = static_cast<const unsigned char *>(array->pvData);
    return std::vector<unsigned char>(begin, begin + array->rgsabound[0].cElements);
}

TEST(OleTypeRules, ByteArraysBecomeTextsOfTheirBytesAndBack) {
    const std::vector<std::vector<unsigned char>> cases = {
        {}, {0x41, 0x00, 0x42, 0x00}, {1, 2, 3}, {0, 0, 0xFF, 0xFE, 0x80}};
    for (const auto &bytes : cases) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << bytes.size() << " bytes, in place " << inPlace);
            // The lower bound of -5 differs from the 0 expected after the way back, which shows
            // that the bound does not survive the trip through text.
            VARIANT array = byteArray(bytes, -5);
            VARIANT text;
            VariantInit(&text);
            // In the in-place round one VARIANT is source and destination of both conversions, so
            // the old payload must not be released before it has been read.
            VARIANT &textTarget = inPlace ? array : text;
            ASSERT_EQ(VariantChangeTypeEx(&textTarget, &array, 0x0409, 0, VT_BSTR), S_OK);
            ASSERT_EQ(textTarget.vt, VT_BSTR);
            ASSERT_NE(textTarget.bstrVal, nullptr);
            EXPECT_EQ(bytesOf(textTarget.bstrVal), bytes);
            VARIANT back;
            VariantInit(&back);
            VARIANT &backTarget = inPlace ? textTarget : back;
            ASSERT_EQ(VariantChangeTypeEx(&backTarget, &textTarget, 0x0409, 0, VT_ARRAY | VT_UI1),
                      S_OK);
            ASSERT_EQ(backTarget.vt, VT_ARRAY | VT_UI1);
            SAFEARRAY *result = backTarget.parray;
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(SafeArrayGetDim(result), 1u);
            EXPECT_EQ(SafeArrayGetElemsize(result), 1u);
            // Starts at a value other than the expected 0, so a call that stored nothing would be
            // caught.
            LONG lower = -1;
            EXPECT_EQ(SafeArrayGetLBound(result, 1, &lower), S_OK);
            EXPECT_EQ(lower, 0);
            EXPECT_EQ(bytesOf(result), bytes);
            // In place, array holds the final result while back and text are still empty;
            // otherwise each owns its own payload. Clearing the three fits both cases.
            VariantClear(&back);
            VariantClear(&text);
            VariantClear(&array);
        }
    }
}

TEST(OleTypeRules, ByteTextsFromNullsReferencesAndOtherArrays) {
    // A null BSTR is no bytes.
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    VARIANT dest;
    ASSERT_EQ(convertInto(dest, text, VT_ARRAY | VT_UI1), S_OK);
    EXPECT_EQ(dest.parray->rgsabound[0].cElements, 0u);
    VariantClear(&dest);
    // A reference to a byte array is read through.
    VARIANT array = byteArray({'h', 0, 'i', 0});
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_ARRAY | VT_UI1;
    // The reference borrows the pointer held by array, so only array is cleared below.
    reference.pparray = &array.parray;
    ASSERT_EQ(convertInto(dest, reference, VT_BSTR), S_OK);
    // Building the string from a bare pointer reads up to the terminator, so this also needs the
    // converted text to be terminated.
    EXPECT_EQ(std::u16string(dest.bstrVal), u"hi");
    VariantClear(&dest);
    VariantClear(&array);
    // Only one-dimensional arrays of VT_UI1 are bytes; a null array is none.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    VARIANT matrix;
    VariantInit(&matrix);
    matrix.vt = VT_ARRAY | VT_UI1;
    matrix.parray = SafeArrayCreate(VT_UI1, 2, bounds);
    EXPECT_EQ(convertInto(dest, matrix, VT_BSTR), DISP_E_TYPEMISMATCH);
    VariantClear(&matrix);
    VARIANT signedBytes = sourceOf(VT_ARRAY | VT_I1);
    EXPECT_EQ(convertInto(dest, signedBytes, VT_BSTR), DISP_E_TYPEMISMATCH);
    VariantClear(&signedBytes);
    VARIANT nullArray;
    VariantInit(&nullArray);
    nullArray.vt = VT_ARRAY | VT_UI1;
    EXPECT_EQ(convertInto(dest, nullArray, VT_BSTR), E_INVALIDARG);
    // An array whose elements are not bytes, whatever its type code says.
    VARIANT mislabelled = sourceOf(VT_ARRAY | VT_I2);
    // The type code now claims bytes while the elements are two bytes wide, so only the array
    // itself can reveal the mismatch.
    mislabelled.vt = VT_ARRAY | VT_UI1;
    EXPECT_EQ(convertInto(dest, mislabelled, VT_BSTR), DISP_E_TYPEMISMATCH);
    // The true type is restored so that VariantClear sees a code that matches the array.
    mislabelled.vt = VT_ARRAY | VT_I2;
    VariantClear(&mislabelled);
    // Text becomes no other kind of array.
    VARIANT number = sourceOf(VT_BSTR);
    for (const VARTYPE target :
         {VARTYPE{VT_ARRAY | VT_I1}, VARTYPE{VT_ARRAY | VT_BSTR}, VARTYPE{VT_ARRAY | VT_VARIANT}}) {
        EXPECT_EQ(convertInto(dest, number, target), DISP_E_TYPEMISMATCH) << target;
    }
    VariantClear(&number);
    // A locked source array is not released in place, and stays as it was.
    VARIANT locked = byteArray({1, 2});
    ASSERT_EQ(SafeArrayLock(locked.parray), S_OK);
    // Converting in place would have to destroy the source array, which a lock forbids; the lock
    // must also be gone before VariantClear can free it.
    EXPECT_EQ(VariantChangeTypeEx(&locked, &locked, 0x0409, 0, VT_BSTR), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(locked.vt, VT_ARRAY | VT_UI1);
    ASSERT_EQ(SafeArrayUnlock(locked.parray), S_OK);
    VariantClear(&locked);
}

} // namespace
