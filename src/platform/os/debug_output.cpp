// SPDX-License-Identifier: Apache-2.0
// Debugger output. The sink and its context change together under a
// reader-writer lock of one word: texts are delivered under the read side, so
// many threads write at once and installing a sink waits until no thread is
// still inside the old one. Nothing here allocates, and a sink that throws
// loses only its text. The lock is our own rather than the system's, so that
// a fork child can set it to what its one thread holds: each thread counts
// its own reads.
#include "platform/os/kernel.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vqcmn/platform.h>
#include <vqcmn/thread_annotations.h>

#include "platform/os/Unix/debug_output.inc"

namespace vqcmn::os {
namespace {

// The sink's lock. Readers come first, as with the system's lock: a sink may
// write debugger text itself, and a writer only gets in between texts. Both sides are held
// briefly (a text, a store), so waiting yields rather than sleeps.
class VQCMN_CAPABILITY("reader-writer lock") SinkLock {
public:
    void lockForReading() noexcept VQCMN_ACQUIRE_SHARED() {
        for (;;) {
            std::uint32_t state = word_.load(std::memory_order_relaxed);
            if (state != kWriter &&
                word_.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
                return;
            }
            yieldProcessor();
        }
    }

    void unlockForReading() noexcept VQCMN_RELEASE_SHARED() {
        word_.fetch_sub(1, std::memory_order_release);
    }

    void lockForWriting() noexcept VQCMN_ACQUIRE() {
        std::uint32_t state = 0;
        while (!word_.compare_exchange_weak(state, kWriter, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
            state = 0;
            yieldProcessor();
        }
    }

    void unlockForWriting() noexcept VQCMN_RELEASE() { word_.store(0, std::memory_order_release); }

    // For a fork child, on its only thread.
    bool heldForWriting() const noexcept {
        return word_.load(std::memory_order_relaxed) == kWriter;
    }
    void setReadersInChild(std::uint32_t reads) noexcept {
        word_.store(reads, std::memory_order_relaxed);
    }

private:
    static constexpr std::uint32_t kWriter = 0x80000000u;
    // The readers inside, or kWriter while a writer holds the lock.
    std::atomic<std::uint32_t> word_{0};
};

SinkLock sinkLock;
VQCmnDebugOutputSink installedSink VQCMN_GUARDED_BY(sinkLock) = nullptr;
void *installedContext VQCMN_GUARDED_BY(sinkLock) = nullptr;
std::atomic<bool> toStderr{false};
// The calling thread's reads inside a sink (a sink may write debugger text).
constinit thread_local std::uint32_t readsHeld = 0;

class VQCMN_SCOPED_CAPABILITY ReadLock {
public:
    ReadLock() noexcept VQCMN_ACQUIRE_SHARED(sinkLock) {
        sinkLock.lockForReading();
        ++readsHeld;
    }
    ~ReadLock() VQCMN_RELEASE() {
        --readsHeld;
        sinkLock.unlockForReading();
    }
    ReadLock(const ReadLock &) = delete;
    ReadLock &operator=(const ReadLock &) = delete;
};

// Prepare cannot take the writer's side: it waits for the readers, and a
// reader runs a sink, which may fork or wait for a lock the forking thread
// holds. So the child keeps only the reads of its own thread (a fork from a
// sink), and a sink that another thread was installing, whose context may
// not be stored yet, is not installed in the child.
// (The child's one thread sets the lock outright: not a hold the analysis
// knows.)
void sinkForkChild() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    if (sinkLock.heldForWriting()) {
        installedSink = nullptr;
        installedContext = nullptr;
    }
    sinkLock.setReadersInChild(readsHeld);
}

} // namespace

const ForkHooks debugOutputForkHooks{nullptr, nullptr, &sinkForkChild};

bool debuggerAttached() noexcept {
    static const bool attached = tracerAttached();
    return attached;
}

void debugOutput(const char *text) noexcept {
    if (text == nullptr) {
        return;
    }
    {
        ReadLock lock;
        if (installedSink != nullptr) {
            try {
                installedSink(text, installedContext);
            } catch (...) {
            }
            return;
        }
    }
    if (toStderr.load(std::memory_order_relaxed) || debuggerAttached()) {
        writeToStderr(text, std::strlen(text));
    }
}

} // namespace vqcmn::os

void OutputDebugStringA(LPCSTR lpOutputString) {
    vqcmn::os::debugOutput(lpOutputString);
}

void VQCmnSetDebugOutputSink(VQCmnDebugOutputSink sink, void *context) {
    using namespace vqcmn::os;
    sinkLock.lockForWriting();
    installedSink = sink;
    installedContext = context;
    sinkLock.unlockForWriting();
}

void VQCmnSetDebugOutputToStderr(int on) {
    vqcmn::os::toStderr.store(on != 0, std::memory_order_relaxed);
}
