// SPDX-License-Identifier: Apache-2.0
// Library frame: start-up and shutdown, the exception, memory, tick spans.
//
// Loading the library runs initVQCmn (the event pool, the object-lock pool and
// the trace, in that order); unloading it or ending the process runs
// exitVQCmn, which destroys them in reverse. Both may also be called by the
// application while no other thread uses the library; each does only what is
// missing. VQCmnException is the only exception the library throws, with code
// 1 and "Out of memory" when a service, list, block or entry cannot be
// allocated.
#ifndef VQCMN_FRAME_H
#define VQCMN_FRAME_H

#include <vqcmn/export.h>
#include <vqcmn/string.h>

class VQCmnEventPool;
class VQCmnTrace;

class VQCMN_API VQCmnException {
public:
    VQCmnException();
    VQCmnException(unsigned long code, const char *text);
    VQCmnException(const VQCmnException &other);
    VQCmnException &operator=(const VQCmnException &other);
    ~VQCmnException();

    unsigned long code;
    VQCmnString text;
};

VQCMN_API void initVQCmn();
VQCMN_API void exitVQCmn();
// The process-wide services; null while they do not exist.
VQCMN_API VQCmnEventPool *getEventPool();
VQCMN_API VQCmnTrace *getVQCmnTrace();
VQCMN_API VQCmnTrace *getOPCTrace();

// The heap of the library's texts; null when out of memory.
VQCMN_API void *allocateMemory(unsigned long size);
// Null is ignored.
VQCMN_API void freeMemory(void *block);
// Milliseconds from tick start to tick end on 32-bit ticks; 0 for an end that
// lies shortly before the start.
VQCMN_API unsigned long getTimeSpan(unsigned long start, unsigned long end);

#endif // VQCMN_FRAME_H
