// SPDX-License-Identifier: Apache-2.0
// The table of VARIANT base types: its sizes are those of the VARIANT's
// members, and its columns agree with one another for every type code, so
// that code asking different columns of one type never takes contradicting
// branches (a BSTR owner whose arrays do not free their texts, a shown type
// the texts cannot format).
#include "platform/oleauto/ole_type_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using vqcmn::ole::Ownership;
using vqcmn::ole::TypeInfo;
using vqcmn::ole::typeInfo;
using vqcmn::ole::TypeKind;
using vqcmn::ole::TypeText;

TEST(OleTypeTable, SizesAreThoseOfTheVariantMembers) {
    const VARIANT v{};
    struct Sized {
        VARTYPE vt;
        std::size_t size;
    };
    const Sized sized[] = {{VT_I1, sizeof v.cVal},           {VT_UI1, sizeof v.bVal},
                           {VT_I2, sizeof v.iVal},           {VT_UI2, sizeof v.uiVal},
                           {VT_I4, sizeof v.lVal},           {VT_UI4, sizeof v.ulVal},
                           {VT_INT, sizeof v.intVal},        {VT_UINT, sizeof v.uintVal},
                           {VT_I8, sizeof v.llVal},          {VT_UI8, sizeof v.ullVal},
                           {VT_R4, sizeof v.fltVal},         {VT_R8, sizeof v.dblVal},
                           {VT_CY, sizeof v.cyVal},          {VT_DATE, sizeof v.date},
                           {VT_BOOL, sizeof v.boolVal},      {VT_ERROR, sizeof v.scode},
                           {VT_BSTR, sizeof v.bstrVal},      {VT_UNKNOWN, sizeof v.punkVal},
                           {VT_DISPATCH, sizeof v.pdispVal}, {VT_DECIMAL, sizeof v.decVal},
                           {VT_VARIANT, sizeof(VARIANT)}};
    std::set<VARTYPE> withStorage;
    for (const Sized &entry : sized) {
        EXPECT_EQ(unsigned{typeInfo(entry.vt).size}, entry.size) << typeInfo(entry.vt).name;
        withStorage.insert(entry.vt);
    }
    // No other code has storage, flags or not.
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        if (withStorage.count(static_cast<VARTYPE>(code)) == 0) {
            ASSERT_EQ(typeInfo(static_cast<VARTYPE>(code)).size, 0u) << code;
        }
    }
}

// What the texts can format: numbers, texts and the empty value.
bool showable(TypeKind kind) {
    return vqcmn::ole::isNumberKind(kind) || kind == TypeKind::Text || kind == TypeKind::Empty;
}

TEST(OleTypeTable, ColumnsAgreeForEveryCode) {
    std::set<std::string> names;
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const VARTYPE vt = static_cast<VARTYPE>(code);
        const TypeInfo &type = typeInfo(vt);
        SCOPED_TRACE(code);
        if (type.kind == TypeKind::None) {
            EXPECT_EQ(type.name, nullptr);
            EXPECT_EQ(type.size, 0u);
            EXPECT_FALSE(type.byValue);
            EXPECT_EQ(type.ownership, Ownership::Nothing);
            EXPECT_EQ(type.arrayFeatures, 0u);
            EXPECT_EQ(type.text, TypeText::None);
            continue;
        }
        EXPECT_EQ(type.type, vt);
        EXPECT_LT(code, unsigned{VT_VOID}) << "flags or a type no VARIANT holds";
        ASSERT_NE(type.name, nullptr);
        EXPECT_TRUE(names.insert(type.name).second) << type.name;

        EXPECT_EQ(type.byValue, type.kind != TypeKind::Variant);
        EXPECT_EQ(type.size == 0, type.kind == TypeKind::Empty || type.kind == TypeKind::Null);

        EXPECT_EQ(type.ownership == Ownership::Text, type.kind == TypeKind::Text);
        EXPECT_EQ(type.ownership == Ownership::Interface, type.kind == TypeKind::Object);
        EXPECT_EQ(type.ownership == Ownership::Variant, type.kind == TypeKind::Variant);

        // An array frees, releases or clears its elements by these flags.
        const USHORT features = type.arrayFeatures;
        EXPECT_EQ(features == 0, type.size == 0);
        if (features != 0) {
            EXPECT_EQ((features & FADF_BSTR) != 0, type.ownership == Ownership::Text);
            EXPECT_EQ((features & FADF_VARIANT) != 0, type.ownership == Ownership::Variant);
            EXPECT_EQ((features & (FADF_UNKNOWN | FADF_DISPATCH)) != 0,
                      type.ownership == Ownership::Interface);
            const USHORT marker =
                type.ownership == Ownership::Interface ? FADF_HAVEIID : FADF_HAVEVARTYPE;
            EXPECT_EQ(features & ~(FADF_BSTR | FADF_VARIANT | FADF_UNKNOWN | FADF_DISPATCH),
                      marker);
        }

        if (type.text != TypeText::None) {
            EXPECT_TRUE(type.byValue && showable(type.kind)) << type.name;
        }
    }
}

} // namespace
