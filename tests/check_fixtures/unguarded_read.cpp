// SPDX-License-Identifier: Apache-2.0
// Planted for the thread-safety annotations: data guarded by a VQCmnSync,
// read without it and written under a lock that is not given back. Clang's
// analysis must refuse both, through the library's own macros.
#include <vqcmn/sync.h>
#include <vqcmn/thread_annotations.h>

struct Counter {
    VQCmnSync lock;
    long value VQCMN_GUARDED_BY(lock) = 0;
};

long plantedUnguardedRead(Counter &counter) {
    return counter.value;
}

void plantedLockNotGivenBack(Counter &counter) {
    counter.lock.lock();
    ++counter.value;
}
