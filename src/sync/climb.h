// SPDX-License-Identifier: Apache-2.0
// Climbs: reading the ancestors of an element without references.
//
// A thread that holds a reference on an element reaches its ancestors
// through the parent links, and each link keeps its target alive only while
// it stays. A reference per ancestor would write the ancestor's count, which
// shares a line with what every lookup through the ancestor reads, so a
// climb names the ancestor in a place of the thread's state instead, reads
// the link again and goes on only if it still points there. The last
// release of an object waits, before it deletes the object, until no other
// thread names it (awaitClimbers).
//
// Why that is enough: a climber counts itself in climbsUnderway, names the
// target and reads the link again, all sequentially consistent; an unlink
// stores the link sequentially consistent before it gives its reference
// back. So when the climber read the old link, the count and the name come
// before the unlink, and a last release, which comes after the unlink's
// release of its reference, sees both.
#ifndef VQCMN_SYNC_CLIMB_H
#define VQCMN_SYNC_CLIMB_H

#include "sync/thread_state.h"

#include <atomic>

namespace vqcmn::sync {

// Climbs under way in the process, so that a last release learns with one
// load that it need not look at the threads' places. On a line of its own:
// the globals beside it are read by every reference count change.
struct alignas(64) ClimbCount {
    std::atomic<long> value{0};
};
extern ClimbCount climbsUnderway;

// One climb, on the calling thread's state; the places are given back at
// its end. Not for a thread that is on a climb already (climbOpen).
class Climb {
public:
    explicit Climb(ThreadState &state) noexcept : state_(state) {
        climbsUnderway.value.fetch_add(1, std::memory_order_seq_cst);
        state_.climbOpen = true;
    }
    ~Climb() {
        for (auto &place : state_.climbing) {
            place.store(nullptr, std::memory_order_release);
        }
        state_.climbOpen = false;
        climbsUnderway.value.fetch_sub(1, std::memory_order_release);
    }
    Climb(const Climb &) = delete;
    Climb &operator=(const Climb &) = delete;

    // The target of link (a member of the object reached last, or of one
    // the caller holds a reference on), named: it may be read until the
    // next step or the end of the climb. Null when the link is null. The
    // object reached before may no longer be read. The name is the address
    // that the target's last release passes to awaitClimbers, so T's
    // pointer must be that address (VQCmnElement's is: VQCmnObject is its
    // primary base).
    template <class T> T *step(T *&link) noexcept {
        std::atomic_ref<T *> word(link);
        T *seen = word.load(std::memory_order_seq_cst);
        for (;;) {
            if (!seen) {
                return nullptr;
            }
            state_.climbing[next_].store(seen, std::memory_order_seq_cst);
            T *now = word.load(std::memory_order_seq_cst);
            if (now == seen) {
                break;
            }
            seen = now;
        }
        state_.climbing[next_ ^ 1].store(nullptr, std::memory_order_release);
        next_ ^= 1;
        return seen;
    }

private:
    ThreadState &state_;
    int next_ = 0;
};

// Waits until no thread but the calling one names object on a climb.
void waitForClimbers(const void *object) noexcept;

// Called by the last release of an object before it deletes it.
inline void awaitClimbers(const void *object) noexcept {
    if (climbsUnderway.value.load(std::memory_order_seq_cst) != 0) {
        waitForClimbers(object);
    }
}

} // namespace vqcmn::sync

#endif // VQCMN_SYNC_CLIMB_H
