// The lock of an element's text name, and the helpers that keep its critical
// sections short.
//
// A reader/writer spin lock in one 32-bit word: readers count in the low
// bits, a writer holds the top bit, and a waiting writer sets the next bit so
// that a steady stream of browsing threads cannot starve a rename. It is the
// innermost lock of the element tree: taken under list locks, pool locks and
// the trace's lock, and nothing but the heap is called while it is held, so
// it can take part in no cycle.
#ifndef VQCMN_ELEMENT_NAME_GUARD_H
#define VQCMN_ELEMENT_NAME_GUARD_H

#include <vqcmn/string.h>

#include <atomic>
#include <cstdint>

namespace vqcmn::element {

void lockNameForReading(std::atomic<std::uint32_t> &guard) noexcept;
void unlockNameForReading(std::atomic<std::uint32_t> &guard) noexcept;
void lockNameForWriting(std::atomic<std::uint32_t> &guard) noexcept;
void unlockNameForWriting(std::atomic<std::uint32_t> &guard) noexcept;

class NameReadHold {
public:
    explicit NameReadHold(std::atomic<std::uint32_t> &g) : guard(g) { lockNameForReading(guard); }
    ~NameReadHold() { unlockNameForReading(guard); }
    NameReadHold(const NameReadHold &) = delete;
    NameReadHold &operator=(const NameReadHold &) = delete;

private:
    std::atomic<std::uint32_t> &guard;
};

class NameWriteHold {
public:
    explicit NameWriteHold(std::atomic<std::uint32_t> &g) : guard(g) { lockNameForWriting(guard); }
    ~NameWriteHold() { unlockNameForWriting(guard); }
    NameWriteHold(const NameWriteHold &) = delete;
    NameWriteHold &operator=(const NameWriteHold &) = delete;

private:
    std::atomic<std::uint32_t> &guard;
};

// Exchanges the texts of two strings without allocating, so that a new name
// is copied before the writer's lock is taken and a rename under memory
// pressure either fully happens or leaves the old name in place.
void swapTexts(VQCmnString &first, VQCmnString &second) noexcept;

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_NAME_GUARD_H
