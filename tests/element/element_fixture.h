// SPDX-License-Identifier: Apache-2.0
// Element classes and helpers shared by the element tree's tests.
//
// Every test element counts itself in liveElements(), so a test can tell that
// a tree it took apart left nothing behind. The classes name themselves in
// their constructors, as a server's element classes would.
#ifndef VQCMN_TESTS_ELEMENT_FIXTURE_H
#define VQCMN_TESTS_ELEMENT_FIXTURE_H

#include <vqcmn/element.h>
#include <vqcmn/trace.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace elementtest {

inline std::atomic<int> &liveElements() {
    static std::atomic<int> count{0};
    return count;
}

// Counts the elements alive; a base listed first so that it outlives the rest.
struct LiveCount {
    LiveCount() { ++liveElements(); }
    ~LiveCount() { --liveElements(); }
    LiveCount(const LiveCount &) = delete;
    LiveCount &operator=(const LiveCount &) = delete;
};

// A leaf (or any childless element) named by text.
class TextLeaf : public LiveCount, public VQCmnElement, public VQCmnElementNameString {
public:
    explicit TextLeaf(const char *text, unsigned long type = Leaf) : VQCmnElement(type) {
        setElementName(text);
    }
    using VQCmnElementNameString::setElementName;
    int nameStores = 0;

protected:
    void onSetName() override { ++nameStores; }
};

// A leaf named by number.
class NumberLeaf : public LiveCount, public VQCmnElement, public VQCmnElementNameInt {
public:
    explicit NumberLeaf(unsigned long number, unsigned long type = Leaf) : VQCmnElement(type) {
        setElementName(number);
    }
    using VQCmnElementNameInt::setElementName;
    int nameStores = 0;

protected:
    void onSetName() override { ++nameStores; }
};

// Named by its own address.
class AddressLeaf : public LiveCount, public VQCmnElement {
public:
    explicit AddressLeaf(unsigned long type = Leaf) : VQCmnElement(type) {}
    using VQCmnElementIName::setElementName;
};

// A branch with all three lists; by default leaves and branches in maps filed
// by text, additional elements in a list.
class TextBranch : public LiveCount,
                   public VQCmnElement,
                   public VQCmnElementNameString,
                   public VQCmnElementListLeafBranchAdditional {
public:
    explicit TextBranch(const char *text, unsigned long type = Branch,
                        unsigned short leafType = 0x2040, unsigned short branchType = 0x2040,
                        unsigned short additionalType = 0x4000)
        : VQCmnElement(type),
          VQCmnElementListLeafBranchAdditional(leafType, branchType, additionalType) {
        setElementName(text);
    }
    int trustNames = 0;
    int parentChanges = 0;

protected:
    int trustUniqueChilds() override { return trustNames; }
    void onSetParentBranch() override { ++parentChanges; }
};

// A root that decides the tree's delimiters: '.' first, '/' as well, and
// names must not hold '*' or '?'.
class DottedRoot : public TextBranch {
public:
    explicit DottedRoot(const char *text = "root") : TextBranch(text, Root | Branch) {}
    char getTreeDelimiter(const char **delimiters, const char **badCharacters) override {
        if (delimiters) {
            *delimiters = "./";
        }
        if (badCharacters) {
            *badCharacters = "*?";
        }
        return '.';
    }
};

// The delimiter of trees without a root of their own.
inline std::string del(const std::string &left, const std::string &right) {
    return left + '\x7F' + right;
}

inline std::string str(const VQCmnString &text) {
    const char *chars = text;
    return chars ? chars : "";
}

// What "%p" makes of an address, as element names and identifiers show it.
inline std::string addressText(const void *address) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", address);
    return buffer;
}

// Releases the test's own references.
template <typename... Elements> void releaseAll(Elements *...elements) {
    (elements->release(), ...);
}

// Releases the caller's reference of a find; the pointer for comparison.
inline VQCmnElement *dropRef(VQCmnElement *found) {
    if (found) {
        found->release();
    }
    return found;
}

// Collects the trace lines while it is installed.
class LineCollector : public VQCmnTraceHandler {
public:
    void onTrace(const char *line, unsigned short, unsigned long, const char *objectId,
                 const char *text) override {
        std::lock_guard<std::mutex> hold(guard);
        lines.emplace_back(line);
        ids.emplace_back(objectId ? objectId : "");
        texts.emplace_back(text ? text : "");
    }
    std::vector<std::string> texts;
    std::vector<std::string> ids;
    std::vector<std::string> lines;
    std::mutex guard;
};

} // namespace elementtest

#endif // VQCMN_TESTS_ELEMENT_FIXTURE_H
