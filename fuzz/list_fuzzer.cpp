// SPDX-License-Identifier: Apache-2.0
// Random operations on lists and maps of every data and key kind, checked
// against a model after each one: the entries (in order for lists, as a set
// for maps, whose walk order is the chains'), the count, and the reference
// count of every object. Some operations go through a second handle of the
// list, which locks by itself and gives the lock back at autoUnlock.
#include <vqcmn/list.h>
#include <vqcmn/object.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/testing.h>
#include <vqcmn/variant.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Few values and keys, so that entries with equal keys or equal data are common.
constexpr int kValues = 8;
constexpr int kKeys = 6;
// Every round walks and compares the whole list, so its length bounds the cost of a round. Adds
// and pushes stop at this size.
constexpr std::size_t kMaxEntries = 300;

// VQCMN_FUZZ_VERBOSE=1 prints every operation, to read a crash's input.
bool verbose() {
    // Read once and kept for the process. The variable just has to be set; its value is not looked
    // at.
    static const bool on = std::getenv("VQCMN_FUZZ_VERBOSE") != nullptr;
    return on;
}

// Aborting makes the fuzzer keep the input that led to the mismatch.
void check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "list model mismatch: %s\n", what);
        std::abort();
    }
}

// An object that can be filed under a number or a text, both derived from its index: object 2 has
// the keys 48 and "object2". Fuzz::ownKeyOf repeats these formulas for the model, so the two must
// change together.
class Keyed : public VQCmnObject {
public:
    explicit Keyed(int index)
        : VQCmnObject(TypeOTH), name_("object" + std::to_string(index)),
          number_(16ul * (index + 1)) {}
    int getKey(unsigned long &key) override {
        key = number_;
        return 1;
    }
    // 0 when the copy of the name ran out of memory.
    int getKey(VQCmnString &key) override {
        key = name_.c_str();
        // A failed copy leaves the string null. Returning 0 then lets the shortage operation see
        // an error and not an entry filed under a wrong key.
        return static_cast<const char *>(key) != nullptr;
    }
    int hasKey(unsigned long key) override { return key == number_; }
    int hasKey(const char *key) override { return VQCmnString::areEqual(key, name_.c_str()); }

private:
    std::string name_;
    unsigned long number_;
};

// (key, value index) in insertion order.
using Model = std::vector<std::pair<std::string, int>>;

// The data that all entries are made from. The test holds one reference to each object for the
// whole run. The lists must be gone before this is destroyed, or the release in the destructor
// does not give 0.
struct Values {
    Values() {
        for (int i = 0; i < kValues; ++i) {
            objects[i] = new Keyed(i);
            texts[i] = ("text" + std::to_string(i)).c_str();
            memory[i] = "memory" + std::to_string(i);
            // Even indexes hold numbers and odd ones texts, so both a plain and an allocated
            // VARIANT are used. The cast to long matters: the C++ type picks the VARIANT type, and
            // indexOf knows just VT_I4 and VT_BSTR.
            if (i % 2 == 0) {
                variants[i] = static_cast<long>(i);
            } else {
                variants[i] = ("variant" + std::to_string(i)).c_str();
            }
        }
    }
    ~Values() {
        for (Keyed *object : objects) {
            check(object->release() == 0, "object outlived its entries");
        }
    }
    Keyed *objects[kValues];
    VQCmnString texts[kValues];
    std::string memory[kValues];
    VQCmnVariant variants[kValues];
};

// Translates between indexes of values and keys, which the model stores, and the pointers the list
// interface takes and returns. What is right depends on the list's type. The Values object is held
// by reference and must outlive this one.
class Fuzz {
public:
    Fuzz(unsigned short type, Values &values) : type_(type), values_(values) {}

    unsigned short data() const { return type_ & DataMask; }
    unsigned short keyKind() const { return type_ & KeyMask; }
    bool isMap() const { return (type_ & Map) != 0; }
    // A map without stored keys files objects by their own keys.
    bool ownKeys() const { return keyKind() == KeyNone && isMap(); }
    // True when entries can be looked up by a key, whether it is stored in the entry or asked of
    // the object.
    bool keyed() const { return keyKind() != KeyNone || ownKeys(); }

    // The data argument of add, push, update and removeObject. Numbers travel in the pointer
    // itself (index 3 is 103, so never null), strings and variants by address, objects as they
    // are. Memory blocks give null here: they need a length and go through addMemory.
    void *dataOf(int index) {
        switch (data()) {
        case DataValue:
            return reinterpret_cast<void *>(static_cast<unsigned long>(100 + index));
        case DataString:
            return &values_.texts[index];
        case DataObject:
            return values_.objects[index];
        case DataVariant:
            return &values_.variants[index];
        default:
            return nullptr;
        }
    }

    // The reverse of dataOf. Strings, memory blocks and variants are compared by content, so it
    // does not matter where the list keeps them; objects must be the very same pointer. The values
    // differ from each other, so the first match is the right one.
    int indexOf(void *stored) const {
        for (int i = 0; i < kValues; ++i) {
            switch (data()) {
            case DataValue:
                if (reinterpret_cast<unsigned long>(stored) == 100ul + i) {
                    return i;
                }
                break;
            case DataString:
                if (VQCmnString::areEqual(*static_cast<VQCmnString *>(stored), values_.texts[i])) {
                    return i;
                }
                break;
            case DataObject:
                if (stored == values_.objects[i]) {
                    return i;
                }
                break;
            case DataMemory:
                // Compares up to the terminating zero, which is in the block because addMemory is
                // called with size() + 1.
                if (values_.memory[i] == static_cast<const char *>(stored)) {
                    return i;
                }
                break;
            case DataVariant: {
                const auto *variant = static_cast<const VARIANT *>(stored);
                const VARIANT &expected = values_.variants[i];
                // The type is compared first, because lVal and bstrVal share their storage in the
                // VARIANT and just one of them may be read.
                if (variant->vt == expected.vt &&
                    (variant->vt == VT_I4
                         ? variant->lVal == expected.lVal
                         : std::u16string(variant->bstrVal) == std::u16string(expected.bstrVal))) {
                    return i;
                }
                break;
            }
            default:
                break;
            }
        }
        check(false, "stored data of no known value");
        // Not reached, since check aborts; it gives the function a value on every path.
        return -1;
    }

    // The key argument of key number k and its model text.
    void *keyOf(int k, std::string &text) {
        // A number key is passed in the pointer itself: k = 2 gives 48, with "48" as its model
        // text. No key is 0, which would look like a null key.
        if (keyKind() == KeyNumber) {
            text = std::to_string(16ul * (k + 1));
            return reinterpret_cast<void *>(16ul * (k + 1));
        }
        // Kept in a member, so the returned pointer is still good after this method ends.
        keyTexts_[k] = "key" + std::to_string(k);
        text = keyTexts_[k];
        return keyTexts_[k].data();
    }
    std::string ownKeyOf(int index) const {
        return (type_ & ObjectTextKey) ? "object" + std::to_string(index)
                                       : std::to_string(16ul * (index + 1));
    }

    Model walk(VQCmnListHeader &list) const {
        Model entries;
        // next moves the position on and the list sets it to null after the last entry. An empty
        // list gives null at once.
        for (tagVQCmnListPosition *position = list.getStartPosition(); position;) {
            entries.push_back(next(list, position));
        }
        return entries;
    }
    std::pair<std::string, int> next(VQCmnListHeader &list, tagVQCmnListPosition *&position) const {
        std::string key;
        void *stored;
        // Maps filed by the objects' keys must be asked for the right kind too, although their
        // type has no key kind: a number unless ObjectTextKey is set.
        if (keyKind() == KeyNumber || (ownKeys() && !(type_ & ObjectTextKey))) {
            unsigned long number = 0;
            stored = list.getNext(position, KeyNumber, reinterpret_cast<void **>(&number));
            key = std::to_string(number);
        } else if (keyed()) {
            VQCmnString text;
            stored = list.getNext(position, KeyText, reinterpret_cast<void **>(&text));
            // Making a std::string from a null pointer is undefined, so a null key is read as an
            // empty one.
            key = static_cast<const char *>(text) ? static_cast<const char *>(text) : "";
        } else {
            // The key stays empty, as it does in the model of a list without keys. No reference is
            // released after getNext for objects; if it handed one out, expectReferences would
            // notice.
            stored = list.getNext(position);
        }
        return {key, indexOf(stored)};
    }

    // The model is taken by value, because it is sorted for maps while the caller's must keep the
    // order of adding, which modelIndex relies on. Sorting keeps duplicates, so entries that occur
    // twice must do so on both sides.
    void expectModel(VQCmnListHeader &list, Model model) const {
        Model entries = walk(list);
        if (isMap()) {
            std::sort(entries.begin(), entries.end());
            std::sort(model.begin(), model.end());
        }
        if (entries != model && verbose()) {
            for (const auto &[key, value] : entries) {
                std::fprintf(stderr, "  list  (%s, %d)\n", key.c_str(), value);
            }
            for (const auto &[key, value] : model) {
                std::fprintf(stderr, "  model (%s, %d)\n", key.c_str(), value);
            }
        }
        check(entries == model, "entries");
        check(list.getCount() == model.size(), "count");
        check(list.isEmpty() == (model.empty() ? 1 : 0), "isEmpty");
    }

    void expectReferences(const Model &first, const Model &second) const {
        if (data() != DataObject) {
            return;
        }
        for (int i = 0; i < kValues; ++i) {
            // The test's own reference, then one for each entry in either list. An object that is
            // in the list twice and was cloned along with it has 1 + 2 + 2 = 5.
            long held = 1;
            for (const Model *model : {&first, &second}) {
                held += std::count_if(model->begin(), model->end(),
                                      [i](const auto &entry) { return entry.second == i; });
            }
            check(values_.objects[i]->getRefCount() == held, "reference count");
        }
    }

    // The model index of the entry at index `at` of a walk made in the
    // model's state. A list walks in the model's order; a map walks chain by
    // chain, and within a chain (so among the entries of one key) in the
    // order of adding.
    std::size_t modelIndex(const Model &model, const Model &walked, std::size_t at) const {
        if (!isMap()) {
            check(at < model.size() && model[at] == walked[at], "walk out of step with the model");
            return at;
        }
        const std::string &key = walked[at].first;
        // Counts how many entries of the same key came earlier in the walk and then skips as many
        // in the model. With walked keys 32, 16, 32 and at = 2 that is one; in a model 16, 32, 32
        // the entry at 1 is passed over and 2 is returned.
        std::size_t earlier = 0;
        for (std::size_t i = 0; i < at; ++i) {
            earlier += walked[i].first == key;
        }
        for (std::size_t i = 0; i < model.size(); ++i) {
            // The count goes down just for entries of this key, because the right side is not
            // evaluated for others.
            if (model[i].first == key && earlier-- == 0) {
                check(model[i].second == walked[at].second, "chain out of order");
                return i;
            }
        }
        check(false, "walked entry not in model");
        return 0;
    }

    unsigned short type_;
    Values &values_;
    std::string keyTexts_[kKeys];
};

unsigned short pickType(FuzzedDataProvider &input) {
    static const unsigned short kinds[] = {DataValue, DataMemory, DataString, DataObject,
                                           DataVariant};
    const unsigned short data = input.PickValueInArray(kinds);
    unsigned short type = input.ConsumeBool() ? Map : List;
    unsigned short key = input.PickValueInArray({KeyNone, KeyNumber, KeyText});
    // A map needs a key for every entry, and just objects bring their own. Other data gets number
    // keys here.
    if ((type & Map) && key == KeyNone && data != DataObject) {
        key = KeyNumber;
    }
    type |= key | data;
    // Chooses between the two keys an object can give; it has no meaning for the other types made
    // here, so it is left out there.
    if ((type & Map) && key == KeyNone && input.ConsumeBool()) {
        type |= ObjectTextKey;
    }
    // Any combination of the three flags: 5 becomes 0x500 and sets the first and the third.
    type |= input.ConsumeIntegralInRange(0, 7) << 8; // Lock, Blocks, Counted
    return type;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    // Declared outside the block of the lists, so that both lists are destroyed first and the
    // objects can be checked for leftover references.
    Values values;
    Fuzz fuzz(pickType(input), values);
    {
        VQCmnListHeader list;
        // Not created here: until the first clone it is checked as an empty list, so walking and
        // counting must work on such a handle too.
        VQCmnListHeader copy;
        VQCmnListConfig config(fuzz.type_, input.ConsumeIntegralInRange<unsigned char>(0, 5),
                               input.ConsumeIntegralInRange<unsigned short>(0, 40));
        check(list.create(&config) == 1, "create");
        Model model;
        Model copyModel;

        while (input.remaining_bytes() > 0) {
            const int value = input.ConsumeIntegralInRange(0, kValues - 1);
            const int k = input.ConsumeIntegralInRange(0, kKeys - 1);
            const bool throughSecond = input.ConsumeBool();
            // A new handle to the same list in every round. What is done through it must be
            // visible through the first handle, which the checks at the end of the round use.
            VQCmnListHeader second(list);
            VQCmnListHeader &target = throughSecond ? second : list;
            std::string keyText;
            // Null for lists without keys and for maps filed by the objects' own keys. In the
            // latter case the model still needs the key, which is taken from the object below.
            void *key = fuzz.keyed() && !fuzz.ownKeys() ? fuzz.keyOf(k, keyText) : nullptr;
            if (fuzz.ownKeys()) {
                keyText = fuzz.ownKeyOf(value);
            }
            const int operation = input.ConsumeIntegralInRange(0, 13);
            if (verbose()) {
                std::fprintf(stderr, "type 0x%04X op %d value %d key %s%s\n", fuzz.type_, operation,
                             value, keyText.c_str(), throughSecond ? " (second handle)" : "");
            }
            switch (operation) {
            // Two numbers lead to an add, so lists grow more often than any one removal shrinks
            // them.
            case 0:
            case 1:
                if (model.size() < kMaxEntries) {
                    tagVQCmnListPosition *added;
                    if (fuzz.data() == DataMemory) {
                        std::string &text = values.memory[value];
                        // The terminating zero is stored as well, so indexOf can read the block as
                        // text.
                        added = target.addMemory(text.data(), text.size() + 1, key, fuzz.keyKind());
                    } else {
                        added = target.add(fuzz.dataOf(value), key, fuzz.keyKind());
                    }
                    check(added != nullptr, "add");
                    model.emplace_back(keyText, value);
                }
                break;
            case 2:
                // push takes neither a key nor a length, so just plain lists without keys and with
                // data other than memory blocks can use it. It puts the entry in front, where add
                // puts it at the end.
                if (!fuzz.isMap() && fuzz.keyKind() == KeyNone && fuzz.data() != DataMemory &&
                    model.size() < kMaxEntries) {
                    check(target.push(fuzz.dataOf(value)) != nullptr, "push");
                    model.emplace(model.begin(), keyText, value);
                }
                break;
            case 3:
                // Replaces the data of the first entry with the key and leaves later ones alone:
                // (key1, 2), (key1, 5) updated to 7 gives (key1, 7), (key1, 5). Without such an
                // entry it adds one. No size limit is needed, as there are at most eight different
                // keys to add.
                if (fuzz.keyed() && fuzz.data() != DataMemory) {
                    check(target.update(fuzz.dataOf(value), key, fuzz.keyKind()) != nullptr,
                          "update");
                    auto found = std::find_if(model.begin(), model.end(), [&](const auto &entry) {
                        return entry.first == keyText;
                    });
                    if (found != model.end()) {
                        found->second = value;
                    } else {
                        model.emplace_back(keyText, value);
                    }
                }
                break;
            case 4:
                if (fuzz.keyed()) {
                    // A lookup by the list's key kind, then one by the wrong kind.
                    void *lookup = key;
                    unsigned short kind = fuzz.keyKind();
                    if (fuzz.ownKeys()) {
                        kind = (fuzz.type_ & ObjectTextKey) ? KeyText : KeyNumber;
                        lookup = kind == KeyText ? static_cast<void *>(keyText.data())
                                                 : reinterpret_cast<void *>(16ul * (value + 1));
                    }
                    int found = 0;
                    void *stored = target.findKey(lookup, kind, &found);
                    auto expected =
                        std::find_if(model.begin(), model.end(),
                                     [&](const auto &entry) { return entry.first == keyText; });
                    check((found == 1) == (expected != model.end()), "findKey found");
                    if (found) {
                        check(fuzz.indexOf(stored) == expected->second, "findKey data");
                        // For objects, findKey hands out a reference that the caller must release;
                        // getNext and getIndex do not.
                        if (fuzz.data() == DataObject) {
                            static_cast<VQCmnObject *>(stored)->release();
                        }
                    }
                    const unsigned short wrong = kind == KeyText ? KeyNumber : KeyText;
                    // The same key in the other form: for number keys its digits as text, for text
                    // keys the pointer itself as the number. As found may still be 1 from the
                    // first lookup, the call must set it back to 0.
                    void *wrongKey =
                        wrong == KeyText ? static_cast<void *>(keyText.data()) : lookup;
                    target.findKey(wrongKey, wrong, &found);
                    check(found == 0, "a wrong key kind matched");
                }
                break;
            case 5:
                // Removes one entry, the first with this key, even when there are more. Maps filed
                // by the objects' own keys are left out.
                if (fuzz.keyed() && !fuzz.ownKeys()) {
                    auto expected =
                        std::find_if(model.begin(), model.end(),
                                     [&](const auto &entry) { return entry.first == keyText; });
                    check(target.removeKey(key, fuzz.keyKind()) ==
                              (expected != model.end() ? 1 : 0),
                          "removeKey");
                    if (expected != model.end()) {
                        model.erase(expected);
                    }
                }
                break;
            case 6:
                if (fuzz.data() == DataValue || fuzz.data() == DataString ||
                    fuzz.data() == DataObject) {
                    // The first entry in walk order that holds the value.
                    Model walked = fuzz.walk(list);
                    auto first = std::find_if(walked.begin(), walked.end(), [&](const auto &entry) {
                        return entry.second == value;
                    });
                    check(target.removeObject(fuzz.dataOf(value)) ==
                              (first != walked.end() ? 1 : 0),
                          "removeObject");
                    if (first != walked.end()) {
                        const std::size_t at = static_cast<std::size_t>(first - walked.begin());
                        model.erase(model.begin() + static_cast<std::ptrdiff_t>(
                                                        fuzz.modelIndex(model, walked, at)));
                    }
                }
                break;
            case 7: {
                // A walk that removes some entries right after visiting them.
                target.autoLock();
                Model visited;
                std::vector<std::size_t> removed;
                for (tagVQCmnListPosition *position = target.getStartPosition(); position;) {
                    // Remembered before next moves the position on. The walk already stands on the
                    // following entry when this one is removed, so it can continue.
                    tagVQCmnListPosition *at = position;
                    visited.push_back(fuzz.next(target, position));
                    if (input.ConsumeBool()) {
                        if (verbose()) {
                            std::fprintf(stderr, "  removeAt entry %zu (%s, %d)\n",
                                         visited.size() - 1, visited.back().first.c_str(),
                                         visited.back().second);
                        }
                        check(target.removeAt(at) == 1, "removeAt");
                        // The model is not changed during the walk, because modelIndex compares
                        // with the state in which the walk began. The indexes are collected and
                        // erased afterwards.
                        removed.push_back(fuzz.modelIndex(model, visited, visited.size() - 1));
                    }
                }
                // Sorted from high to low, so that erasing one entry does not move those still to
                // be erased: with 1 and 3, erasing 1 first would turn 3 into 2.
                std::sort(removed.rbegin(), removed.rend());
                for (std::size_t index : removed) {
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
                }
                check(visited.size() >= model.size(), "walk skipped entries");
                break;
            }
            case 8: {
                Model walked = fuzz.walk(list);
                // pop would hand over a copied memory block; not used here.
                const bool popping = input.ConsumeBool() && fuzz.data() != DataMemory;
                if (popping) {
                    void *popped = target.pop();
                    // Numbers and objects are handed over and their entry is removed. For strings
                    // and variants pop must return null and leave the list as it is, which the
                    // unchanged model checks later.
                    const bool hands = fuzz.data() == DataValue || fuzz.data() == DataObject;
                    if (walked.empty() || !hands) {
                        check(popped == nullptr, "pop");
                    } else {
                        check(fuzz.indexOf(popped) == walked.front().second, "pop data");
                        model.erase(model.begin() +
                                    static_cast<std::ptrdiff_t>(fuzz.modelIndex(model, walked, 0)));
                        // The popped object comes with a reference that now belongs to the caller.
                        if (fuzz.data() == DataObject) {
                            static_cast<VQCmnObject *>(popped)->release();
                        }
                    }
                } else {
                    check(target.removeHead() == (walked.empty() ? 0 : 1), "removeHead");
                    if (!walked.empty()) {
                        model.erase(model.begin() +
                                    static_cast<std::ptrdiff_t>(fuzz.modelIndex(model, walked, 0)));
                    }
                }
                break;
            }
            case 9:
                if (!fuzz.isMap()) {
                    // Goes up to two past the end on purpose. An index that is too large gives the
                    // last entry: with three entries, index 5 is read as 2.
                    const auto index =
                        input.ConsumeIntegralInRange<unsigned long>(0, model.size() + 2);
                    void *stored = target.getIndex(index);
                    if (model.empty()) {
                        check(stored == nullptr, "getIndex of an empty list");
                    } else {
                        check(fuzz.indexOf(stored) ==
                                  model[std::min<std::size_t>(index, model.size() - 1)].second,
                              "getIndex");
                    }
                }
                break;
            // The clone replaces whatever the copy held before. From then on the copy has a model
            // of its own, so later changes to the list must not show in it, and each object gains
            // the references of the copied entries.
            case 10:
                check(copy.clone(target) == 1, "clone");
                copyModel = model;
                break;
            case 11:
                target.removeAll();
                model.clear();
                break;
            case 12: {
                const unsigned short bits =
                    static_cast<unsigned short>(input.ConsumeIntegralInRange(0, 7) << 8);
                // Read before the call, because ensureType empties the list when it has to add a
                // flag and keeps the entries when all were set already.
                const bool missing = (list.getType() & bits) != bits;
                // The second handle lets go first, so that the type changes with just one handle
                // on the list. The autoUnlock and detach at the end of the round then run on a
                // handle without a list.
                second.detach();
                list.ensureType(bits);
                check((list.getType() & bits) == bits, "ensureType");
                if (missing) {
                    model.clear();
                }
                // The type has gained the flags, and all later decisions and the trace go by it.
                fuzz.type_ = list.getType();
                break;
            }
            case 13: {
                // An add, update or clone while memory runs out after a few
                // allocations, once or for good: the exception (code 1) and
                // the list as it was, or the whole operation. A clone that
                // fails leaves its target empty.
                const long passes = input.ConsumeIntegralInRange(0, 8);
                // The large number cannot be used up within one operation, so it stands for a
                // lasting shortage.
                const long failures = input.ConsumeBool() ? 1 : 1L << 30;
                const int which = input.ConsumeIntegralInRange(0, 2);
                // When an update is drawn for a list that cannot do one, nothing is called and the
                // round just checks that nothing changed.
                const bool updating = which == 1 && fuzz.keyed() && fuzz.data() != DataMemory;
                if ((which == 0 || updating) && model.size() >= kMaxEntries) {
                    break;
                }
                tagVQCmnListPosition *done = nullptr;
                int cloned = 0;
                bool threw = false;
                // Set right before the operation and taken back right after it, so the model's own
                // work below does not run under the shortage.
                VQCmnTestSetAllocationFailures(passes, failures);
                try {
                    if (which == 0 && fuzz.data() == DataMemory) {
                        std::string &text = values.memory[value];
                        done = target.addMemory(text.data(), text.size() + 1, key, fuzz.keyKind());
                    } else if (which == 0) {
                        done = target.add(fuzz.dataOf(value), key, fuzz.keyKind());
                    } else if (updating) {
                        done = target.update(fuzz.dataOf(value), key, fuzz.keyKind());
                    } else if (which == 2) {
                        cloned = copy.clone(target);
                    }
                } catch (const VQCmnException &error) {
                    threw = true;
                    check(error.code == 1, "out of memory is code 1");
                }
                // Read before the reset in the next line, for the trace.
                const long injected = VQCmnTestInjectedAllocationFailures();
                VQCmnTestSetAllocationFailures(0, 0);
                if (verbose()) {
                    std::fprintf(stderr, "  shortage after %ld (%s): %s, %ld injected, %s\n",
                                 passes, failures == 1 ? "once" : "lasting",
                                 which == 0   ? "add"
                                 : updating   ? "update"
                                 : which == 2 ? "clone"
                                              : "nothing",
                                 injected, threw ? "threw" : "returned");
                }
                if (which == 2) {
                    check(threw || cloned == 1, "clone");
                    // A clone that threw has still dropped the copy's earlier entries, so its
                    // model becomes empty and does not go back to the old one.
                    copyModel = threw ? Model() : model;
                } else if (!threw && which == 0) {
                    check(done != nullptr, "add under a shortage");
                    model.emplace_back(keyText, value);
                } else if (!threw && updating) {
                    check(done != nullptr, "update under a shortage");
                    auto found = std::find_if(model.begin(), model.end(), [&](const auto &entry) {
                        return entry.first == keyText;
                    });
                    if (found != model.end()) {
                        found->second = value;
                    } else {
                        model.emplace_back(keyText, value);
                    }
                }
                break;
            }
            }
            // The lock that the second handle may have taken is given back before the handle lets
            // go of the list and the checks walk it through the first one.
            second.autoUnlock();
            second.detach();
            fuzz.expectModel(list, model);
            // Checked in every round and not just after a clone, to show that work on the list
            // does not reach the copy.
            fuzz.expectModel(copy, copyModel);
            fuzz.expectReferences(model, copyModel);
        }
        list.destroy();
        copy.destroy();
        // With both lists destroyed each object must be back at the test's single reference, which
        // the destructor of Values then releases.
        fuzz.expectReferences({}, {});
    }
    return 0;
}
