// SPDX-License-Identifier: Apache-2.0
// Running a test's risky part in a child process, for the cases where a
// fault may hang or crash (fork, a thread's end, process end).
#ifndef VQCMN_TESTS_WATCHED_CHILD_H
#define VQCMN_TESTS_WATCHED_CHILD_H

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vqcmn::testing {

// Runs body in a child process under a 10 s watchdog; its exit code, or -1
// when it did not exit normally (killed by the watchdog, crashed).
inline int inAChild(const std::function<int()> &body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace vqcmn::testing

#endif // VQCMN_TESTS_WATCHED_CHILD_H
