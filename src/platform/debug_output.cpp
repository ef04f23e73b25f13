// Debugger output. The sink and its context change together under a
// reader-writer lock: texts are delivered under the read side, so many
// threads write at once and installing a sink waits until no thread is still
// inside the old one. Nothing here allocates, and a sink that throws loses
// only its text.
#include "platform/kernel.h"

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <vqcmn/platform.h>

#include "Unix/DebugOutput.inc"

namespace vqcmn::os {
namespace {

pthread_rwlock_t sinkLock = PTHREAD_RWLOCK_INITIALIZER;
VQCmnDebugOutputSink installedSink = nullptr;
void *installedContext = nullptr;
std::atomic<bool> toStderr{false};

class ReadLock {
public:
    ReadLock() noexcept { ::pthread_rwlock_rdlock(&sinkLock); }
    ~ReadLock() { ::pthread_rwlock_unlock(&sinkLock); }
    ReadLock(const ReadLock &) = delete;
    ReadLock &operator=(const ReadLock &) = delete;
};

// The writer's side is held across a fork, so that no sink is half
// installed. A read-write lock knows its writer by the kernel thread id,
// which the child's thread does not share, so the child makes it anew.
void sinkForkPrepare() noexcept {
    ::pthread_rwlock_wrlock(&sinkLock);
}

void sinkForkParent() noexcept {
    ::pthread_rwlock_unlock(&sinkLock);
}

void sinkForkChild() noexcept {
    ::pthread_rwlock_init(&sinkLock, nullptr);
}

} // namespace

const ForkHooks debugOutputForkHooks{&sinkForkPrepare, &sinkForkParent, &sinkForkChild};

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
    ::pthread_rwlock_wrlock(&sinkLock);
    installedSink = sink;
    installedContext = context;
    ::pthread_rwlock_unlock(&sinkLock);
}

void VQCmnSetDebugOutputToStderr(int on) {
    vqcmn::os::toStderr.store(on != 0, std::memory_order_relaxed);
}
