// SPDX-License-Identifier: Apache-2.0
// Loads plugins that fill the static TLS reserve, then the library by path,
// and calls it from a thread started afterwards (whose thread-local block
// is allocated dynamically). Exit code 0 when the library loaded and works.
//   late_load_host <library> <plugin>...
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: late_load_host <library> <plugin>...\n");
        return 2;
    }
    // Largest first: what does not fit is skipped, smaller ones fill the rest.
    int loaded = 0;
    for (int i = 2; i < argc; ++i) {
        if (dlopen(argv[i], RTLD_NOW | RTLD_LOCAL) != nullptr) {
            ++loaded;
        }
    }
    if (loaded == 0) {
        std::fprintf(stderr, "no plugin could take static TLS: the test proves nothing\n");
        return 3;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "dlopen after %d plugins: %s\n", loaded, dlerror());
        return 1;
    }
    using ThreadIdFunction = unsigned (*)();
    auto threadId = reinterpret_cast<ThreadIdFunction>(dlsym(library, "GetCurrentThreadId"));
    if (threadId == nullptr) {
        std::fprintf(stderr, "GetCurrentThreadId not found\n");
        return 1;
    }
    bool right = threadId() == static_cast<unsigned>(::syscall(SYS_gettid));
    std::thread([&] {
        right = right && threadId() == static_cast<unsigned>(::syscall(SYS_gettid)) &&
                threadId() == threadId();
    }).join();
    if (!right) {
        std::fprintf(stderr, "the late-loaded library gave wrong thread ids\n");
        return 1;
    }
    return 0;
}
