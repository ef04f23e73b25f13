// SPDX-License-Identifier: Apache-2.0
// Small fixtures for the list tests: a made list, a keyed object that counts its deletion,
// a counting interface, an owned record, and walks that check a list's shape.
#ifndef VQCMN_TESTS_LIST_TEST_SUPPORT_H
#define VQCMN_TESTS_LIST_TEST_SUPPORT_H

#include <vqcmn/list.h>
#include <vqcmn/object.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace listtest {

// A list of the given type made for one test (10 entries a block).
struct Made {
    explicit Made(unsigned short type, unsigned short chains = 17) {
        VQCmnListConfig config(type, 10, chains);
        EXPECT_EQ(list.create(&config), 1);
    }
    VQCmnListHeader list;
};

// An object with a name (text key) and a number (number key); keyless objects
// answer no key type at all. A name it could not copy is reported (getKey 0),
// as a well-behaved object under a memory shortage does.
class NamedObject : public VQCmnObject {
public:
    NamedObject(const char *name, unsigned long number, bool keyless = false)
        : VQCmnObject(TypeOTH), name_(name), number_(number), keyless_(keyless) {}

    int getKey(unsigned long &key) override {
        key = number_;
        return 1;
    }
    int getKey(VQCmnString &key) override {
        key = name_.c_str();
        return static_cast<const char *>(key) != nullptr;
    }
    int hasKey(unsigned long key) override { return key == number_; }
    int hasKey(const char *key) override { return VQCmnString::areEqual(key, name_.c_str()); }
    int hasKeyType(unsigned long keyType) override {
        return !keyless_ && (keyType == 1 || keyType == 2);
    }

    static std::atomic<int> deleted;

protected:
    ~NamedObject() override { ++deleted; }

private:
    std::string name_;
    unsigned long number_;
    bool keyless_;
};

inline std::atomic<int> NamedObject::deleted{0};

// Counts AddRef and Release; never deletes itself.
class CountingUnknown : public IUnknown {
public:
    HRESULT QueryInterface(const IID &, void **object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++count); }
    ULONG Release() override { return static_cast<ULONG>(--count); }

    int count = 1;
};

// A record that counts its destruction.
class OwnedRecord : public VQCmnData {
public:
    explicit OwnedRecord(int *destroyed) : destroyed_(destroyed) {}
    ~OwnedRecord() override { ++*destroyed_; }

private:
    int *destroyed_;
};

inline void *asData(unsigned long value) {
    return reinterpret_cast<void *>(value);
}
inline unsigned long asValue(void *data) {
    return reinterpret_cast<unsigned long>(data);
}
inline void *asKey(const char *text) {
    return const_cast<char *>(text);
}

// The data of every entry in walk order.
inline std::vector<unsigned long> walkValues(VQCmnListHeader &list) {
    std::vector<unsigned long> values;
    for (tagVQCmnListPosition *position = list.getStartPosition(); position;) {
        values.push_back(asValue(list.getNext(position)));
    }
    return values;
}

// The number key of every entry in walk order.
inline std::vector<unsigned long> walkNumberKeys(VQCmnListHeader &list) {
    std::vector<unsigned long> keys;
    for (tagVQCmnListPosition *position = list.getStartPosition(); position;) {
        unsigned long key = 0;
        list.getNext(position, KeyNumber, reinterpret_cast<void **>(&key));
        keys.push_back(key);
    }
    return keys;
}

// The texts of a DataString list in walk order.
inline std::vector<std::string> walkTexts(VQCmnListHeader &list) {
    std::vector<std::string> texts;
    for (tagVQCmnListPosition *position = list.getStartPosition(); position;) {
        auto *text = static_cast<VQCmnString *>(list.getNext(position));
        const char *chars = *static_cast<const VQCmnString *>(text);
        texts.emplace_back(chars ? chars : "");
    }
    return texts;
}

inline unsigned long walkCount(VQCmnListHeader &list) {
    unsigned long count = 0;
    for (tagVQCmnListPosition *position = list.getStartPosition(); position;
         list.getNext(position)) {
        ++count;
    }
    return count;
}

// Runs action with the n-th allocation failing, for n = 0, 1, ... until the
// action gets through without a failure; check runs after each failure.
// Each failure must be the library's out-of-memory exception.
template <class Setup, class Action, class Check>
void forEachAllocationFailure(Setup setup, Action action, Check check) {
    for (long passes = 0;; ++passes) {
        auto state = setup();
        bool threw = false;
        long injected = 0;
        {
            VQCmnTestAllocationFailures failures(passes, 1);
            try {
                action(state);
            } catch (const VQCmnException &error) {
                threw = true;
                EXPECT_EQ(error.code, 1ul);
                EXPECT_STREQ(static_cast<const char *>(error.text), "Out of memory");
            }
            injected = failures.injected();
        }
        check(state, threw);
        if (injected == 0) {
            EXPECT_FALSE(threw);
            return;
        }
        ASSERT_LT(passes, 1000) << "the action never got through";
    }
}

} // namespace listtest

#endif // VQCMN_TESTS_LIST_TEST_SUPPORT_H
