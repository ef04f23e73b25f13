// SPDX-License-Identifier: Apache-2.0
// SAFEARRAY: creation and its limits, bounds and dimensions, elements of
// every ownership kind, locks, deep copies through VariantCopy, out of memory.
#include <vqcmn/oleauto.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A reference counter that lives on the test's stack. Release never deletes, so the count can
// still be read after the arrays are gone; it starts at 1 for the test's own reference.
// QueryInterface offers no interface, so an array can hold the object only through AddRef and
// Release.
class CountedObject : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void **ppvObject) override {
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    ULONG references = 1;
};

// Creates a five-element vector of each supported type and checks its descriptor and data. The
// expected sizes assume 64-bit pointers: 8 bytes for strings and interfaces, 24 for a VARIANT.
TEST(OleSafeArray, VectorHasItsBoundsSizeAndZeroedData) {
    struct Kind {
        VARTYPE vt;
        UINT size;
        USHORT features;
    };
    // Interface arrays carry an interface identifier, the others their type.
    const Kind kinds[] = {{VT_I1, 1, FADF_HAVEVARTYPE},
                          {VT_UI1, 1, FADF_HAVEVARTYPE},
                          {VT_I2, 2, FADF_HAVEVARTYPE},
                          {VT_BOOL, 2, FADF_HAVEVARTYPE},
                          {VT_I4, 4, FADF_HAVEVARTYPE},
                          {VT_R4, 4, FADF_HAVEVARTYPE},
                          {VT_ERROR, 4, FADF_HAVEVARTYPE},
                          {VT_R8, 8, FADF_HAVEVARTYPE},
                          {VT_CY, 8, FADF_HAVEVARTYPE},
                          {VT_DATE, 8, FADF_HAVEVARTYPE},
                          {VT_I8, 8, FADF_HAVEVARTYPE},
                          {VT_BSTR, 8, FADF_HAVEVARTYPE | FADF_BSTR},
                          {VT_UNKNOWN, 8, 0x0240},
                          {VT_DISPATCH, 8, 0x0440},
                          {VT_DECIMAL, 16, FADF_HAVEVARTYPE},
                          {VT_VARIANT, 24, FADF_HAVEVARTYPE | FADF_VARIANT}};
    for (const Kind &kind : kinds) {
        // Five elements from -2 end at -2 + 5 - 1 = 2, so the bounds checked below lie on both
        // sides of zero.
        SAFEARRAY *array = SafeArrayCreateVector(kind.vt, -2, 5);
        ASSERT_NE(array, nullptr) << kind.vt;
        EXPECT_EQ(SafeArrayGetDim(array), 1u);
        EXPECT_EQ(SafeArrayGetElemsize(array), kind.size);
        EXPECT_EQ(array->fFeatures, kind.features) << kind.vt;
        VARTYPE vt = 0;
        // The type must also come back for VT_UNKNOWN and VT_DISPATCH, whose feature flags differ
        // from the FADF_HAVEVARTYPE of the other rows.
        EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
        EXPECT_EQ(vt, kind.vt);
        LONG low = 0;
        LONG high = 0;
        EXPECT_EQ(SafeArrayGetLBound(array, 1, &low), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(array, 1, &high), S_OK);
        EXPECT_EQ(low, -2);
        EXPECT_EQ(high, 2);
        void *data = nullptr;
        ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
        const auto *bytes = static_cast<const unsigned char *>(data);
        // Checks the whole data block, 120 bytes for VT_VARIANT. Zero bytes mean null pointers and
        // VT_EMPTY variants, so destroying an array whose elements were never set finds nothing to
        // free.
        for (UINT i = 0; i < 5 * kind.size; ++i) {
            ASSERT_EQ(bytes[i], 0) << kind.vt;
        }
        // SafeArrayAccessData took a lock, and SafeArrayDestroy refuses an array that is still
        // locked.
        EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
        EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    }
}

TEST(OleSafeArray, CreationRefusesWhatCannotBeAnArray) {
    // One element from 0 is a valid bound, so each refusal in the loop is due to the type alone.
    SAFEARRAYBOUND bound{1, 0};
    for (const VARTYPE vt : {VARTYPE{VT_EMPTY}, VARTYPE{VT_NULL}, VARTYPE{VT_ARRAY | VT_I4},
                             VARTYPE{VT_BYREF | VT_I4}, VARTYPE{15}, VARTYPE{VT_RECORD}}) {
        EXPECT_EQ(SafeArrayCreate(vt, 1, &bound), nullptr) << vt;
    }
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    // Two dimensions of 2^32 - 1 elements at 24 bytes each go far beyond 64 bits, so the size must
    // be checked and not simply multiplied.
    SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr) << "size overflow";
    VQCmnTestAllocationFailures failing(0, 1);
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 1), nullptr);
}

// A dimension whose upper bound, lLbound + cElements - 1, is no LONG is
// refused; one that ends exactly at either end of the range is made and
// reports that bound.
TEST(OleSafeArray, UpperBoundMustBeALong) {
    // upper is compared only where made is true. For example, -1 with 0x80000000 elements ends at
    // -1 + 2147483648 - 1 = 2147483646, which is INT32_MAX - 1.
    const struct {
        LONG lower;
        ULONG count;
        bool made;
        LONG upper;
    } cases[] = {
        {INT32_MAX, 1, true, INT32_MAX},
        {INT32_MAX, 2, false, 0},
        {INT32_MAX - 9, 10, true, INT32_MAX},
        {INT32_MAX - 9, 11, false, 0},
        {0, 0x80000000u, true, INT32_MAX},
        {0, 0x80000001u, false, 0},
        {1, 0x7FFFFFFFu, true, INT32_MAX},
        {-1, 0x80000000u, true, INT32_MAX - 1},
        {INT32_MIN, 0, false, 0}, // empty: the upper bound would be below INT32_MIN
        {INT32_MIN + 1, 0, true, INT32_MIN},
        {INT32_MIN, 1, true, INT32_MIN},
        {INT32_MIN, 0xFFFFFFFFu, true, INT32_MAX - 1},
    };
    for (const auto &c : cases) {
        // VT_UI1 keeps the large counts within the size limit of the data.
        SAFEARRAY *vector = SafeArrayCreateVector(VT_UI1, c.lower, c.count);
        // The first dimension has a single element, so the matrix is as large as the vector and
        // only its second dimension carries the case. This shows that the limit applies beyond
        // dimension 1.
        SAFEARRAYBOUND bounds[2] = {{1, 0}, {c.count, c.lower}};
        // Vector and matrix exist at the same time, so the row with 0xFFFFFFFF elements asks for
        // almost 4 GiB twice.
        SAFEARRAY *matrix = SafeArrayCreate(VT_UI1, 2, bounds);
        EXPECT_EQ(vector != nullptr, c.made) << c.lower << " + " << c.count;
        EXPECT_EQ(matrix != nullptr, c.made) << c.lower << " + " << c.count;
        for (SAFEARRAY *array : {vector, matrix}) {
            if (array != nullptr) {
                LONG upper = 0;
                // cDims selects the dimension under test: 1 for the vector, 2 for the matrix.
                EXPECT_EQ(SafeArrayGetUBound(array, array->cDims, &upper), S_OK);
                EXPECT_EQ(upper, c.upper) << c.lower << " + " << c.count;
                SafeArrayDestroy(array);
            }
        }
    }
}

TEST(OleSafeArray, EmptyArrayHasUpperBoundBelowLower) {
    SAFEARRAY *array = SafeArrayCreateVector(VT_I4, 0, 0);
    ASSERT_NE(array, nullptr);
    LONG high = 0;
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &high), S_OK);
    // 0 + 0 - 1 = -1, so a loop from the lower to the upper bound runs zero times.
    EXPECT_EQ(high, -1);
    void *data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // Even without elements the data pointer is not null, so callers cannot use a null pointer to
    // recognise an empty array.
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    LONG index = 0;
    LONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &value), DISP_E_BADINDEX);
    SafeArrayDestroy(array);
}

TEST(OleSafeArray, MultipleDimensionsStoreTheLeftMostFastest) {
    // Dimension 1: 2 elements from 1; dimension 2: 3 elements from 10.
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 10}};
    SAFEARRAY *array = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 2u);
    LONG value = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &value), S_OK);
    // Three elements from 10 end at 10 + 3 - 1 = 12.
    EXPECT_EQ(value, 12);
    // Dimensions are numbered from 1, so 0 and 3 both miss an array that has two.
    EXPECT_EQ(SafeArrayGetLBound(array, 0, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(array, 3, &value), DISP_E_BADINDEX);
    // rgIndices[0] is dimension 1.
    for (LONG second = 10; second <= 12; ++second) {
        for (LONG first = 1; first <= 2; ++first) {
            LONG indices[2] = {first, second};
            // The value spells out its own indices, 211 being (2, 11), so a misplaced element
            // shows where it came from.
            LONG element = first * 100 + second;
            ASSERT_EQ(SafeArrayPutElement(array, indices, &element), S_OK);
        }
    }
    const LONG *data = static_cast<const LONG *>(array->pvData);
    // Dimension 1 changes fastest: (1,10), (2,10), (1,11), (2,11) and so on.
    const LONG expected[6] = {110, 210, 111, 211, 112, 212};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(data[i], expected[i]) << i;
    }
    LONG outside[2] = {1, 13};
    EXPECT_EQ(SafeArrayGetElement(array, outside, &value), DISP_E_BADINDEX);
    LONG inside[2] = {2, 11};
    void *address = nullptr;
    EXPECT_EQ(SafeArrayPtrOfIndex(array, inside, &address), S_OK);
    // (2, 11) is at (2 - 1) + 2 * (11 - 10) = 3, the fourth value in the expected list.
    EXPECT_EQ(*static_cast<LONG *>(address), 211);
    // A copy keeps every bound in its place.
    SAFEARRAY *copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    for (UINT dim = 1; dim <= 2; ++dim) {
        LONG original = 0;
        LONG copied = 0;
        SafeArrayGetUBound(array, dim, &original);
        SafeArrayGetUBound(copy, dim, &copied);
        EXPECT_EQ(copied, original) << dim;
    }
    EXPECT_EQ(SafeArrayGetElement(copy, inside, &value), S_OK);
    EXPECT_EQ(value, 211);
    SafeArrayDestroy(copy);
    SafeArrayDestroy(array);
}

// The dimensions differ greatly in length and start, so pairing an index with the wrong one cannot
// go unnoticed.
TEST(OleSafeArray, FirstIndexPairsWithDimensionOne) {
    // Dimension 1: 42 elements from 1; dimension 2: 2 elements from 23.
    SAFEARRAYBOUND bounds[2] = {{42, 1}, {2, 23}};
    SAFEARRAY *array = SafeArrayCreate(VT_I2, 2, bounds);
    ASSERT_NE(array, nullptr);
    LONG low = 0;
    ASSERT_EQ(SafeArrayGetLBound(array, 1, &low), S_OK);
    EXPECT_EQ(low, 1);
    struct Case {
        LONG first;
        LONG second;
        long offset; // -1: outside the bounds
    };
    // (42, 24) gives 41 + 42 * 1 = 83, the last of 84 elements. (23, 1) and (23, 3) would be valid
    // if the two indices were swapped, so they must be refused.
    const Case cases[] = {{1, 23, 0},   {3, 23, 2},  {42, 23, 41}, {1, 24, 42},
                          {42, 24, 83}, {0, 23, -1}, {43, 23, -1}, {1, 22, -1},
                          {1, 25, -1},  {23, 1, -1}, {23, 3, -1}};
    auto *data = static_cast<SHORT *>(array->pvData);
    for (const Case &c : cases) {
        LONG indices[2] = {c.first, c.second};
        void *address = nullptr;
        SHORT value = 7;
        // The three access functions must agree on what lies outside, so each of them gets the bad
        // indices.
        if (c.offset < 0) {
            EXPECT_EQ(SafeArrayPtrOfIndex(array, indices, &address), DISP_E_BADINDEX)
                << c.first << "," << c.second;
            EXPECT_EQ(SafeArrayPutElement(array, indices, &value), DISP_E_BADINDEX);
            EXPECT_EQ(SafeArrayGetElement(array, indices, &value), DISP_E_BADINDEX);
            continue;
        }
        ASSERT_EQ(SafeArrayPtrOfIndex(array, indices, &address), S_OK)
            << c.first << "," << c.second;
        // The pointer counts in SHORT elements, so offset 42 is 84 bytes into the data.
        EXPECT_EQ(address, data + c.offset) << c.first << "," << c.second;
        // Each offset gives a different value, 1083 at most, which still fits a SHORT.
        value = static_cast<SHORT>(1000 + c.offset);
        ASSERT_EQ(SafeArrayPutElement(array, indices, &value), S_OK);
        EXPECT_EQ(data[c.offset], 1000 + c.offset);
        SHORT fetched = 0;
        ASSERT_EQ(SafeArrayGetElement(array, indices, &fetched), S_OK);
        EXPECT_EQ(fetched, 1000 + c.offset);
    }
    SafeArrayDestroy(array);
}

// Fills 2 * 3 * 4 * 5 = 120 string elements, with four different lower bounds, and checks each one
// through the interface and directly in memory.
TEST(OleSafeArray, FourDimensionsPutAndGetEveryElementInStorageOrder) {
    SAFEARRAYBOUND bounds[4] = {{2, 0}, {3, -1}, {4, 5}, {5, -7}};
    SAFEARRAY *array = SafeArrayCreate(VT_BSTR, 4, bounds);
    ASSERT_NE(array, nullptr);
    // Element (a, b, c, d) sits at a + 2 * (b + 3 * (c + 4 * d)), counted from
    // the lower bounds.
    LONG offset = 0;
    for (LONG d = 0; d < 5; ++d) {
        for (LONG c = 0; c < 4; ++c) {
            for (LONG b = 0; b < 3; ++b) {
                // offset advances together with the fastest index, so it is the expected storage
                // position without using the formula.
                for (LONG a = 0; a < 2; ++a, ++offset) {
                    // Adds each dimension's lower bound to the zero-based counters, as the
                    // functions expect real indices.
                    LONG indices[4] = {a, b - 1, c + 5, d - 7};
                    // The letter repeats after 26 elements, but direct neighbours always differ.
                    const std::u16string text = u"e" + std::u16string(1, u'A' + offset % 26);
                    BSTR value = SysAllocString(text.c_str());
                    ASSERT_EQ(SafeArrayPutElement(array, indices, value), S_OK) << offset;
                    SysFreeString(value);
                    BSTR fetched = nullptr;
                    ASSERT_EQ(SafeArrayGetElement(array, indices, &fetched), S_OK) << offset;
                    EXPECT_EQ(std::u16string(fetched), text) << offset;
                    SysFreeString(fetched);
                    // Looks at the raw data because put and get could share the same wrong
                    // position and still return the right text.
                    const BSTR stored = static_cast<BSTR *>(array->pvData)[offset];
                    ASSERT_NE(stored, nullptr) << offset;
                    EXPECT_EQ(std::u16string(stored), text) << offset;
                }
            }
        }
    }
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(OleSafeArray, SizesThatOverflowAreRefused) {
    struct Case {
        VARTYPE vt;
        std::vector<SAFEARRAYBOUND> bounds;
    };
    // Several products are multiples of 2^64 and would wrap to 0 in 64 bits, which would look like
    // an empty array. Where the lower bound is INT32_MIN, the upper bound is INT32_MAX - 1 and
    // still valid, so only the size can cause the refusal.
    const Case refused[] = {
        {VT_DECIMAL, {{1u << 30, 0}, {1u << 30, 0}}},                          // 2^64 bytes
        {VT_UI1, {{1u << 20, 0}, {1u << 20, 0}, {1u << 24, 0}}},               // 2^64 bytes
        {VT_I4, {{0xFFFFFFFFu, INT32_MIN}, {0xFFFFFFFFu, INT32_MIN}, {2, 0}}}, // beyond 2^64
        {VT_VARIANT, {{0xFFFFFFFFu, INT32_MIN}, {0xFFFFFFFFu, INT32_MIN}}},
        {VT_BSTR, {{0x80000000u, 0}, {0x80000000u, 0}, {4, 0}, {1, 0}}}, // 2^64 bytes
    };
    for (const Case &c : refused) {
        // SafeArrayCreate takes a pointer to non-const bounds, so the constant case is copied
        // first.
        std::vector<SAFEARRAYBOUND> bounds = c.bounds;
        EXPECT_EQ(SafeArrayCreate(c.vt, static_cast<UINT>(bounds.size()), bounds.data()), nullptr)
            << c.vt << " in " << bounds.size() << " dimensions";
    }
    // An empty dimension makes the array empty, however large the others.
    SAFEARRAYBOUND empty[3] = {{0xFFFFFFFFu, INT32_MIN}, {0, 0}, {0xFFFFFFFFu, INT32_MIN}};
    SAFEARRAY *array = SafeArrayCreate(VT_BSTR, 3, empty);
    ASSERT_NE(array, nullptr);
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = VT_ARRAY | VT_BSTR;
    // From here the variant owns the array: clearing holder destroys it, and a separate
    // SafeArrayDestroy would free it twice.
    holder.parray = array;
    VARIANT copy;
    VariantInit(&copy);
    // The copy has to work out the size again, so it must also accept the zero dimension between
    // the two huge ones.
    EXPECT_EQ(VariantCopy(&copy, &holder), S_OK);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(VariantClear(&holder), S_OK);
}

TEST(OleSafeArray, LocksNestAndBlockDestruction) {
    SAFEARRAY *array = SafeArrayCreateVector(VT_R8, 0, 1);
    ASSERT_NE(array, nullptr);
    // Without a lock there is nothing to release, and the count must stay at zero; the exact value
    // checked below depends on it.
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayLock(array), S_OK);
    void *data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // SafeArrayLock and SafeArrayAccessData raise the same counter, so each needs its own release
    // before the array can be destroyed.
    EXPECT_EQ(array->cLocks, 2u);
    // A refused destroy leaves the array intact, as the calls that follow still use it.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnlock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(OleSafeArray, StringElementsAreCopiedInAndOut) {
    SAFEARRAY *array = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(array, nullptr);
    BSTR text = SysAllocString(u"first");
    LONG index = 0;
    // For strings the BSTR itself is passed, not its address as with a LONG. Fetching does take an
    // address, because it returns a new string.
    ASSERT_EQ(SafeArrayPutElement(array, &index, text), S_OK);
    SysFreeString(text); // the array holds its own copy
    // Replacing an element frees the one it replaces.
    BSTR empty = SysAllocString(u"");
    ASSERT_EQ(SafeArrayPutElement(array, &index, empty), S_OK);
    SysFreeString(empty);
    BSTR first = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &first), S_OK);
    EXPECT_EQ(SysStringLen(first), 0u);
    // An empty string stays different from a null one, although both have length 0.
    EXPECT_NE(first, nullptr);
    SysFreeString(first);
    index = 1;
    BSTR second = SysAllocString(u"second");
    ASSERT_EQ(SafeArrayPutElement(array, &index, second), S_OK);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
    EXPECT_NE(out, second);
    EXPECT_EQ(SysStringLen(out), 6u);
    SysFreeString(out);
    SysFreeString(second);
    // A null BSTR is stored and fetched as null.
    ASSERT_EQ(SafeArrayPutElement(array, &index, nullptr), S_OK);
    out = SysAllocString(u"x");
    // Fetching overwrites out without freeing the string it held, so the old pointer is kept here
    // and freed by the test.
    BSTR previous = out;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    SysFreeString(previous);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK); // frees the elements (leak check)
}

// The object's count follows each owner: 1 at first, 2 after the put, 3 after the fetch, 2 after
// the release, 3 with the copied array, and 1 once both arrays are destroyed.
TEST(OleSafeArray, VariantAndInterfaceElementsOwnTheirContent) {
    CountedObject object;
    SAFEARRAY *objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    LONG index = 0;
    // An interface element is passed as the pointer itself, like a BSTR, whereas the VARIANT
    // further down is passed by address.
    ASSERT_EQ(SafeArrayPutElement(objects, &index, static_cast<IUnknown *>(&object)), S_OK);
    EXPECT_EQ(object.references, 2u);
    IUnknown *fetched = nullptr;
    ASSERT_EQ(SafeArrayGetElement(objects, &index, &fetched), S_OK);
    EXPECT_EQ(object.references, 3u);
    fetched->Release();
    SAFEARRAY *copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(objects, &copy), S_OK);
    EXPECT_EQ(object.references, 3u);
    SafeArrayDestroy(copy);
    SafeArrayDestroy(objects);
    EXPECT_EQ(object.references, 1u);

    SAFEARRAY *variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"inner");
    ASSERT_EQ(SafeArrayPutElement(variants, &index, &value), S_OK);
    // Clearing the original here shows that the array holds its own "inner", since the fetch below
    // still finds five characters.
    VariantClear(&value);
    VARIANT out;
    ASSERT_EQ(SafeArrayGetElement(variants, &index, &out), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(out.bstrVal), 5u);
    VariantClear(&out);
    SafeArrayDestroy(variants);
}

TEST(OleSafeArray, VariantCopyCopiesStringArraysDeeply) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_ARRAY | VT_BSTR;
    source.parray = SafeArrayCreateVector(VT_BSTR, 3, 2);
    ASSERT_NE(source.parray, nullptr);
    // Writing straight into the data skips the copy that SafeArrayPutElement makes, so the array
    // takes over these strings and frees them when it is cleared.
    BSTR *elements = static_cast<BSTR *>(source.parray->pvData);
    elements[0] = SysAllocString(u"alpha");
    elements[1] = nullptr;
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    // Different descriptors alone do not prove a deep copy, so the string pointers are compared as
    // well further down.
    ASSERT_NE(copy.parray, source.parray);
    LONG low = 0;
    EXPECT_EQ(SafeArrayGetLBound(copy.parray, 1, &low), S_OK);
    EXPECT_EQ(low, 3);
    const BSTR *copied = static_cast<const BSTR *>(copy.parray->pvData);
    EXPECT_NE(copied[0], elements[0]);
    EXPECT_EQ(SysStringLen(copied[0]), 5u);
    EXPECT_EQ(copied[1], nullptr);
    // Each clear frees its own strings; the sanitizer reports any double free.
    EXPECT_EQ(VariantClear(&source), S_OK);
    EXPECT_EQ(VariantClear(&copy), S_OK);
}

// Makes the copy fail at a later allocation in each round, so that it stops with none, some or
// most of the strings already copied.
TEST(OleSafeArray, FailedCopyLeavesNothingBehind) {
    SAFEARRAY *array = SafeArrayCreateVector(VT_BSTR, 0, 3);
    BSTR *elements = static_cast<BSTR *>(array->pvData);
    for (int i = 0; i < 3; ++i) {
        elements[i] = SysAllocString(u"element");
    }
    // The last round lets three allocations pass and still expects a failure, so copying this
    // array has to take at least four.
    for (long passes = 0; passes < 4; ++passes) {
        // The value 1 is only a marker that is never dereferenced; it shows that a failed copy
        // sets the result to null.
        SAFEARRAY *copy = reinterpret_cast<SAFEARRAY *>(1);
        // Declared inside the loop so that each round starts its own count of allocations and the
        // array is destroyed without forced failures.
        VQCmnTestAllocationFailures failing(passes, 1);
        EXPECT_EQ(SafeArrayCopy(array, &copy), E_OUTOFMEMORY) << passes;
        EXPECT_EQ(copy, nullptr);
    }
    SafeArrayDestroy(array);
}

TEST(OleSafeArray, NullArgumentsAreRefused) {
    LONG value = 0;
    void *data = nullptr;
    // These two return a plain number and not an HRESULT, so a null array reads as 0.
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetUBound(nullptr, 1, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(nullptr, &value, &value), E_INVALIDARG);
    SAFEARRAY *copy = nullptr;
    // Copying no array succeeds and gives no array, unlike the calls above that refuse null.
    EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
    EXPECT_EQ(copy, nullptr);
    SAFEARRAY *array = SafeArrayCreateVector(VT_I4, 0, 1);
    // A null pointer is refused here because a LONG is read through it; for a VT_BSTR array null
    // is a valid element.
    EXPECT_EQ(SafeArrayPutElement(array, &value, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(array, 1, nullptr), E_INVALIDARG);
    SafeArrayDestroy(array);
}

} // namespace
