// SPDX-License-Identifier: Apache-2.0
// The process ends while other threads still write trace lines, count
// references and browse the tree: exit() runs the library's shutdown under
// them. Each round is a child process (this program again, running only the
// child's part) whose main thread calls exit() once its threads are busy;
// glibc's MALLOC_PERTURB_ fills freed memory with a pattern, so a thread that
// reaches anything the shutdown freed crashes. Every child must exit with 0.
#include <vqcmn/element.h>
#include <vqcmn/trace.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "element/element_fixture.h"
#include "stress_rounds.h"
#include "trace/trace_capture.h"

extern char **environ;

namespace {

constexpr const char *kChildVariable = "VQCMN_PROCESS_END_CHILD";
constexpr const char *kTestName = "ProcessEndStress.ThreadsAtWorkWhileMainExits";

class CountingHandler : public VQCmnTraceHandler {
public:
    std::atomic<long> lines{0};
    void onTrace(const char *, unsigned short, unsigned long, const char *, const char *) override {
        lines.fetch_add(1, std::memory_order_relaxed);
    }
};

// The child: a traced tree, four threads at work on it, and exit() from main
// while they are.
[[noreturn]] void childBody(const char *traceFile) {
    VQCmnTrace *trace = getOPCTrace();
    trace->setLevels(GroupAll, GroupAll, GroupREF | GroupOPC, GroupREF | GroupOLG | GroupOPC);
    trace->setFile(traceFile, nullptr, 0, 2);
    auto *handler = new CountingHandler;
    trace->setTraceHandler(handler);
    handler->release();

    auto *root = new elementtest::DottedRoot("root");
    auto *branch = new elementtest::TextBranch("b");
    root->addBranch(branch);
    for (int i = 0; i < 8; ++i) {
        auto *leaf = new elementtest::TextLeaf(("leaf" + std::to_string(i)).c_str());
        branch->addLeaf(leaf);
        leaf->release();
    }

    std::atomic<long> steps{0};
    for (int t = 0; t < 4; ++t) {
        std::thread([&steps, root, t] {
            for (long i = 0;; ++i) {
                getOPCTrace()->writeLine(Error, GroupOPC, "worker", "thread %d step %ld", t, i);
                auto *object = new VQCmnObject(TypeENT);
                object->addRef();
                object->release();
                object->release();
                const std::string path = "b.leaf" + std::to_string(i % 8);
                if (VQCmnElement *leaf = root->findLeaf(path.c_str(), 1)) {
                    VQCmnString name = leaf->getFullName();
                    leaf->release();
                }
                steps.fetch_add(1, std::memory_order_relaxed);
            }
        }).detach();
    }
    while (steps.load(std::memory_order_relaxed) < 200) {
        std::this_thread::yield();
    }
    std::exit(0);
}

// Runs this program as a child; its exit code, or 128 + the signal that
// ended it, or -1 when it could not be started.
int runChild(const std::string &traceFile, int perturb) {
    std::vector<std::string> variables;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        variables.emplace_back(*entry);
    }
    variables.push_back(std::string(kChildVariable) + "=" + traceFile);
    variables.push_back("MALLOC_PERTURB_=" + std::to_string(perturb));
    // The child ends with its tree alive on purpose.
    const char *asan = std::getenv("ASAN_OPTIONS");
    variables.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                        ":detect_leaks=0");
    std::vector<char *> envp;
    for (std::string &variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string filter = std::string("--gtest_filter=") + kTestName;
    // The path itself rather than /proc/self/exe, which under valgrind names
    // valgrind.
    char program[4096] = {};
    if (::readlink("/proc/self/exe", program, sizeof program - 1) <= 0) {
        return -1;
    }
    char *argv[] = {program, filter.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, program, nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ProcessEndStress, ThreadsAtWorkWhileMainExits) {
    if (const char *traceFile = std::getenv(kChildVariable)) {
        childBody(traceFile);
    }
    tracetest::TempDir dir;
    const int rounds = vqcmn::stress::rounds(100);
    int bad = 0;
    for (int round = 0; round < rounds; ++round) {
        const int result = runChild(dir.file("end.log"), 1 + round % 255);
        if (result != 0) {
            ++bad;
            ADD_FAILURE() << "round " << round << ": the child ended with " << result;
            if (bad >= 3) {
                break;
            }
        }
    }
    EXPECT_EQ(bad, 0);
    // The files were closed with the object log written to them.
    const std::string text = tracetest::fileText(dir.file("end.log"));
    EXPECT_NE(text.find("refCount"), std::string::npos);
}

} // namespace
