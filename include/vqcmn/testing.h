// SPDX-License-Identifier: Apache-2.0
// Hooks for tests of the library and of applications built on it.
//
// The allocation-failure switch makes the library's own allocations fail on
// demand (heap blocks, COM task memory, events and mutexes alike), so that
// every out-of-memory path can be taken: the next `passes` allocations
// succeed, the `failures` after them fail, and then allocation works again.
// A large `failures` makes the shortage last; 0 failures turns the switch
// off. The switch is process-wide: set it only while no other thread
// allocates, or expect those threads to draw from it too.
//
// The file-fault switch does the same for the library's file calls (opening,
// writing, size, position and cutting of the trace files; closing always
// works): the next `passes` calls succeed, the `failures` after them fail
// with the errno `error` (ENOSPC, EIO, EFBIG, EACCES, ...) as the system would
// report it, and then the files work again.
#ifndef VQCMN_TESTING_H
#define VQCMN_TESTING_H

#include <vqcmn/export.h>

VQCMN_BEGIN_EXTERN_C

VQCMN_API void VQCmnTestSetAllocationFailures(long passes, long failures);
// Allocations made to fail since the switch was last set.
VQCMN_API long VQCmnTestInjectedAllocationFailures(void);
// Events created and not yet closed.
VQCMN_API long VQCmnTestLiveEventCount(void);

VQCMN_API void VQCmnTestSetFileFailures(long passes, long failures, int error);
// File calls made to fail since the switch was last set.
VQCMN_API long VQCmnTestInjectedFileFailures(void);

VQCMN_END_EXTERN_C

#ifdef __cplusplus
// Arms the switch for one scope and turns it off at its end, also when the
// test fails early.
class VQCmnTestAllocationFailures {
public:
    VQCmnTestAllocationFailures(long passes, long failures) {
        VQCmnTestSetAllocationFailures(passes, failures);
    }
    ~VQCmnTestAllocationFailures() { VQCmnTestSetAllocationFailures(0, 0); }
    VQCmnTestAllocationFailures(const VQCmnTestAllocationFailures &) = delete;
    VQCmnTestAllocationFailures &operator=(const VQCmnTestAllocationFailures &) = delete;

    long injected() const { return VQCmnTestInjectedAllocationFailures(); }
};

// Arms the file-fault switch for one scope.
class VQCmnTestFileFailures {
public:
    VQCmnTestFileFailures(long passes, long failures, int error) {
        VQCmnTestSetFileFailures(passes, failures, error);
    }
    ~VQCmnTestFileFailures() { VQCmnTestSetFileFailures(0, 0, 0); }
    VQCmnTestFileFailures(const VQCmnTestFileFailures &) = delete;
    VQCmnTestFileFailures &operator=(const VQCmnTestFileFailures &) = delete;

    long injected() const { return VQCmnTestInjectedFileFailures(); }
};
#endif

#endif // VQCMN_TESTING_H
