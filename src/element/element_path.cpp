// SPDX-License-Identifier: Apache-2.0
// VQCmnElement: tree delimiters, paths, name validation and full names.
#include <vqcmn/element.h>

#include "element/element_path.h"
#include "element/element_text.h"
#include "element/memory_shortage.h"
#include "platform/os/kernel.h"
#include "platform/text/mb_text.h"
#include "sync/climb.h"

#include <cstring>

namespace {

// Without a root above, names are joined by DEL, which no sensible name holds.
constexpr char kDefaultDelimiter = 0x7F;
const char kDefaultDelimiters[] = {kDefaultDelimiter, 0};
const char kNoBadCharacters[] = "";

bool isAscii(const char *set) {
    for (; *set; ++set) {
        if (static_cast<unsigned char>(*set) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The first character of text that is in set; null for an empty set. The
// thread code pages (UTF-8, 1252) never hold an ASCII byte inside a
// character of several bytes, so a set of ASCII characters - every
// delimiter in practice - is found by a plain byte search (for the usual
// single delimiter the quickest one).
char *findAnyOf(char *text, const char *set) {
    if (!text || !set || !*set) {
        return nullptr;
    }
    if (set[1] == 0 && static_cast<unsigned char>(set[0]) < 0x80) {
        return std::strchr(text, set[0]);
    }
    if (isAscii(set)) {
        return std::strpbrk(text, set);
    }
    return const_cast<char *>(vqcmn::text::mbFindAnyOf(text, set));
}

std::size_t characterLength(const char *text) {
    std::size_t length = vqcmn::text::mbCharLength(text);
    return length ? length : 1;
}

} // namespace

namespace vqcmn::element {

bool holdsAnyOf(const char *text, const char *set) {
    return findAnyOf(const_cast<char *>(text), set) != nullptr;
}

} // namespace vqcmn::element

// The ancestors are climbed without references (sync/climb.h): a rename or
// an add asks several times, and a reference on the root would write the
// line that every lookup from the root reads. A thread already on a climb
// (the root's answer asks again) or without a state takes references.
char VQCmnElement::getTreeDelimiter(const char **delimiters, const char **badCharacters) {
    vqcmn::sync::ThreadState *state = vqcmn::sync::currentThreadState();
    if (state && !state->climbOpen) {
        vqcmn::sync::Climb climb(*state);
        VQCmnElement *ancestor = climb.step(parent);
        while (ancestor && !ancestor->is(Root)) {
            ancestor = climb.step(ancestor->parent);
        }
        if (ancestor) {
            return ancestor->getTreeDelimiter(delimiters, badCharacters);
        }
    } else {
        VQCmnElement *ancestor = getParentBranch();
        while (ancestor && !ancestor->is(Root)) {
            VQCmnElement *above = ancestor->getParentBranch();
            ancestor->release();
            ancestor = above;
        }
        if (ancestor) {
            char primary = ancestor->getTreeDelimiter(delimiters, badCharacters);
            ancestor->release();
            return primary;
        }
    }
    if (delimiters) {
        *delimiters = kDefaultDelimiters;
    }
    if (badCharacters) {
        *badCharacters = kNoBadCharacters;
    }
    return kDefaultDelimiter;
}

void VQCmnElement::reducePath(char *path, char *&head, char *&tail, int fromStart) {
    const char *delimiters = nullptr;
    getTreeDelimiter(&delimiters, nullptr);
    vqcmn::element::splitPath(path, delimiters, head, tail, fromStart);
}

namespace vqcmn::element {

void splitPath(char *path, const char *delimiters, char *&head, char *&tail, int fromStart) {
    char *split = nullptr;
    if (fromStart) {
        head = path;
        tail = nullptr;
        split = findAnyOf(path, delimiters);
    } else {
        head = nullptr;
        tail = path;
        for (char *found = findAnyOf(path, delimiters); found;) {
            split = found;
            found = findAnyOf(found + characterLength(found), delimiters);
        }
        if (!split) {
            return;
        }
        head = path;
    }
    if (split) {
        // A delimiter of several bytes is cut as a whole.
        std::size_t length = characterLength(split);
        for (std::size_t i = 0; i < length; ++i) {
            split[i] = 0;
        }
        tail = split + length;
    }
}

} // namespace vqcmn::element

long VQCmnElement::validateName(const char *name, int checkUnique) {
    if (!name) {
        return E_INVALIDARG;
    }
    const char *delimiters = nullptr;
    const char *badCharacters = nullptr;
    getTreeDelimiter(&delimiters, &badCharacters);
    if (!*name || vqcmn::element::holdsAnyOf(name, delimiters) ||
        vqcmn::element::holdsAnyOf(name, badCharacters)) {
        return E_INVALIDARG;
    }
    if (!checkUnique) {
        return S_OK;
    }
    VQCmnElement *above = getParentBranch();
    if (!above) {
        return S_OK;
    }
    long result = above->isUniqueChildName(name, this) ? S_OK : OPC_E_DUPLICATENAME;
    above->release();
    return result;
}

namespace {

// The full name, built from the element up: each name is appended with its
// bytes in reverse order, so that reversing the whole text once at the end
// puts the names in order from the top down, each the right way round. One
// block of the library heap, grown by doubling: linear in the length of the
// full name, whatever the depth.
class ReversedPath {
public:
    ReversedPath() = default;
    ReversedPath(const ReversedPath &) = delete;
    ReversedPath &operator=(const ReversedPath &) = delete;
    ~ReversedPath() { vqcmn::os::heapFree(text_); }

    // False when out of memory.
    bool append(const char *name, std::size_t length, char delimiter) {
        const std::size_t needed = length_ + (names_ > 0 ? 1 : 0) + length + 1;
        if (needed > room_ && !grow(needed)) {
            return false;
        }
        if (names_++ > 0) {
            text_[length_++] = delimiter;
        }
        for (std::size_t i = length; i > 0; --i) {
            text_[length_++] = name[i - 1];
        }
        return true;
    }

    // The names in order, the delimiter between them; the text is handed on.
    VQCmnString finish() {
        VQCmnString full;
        if (text_ == nullptr) {
            return full;
        }
        for (std::size_t i = 0, j = length_; i + 1 < j; ++i, --j) {
            const char swapped = text_[i];
            text_[i] = text_[j - 1];
            text_[j - 1] = swapped;
        }
        text_[length_] = '\0';
        full.adoptData(text_);
        text_ = nullptr;
        return full;
    }

private:
    bool grow(std::size_t needed) {
        std::size_t room = room_ > 0 ? room_ : 64;
        while (room < needed) {
            room *= 2;
        }
        char *grown = static_cast<char *>(vqcmn::os::heapRealloc(text_, room));
        if (grown == nullptr) {
            return false;
        }
        text_ = grown;
        room_ = room;
        return true;
    }

    char *text_ = nullptr;
    std::size_t names_ = 0;
    std::size_t length_ = 0;
    std::size_t room_ = 0;
};

} // namespace

// A name copy that runs out of memory anywhere on the way leaves no full name
// rather than a part of one.
VQCmnString VQCmnElement::getFullName() {
    vqcmn::element::ShortageWatch watch;
    VQCmnString own;
    getKey(own);
    const char delimiter = getTreeDelimiter(nullptr, nullptr);
    VQCmnElement *ancestor = getParentBranch();
    if (!ancestor) {
        return is(Root) || watch.happened() ? VQCmnString() : own;
    }
    ReversedPath path;
    bool complete = path.append(vqcmn::element::textOf(own), own.getLength(), delimiter);
    while (complete && ancestor && !ancestor->is(Root)) {
        VQCmnString name;
        ancestor->getKey(name);
        complete = !watch.happened() &&
                   path.append(vqcmn::element::textOf(name), name.getLength(), delimiter);
        VQCmnElement *above = ancestor->getParentBranch();
        ancestor->release();
        ancestor = above;
    }
    if (ancestor) {
        ancestor->release();
    }
    if (!complete || watch.happened()) {
        vqcmn::element::noteMemoryShortage();
        return VQCmnString();
    }
    return path.finish();
}
