// SPDX-License-Identifier: Apache-2.0
// Operating-system mutexes: recursive, and robust so that a mutex whose
// owner thread ended is handed to the next waiter as abandoned instead of
// blocking it for ever. The abandoned mutex is made consistent at once, as
// the caller owns it all the same.
//
// The owner is also kept beside the pthread mutex: a release by a thread
// that does not own it is refused here, before the C library (and a thread
// sanitizer watching it) sees an unlock by the wrong thread.
#include "platform/os/heap_new.h"
#include "platform/os/kernel.h"

#include "platform/os/Unix/mutex.inc"
