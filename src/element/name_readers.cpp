// SPDX-License-Identifier: Apache-2.0
// Hazard slots for the readers of text names.
#include "element/name_readers.h"

#include "platform/os/kernel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace vqcmn::element {

namespace {

// The text pointer of a string, which readers load and renames swap as one
// word.
struct TextWord : VQCmnString {
    static std::atomic_ref<char *> of(const VQCmnString &text) {
        return std::atomic_ref<char *>(const_cast<VQCmnString &>(text).*(&TextWord::data));
    }
};

struct alignas(64) Slot {
    std::atomic<const char *> reading{nullptr};
    std::atomic<bool> taken{false};
    Slot *next = nullptr;
};

// Enough for the threads of most servers without any allocation; more come
// from the heap and stay for reuse.
constexpr int kFixedSlots = 256;
Slot fixedSlots[kFixedSlots];
std::atomic<int> fixedInUse{0};
std::atomic<Slot *> extraSlots{nullptr};

Slot *takeFreeSlot() {
    int used = fixedInUse.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        bool expected = false;
        if (!fixedSlots[i].taken.load(std::memory_order_relaxed) &&
            fixedSlots[i].taken.compare_exchange_strong(expected, true,
                                                        std::memory_order_acquire)) {
            return &fixedSlots[i];
        }
    }
    for (Slot *slot = extraSlots.load(std::memory_order_acquire); slot; slot = slot->next) {
        bool expected = false;
        if (!slot->taken.load(std::memory_order_relaxed) &&
            slot->taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            return slot;
        }
    }
    return nullptr;
}

// A slot not used before, or null when another thread took the one counted
// in (the caller looks again). Counted in before it is used, so a rename's
// scan that misses it ran before its reader confirmed the name (see
// readName), and that reader sees the new block.
Slot *newSlot() {
    int index = fixedInUse.load(std::memory_order_seq_cst);
    while (index < kFixedSlots) {
        if (fixedInUse.compare_exchange_weak(index, index + 1, std::memory_order_seq_cst)) {
            bool expected = false;
            return fixedSlots[index].taken.compare_exchange_strong(expected, true,
                                                                   std::memory_order_acquire)
                       ? &fixedSlots[index]
                       : nullptr;
        }
    }
    void *place = std::aligned_alloc(alignof(Slot), sizeof(Slot));
    if (!place) {
        return nullptr;
    }
    Slot *slot = new (place) Slot();
    slot->taken.store(true, std::memory_order_relaxed);
    Slot *head = extraSlots.load(std::memory_order_relaxed);
    do {
        slot->next = head;
    } while (!extraSlots.compare_exchange_weak(head, slot, std::memory_order_seq_cst));
    return slot;
}

// The calling thread's slot, given back when the thread ends.
struct SlotHolder {
    Slot *slot = nullptr;
    ~SlotHolder() {
        if (slot) {
            slot->reading.store(nullptr, std::memory_order_release);
            slot->taken.store(false, std::memory_order_release);
        }
    }
};
thread_local SlotHolder holder;

Slot *ownSlot() {
    while (!holder.slot) {
        Slot *slot = takeFreeSlot();
        if (!slot) {
            slot = newSlot();
        }
        if (!slot) {
            // Every slot busy and no memory for another: one comes free.
            if (fixedInUse.load(std::memory_order_relaxed) >= kFixedSlots) {
                std::this_thread::yield();
            }
            continue;
        }
        holder.slot = slot;
    }
    return holder.slot;
}

void waitUntilUnread(const char *block) {
    auto waitFor = [block](Slot &slot) {
        for (unsigned spins = 0; slot.reading.load(std::memory_order_seq_cst) == block; ++spins) {
            if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else {
                std::this_thread::yield();
            }
        }
    };
    int used = fixedInUse.load(std::memory_order_seq_cst);
    for (int i = 0; i < used; ++i) {
        waitFor(fixedSlots[i]);
    }
    for (Slot *slot = extraSlots.load(std::memory_order_seq_cst); slot; slot = slot->next) {
        waitFor(*slot);
    }
}

} // namespace

bool readName(const VQCmnString &name, VQCmnString &target) noexcept {
    Slot *slot = ownSlot();
    std::atomic_ref<char *> word = TextWord::of(name);
    char *text = word.load(std::memory_order_acquire);
    // Announced, then confirmed still in place: a rename that swaps it out
    // after this sees the announcement and waits.
    for (;;) {
        slot->reading.store(text, std::memory_order_seq_cst);
        char *now = word.load(std::memory_order_seq_cst);
        if (now == text) {
            break;
        }
        text = now;
    }
    bool copied = true;
    char *block = nullptr;
    if (text && *text) {
        std::size_t size = std::strlen(text) + 1;
        block = static_cast<char *>(os::heapAlloc(size));
        if (block) {
            std::memcpy(block, text, size);
        } else {
            copied = false;
        }
    }
    slot->reading.store(nullptr, std::memory_order_release);
    target.adoptData(block);
    return copied;
}

char *publishName(VQCmnString &name, char *block) noexcept {
    char *old = TextWord::of(name).exchange(block, std::memory_order_seq_cst);
    if (old) {
        waitUntilUnread(old);
    }
    return old;
}

} // namespace vqcmn::element
