// SPDX-License-Identifier: Apache-2.0
// VQCmnString: construction, assignment, joining and the buffer.
//
// Every operation that changes the text builds the new block completely
// before it releases the old one, so that arguments pointing into the
// string's own text stay readable while they are copied.
#include <vqcmn/string.h>

#include "string/text_block.h"

#include <cstring>

using vqcmn::text::copyText;
using vqcmn::text::lengthOf;

namespace {

// A view without data stays null, as a null pointer does; a NUL inside ends
// the text, since nothing behind it could be read back.
char *copyOfView(std::string_view text) noexcept {
    if (text.data() == nullptr) {
        return nullptr;
    }
    const void *end = std::memchr(text.data(), '\0', text.size());
    const std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const char *>(end) - text.data()) : text.size();
    return copyText(text.data(), length);
}

} // namespace

VQCmnString::VQCmnString() : data(nullptr) {}

VQCmnString::VQCmnString(const char *text)
    : data(text ? copyText(text, lengthOf(text)) : nullptr) {}

VQCmnString::VQCmnString(char c) : data(copyText(&c, c == '\0' ? 0 : 1)) {}

VQCmnString::VQCmnString(const VQCmnString &other)
    : data(other.data ? copyText(other.data, lengthOf(other.data)) : nullptr) {}

VQCmnString::VQCmnString(const VQCmnString *other) : VQCmnString(other ? other->data : nullptr) {}

VQCmnString::VQCmnString(std::string_view text) : data(copyOfView(text)) {}

VQCmnString::~VQCmnString() {
    vqcmn::os::heapFree(data);
}

void VQCmnString::empty() {
    setData(nullptr);
}

const VQCmnString &VQCmnString::operator=(const VQCmnString &other) {
    return *this = other.data;
}

const VQCmnString &VQCmnString::operator=(VQCmnString &&other) noexcept {
    if (&other != this) {
        setData(other.detachData());
    }
    return *this;
}

const VQCmnString &VQCmnString::operator=(const char *text) {
    setData(text ? copyText(text, lengthOf(text)) : nullptr);
    return *this;
}

const VQCmnString &VQCmnString::operator=(char c) {
    setData(copyText(&c, c == '\0' ? 0 : 1));
    return *this;
}

const VQCmnString &VQCmnString::operator=(std::string_view text) {
    // The copy is made first: the view may show this string's own text.
    setData(copyOfView(text));
    return *this;
}

VQCmnString VQCmnString::operator+(const VQCmnString &other) {
    return *this + other.data;
}

VQCmnString VQCmnString::operator+(const char *text) {
    VQCmnString joined;
    joined.setData(addData(text, lengthOf(text)));
    return joined;
}

VQCmnString VQCmnString::operator+(char c) {
    VQCmnString joined;
    joined.setData(addData(&c, 1));
    return joined;
}

const VQCmnString &VQCmnString::operator+=(const VQCmnString &other) {
    return *this += other.data;
}

const VQCmnString &VQCmnString::operator+=(const char *text) {
    if (text) {
        setData(addData(text, lengthOf(text)));
    }
    return *this;
}

const VQCmnString &VQCmnString::operator+=(char c) {
    setData(addData(&c, 1));
    return *this;
}

VQCmnString::operator char *() {
    return data;
}

VQCmnString::operator const char *() const {
    return data;
}

unsigned long VQCmnString::getLength() const {
    return lengthOf(data);
}

int VQCmnString::isEmpty() const {
    return data == nullptr || data[0] == '\0';
}

char *VQCmnString::getBuffer(unsigned long length) {
    const std::size_t current = lengthOf(data);
    // A length whose NUL does not fit in the address space cannot be served;
    // handing back the old block would promise room that is not there.
    if (length == static_cast<unsigned long>(-1)) {
        return nullptr;
    }
    if (current < length + 1) {
        char *block = vqcmn::text::allocateBlock(length + 1);
        if (!block) {
            return nullptr;
        }
        std::memcpy(block, data ? data : "", current + 1);
        setData(block);
    }
    return data;
}

char *VQCmnString::addData(const char *source, unsigned long count) const {
    if (!source && count != 0) {
        return nullptr;
    }
    const std::size_t current = lengthOf(data);
    std::size_t size = 0;
    if (__builtin_add_overflow(current, count, &size) || __builtin_add_overflow(size, 1, &size)) {
        return nullptr;
    }
    char *block = vqcmn::text::allocateBlock(size);
    if (block) {
        if (current != 0) {
            std::memcpy(block, data, current);
        }
        if (count != 0) {
            std::memcpy(block + current, source, count);
        }
        block[current + count] = '\0';
    }
    return block;
}

void VQCmnString::setData(char *block) {
    char *old = data;
    data = block;
    vqcmn::os::heapFree(old);
}

void VQCmnString::swap(VQCmnString &other) noexcept {
    char *mine = data;
    data = other.data;
    other.data = mine;
}

char *VQCmnString::detachData() noexcept {
    char *block = data;
    data = nullptr;
    return block;
}

void VQCmnString::adoptData(char *block) noexcept {
    setData(block);
}
