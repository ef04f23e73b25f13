// SPDX-License-Identifier: Apache-2.0
// The readers of text names and the renames that wait for them.
#include "element/name_readers.h"

#include "list/engine.h"
#include "platform/os/kernel.h"
#include "sync/thread_state.h"

#include <atomic>
#include <cstring>

namespace vqcmn::element {

namespace {

using sync::ThreadState;

// The text pointer of a string, which readers load and renames swap as one
// word.
struct TextWord : VQCmnString {
    static std::atomic_ref<char *> of(const VQCmnString &text) {
        return std::atomic_ref<char *>(const_cast<VQCmnString &>(text).*(&TextWord::data));
    }
};

// The state whose line announces what the calling thread reads: its own,
// else one borrowed for this call.
class Reader {
public:
    explicit Reader(ThreadState *own) noexcept
        : state(own ? own : sync::borrowThreadState()), borrowed(own ? nullptr : state) {}
    ~Reader() {
        state->readingName.store(nullptr, std::memory_order_release);
        if (borrowed) {
            sync::returnBorrowedState(borrowed);
        }
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Announces name's block, confirmed still in place: a rename that swaps
    // it out after this sees the announcement and waits.
    const char *announce(const VQCmnString &name) noexcept {
        std::atomic_ref<char *> word = TextWord::of(name);
        char *text = word.load(std::memory_order_acquire);
        for (;;) {
            state->readingName.store(text, std::memory_order_seq_cst);
            char *now = word.load(std::memory_order_seq_cst);
            if (now == text) {
                return text;
            }
            text = now;
        }
    }

private:
    ThreadState *state;
    ThreadState *borrowed;
};

void waitUntilUnread(const char *block) {
    sync::prefetchThreadStates();
    sync::forEachThreadState([block](ThreadState &state) {
        for (unsigned spins = 0; state.readingName.load(std::memory_order_seq_cst) == block;
             ++spins) {
            if (spins < 64) {
                os::cpuPause();
            } else {
                os::yieldProcessor();
            }
        }
    });
}

} // namespace

bool readName(const VQCmnString &name, VQCmnString &target) noexcept {
    bool copied = true;
    char *block = nullptr;
    {
        Reader reader(sync::currentThreadState());
        const char *text = reader.announce(name);
        if (text && *text) {
            std::size_t size = std::strlen(text) + 1;
            block = static_cast<char *>(os::heapAlloc(size));
            if (block) {
                std::memcpy(block, text, size);
            } else {
                copied = false;
            }
        }
    }
    target.adoptData(block);
    return copied;
}

bool nameEquals(const VQCmnString &name, const char *text) noexcept {
    return nameEquals(name, text, sync::currentThreadState());
}

bool nameEquals(const VQCmnString &name, const char *text, sync::ThreadState *state) noexcept {
    // Bytes, with null equal to "", as areEqual compares in both code pages.
    Reader reader(state);
    const char *own = reader.announce(name);
    return std::strcmp(own ? own : "", text ? text : "") == 0;
}

bool copyNameInto(const VQCmnString &name, char *buffer, std::size_t size,
                  sync::ThreadState *state) noexcept {
    Reader reader(state);
    const char *text = reader.announce(name);
    if (!text) {
        text = "";
    }
    const std::size_t length = std::strlen(text);
    if (length >= size) {
        return false;
    }
    std::memcpy(buffer, text, length + 1);
    return true;
}

std::uint32_t nameHash(const VQCmnString &name, sync::ThreadState *state) noexcept {
    Reader reader(state);
    return VQCmnListEngine::hashText(reader.announce(name));
}

char *publishName(VQCmnString &name, char *block) noexcept {
    char *old = TextWord::of(name).exchange(block, std::memory_order_seq_cst);
    if (old) {
        waitUntilUnread(old);
    }
    return old;
}

} // namespace vqcmn::element
