// SPDX-License-Identifier: Apache-2.0
// fork() while other threads use the library's process-wide locks: trace
// lines (with the debugger sink installed and the object log on), locks made
// and destroyed, a contended lock, two pool locks taken against their index
// order, a contended mutex, the interface-name and clipboard tables, and
// branches linked and unlinked under the element tree's structure lock. A
// child finds every one of them usable: its first trace line, a new lock,
// the pool locks and the mutex, an object, a table entry. A child that
// hangs is killed after a time-out and counted.
#include <vqcmn/oleauto.h>
#include <vqcmn/platform.h>
#include <vqcmn/sync.h>
#include <vqcmn/trace.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "element/element_fixture.h"
#include "stress_rounds.h"

namespace {

std::atomic<long> sinkTexts{0};

void countingSink(const char *, void *) {
    sinkTexts.fetch_add(1, std::memory_order_relaxed);
}

class CountingHandler : public VQCmnTraceHandler {
public:
    long lines = 0; // under the trace's lock
    void onTrace(const char *, unsigned short, unsigned long, const char *, const char *) override {
        ++lines;
    }
};

const IID kInterface = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr const char *kInterfaceKey = "Interface\\{12345678-1234-5678-0102-030405060708}";

// What a child does with each lock; its exit code says which one failed
// (a hang is caught by the parent).
// Pool locks of index 9 and 2, which a worker takes in that order.
VQCmnObject *const kHigh = reinterpret_cast<VQCmnObject *>(std::uintptr_t{9} << 4);
VQCmnObject *const kLow = reinterpret_cast<VQCmnObject *>(std::uintptr_t{2} << 4);

int childBody(CountingHandler *handler, VQCmnMutex &mutex) {
    VQCmnTrace *trace = getOPCTrace();
    const long before = handler->lines;
    if (trace->writeLine(Error, GroupOPC, "child", "first line of the child") != 1) {
        return 10;
    }
    if (handler->lines != before + 1) {
        return 11;
    }
    OutputDebugStringA("child\n");
    {
        VQCmnSync lock;
        lock.lock();
        lock.unlock();
    }
    auto *object = new VQCmnObject(TypeENT);
    object->release();
    if (VQCmnObjectLock::lock(kLow) != 1 || VQCmnObjectLock::lock(kHigh) != 1 ||
        VQCmnObjectLock::unlock(kHigh) != 1 || VQCmnObjectLock::unlock(kLow) != 1) {
        return 16;
    }
    if (mutex.lock(1000) != 1 || mutex.unlock() == 0) {
        return 17;
    }
    if (RegisterClipboardFormatA("child format") == 0) {
        return 12;
    }
    if (VQCmnRegisterInterfaceName(kInterface, "IChild") != S_OK) {
        return 13;
    }
    char name[32];
    LONG size = sizeof name;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, kInterfaceKey, name, &size) != ERROR_SUCCESS) {
        return 14;
    }
    // A branch with children of its own takes the structure lock to link.
    // (A tree of its own: the lists the parent's threads held stay held.)
    auto *tree = new elementtest::TextBranch("child's tree");
    auto *branch = new elementtest::TextBranch("child's branch");
    auto *below = new elementtest::TextBranch("below");
    const int linked = branch->addBranch(below) == 1 && tree->addBranch(branch) == 1;
    below->release();
    branch->release();
    if (!linked) {
        return 15;
    }
    return 0;
}

// What the child reported through the pipe (its first byte), 128 + the
// signal that ended it, 201 when it ended without a report, or 200 when it
// hung. The report rather than the exit code: a memory checker may change
// the exit code of a fork child for blocks that only the parent's other
// threads held.
int waitForChild(pid_t child, int report) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (WIFSIGNALED(status)) {
                return 128 + WTERMSIG(status);
            }
            unsigned char result = 0;
            return ::read(report, &result, 1) == 1 ? result : 201;
        }
        if (done < 0) {
            return -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return 200;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

TEST(ForkStress, ChildFindsTheLibraryLocksUsable) {
    if (kUnderAddressSanitizer) {
        // That runtime's allocator (GCC 12's) takes none of its own locks
        // around fork(): a child that allocates while a thread of the parent
        // was inside it hangs there, whatever the library does (seen: the
        // child waiting in the sanitizer's size-class lock). The plain, TSan
        // and valgrind runs keep the test.
        GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe";
    }
    VQCmnTrace *trace = getOPCTrace();
    unsigned long saved[4];
    for (int level = 0; level < 4; ++level) {
        saved[level] = trace->levels[level].load();
    }
    trace->setLevels(GroupAll, GroupAll, GroupREF, GroupREF | GroupOLG);
    auto *handler = new CountingHandler;
    trace->setTraceHandler(handler);
    VQCmnSetDebugOutputSink(&countingSink, nullptr);

    std::atomic<bool> stop{false};
    VQCmnSync shared; // contended, so that threads queue on it
    VQCmnMutex mutex;
    auto *tree = new elementtest::TextBranch("tree");
    std::vector<std::thread> workers;
    workers.emplace_back([&] {
        for (long i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            auto *branch = new elementtest::TextBranch(("branch " + std::to_string(i)).c_str());
            auto *below = new elementtest::TextBranch("below");
            branch->addBranch(below);
            tree->addBranch(branch);
            tree->removeBranch(branch);
            branch->removeBranch(below);
            below->release();
            branch->release();
        }
    });
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (long i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                trace->writeLine(Error, GroupOPC, "worker", "thread %d line %ld", t, i);
                shared.lock();
                auto *object = new VQCmnObject(TypeENT);
                shared.unlock();
                object->release();
                {
                    VQCmnSync own;
                    own.lock();
                    own.unlock();
                }
                if (t == 0) {
                    RegisterClipboardFormatA(("format " + std::to_string(i % 64)).c_str());
                } else if (t == 1) {
                    VQCmnRegisterInterfaceName(kInterface, i % 2 == 0 ? "IEven" : "IOdd");
                } else if (t == 2) {
                    VQCmnObjectLock::lock(kHigh);
                    VQCmnObjectLock::lock(kLow);
                    VQCmnObjectLock::unlock(kLow);
                    VQCmnObjectLock::unlock(kHigh);
                } else {
                    mutex.lock(INFINITE);
                    std::this_thread::yield();
                    mutex.unlock();
                }
            }
        });
    }

    const int rounds = vqcmn::stress::rounds(300);
    int bad = 0;
    for (int round = 0; round < rounds && bad < 3; ++round) {
        std::this_thread::sleep_for(std::chrono::microseconds(100 + round % 7 * 50));
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const auto result = static_cast<unsigned char>(childBody(handler, mutex));
            const bool reported = ::write(report[1], &result, 1) == 1;
            ::_exit(reported ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        ::close(report[1]);
        const int result = waitForChild(child, report[0]);
        ::close(report[0]);
        if (result != 0) {
            ++bad;
            ADD_FAILURE() << "round " << round << ": the child "
                          << (result == 200 ? "hung" : "ended with " + std::to_string(result));
        }
    }
    stop.store(true);
    for (std::thread &worker : workers) {
        worker.join();
    }
    EXPECT_EQ(bad, 0);
    tree->release();
    VQCmnSetDebugOutputSink(nullptr, nullptr);
    trace->setTraceHandler(nullptr);
    handler->release();
    trace->setLevels(saved[0], saved[1], saved[2], saved[3]);
}

} // namespace
