// SPDX-License-Identifier: Apache-2.0
// VQCmnEventPool: the process-wide pool of spare event handles.
//
// The pool keeps auto-reset event handles given back to it and hands them
// out again, oldest first, so that code that makes and drops events often
// does not make and close one each time. (VQCmnSync needs no event: its
// waiters park on words of their own.)
// initVQCmn creates the one pool first and exitVQCmn destroys it last;
// getEventPool() reaches it while it exists. All operations may be called from
// any thread (the pool's list has a lock of its own). pushEvent hands the
// event to the pool (it is reset and closed by the pool later); it throws
// VQCmnException(1, "Out of memory") when the pool cannot file it, and the
// caller then still owns the event. Copies are not offered: two pools on one
// list would close its events twice.
#ifndef VQCMN_EVENTPOOL_H
#define VQCMN_EVENTPOOL_H

#include <vqcmn/export.h>
#include <vqcmn/list.h>

class VQCMN_API VQCmnEventPool {
public:
    VQCmnEventPool();
    // Closes every event in the pool.
    ~VQCmnEventPool();
    VQCmnEventPool(const VQCmnEventPool &) = delete;
    VQCmnEventPool &operator=(const VQCmnEventPool &) = delete;

    // An event for the caller to own, not signalled: a spare one, or a new one
    // (null when that cannot be made).
    void *popEvent();
    // Takes over event; it comes out of the pool again not signalled.
    void pushEvent(void *event);
    // Closes every event in the pool and empties it.
    void freeAllEvents();

protected:
    // Type 0x4111: a list of handles with a lock of its own.
    VQCmnListHeader events;
};

#endif // VQCMN_EVENTPOOL_H
