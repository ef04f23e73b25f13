// SPDX-License-Identifier: Apache-2.0
// fork() at the moments where the library's locks are held: by another
// thread in an order of its own, by the forking thread inside a trace
// handler, by a thread filling the locale cache, and operating-system
// mutexes on both sides. Each case runs in a process of its own that a
// watchdog ends after 10 s, so that a fork that never returns, or a child
// that hangs, fails the test instead of stopping the suite.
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

#include "element/element_fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr int kHung = 200;

// The exit status of pid (128 + the signal that ended it), or kHung when it
// has not ended within `limit`; it is then killed with its process group.
int waitWithWatchdog(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0) {
            return -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return kHung;
        }
        std::this_thread::sleep_for(1ms);
    }
}

// A forked process that reports its result through a pipe rather than by
// its exit code, which a memory checker changes for a process that ends
// without freeing what other threads held.
class Forked {
public:
    // Forks; true in the child.
    bool start() {
        if (::pipe(report) != 0) {
            return false;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            return true;
        }
        ::close(report[1]);
        return false;
    }
    // In the child.
    [[noreturn]] void finish(int result) {
        const auto byte = static_cast<unsigned char>(result);
        const bool sent = ::write(report[1], &byte, 1) == 1;
        ::_exit(sent ? 0 : 1);
    }
    // In the parent: the child's result, kHung, 128 + a signal, or 201 when
    // it ended without a report.
    int result(std::chrono::seconds limit) {
        if (pid < 0) {
            return -1;
        }
        int code = waitWithWatchdog(pid, limit);
        unsigned char byte = 0;
        if (code != kHung && code < 128) {
            code = ::read(report[0], &byte, 1) == 1 ? byte : 201;
        }
        ::close(report[0]);
        return code;
    }

private:
    int report[2] = {-1, -1};
    pid_t pid = -1;
};

// Runs body in a process of its own (and its own process group, so that the
// watchdog also ends what it forked) under a 10 s watchdog.
template <class Body> int inWatchedProcess(Body body) {
    Forked runner;
    if (runner.start()) {
        ::setpgid(0, 0);
        runner.finish(body());
    }
    return runner.result(10s);
}

// A child forked inside the watched process: 5 s, so that the runner can
// still report a hung child before its own watchdog fires.
constexpr auto kChildLimit = 5s;

// An address whose pool lock is the one of index.
VQCmnObject *objectOfPoolIndex(unsigned index) {
    return reinterpret_cast<VQCmnObject *>(std::uintptr_t{index} << 4);
}

bool takesAndGivesBack(VQCmnSync *lock) {
    return lock->lock() == 1 && lock->unlock() == 1;
}

// A handler that forks at each of the next `forksLeft` lines and remembers
// the children, or, in a child, that it is one.
class ForkingHandler : public VQCmnTraceHandler {
public:
    std::atomic<int> forksLeft{0};
    std::atomic<bool> entered{false};
    std::chrono::milliseconds before{0};
    bool inChild = false;
    int childCount = 0;
    Forked children[16];
    Forked *self = nullptr; // in a child, its own end of the report

    void onTrace(const char *, unsigned short, unsigned long, const char *, const char *) override {
        if (forksLeft.load() <= 0 || childCount == 16) {
            return;
        }
        forksLeft.fetch_sub(1);
        entered.store(true);
        std::this_thread::sleep_for(before);
        Forked &child = children[childCount++];
        if (child.start()) {
            inChild = true;
            self = &child;
            forksLeft.store(0);
        }
    }
    // 0 when every child reported success.
    int childResults() {
        int result = 0;
        for (int i = 0; i < childCount; ++i) {
            const int code = children[i].result(kChildLimit);
            result = result != 0 ? result : code;
        }
        return childCount == 0 ? 7 : result;
    }
};

struct TracedScope {
    VQCmnTrace *trace = getOPCTrace();
    ForkingHandler *handler = new ForkingHandler;
    unsigned long saved[4];

    explicit TracedScope(unsigned long infoGroups) {
        for (int level = 0; level < 4; ++level) {
            saved[level] = trace->levels[level].load();
        }
        trace->setLevels(GroupAll, GroupAll, infoGroups, infoGroups);
        trace->setTraceHandler(handler);
    }
    ~TracedScope() {
        trace->setTraceHandler(nullptr);
        trace->setLevels(saved[0], saved[1], saved[2], saved[3]);
        handler->release();
    }
};

// A thread holds the pool lock of index 5 and then waits for index 3 (the
// locks of two objects, taken in the order of its own); the fork happens
// in between. The child finds both free: the thread that held one is gone.
TEST(LifecycleFork, AThreadHoldingPoolLocksInItsOwnOrderDoesNotStopTheFork) {
    const int result = inWatchedProcess([] {
        VQCmnSync *five = VQCmnObjectLock::getObjectLock(objectOfPoolIndex(5));
        VQCmnSync *three = VQCmnObjectLock::getObjectLock(objectOfPoolIndex(3));
        std::atomic<bool> holding{false};
        std::thread owner([&] {
            five->lock();
            holding.store(true);
            std::this_thread::sleep_for(200ms);
            three->lock();
            three->unlock();
            five->unlock();
        });
        while (!holding.load()) {
            std::this_thread::yield();
        }
        Forked child;
        if (child.start()) {
            child.finish(takesAndGivesBack(three) && takesAndGivesBack(five) ? 0 : 1);
        }
        owner.join();
        return child.result(kChildLimit);
    });
    EXPECT_EQ(result, 0) << "200: fork did not return or the child hung; 1: a pool lock "
                            "stayed held in the child";
}

// The forking thread is inside a trace handler (it holds the trace's lock);
// another thread holds a pool lock and waits for the trace's lock to write
// its line, as getParentBranch does with reference tracing on.
TEST(LifecycleFork, AForkFromATraceHandlerWhileAThreadWaitsUnderAPoolLock) {
    const int result = inWatchedProcess([] {
        TracedScope traced(GroupREF);
        auto *tree = new elementtest::TextBranch("tree");
        auto *leaf = new elementtest::TextLeaf("leaf");
        if (tree->addLeaf(leaf) != 1) {
            return 3;
        }
        traced.handler->before = 100ms;
        traced.handler->forksLeft.store(1);
        std::thread reader([&] {
            while (!traced.handler->entered.load()) {
                std::this_thread::yield();
            }
            VQCmnElement *parent = leaf->getParentBranch();
            if (parent != nullptr) {
                parent->release();
            }
        });
        traced.trace->writeLine(Error, GroupOPC, "test", "the handler forks here");
        if (traced.handler->inChild) {
            // The trace's lock was the forking thread's, the pool lock the
            // reader's; both work in the child.
            const bool wrote = getOPCTrace()->writeLine(Error, GroupOPC, "child", "line") == 1;
            VQCmnElement *parent = leaf->getParentBranch();
            const bool found = parent == tree;
            if (parent != nullptr) {
                parent->release();
            }
            traced.handler->self->finish(wrote && found ? 0 : 1);
        }
        reader.join();
        tree->removeAllLeaves(1);
        leaf->release();
        tree->release();
        return traced.handler->childResults();
    });
    EXPECT_EQ(result, 0) << "200: fork did not return or the child hung; 1: the child "
                            "could not trace or reach the parent branch; 7: no line was written";
}

// One thread: a branch with children of its own is linked (the ring test
// and the link run under the tree's structure lock, and the references they
// add write lines), and the handler forks at every line of the add.
TEST(LifecycleFork, AForkFromATraceHandlerDuringAddBranch) {
    const int result = inWatchedProcess([] {
        TracedScope traced(GroupREF);
        auto *tree = new elementtest::TextBranch("tree");
        auto *branch = new elementtest::TextBranch("branch");
        auto *below = new elementtest::TextBranch("below");
        if (branch->addBranch(below) != 1) {
            return 3;
        }
        traced.handler->forksLeft.store(16);
        const int added = tree->addBranch(branch);
        traced.handler->forksLeft.store(0);
        if (traced.handler->inChild) {
            // The child's thread finished the add and gave the structure
            // lock back; another ring test takes it again.
            auto *second = new elementtest::TextBranch("second");
            auto *inner = new elementtest::TextBranch("inner");
            const bool linked =
                added == 1 && second->addBranch(inner) == 1 && tree->addBranch(second) == 1;
            traced.handler->self->finish(linked ? 0 : 1);
        }
        tree->removeAllBranches(1);
        branch->removeAllBranches(1);
        below->release();
        branch->release();
        tree->release();
        return traced.handler->childResults();
    });
    EXPECT_EQ(result, 0) << "200: fork did not return or the child hung; 1: the child "
                            "could not link branches; 7: no line was written";
}

struct ForkingSink {
    bool armed = true;
    bool inChild = false;
    int texts = 0;
    Forked child;
};

void forkingSink(const char *, void *context) {
    auto &sink = *static_cast<ForkingSink *>(context);
    ++sink.texts;
    if (sink.armed) {
        sink.armed = false;
        sink.inChild = sink.child.start();
    }
}

// A debugger sink forks (the forking thread is inside the sink, a reader of
// its lock); the child writes more text through it and installs another.
TEST(LifecycleFork, AForkFromADebuggerSink) {
    const int result = inWatchedProcess([] {
        ForkingSink sink;
        VQCmnSetDebugOutputSink(&forkingSink, &sink);
        OutputDebugStringA("the sink forks here\n");
        if (sink.inChild) {
            OutputDebugStringA("the child's text\n");
            VQCmnSetDebugOutputSink(nullptr, nullptr);
            sink.child.finish(sink.texts == 2 ? 0 : 1);
        }
        VQCmnSetDebugOutputSink(nullptr, nullptr);
        return sink.child.result(kChildLimit);
    });
    EXPECT_EQ(result, 0) << "200: fork did not return or the child hung; 1: the child's text "
                            "did not reach the sink";
}

// A mutex the forking thread held (twice) is the child's thread's; one that
// another thread held is free in the child.
TEST(LifecycleFork, MutexesFollowTheirOwnersIntoTheChild) {
    const int result = inWatchedProcess([] {
        VQCmnMutex mine;
        VQCmnMutex theirs;
        if (mine.lock(INFINITE) != 1 || mine.lock(INFINITE) != 1) {
            return 3;
        }
        std::atomic<int> stage{0};
        std::thread other([&] {
            theirs.lock(INFINITE);
            stage.store(1);
            while (stage.load() != 2) {
                std::this_thread::sleep_for(1ms);
            }
            theirs.unlock();
        });
        while (stage.load() != 1) {
            std::this_thread::yield();
        }
        Forked child;
        if (child.start()) {
            int code = 0;
            if (mine.unlock() == 0 || mine.unlock() == 0) {
                code = 1; // the child's thread did not own the forking thread's holds
            } else if (mine.unlock() != 0) {
                code = 2; // held once too often
            } else if (theirs.lock(1000) != 1 || theirs.unlock() == 0) {
                code = 4; // the other thread's hold was kept
            } else if (mine.lock(0) != 1 || mine.unlock() == 0) {
                code = 5; // not free after the child's unlocks
            }
            child.finish(code);
        }
        stage.store(2);
        other.join();
        // The parent's holds are untouched.
        const bool parentHolds = mine.unlock() != 0 && mine.unlock() != 0 && mine.unlock() == 0;
        const int code = child.result(kChildLimit);
        return code != 0 ? code : parentHolds ? 0 : 6;
    });
    EXPECT_EQ(result, 0) << "1: the child could not unlock the forking thread's mutex, 4: "
                            "another thread's mutex stayed held, 6: the parent lost its holds";
}

std::string textInLocale(double value, LCID lcid) {
    VARIANT source;
    VARIANT text;
    VariantInit(&source);
    VariantInit(&text);
    source.vt = VT_R8;
    source.dblVal = value;
    std::string result;
    if (VariantChangeTypeEx(&text, &source, lcid, 0, VT_BSTR) == S_OK) {
        for (const OLECHAR *c = text.bstrVal; *c != 0; ++c) {
            result += static_cast<char>(*c);
        }
    }
    VariantClear(&text);
    return result;
}

// A thread fills the locale cache language after language (each fill asks
// ICU under the cache's fill lock) while the process forks; each child
// converts under a language that nobody has cached yet.
TEST(LifecycleFork, AForkWhileTheLocaleCacheFillsLeavesItUsable) {
    constexpr LCID kItalian = 0x0410;
    const int result = inWatchedProcess([] {
        std::atomic<bool> done{false};
        std::thread filler([&] {
            for (LCID language = 0x0401; language <= 0xFFFF && !done.load(); ++language) {
                if (language != kItalian) {
                    textInLocale(1.5, language);
                }
            }
            done.store(true);
        });
        int code = 0;
        for (int round = 0; round < 50 && code == 0 && !done.load(); ++round) {
            std::this_thread::sleep_for(1ms);
            Forked child;
            if (child.start()) {
                child.finish(textInLocale(18.25, kItalian) == "18,25" ? 0 : 1);
            }
            code = child.result(kChildLimit);
        }
        done.store(true);
        filler.join();
        return code;
    });
    EXPECT_EQ(result, 0) << "200: a child hung; 1: a child converted with other conventions";
}

} // namespace
