// SPDX-License-Identifier: Apache-2.0
/* Loads the shared library at run time, as a plugin host or a scripting
 * language would: its services start, the C-linkage version function is
 * found by name, and dlclose leaves the library loaded (it cannot be
 * unloaded). Usage: dlopen_check <path of libvqcmn.so.1> <expected version> */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: dlopen_check LIBRARY VERSION\n");
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen_check: %s\n", dlerror());
        return 1;
    }
    const char *(*version)(void) = (const char *(*)(void))dlsym(library, "VQCmnVersion");
    if (!version || strcmp(version(), argv[2]) != 0) {
        fprintf(stderr, "dlopen_check: VQCmnVersion missing or not %s\n", argv[2]);
        return 1;
    }
    void *(*trace)(void) = (void *(*)(void))dlsym(library, "_Z11getOPCTracev");
    if (!trace || !trace()) {
        fprintf(stderr, "dlopen_check: the trace service did not start\n");
        return 1;
    }
    if (dlclose(library) != 0) {
        fprintf(stderr, "dlopen_check: dlclose: %s\n", dlerror());
        return 1;
    }
    if (!dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD)) {
        fprintf(stderr, "dlopen_check: the library was unloaded by dlclose\n");
        return 1;
    }
    puts("dlopen_check: ok");
    return 0;
}
