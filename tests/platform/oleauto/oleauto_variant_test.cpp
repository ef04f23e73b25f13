// SPDX-License-Identifier: Apache-2.0
// VARIANT lifetime: init, clear, deep copy of strings, arrays and interface
// references, by-reference copies, bad types and out of memory.
#include <vqcmn/oleauto.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Counts references; QueryInterface knows IUnknown only.
class CountedObject : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void **ppvObject) override {
        if (riid == IID_IUnknown) {
            AddRef();
            *ppvObject = this;
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references; }
    // Only counts down and deletes nothing, since the tests keep the object on the stack and read
    // the count after the last release.
    ULONG Release() override { return --references; }
    // Starts at 1 for the test that declares the object, so balanced copies and clears bring it
    // back to 1, not to 0.
    ULONG references = 1;
};

// The caller owns the result: it must reach SysFreeString, or a VARIANT that is cleared later.
BSTR bstr(const char16_t *text) {
    return SysAllocString(text);
}

TEST(OleVariant, InitZeroesEverythingAndClearReleasesTheContent) {
    VARIANT v;
    // Dirty bytes make sure the zeros checked below were written by VariantInit and were not on
    // the stack by chance.
    std::memset(&v, 0xAB, sizeof(v));
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(v.wReserved1 | v.wReserved2 | v.wReserved3, 0);
    EXPECT_EQ(v.llVal, 0);

    v.vt = VT_BSTR;
    v.bstrVal = bstr(u"value");
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(v.bstrVal, nullptr);

    CountedObject object;
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    // This is the reference the variant owns: the count goes from 1 to 2 here, and VariantClear
    // must bring it back to 1.
    object.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.references, 1u);

    // By reference: nothing is owned, nothing released.
    BSTR kept = bstr(u"kept");
    v.vt = VT_BYREF | VT_BSTR;
    v.pbstrVal = &kept;
    EXPECT_EQ(VariantClear(&v), S_OK);
    // Reading the length after the clear shows that the string is still allocated; the test has to
    // free it itself.
    EXPECT_EQ(SysStringLen(kept), 4u);
    SysFreeString(kept);

    // A VT_DECIMAL overlays the type field; clearing it is safe.
    DECIMAL d{};
    d.Lo64 = 5;
    v.decVal = d;
    // The type must be set after decVal, because the DECIMAL's first word lies on vt. The other
    // order would leave 0 there, which is VT_EMPTY.
    v.vt = VT_DECIMAL;
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(OleVariant, ClearRefusesUnknownTypesAndLockedArrays) {
    VARIANT v;
    VariantInit(&v);
    // VT_VARIANT is refused here because it stands alone, with neither VT_BYREF nor VT_ARRAY, and
    // the last entry because an array of VT_EMPTY has no element type.
    for (const VARTYPE bad : {VARTYPE{15}, VARTYPE{VT_ILLEGAL}, VARTYPE{VT_VECTOR | VT_I4},
                              VARTYPE{VT_VARIANT}, VARTYPE{VT_ARRAY | VT_EMPTY}}) {
        v.vt = bad;
        EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << bad;
        EXPECT_EQ(v.vt, bad) << "left alone";
    }
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    v.vt = VT_ARRAY | VT_I4;
    v.parray = SafeArrayCreateVector(VT_I4, 0, 3);
    void *data = nullptr;
    // Access locks the array. The refused clear must leave the variant owning it, so that after
    // the unlock the same variant can still release it.
    ASSERT_EQ(SafeArrayAccessData(v.parray, &data), S_OK);
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
    ASSERT_EQ(SafeArrayUnaccessData(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);
    // A null array is a valid, empty content.
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = nullptr;
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(OleVariant, CopyIsDeep) {
    VARIANT source;
    VARIANT copy;
    VariantInit(&source);
    VariantInit(&copy);
    const char16_t zeros[] = {u'a', 0, u'b'};
    source.vt = VT_BSTR;
    // The length is passed explicitly: 3 characters of 2 bytes give the 6 bytes expected below,
    // while a copy that stopped at the first zero would keep only 2.
    source.bstrVal = SysAllocStringLen(zeros, 3);
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    EXPECT_EQ(SysStringByteLen(copy.bstrVal), 6u) << "embedded zeros survive";
    EXPECT_EQ(std::memcmp(copy.bstrVal, zeros, 6), 0);

    // Copying over a destination releases what it held (the sanitizer checks).
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_R8;
    number.dblVal = 2.5;
    ASSERT_EQ(VariantCopy(&copy, &number), S_OK);
    EXPECT_EQ(copy.vt, VT_R8);
    EXPECT_EQ(copy.dblVal, 2.5);
    // Source and destination are the same variant here, so a copy that began by clearing its
    // destination would lose the 2.5.
    EXPECT_EQ(VariantCopy(&copy, &copy), S_OK);
    EXPECT_EQ(copy.dblVal, 2.5);

    DECIMAL d{};
    d.Lo64 = 12345;
    d.Hi32 = 7;
    d.scale = 3;
    d.sign = DECIMAL_NEG;
    number.decVal = d;
    number.vt = VT_DECIMAL;
    ASSERT_EQ(VariantCopy(&copy, &number), S_OK);
    // Scale, sign and Hi32 lie on the reserved words next to vt, so the whole variant is compared
    // and not just its 8-byte value.
    EXPECT_EQ(std::memcmp(&copy, &number, sizeof(VARIANT)), 0);

    CountedObject object;
    // The source still owns the string from the start of the test; the object pointer stored next
    // shares its memory and would leak it.
    VariantClear(&source);
    source.vt = VT_UNKNOWN;
    // The source borrows the object without AddRef and is not cleared while it holds it. Only the
    // copy adds a reference, taking the count from 1 to 2 and back.
    source.punkVal = &object;
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(object.references, 2u);
    VariantClear(&copy);
    EXPECT_EQ(object.references, 1u);

    // A null BSTR copies as an allocated empty one.
    source.vt = VT_BSTR;
    source.bstrVal = nullptr;
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    ASSERT_NE(copy.bstrVal, nullptr);
    EXPECT_EQ(SysStringByteLen(copy.bstrVal), 0u);
    EXPECT_EQ(copy.bstrVal[0], u'\0');
    VariantClear(&copy);
}

// Copying a variant onto itself must change no byte, yet the type is still checked, so a bad one
// is reported and not passed over as nothing to do.
TEST(OleVariant, CopyOntoItselfChecksTheType) {
    struct Case {
        VARTYPE vt;
        HRESULT expected;
    };
    const Case cases[] = {{VT_I4, S_OK},
                          {VT_BSTR, S_OK},
                          {VT_ARRAY | VT_I4, S_OK},
                          {VT_BYREF | VT_I4, S_OK},
                          {15, DISP_E_BADVARTYPE},
                          {VT_VOID, DISP_E_BADVARTYPE},
                          {VT_HRESULT, DISP_E_BADVARTYPE},
                          {VT_RECORD, DISP_E_BADVARTYPE},
                          {VT_VECTOR | VT_I4, DISP_E_BADVARTYPE},
                          {VT_RESERVED, DISP_E_BADVARTYPE},
                          {VT_RESERVED | VT_I4, DISP_E_BADVARTYPE},
                          {VT_ILLEGAL, DISP_E_BADVARTYPE}};
    for (const Case &c : cases) {
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        // Gives the value bytes a known content for the types that get no real one below, the
        // refused ones among them.
        v.llVal = 0;
        LONG referenced = 5;
        if (c.vt == VT_BSTR) {
            v.bstrVal = bstr(u"same");
        } else if (c.vt == (VT_ARRAY | VT_I4)) {
            v.parray = SafeArrayCreateVector(VT_I4, 0, 2);
        } else if (c.vt == (VT_BYREF | VT_I4)) {
            v.plVal = &referenced;
        }
        VARIANT before;
        // A raw snapshot that owns nothing and must not be cleared. Comparing against it also
        // catches a string or array that was replaced by an equal new one.
        std::memcpy(&before, &v, sizeof v);
        EXPECT_EQ(VariantCopy(&v, &v), c.expected) << c.vt;
        EXPECT_EQ(std::memcmp(&before, &v, sizeof v), 0) << c.vt << " changed";
        // The refused types hold nothing to release, and VariantClear would reject them too.
        if (c.expected == S_OK) {
            EXPECT_EQ(VariantClear(&v), S_OK);
        }
    }
}

TEST(OleVariant, ByReferenceCopiesThePointerOrWithCopyIndTheValue) {
    BSTR text = bstr(u"referenced");
    VARIANT reference;
    VARIANT copy;
    VariantInit(&reference);
    VariantInit(&copy);
    reference.vt = VT_BYREF | VT_BSTR;
    reference.pbstrVal = &text;
    // A plain copy shares the pointer to the caller's BSTR variable and owns nothing, so the next
    // call may overwrite it without a release.
    ASSERT_EQ(VariantCopy(&copy, &reference), S_OK);
    EXPECT_EQ(copy.vt, VT_BYREF | VT_BSTR);
    EXPECT_EQ(copy.pbstrVal, &text);
    ASSERT_EQ(VariantCopyInd(&copy, &reference), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text);
    EXPECT_EQ(SysStringLen(copy.bstrVal), 10u);
    // Frees only the duplicate; text stays valid until the end of the test.
    VariantClear(&copy);

    DECIMAL d{};
    d.Lo64 = 99;
    d.scale = 1;
    reference.vt = VT_BYREF | VT_DECIMAL;
    reference.pdecVal = &d;
    ASSERT_EQ(VariantCopyInd(&copy, &reference), S_OK);
    // The leading word of d is 0 and lands on vt, so the type has to be written after the value or
    // the result would read as VT_EMPTY.
    EXPECT_EQ(copy.vt, VT_DECIMAL);
    EXPECT_EQ(copy.decVal.Lo64, 99u);
    EXPECT_EQ(copy.decVal.scale, 1);

    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_I2;
    inner.iVal = -3;
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &inner;
    // The variant holding the pointer is also the destination, so the pointer has to be read
    // before the variant is overwritten.
    ASSERT_EQ(VariantCopyInd(&reference, &reference), S_OK) << "in place";
    EXPECT_EQ(reference.vt, VT_I2);
    EXPECT_EQ(reference.iVal, -3);

    reference.vt = VT_BYREF | VT_I4;
    reference.plVal = nullptr;
    EXPECT_EQ(VariantCopyInd(&copy, &reference), E_INVALIDARG);
    SysFreeString(text);
}

TEST(OleVariant, CopyIndRefusesInvalidReferenceTypesAsInvalidArguments) {
    LONG target = 9;
    for (const VARTYPE bad :
         {VARTYPE{VT_BYREF | VT_EMPTY}, VARTYPE{VT_BYREF | VT_NULL}, VARTYPE{VT_BYREF | 15},
          VARTYPE{VT_BYREF | VT_VOID}, VARTYPE{VT_BYREF | VT_RECORD},
          VARTYPE{VT_BYREF | VT_ARRAY | VT_EMPTY}, VARTYPE{VT_BYREF | VT_VECTOR | VT_I4}}) {
        VARIANT source;
        VariantInit(&source);
        source.vt = bad;
        // The pointer is valid for every type in the list, so the type alone can cause the
        // refusal.
        source.plVal = &target;
        VARIANT dest;
        VariantInit(&dest);
        dest.vt = VT_I2;
        // The refusal has to come before the destination is cleared: 77 must survive it.
        dest.iVal = 77;
        EXPECT_EQ(VariantCopyInd(&dest, &source), E_INVALIDARG) << bad;
        EXPECT_EQ(dest.vt, VT_I2) << bad;
        EXPECT_EQ(dest.iVal, 77) << bad;
    }
}

// Each case builds a chain from outer to inner to the value, and the result must be the value
// itself, with no VT_BYREF left. Rows that expect an error carry 0 as their result type, which is
// not read.
TEST(OleVariant, CopyIndReadsThroughAVariantToTheInnermostValue) {
    BYTE byte = 200;
    LONG number = -12;
    BSTR text = bstr(u"inner text");
    VARIANT innerVariant;
    VariantInit(&innerVariant);
    innerVariant.vt = VT_R8;
    innerVariant.dblVal = 0.25;
    struct Case {
        VARTYPE innerType;
        void *pointer;
        HRESULT expected;
        VARTYPE resultType;
    };
    const Case cases[] = {
        {VT_BYREF | VT_UI1, &byte, S_OK, VT_UI1},
        {VT_BYREF | VT_I4, &number, S_OK, VT_I4},
        {VT_BYREF | VT_BSTR, &text, S_OK, VT_BSTR},
        {VT_BYREF | VT_UI1, nullptr, E_INVALIDARG, 0},
        {VT_BYREF | VT_EMPTY, &byte, E_INVALIDARG, 0},
        // One variant in the chain, no more.
        {VT_BYREF | VT_VARIANT, &innerVariant, E_INVALIDARG, 0},
    };
    for (const Case &c : cases) {
        VARIANT inner;
        VariantInit(&inner);
        inner.vt = c.innerType;
        inner.byref = c.pointer;
        VARIANT outer;
        VariantInit(&outer);
        outer.vt = VT_BYREF | VT_VARIANT;
        outer.pvarVal = &inner;
        VARIANT dest;
        VariantInit(&dest);
        ASSERT_EQ(VariantCopyInd(&dest, &outer), c.expected) << c.innerType;
        if (c.expected != S_OK) {
            // Here the destination was empty from the start, so this shows that a failure stores
            // no partial result.
            EXPECT_EQ(dest.vt, VT_EMPTY);
            continue;
        }
        EXPECT_EQ(dest.vt, c.resultType);
        if (c.resultType == VT_UI1) {
            EXPECT_EQ(dest.bVal, 200);
        } else if (c.resultType == VT_I4) {
            EXPECT_EQ(dest.lVal, -12);
        } else {
            EXPECT_NE(dest.bstrVal, text);
            EXPECT_EQ(std::u16string(dest.bstrVal), u"inner text");
        }
        EXPECT_EQ(VariantClear(&dest), S_OK);
    }
    SysFreeString(text);
}

TEST(OleVariant, CopyRefusesBadTypesAndReportsOutOfMemory) {
    VARIANT source;
    VARIANT copy;
    VariantInit(&source);
    VariantInit(&copy);
    source.vt = 15;
    EXPECT_EQ(VariantCopy(&copy, &source), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(nullptr, &source), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(&copy, nullptr), E_INVALIDARG);

    source.vt = VT_BSTR;
    source.bstrVal = bstr(u"text");
    copy.vt = VT_BSTR;
    copy.bstrVal = bstr(u"old");
    {
        // Both strings are allocated before the failures begin, so the one that fails is the
        // allocation inside VariantCopy. The scope ends before the cleanup.
        VQCmnTestAllocationFailures failing(0, 1);
        EXPECT_EQ(VariantCopy(&copy, &source), E_OUTOFMEMORY);
    }
    // The old text has been released by then, so the copy needs no clear; a source of a bad type
    // is a different case, refused with its own code.
    EXPECT_EQ(copy.vt, VT_EMPTY) << "a failed copy leaves the destination empty";
    VariantClear(&source);
}

} // namespace
