// SPDX-License-Identifier: Apache-2.0
// VQCmnSync's shared mode.
//
// A reader writes the lock into a free place of its thread state (a
// sequentially consistent store) and then reads the lock word; a writer
// sets kHeld in the word and then reads every thread's places. Of the two,
// at least one sees the other: either the reader finds kHeld and withdraws,
// or the writer finds the announcement and waits until it goes. kShared,
// set by a reader before it announces, spares locks that nobody reads shared
// the scan (and keeps their exclusive path as it was): an exclusive taker
// that found no reader clears it, and a reader that finds it cleared after
// its announcement sets it again and announces anew.
//
// The bit of the reader's group (kReaderGroups; readerGroupOf) goes with
// kShared, by the same rules: the writer reads only the places of the groups
// marked in the word it read after setting kHeld, and clears the marks of
// the groups in which it found nobody. A reader that is in has found its
// mark after its announcement, and no writer clears a mark without first
// reading the places of its group, where it finds the reader; so every
// writer after it scans the reader's group. That keeps a writer of one
// child list from pulling, at every take, the lines of the readers of all
// the others.
//
// A reader that finds the lock held (or reserved by a starving waiter)
// spins a little while for the writer to go; if it is still there, the
// reader takes the word as an exclusive taker would, queued with them and
// sharing their fairness, announces itself while it holds the word, and
// gives the word back at once: from then on it is a reader like the others.
//
// A thread that holds the word and takes the lock shared as well sets
// kOwnerShared rather than kShared: its release (VQCmnSync::unlockContended)
// turns it into kShared only when the shared hold outlives the exclusive
// one, so that a find under a write does not cost the next writer a scan.
//
// A reader gives a place back with a plain release store and looks at
// nothing else, so that a shared hold costs one full barrier, not two. So no
// reader wakes a writer: a writer that waits for a reader looks at the
// reader's place again after spinning, then yielding, then sleeping for
// spans that grow to kLongestNap. It learns that the last reader left at
// most that late, and wakes seldom while a reader holds on long.
#include "sync/shared_access.h"

#include "platform/os/kernel.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vqcmn::sync {

namespace {

constexpr int kSpins = 128;
// A reader that finds a writer in spins for about this many pauses before it
// queues: a write to a child list is over within a few microseconds, and a
// queued reader waits for a wake-up and then for every waiter before it. It
// reads the word at gaps that grow to kReaderGapMost pauses, since every
// read takes the line from the writer, who writes it again on release.
constexpr int kReaderSpins = 512;
constexpr int kReaderGapMost = 8;
constexpr int kYields = 64;
constexpr auto kFirstNap = std::chrono::microseconds(10);
constexpr auto kLongestNap = std::chrono::microseconds(200);

bool announces(const ThreadState &state, const VQCmnSync &sync) {
    for (const auto &place : state.sharedLocks) {
        if (place.load(std::memory_order_seq_cst) == &sync) {
            return true;
        }
    }
    return false;
}

// The pauses of a writer that waits for a reader: spins, then yields, then
// naps that grow to kLongestNap.
class Backoff {
public:
    void pause() {
        if (round < kSpins) {
            os::cpuPause();
        } else if (round < kSpins + kYields) {
            os::yieldProcessor();
        } else {
            std::this_thread::sleep_for(nap);
            nap = std::min(nap * 2, kLongestNap);
        }
        ++round;
    }

private:
    int round = 0;
    std::chrono::microseconds nap = kFirstNap;
};

// Waits until reader no longer announces sync; false, at once, when it
// waits to take sync exclusively and the caller may give way to it.
bool waitForReader(const VQCmnSync &sync, const ThreadState &reader, bool mayGiveWay) {
    for (Backoff backoff; announces(reader, sync); backoff.pause()) {
        if (mayGiveWay && reader.upgrading.load(std::memory_order_acquire) == &sync) {
            return false;
        }
    }
    return true;
}

void clearPlace(ThreadState &state, int place) {
    state.sharedCounts[place] = 0;
    state.sharedLocks[place].store(nullptr, std::memory_order_release);
}

} // namespace

bool SharedAccess::holdsShared(const VQCmnSync &sync, const ThreadState &state) noexcept {
    for (const auto &place : state.sharedLocks) {
        if (place.load(std::memory_order_relaxed) == &sync) {
            return true;
        }
    }
    return false;
}

bool SharedAccess::holdsWord(const VQCmnSync &sync) noexcept {
    return sync.ownerThread.load(std::memory_order_relaxed) == os::currentThreadIdentity();
}

// A shared hold is an announcement, or an exclusive take where none can be
// made: a hold on a condition, which the analysis does not follow.
int SharedAccess::lock(VQCmnSync &sync,
                       ThreadState *state) noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    int free = -1;
    if (state) {
        for (int place = 0; place < kSharedPlaces; ++place) {
            const VQCmnSync *held = state->sharedLocks[place].load(std::memory_order_relaxed);
            if (held == &sync) {
                ++state->sharedCounts[place];
                return 1;
            }
            if (!held && free < 0) {
                free = place;
            }
        }
    }
    if (free < 0) {
        // Taken as an exclusive hold, then counted as a shared one.
        sync.lock();
        sync.recursion += VQCmnSync::kSharedTakeUnit - 1;
        return 1;
    }
    std::atomic<const VQCmnSync *> &place = state->sharedLocks[free];
    state->sharedCounts[free] = 1;
    if (sync.ownerThread.load(std::memory_order_relaxed) == os::currentThreadIdentity()) {
        // The word is this thread's: no writer can come in before it reads.
        // Most such holds end before the exclusive one does (a find under a
        // write); only one that outlives it marks the lock for the writers
        // after it, on release (VQCmnSync::unlockContended).
        sync.lockCount.fetch_or(VQCmnSync::kOwnerShared, std::memory_order_relaxed);
        place.store(&sync, std::memory_order_release);
        return 1;
    }
    constexpr std::uint32_t kWriter = VQCmnSync::kHeld | VQCmnSync::kStarving;
    const std::uint32_t mark = VQCmnSync::kShared | readerGroupOf(state);
    std::uint32_t word = sync.lockCount.load(std::memory_order_relaxed);
    for (int spent = 0, gap = 1;; spent += gap, gap = std::min(gap * 2, kReaderGapMost)) {
        while (!(word & kWriter)) {
            if ((word & mark) != mark) {
                sync.lockCount.compare_exchange_weak(word, word | mark, std::memory_order_relaxed);
                continue;
            }
            place.store(&sync, std::memory_order_seq_cst);
            word = sync.lockCount.load(std::memory_order_seq_cst);
            if (!(word & kWriter) && (word & mark) == mark) {
                return 1;
            }
            place.store(nullptr, std::memory_order_release);
            // A writer came, or one came and went and cleared the mark: then
            // the mark must be set again before the announcement counts.
        }
        if (spent >= kReaderSpins) {
            break;
        }
        for (int i = 0; i < gap; ++i) {
            os::cpuPause();
        }
        word = sync.lockCount.load(std::memory_order_relaxed);
    }
    // Owned by identity for the moment it holds the word, as every holder of
    // the word is (a fork child can tell whose hold it was).
    sync.acquireWord();
    sync.ownerThread.store(os::currentThreadIdentity(), std::memory_order_relaxed);
    sync.recursion = 1;
    sync.lockCount.fetch_or(mark, std::memory_order_relaxed);
    place.store(&sync, std::memory_order_release);
    sync.recursion = 0;
    sync.ownerThread.store(0, std::memory_order_relaxed);
    sync.releaseWord();
    return 1;
}

int SharedAccess::unlock(VQCmnSync &sync,
                         ThreadState *state) noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    if (state) {
        for (int place = 0; place < kSharedPlaces; ++place) {
            if (state->sharedLocks[place].load(std::memory_order_relaxed) == &sync) {
                if (--state->sharedCounts[place] == 0) {
                    clearPlace(*state, place);
                }
                return 1;
            }
        }
    }
    if (sync.ownerThread.load(std::memory_order_relaxed) == os::currentThreadIdentity() &&
        sync.recursion >= VQCmnSync::kSharedTakeUnit) {
        sync.giveBackHold(VQCmnSync::kSharedTakeUnit);
        return 1;
    }
    return 0;
}

void SharedAccess::drainReaders(VQCmnSync &sync, ThreadState *own, bool upgrading) noexcept {
    constexpr std::uint32_t kShared = VQCmnSync::kShared;
    for (;;) {
        // A sequentially consistent write of the word that holds kHeld,
        // before the places are read: it pairs with a reader's store of its
        // announcement before it reads the word.
        std::uint32_t groups =
            sync.lockCount.fetch_or(0, std::memory_order_seq_cst) & VQCmnSync::kReaderGroups;
        // kShared without a group would be a mark that some path set alone:
        // then every group is read.
        if (!groups) {
            groups = VQCmnSync::kReaderGroups;
        }
        forEachThreadStateIn(groups, [](ThreadState &state) { __builtin_prefetch(&state); });
        const ThreadState *upgrader = nullptr;
        bool readersIn = false;
        std::uint32_t occupied = 0;
        forEachThreadStateIn(groups, [&](ThreadState &state) {
            if (&state != own && !upgrader && announces(state, sync)) {
                readersIn = true;
                occupied |= readerGroupOf(&state);
                if (!waitForReader(sync, state, !upgrading)) {
                    upgrader = &state;
                }
            }
        });
        if (!upgrader) {
            // A scan that found nobody takes the mark away (readers that come
            // later mark it again), so that the exclusive takes after it skip
            // the scan until a reader came; one that found readers keeps it,
            // as they are likely to come back, and it stays while this thread
            // reads the lock itself. No reader comes in while this thread
            // holds the word, so the mark may go after the scan. The marks
            // of the groups in which nobody was found go either way.
            if (!readersIn && !upgrading) {
                sync.lockCount.fetch_and(~(kShared | VQCmnSync::kReaderGroups),
                                         std::memory_order_relaxed);
            } else if (!upgrading && (groups & ~occupied)) {
                sync.lockCount.fetch_and(~(groups & ~occupied), std::memory_order_relaxed);
            }
            return;
        }
        // The upgrader reads on: the mark comes back before the word goes.
        // Taken again only once the upgrader had the word: barging back at
        // once would keep it out until its wait reserved the lock.
        sync.lockCount.fetch_or(kShared | readerGroupOf(upgrader), std::memory_order_relaxed);
        const unsigned long self = sync.ownerThread.load(std::memory_order_relaxed);
        sync.ownerThread.store(0, std::memory_order_relaxed);
        sync.releaseWord();
        for (Backoff backoff; upgrader->upgrading.load(std::memory_order_acquire) == &sync;) {
            backoff.pause();
        }
        sync.acquireWord();
        sync.ownerThread.store(self, std::memory_order_relaxed);
    }
}

} // namespace vqcmn::sync

// Here, so that the one call inlines.
int VQCmnSync::lockShared() {
    return vqcmn::sync::SharedAccess::lock(*this, vqcmn::sync::currentThreadState());
}

int VQCmnSync::unlockShared() {
    return vqcmn::sync::SharedAccess::unlock(*this, vqcmn::sync::peekThreadState());
}
