// The lock of an element's text name.
//
// A reader/writer spin lock in one 32-bit word: readers count in the low
// bits, a writer holds the top bit, and a waiting writer sets the next bit so
// that a steady stream of browsing threads cannot starve a rename. It is the
// innermost lock of the element tree: taken under list locks, pool locks and
// the trace's lock, and nothing but the heap is called while it is held, so
// it can take part in no cycle.
#ifndef VQCMN_ELEMENT_NAME_GUARD_H
#define VQCMN_ELEMENT_NAME_GUARD_H

#include <atomic>
#include <cstdint>

namespace vqcmn::element {

void lockNameForReading(std::atomic<std::uint32_t> &guard) noexcept;
void unlockNameForReading(std::atomic<std::uint32_t> &guard) noexcept;
void lockNameForWriting(std::atomic<std::uint32_t> &guard) noexcept;
void unlockNameForWriting(std::atomic<std::uint32_t> &guard) noexcept;

// Holds the guard for one scope, for reading or for writing.
template <void (*lockGuard)(std::atomic<std::uint32_t> &) noexcept,
          void (*unlockGuard)(std::atomic<std::uint32_t> &) noexcept>
class NameHold {
public:
    explicit NameHold(std::atomic<std::uint32_t> &g) : guard(g) { lockGuard(guard); }
    ~NameHold() { unlockGuard(guard); }
    NameHold(const NameHold &) = delete;
    NameHold &operator=(const NameHold &) = delete;

private:
    std::atomic<std::uint32_t> &guard;
};

using NameReadHold = NameHold<lockNameForReading, unlockNameForReading>;
using NameWriteHold = NameHold<lockNameForWriting, unlockNameForWriting>;

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_NAME_GUARD_H
