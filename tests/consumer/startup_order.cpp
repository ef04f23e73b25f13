// SPDX-License-Identifier: Apache-2.0
// The library's start-up runs before this program's static objects are
// built and its shutdown after they are destroyed, whether the library is
// linked as a shared object or as a static archive.
//
// Prints one line per service that existed when the program's first static
// object was built; every service that exists in main must have existed then.
// With a file argument it writes the trace to that file and leaves one object
// alive, so that the shutdown at exit reports it there ("refCount 1").
#include <vqcmn/frame.h>
#include <vqcmn/object.h>
#include <vqcmn/sync.h>
#include <vqcmn/trace.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Services {
    bool objectLocks;
    bool eventPool;
    bool trace;
};

Services present() {
    return {VQCmnObjectLock::getObjectLock(nullptr) != nullptr, getEventPool() != nullptr,
            getOPCTrace() != nullptr};
}

// Built before main, as the program's own static objects are.
struct EarlyObject {
    Services atConstruction = present();
    ~EarlyObject() {
        // The library must still be there while the program's statics go.
        Services now = present();
        if (now.objectLocks != atConstruction.objectLocks ||
            now.eventPool != atConstruction.eventPool || now.trace != atConstruction.trace) {
            std::fputs("startup_order: services gone before static destruction\n", stderr);
            std::_Exit(3);
        }
    }
} early;

class Survivor : public VQCmnObject {
public:
    Survivor() : VQCmnObject(TypeOTH) {}
};

} // namespace

int main(int argc, char **argv) {
    Services now = present();
    std::printf("object locks %d\nevent pool %d\ntrace %d\n", early.atConstruction.objectLocks,
                early.atConstruction.eventPool, early.atConstruction.trace);
    bool ok = now.objectLocks && early.atConstruction.objectLocks &&
              (!now.eventPool || early.atConstruction.eventPool) &&
              (!now.trace || early.atConstruction.trace);
    if (!ok) {
        std::fputs("startup_order: start-up ran after the program's static objects\n", stderr);
        return 1;
    }
    if (argc > 1 && now.trace) {
        VQCmnTrace *trace = getOPCTrace();
        trace->setLevels(0xFFFFFFFF, 0xFFFFFFFF, 0, GroupOLG);
        if (!trace->setFile(argv[1], nullptr, 0, 2)) {
            std::fprintf(stderr, "startup_order: cannot open %s\n", argv[1]);
            return 1;
        }
        static Survivor *survivor = new Survivor; // left for the report at shutdown
        (void)survivor;
    }
    return 0;
}
