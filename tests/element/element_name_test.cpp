// SPDX-License-Identifier: Apache-2.0
// The three kinds of element name and their copies.
#include "element/element_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace elementtest;

namespace {

std::string textName(VQCmnElementIName &named) {
    VQCmnString text;
    named.getName(text);
    return str(text);
}

// Naming objects without an owning element; their destructors are public.
struct OwnerlessText : VQCmnElementNameString {
    using VQCmnElementNameString::setElementName;
    const char *traceId() { return getIntTraceId(); }
};
struct OwnerlessNumber : VQCmnElementNameInt {
    using VQCmnElementNameInt::setElementName;
};
struct OwnerlessAddress : VQCmnElementIName {
    ~OwnerlessAddress() override = default;
};

} // namespace

TEST(ElementName, FreshNamesOfEachKind) {
    auto *number = new NumberLeaf(0);
    auto *text = new TextLeaf("");
    auto *address = new AddressLeaf();

    EXPECT_EQ(textName(*number), "0");
    EXPECT_EQ(number->getNameInt(), 0ul);
    EXPECT_EQ(number->isUniqueName(), 0);

    EXPECT_EQ(textName(*text), "");
    VQCmnObject *textOwner = text;
    EXPECT_EQ(text->getNameInt(), reinterpret_cast<unsigned long>(textOwner));
    EXPECT_EQ(text->isUniqueName(), 0);

    VQCmnObject *addressOwner = address;
    EXPECT_EQ(textName(*address), addressText(addressOwner));
    EXPECT_EQ(std::string(address->getName()), addressText(addressOwner));
    unsigned long asNumber = 0;
    address->getName(asNumber);
    EXPECT_EQ(asNumber, reinterpret_cast<unsigned long>(addressOwner));
    EXPECT_EQ(address->isUniqueName(), 1);
    EXPECT_EQ(address->setElementName(5ul), 0);
    EXPECT_EQ(address->setElementName("x"), 0);
    EXPECT_EQ(textName(*address), addressText(addressOwner));

    number->release();
    text->release();
    address->release();
    EXPECT_EQ(liveElements(), 0);
}

TEST(ElementName, NumbersAnswerToTheirDecimalText) {
    auto *number = new NumberLeaf(4000000000ul);
    EXPECT_EQ(textName(*number), "4000000000");
    EXPECT_EQ(std::string(number->getName()), "4000000000");
    unsigned long value = 0;
    number->getName(value);
    EXPECT_EQ(value, 4000000000ul);
    number->release();
}

TEST(ElementName, StoresOfTheWrongKindChangeNothing) {
    auto *text = new TextLeaf("t");
    auto *number = new NumberLeaf(3);
    text->nameStores = 0;
    number->nameStores = 0;

    EXPECT_EQ(text->setElementName(7ul), 0);
    EXPECT_EQ(textName(*text), "t");
    EXPECT_EQ(text->nameStores, 0);
    EXPECT_EQ(number->setElementName("n"), 0);
    EXPECT_EQ(textName(*number), "3");
    EXPECT_EQ(number->nameStores, 0);

    // A number beyond 32 bits is not cut to fit.
    EXPECT_EQ(number->setElementName(0x100000007ul), 0);
    EXPECT_EQ(number->getNameInt(), 3ul);

    // The same value again still counts as a store.
    EXPECT_EQ(number->setElementName(7ul), 1);
    EXPECT_EQ(number->setElementName(7ul), 1);
    EXPECT_EQ(number->nameStores, 2);

    text->release();
    number->release();
}

TEST(ElementName, WithoutOwner) {
    OwnerlessAddress address;
    EXPECT_EQ(textName(address), addressText(nullptr));
    EXPECT_EQ(address.getNameInt(), 0ul);

    OwnerlessText text;
    EXPECT_EQ(text.getNameInt(), 0ul);
    EXPECT_STREQ(text.traceId(), "");
}

TEST(ElementName, CopiesAreIndependent) {
    OwnerlessText original;
    original.setElementName("first");
    OwnerlessText copy(original);
    original.setElementName("second");
    EXPECT_EQ(textName(copy), "first");
    copy = original;
    original.setElementName("third");
    EXPECT_EQ(textName(copy), "second");
    OwnerlessText &same = copy;
    copy = same;
    EXPECT_EQ(textName(copy), "second");

    OwnerlessNumber number;
    number.setElementName(9ul);
    OwnerlessNumber numberCopy(number);
    number.setElementName(10ul);
    EXPECT_EQ(numberCopy.getNameInt(), 9ul);
    numberCopy = number;
    EXPECT_EQ(numberCopy.getNameInt(), 10ul);
}
