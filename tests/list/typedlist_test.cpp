// SPDX-License-Identifier: Apache-2.0
// The typed lists: number list, string list, lists of objects, and filling a
// string list from a string enumerator.
#include "list/list_test_support.h"

#include <vqcmn/oleauto.h>
#include <vqcmn/platform.h>
#include <vqcmn/typedlist.h>

#include <cstring>
#include <string>
#include <vector>

using namespace listtest;

namespace {

std::string textOf(const VQCmnString &text) {
    const char *chars = text;
    // The conversion can yield a null pointer, from which a std::string must not be built, so null
    // is treated as the empty text.
    return chars ? chars : "";
}

// Hands out its texts (UTF-16, in task memory) one at a time and records the
// calls made on it.
class TextEnumerator : public IEnumString {
public:
    explicit TextEnumerator(std::vector<std::u16string> texts) : texts_(std::move(texts)) {}

    HRESULT QueryInterface(const IID &, void **object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The comma expression counts the call and then returns a fixed 1. There is no real reference
    // count, since the tests keep the enumerator on the stack.
    ULONG AddRef() override { return ++calls, 1; }
    ULONG Release() override { return ++calls, 1; }
    HRESULT Next(ULONG count, LPOLESTR *texts, ULONG *fetched) override {
        ++calls;
        *fetched = 0;
        // At the end, fetched stays 0 and S_FALSE tells the caller to stop.
        if (count == 0 || next_ >= texts_.size()) {
            return S_FALSE;
        }
        const std::u16string &text = texts_[next_++];
        // The extra unit is for the terminating zero, so the empty text still gets a block of one
        // unit. The receiver owns the block and frees it with CoTaskMemFree.
        auto *copy = static_cast<OLECHAR *>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
        std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
        texts[0] = copy;
        *fetched = 1;
        // One text is handed out however many were asked for. By the COM rule S_OK means that the
        // full count was delivered, so a request for 4 gets one text and S_FALSE.
        return count == 1 ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG) override { return ++calls, E_NOTIMPL; }
    HRESULT Reset() override {
        ++calls;
        next_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumString **) override { return ++calls, E_NOTIMPL; }

    int calls = 0;

private:
    std::vector<std::u16string> texts_;
    std::size_t next_ = 0;
};

std::vector<std::string> texts(VQCmnStringList &list) {
    std::vector<std::string> result;
    // The list converts to its start position, which is null for an empty list and ends the loop
    // at once.
    for (tagVQCmnListPosition *position = list; position;) {
        result.push_back(textOf(list.GetNext(position)));
    }
    return result;
}

} // namespace

TEST(TypedList, NumberListKeepsAStoredZeroApartFromAMissingKey) {
    VQCmnDWORDList list;
    ASSERT_EQ(list.create(0x4021), 1);
    list.add(0ul, 7ul);
    unsigned long value = 99;
    // The form with an output argument returns whether the key exists and delivers the value apart
    // from that. The short form below returns 0 both for a stored 0 and for a missing key.
    EXPECT_EQ(list.findKey(7ul, &value), 1);
    EXPECT_EQ(value, 0ul);
    EXPECT_EQ(list.findKey(7ul), 0ul);
    value = 99;
    EXPECT_EQ(list.findKey(8ul, &value), 0);
    // A miss overwrites the output with 0, so the 99 from before must not survive.
    EXPECT_EQ(value, 0ul);
    EXPECT_EQ(list.findKey(8ul, nullptr), 0);
}

TEST(TypedList, NumberMap) {
    VQCmnDWORDList map;
    ASSERT_EQ(map.create(0x2021), 1);
    // The reported type has the bit 0x0200 set in addition to the 0x2021 that was asked for.
    EXPECT_EQ(map.getType(), 0x2221);
    for (unsigned long key = 0; key < 100; ++key) {
        EXPECT_EQ(map.add(key * 3, key), 1);
    }
    EXPECT_EQ(map.findKey(42ul), 126ul);
    // Key 42 held 42 * 3 = 126. The update replaces it without adding an entry, so the removal
    // below leaves 99 of the 100.
    EXPECT_EQ(map.update(5ul, 42ul), 1);
    EXPECT_EQ(map.findKey(42ul), 5ul);
    EXPECT_EQ(map.removeKey(42ul), 1);
    EXPECT_EQ(map.findKey(42ul, nullptr), 0);
    EXPECT_EQ(map.GetCount(), 99ul);
    // Keys come back with the values.
    unsigned long sum = 0;
    for (tagVQCmnListPosition *position = map.GetHeadPosition(); position;) {
        unsigned long key = 0;
        unsigned long value = map.getNext(position, &key);
        EXPECT_EQ(value, key * 3);
        sum += key;
    }
    // The keys 0 to 99 add up to 4950, and 42 was removed. The sum would also reveal an entry that
    // was skipped or visited twice.
    EXPECT_EQ(sum, 4950ul - 42ul);
}

TEST(TypedList, NumberListOperationsAndSecondNames) {
    VQCmnDWORDList list;
    EXPECT_TRUE(!list);
    ASSERT_EQ(list.create(), 1);
    EXPECT_FALSE(!list);
    EXPECT_EQ(list.getType(), 0x4011);
    EXPECT_EQ(list.IsEmpty(), 1);
    tagVQCmnListPosition *second = nullptr;
    list.add(1ul);
    second = list.AddTail(2ul);
    // The list now reads 0, 1, 2. The 0 is ordinary data, so after the pop below only the count of
    // 2 shows that an entry went.
    list.push(0ul);
    EXPECT_EQ(list.Find(2ul), second);
    EXPECT_EQ(list.getIndex(1), 1ul);
    EXPECT_EQ(list.getHead(), 0ul);
    EXPECT_EQ(list.pop(), 0ul);
    EXPECT_EQ(list.GetCount(), 2ul);
    EXPECT_EQ(list.RemoveAt(second), 1);
    EXPECT_EQ(list.removeObject(1ul), 1);
    // Both remaining entries have just been removed, so there is no head to take.
    EXPECT_EQ(list.RemoveHead(), 0);
    list.add(3ul);
    // clear empties the list but leaves it created, as the add of 4 further down relies on.
    list.clear();
    EXPECT_EQ(list.IsEmpty(), 1);
    // The class keeps its data kind.
    VQCmnDWORDList strings;
    // The string type is refused and the list stays uncreated, so the class never has to treat
    // string entries as numbers.
    EXPECT_EQ(strings.create(0x4013), 0);
    EXPECT_TRUE(!strings);

    // Handles from the list, by reference and by pointer.
    list.add(4ul);
    VQCmnDWORDList byPointer(&list);
    VQCmnDWORDList attached;
    attached.attach(&list);
    // Attaching null changes nothing: the handle still reaches the list, as the lookup of index 1
    // shows.
    attached.attach(nullptr);
    VQCmnDWORDList nothing(static_cast<VQCmnDWORDList *>(nullptr));
    EXPECT_TRUE(!nothing);
    // The entry added through one handle is seen through the other, because both refer to the same
    // list.
    byPointer.add(5ul);
    EXPECT_EQ(attached.getIndex(1), 5ul);
    VQCmnDWORDList copy;
    EXPECT_EQ(copy.clone(static_cast<VQCmnDWORDList *>(nullptr)), 0);
    EXPECT_EQ(copy.clone(&list), 1);
    EXPECT_EQ(copy.GetCount(), 2ul);
}

TEST(TypedList, StringList) {
    VQCmnStringList list;
    ASSERT_EQ(list.create(), 1);
    EXPECT_EQ(list.getType(), 0x4013);
    // pop of an empty list: the empty text, nothing removed.
    EXPECT_EQ(textOf(list.pop()), "");
    list.add("b");
    // push puts "a" in front of the "b" added before it. The calls around it cover plain C strings
    // and VQCmnString arguments alike.
    list.push("a");
    VQCmnString c("c");
    list.add(c);
    tagVQCmnListPosition *last = list.AddTail("d");
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Found by contents, not by address.
    EXPECT_EQ(list.findObject(VQCmnString("d")), last);
    EXPECT_EQ(list.Find(VQCmnString("x")), nullptr);
    EXPECT_EQ(list.removeObject(VQCmnString("b")), 1);
    // With "b" removed the list reads a, c, d, so index 1 is now "c".
    EXPECT_EQ(textOf(list.getIndex(1)), "c");
    EXPECT_EQ(textOf(list.pop()), "a");
    EXPECT_EQ(texts(list), (std::vector<std::string>{"c", "d"}));
    // What is handed out is a copy.
    VQCmnString head = list.getHead();
    head = "changed";
    EXPECT_EQ(textOf(list.getHead()), "c");
}

TEST(TypedList, StringMapByTextAndNumber) {
    VQCmnStringList byText;
    ASSERT_EQ(byText.create(0x2033), 1);
    byText.add(VQCmnString("one"), "1");
    // update replaces the text under a key that exists, "one" becoming "uno". For key "2", which
    // is missing, the next call adds an entry.
    byText.update(VQCmnString("uno"), "1");
    byText.update(VQCmnString("two"), "2");
    VQCmnString found("stale");
    EXPECT_EQ(byText.findKey("1", &found), 1);
    EXPECT_EQ(textOf(found), "uno");
    // A miss empties the output text, so the "uno" of the previous lookup cannot be taken for a
    // result.
    EXPECT_EQ(byText.findKey("3", &found), 0);
    EXPECT_EQ(textOf(found), "");
    EXPECT_EQ(textOf(byText.findKey("2")), "two");
    EXPECT_EQ(byText.removeKey("2"), 1);
    VQCmnString key;
    // Only key "1" is left after the removal, so a single getNext returns it and sets position to
    // null.
    tagVQCmnListPosition *position = byText.getStartPosition();
    EXPECT_EQ(textOf(byText.getNext(position, &key)), "uno");
    EXPECT_EQ(textOf(key), "1");
    EXPECT_EQ(position, nullptr);

    VQCmnStringList byNumber;
    ASSERT_EQ(byNumber.create(0x2023), 1);
    byNumber.add(VQCmnString("ten"), 10ul);
    EXPECT_EQ(textOf(byNumber.findKey(10ul)), "ten");
    // Without an output argument the call just tells whether the key is there.
    EXPECT_EQ(byNumber.findKey(10ul, nullptr), 1);
    // The number key of a text map matches nothing.
    EXPECT_EQ(byText.findKey(1ul, &found), 0);
}

// A typed walk asked for a key of the other kind than the list stores gets
// none: the list's own key would be written into storage of another type.
TEST(TypedList, WalkWithAKeyOfTheOtherKindFetchesNone) {
    VQCmnDWORDList numbers;
    ASSERT_EQ(numbers.create(0x4021), 1);
    numbers.add(1ul, 99ul);
    VQCmnStringList texts;
    ASSERT_EQ(texts.create(0x4033), 1);
    texts.add(VQCmnString("value"), "name");
    VQCmnList<NamedObject> objects;
    VQCmnListConfig objectConfig(0x4034);
    ASSERT_EQ(objects.create(&objectConfig), 1);
    auto *object = new NamedObject("leaf", 0x40);
    // The key "tag" is passed explicitly and differs from the object's own name "leaf", so the key
    // read back at the end shows which of the two was stored.
    objects.add(object, "tag");
    // The list's reference keeps the object alive from here on, so the pointer stays usable for
    // comparison until the list ends.
    object->release();

    // Both outputs start with marker values, so that a key written into either of them would be
    // noticed.
    VQCmnString textKey("kept");
    unsigned long numberKey = 7;
    tagVQCmnListPosition *position = numbers.getStartPosition();
    // The data is still returned when the key cannot be. Only the output argument is left alone.
    EXPECT_EQ(numbers.getNext(position, &textKey), 1ul);
    position = texts.getStartPosition();
    EXPECT_EQ(textOf(texts.getNext(position, &numberKey)), "value");
    position = objects.getStartPosition();
    EXPECT_EQ(objects.getNext(position, &numberKey), object);
    EXPECT_EQ(textOf(textKey), "kept");
    EXPECT_EQ(numberKey, 7ul);

    // The matching kind is still fetched.
    position = numbers.getStartPosition();
    EXPECT_EQ(numbers.getNext(position, &numberKey), 1ul);
    EXPECT_EQ(numberKey, 99ul);
    position = objects.getStartPosition();
    // The matching walk starts over from the first entry, since the walk before it had already
    // moved position past the only one.
    objects.getNext(position, &textKey);
    EXPECT_EQ(textOf(textKey), "tag");
}

// A text that cannot be copied out for the caller is not lost: pop keeps its
// entry, and findKey does not report an empty text as the one found.
TEST(TypedList, StringResultsThatCannotBeCopiedKeepTheEntry) {
    VQCmnStringList list;
    ASSERT_EQ(list.create(0x4033), 1);
    list.add(VQCmnString("first"), "1");
    list.add(VQCmnString("second"), "2");
    VQCmnString found("before");
    {
        // From the first allocation on, up to 1000 of them fail for as long as shortage exists.
        // The scope ends that before the entries are checked again.
        VQCmnTestAllocationFailures shortage(0, 1000);
        // The empty text looks like the pop of an empty list. The count of 2 below tells the two
        // cases apart.
        EXPECT_EQ(textOf(list.pop()), "");
        EXPECT_EQ(list.findKey("2", &found), 0);
    }
    EXPECT_EQ(list.getCount(), 2ul);
    EXPECT_EQ(textOf(list.pop()), "first");
    EXPECT_EQ(list.findKey("2", &found), 1);
    EXPECT_EQ(textOf(found), "second");
}

TEST(TypedList, ObjectListsHandOutReferencesOnlyFromLookups) {
    NamedObject::deleted = 0;
    auto *leaf = new NamedObject("leaf", 0x40);
    auto *other = new NamedObject("other", 0x50);
    {
        VQCmnList<NamedObject> children;
        // The flags combine as 0x2040 & 0x6040 = 0x2040, and adding 0x0314 gives 0x2354, the type
        // checked below.
        VQCmnListConfig config(static_cast<unsigned short>((0x2040 & 0x6040) | 0x0314));
        ASSERT_EQ(children.create(&config), 1);
        EXPECT_EQ(children.getType(), 0x2354);
        // No key is passed. The list asks the object for it, which is why the lookup by the name
        // "leaf" works later.
        EXPECT_EQ(children.add(leaf), 1);
        EXPECT_EQ(children.add(other), 1);
        EXPECT_EQ(leaf->getRefCount(), 2);

        NamedObject *found = children.findKey("leaf");
        EXPECT_EQ(found, leaf);
        EXPECT_EQ(leaf->getRefCount(), 3);
        found->release();
        EXPECT_EQ(children.findKey("nothing"), nullptr);

        // A temporary handle, as the element tree uses one: it locks at its
        // first operation and gives the lock back at its end.
        {
            VQCmnList<NamedObject> handle(&children);
            int walked = 0;
            for (tagVQCmnListPosition *position = handle.getStartPosition(); position;) {
                // The walk lends the pointer without adding a reference, so there is nothing to
                // release here. The count of 2 after the scope confirms it.
                NamedObject *child = handle.getNext(position);
                EXPECT_TRUE(child == leaf || child == other);
                ++walked;
            }
            EXPECT_EQ(walked, 2);
            EXPECT_EQ(handle.removeObject(other), 1);
            handle.autoUnlock();
        }
        EXPECT_EQ(leaf->getRefCount(), 2);
        EXPECT_EQ(other->getRefCount(), 1);

        // pop moves the list's reference to the caller. The count stays at 2 until that reference
        // is released.
        NamedObject *popped = children.pop();
        EXPECT_EQ(popped, leaf);
        EXPECT_EQ(leaf->getRefCount(), 2);
        popped->release();
        children.add(leaf);
        children.removeAll();
        EXPECT_EQ(leaf->getRefCount(), 1);
        // Objects only.
        VQCmnList<NamedObject> values;
        EXPECT_EQ(values.create(0x4011), 0);
    }
    // The test still has its own reference to each object, so the end of the list deletes neither.
    EXPECT_EQ(NamedObject::deleted, 0);
    leaf->release();
    other->release();
    EXPECT_EQ(NamedObject::deleted, 2);
}

TEST(TypedList, EnumStringAppendsEveryTextInOrder) {
    VQCmnStringList list;
    ASSERT_EQ(list.create(), 1);
    list.add("before");
    // The empty text in the middle must become an entry and not end the transfer. U+1F600 takes
    // two UTF-16 units, which have to be joined into one four-byte character.
    TextEnumerator enumerator({u"A", u"B", u"", u"\u20AC\u20AC\u20AC", u"\U0001F600x"});
    enumString2stringList(&enumerator, &list);
    // Three-byte and four-byte characters survive the conversion.
    EXPECT_EQ(texts(list), (std::vector<std::string>{"before", "A", "B", "", "\u20AC\u20AC\u20AC",
                                                     "\U0001F600x"}));

    TextEnumerator untouched({u"A"});
    enumString2stringList(&untouched, nullptr);
    // With no list to fill, the enumerator is not touched at all, not even by AddRef or Reset.
    EXPECT_EQ(untouched.calls, 0);
    enumString2stringList(nullptr, &list);
    EXPECT_EQ(list.getCount(), 6ul);

    // The enumerator is reset first, so a used one gives all its texts again.
    VQCmnStringList again;
    again.create();
    // The first transfer left this enumerator at its end. Without a Reset it would deliver
    // nothing, where all five texts are expected.
    enumString2stringList(&enumerator, &again);
    EXPECT_EQ(again.getCount(), 5ul);
}
