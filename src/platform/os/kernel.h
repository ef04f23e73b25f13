// SPDX-License-Identifier: Apache-2.0
// The library's narrow seam to the operating system.
//
// Nothing outside src/platform/os/Unix calls Linux or includes a system
// header: every allocation, event, mutex, thread id, clock reading, file
// operation, fork handler and debugger text goes through these functions,
// whose system calls live in os/Unix/*.inc. The standard library's threads,
// mutexes, atomics and clocks are portable C++, not system calls, and any
// folder may use them; where a function here does the same (cpuPause,
// yieldProcessor, utcNow, tickCount), the library uses the function. They keep the behaviour that the library was
// designed against (auto-reset events, recursive mutexes with abandonment,
// CreateFileA dispositions), so that the portable code above relies on them
// unchanged.
//
// All functions are thread-safe and throw nothing. They are internal: the
// library's own tests reach them by linking the library's objects, not
// through the exported symbol table.
#ifndef VQCMN_PLATFORM_OS_KERNEL_H
#define VQCMN_PLATFORM_OS_KERNEL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vqcmn::os {

// ---- Heap -----------------------------------------------------------------
// Every allocation the library makes comes from here, so that the test switch
// (vqcmn/testing.h) can make any of them fail.

// malloc; null when out of memory or when the failure switch says so.
void *heapAlloc(std::size_t size) noexcept;
// calloc-like: zeroed block of count * size bytes (overflow gives null).
void *heapAllocZeroed(std::size_t count, std::size_t size) noexcept;
// realloc of a block from heapAlloc to size bytes (at least one); null, with
// the block intact, when out of memory or when the failure switch says so.
void *heapRealloc(void *block, std::size_t size) noexcept;
// free; null is ignored.
void heapFree(void *block) noexcept;
// The usable size of a block from heapAlloc (malloc_usable_size); 0 for null.
std::size_t heapBlockSize(const void *block) noexcept;
// The failure switch (failure_switch.h): the next `passes` allocations
// succeed, the `failures` after them fail (a large number makes the failure
// lasting); 0 failures turns it off. Counts every allocation of heapAlloc, heapAllocZeroed and
// heapRealloc (and so of events, mutexes and COM task memory).
void setAllocationFailures(long passes, long failures) noexcept;
// Failures injected since the switch was last set.
long injectedAllocationFailures() noexcept;

// ---- Events: auto-reset, user-space, handles are opaque pointers ------------

enum class WaitResult { Signaled, TimedOut, Abandoned, Failed };
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// A new auto-reset event, not signalled; null when out of memory.
void *eventCreate() noexcept;
// Signals; a signalled event stays signalled once (signals do not add up).
// Setting is a release operation.
bool eventSet(void *event) noexcept;
// Back to not signalled.
bool eventReset(void *event) noexcept;
// Waits until signalled (consuming the signal) or until timeoutMs passes;
// kInfinite waits for ever. Waking is an acquire operation.
WaitResult eventWait(void *event, std::uint32_t timeoutMs) noexcept;
// Closes the handle; null is ignored.
void eventClose(void *event) noexcept;
// Events created and not yet closed (for tests).
long liveEventCount() noexcept;

// ---- Mutexes: recursive, robust ---------------------------------------------

// A new unowned recursive mutex; null on failure.
void *mutexCreate() noexcept;
// timeoutMs 0 tries, kInfinite waits for ever (monotonic clock). Abandoned
// means the previous owner thread ended while owning it; the caller owns it
// now all the same.
WaitResult mutexWait(void *mutex, std::uint32_t timeoutMs) noexcept;
// Releases one hold; false when the calling thread does not own it.
bool mutexRelease(void *mutex) noexcept;
void mutexClose(void *mutex) noexcept;

// ---- Threads and time ---------------------------------------------------------

// The calling thread's kernel thread id (gettid), cached per thread and
// asked again in a fork child. What GetCurrentThreadId and the trace show.
unsigned long currentThreadId() noexcept;

// pthread_self(), for the targets where the control block's address cannot
// be read from the thread pointer.
unsigned long currentThreadIdentityFromSystem() noexcept;

// The calling thread's identity for lock ownership: the address of its
// thread control block, the value pthread_self() gives. Unlike the kernel
// id it stays the same across fork (the child's only thread is the forking
// thread's copy), so a lock held when a thread forks is held by the child's
// thread too and can be given back there. On x86-64 it is the word at the
// thread pointer (the ABI keeps the control block's own address there): one
// load, no thread-local variable and no call. Never 0.
inline unsigned long currentThreadIdentity() noexcept {
#if defined(__x86_64__)
    unsigned long self;
    asm("movq %%fs:0, %0" : "=r"(self));
    return self;
#else
    return currentThreadIdentityFromSystem();
#endif
}

// A value of the calling thread that is handed to a callback when the thread
// ends: a pthread key, whose destructors run after the thread's C++
// thread-locals ended, and run again for a key that a destructor of that
// round set anew (up to four rounds). A thread-local destructor registered
// that late would never run. Not called for the thread that calls exit().
struct ThreadEndKey {
    unsigned int key = 0;
    bool made = false;
};
// Makes the key with its callback; false (made stays false) when the system
// has no key left.
bool makeThreadEndKey(ThreadEndKey &key, void (*atEnd)(void *value)) noexcept;
// Sets the calling thread's value (null: nothing is called); false when the
// key was not made or the value could not be stored.
bool setThreadEndValue(const ThreadEndKey &key, void *value) noexcept;

// How many forks led to this process: 0 in the process that started the
// program, one more in each fork child (counted by the atfork child handler
// that registerThreadForkHandler installs; the library's start-up installs
// it before its other handlers, so that they see the new count).
// Lets a lock tell a waiter queue written before a fork, whose threads the
// child does not have, from its own.
std::uint32_t forkGeneration() noexcept;
// Installs the handler that counts forks and makes a fork child ask the
// kernel for its thread id again. Once, before any other atfork handler.
void registerThreadForkHandler() noexcept;

// ---- Spinning and yielding ------------------------------------------------------
// The two ways a short wait gives way, for every spin loop of the library.

// One step of a spin wait: the processor's pause hint, which lets the other
// hardware thread of the core run and keeps the loop from flooding the
// memory bus. An instruction, not a system call; nothing elsewhere.
inline void cpuPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Gives the processor to another ready thread (sched_yield): for a waiter
// whose holder may need this very processor to finish.
void yieldProcessor() noexcept;

// ---- Parking on a word of the caller's (futex) ---------------------------------

// Sleeps while `word` holds `expected`; returns at once when it does not. May
// also return without a wake-up: the caller looks at the word again.
void parkOnWord(std::atomic<std::uint32_t> &word, std::uint32_t expected) noexcept;
// Wakes one thread parked on `word`. Only the address is used, so the word
// may already be gone (the woken thread can have returned meanwhile).
void wakeOnWord(std::atomic<std::uint32_t> &word) noexcept;

// UTC wall-clock time, Windows SYSTEMTIME fields.
struct CivilTime {
    std::uint16_t year;
    std::uint16_t month;     // 1..12
    std::uint16_t dayOfWeek; // 0 = Sunday
    std::uint16_t day;       // 1..31
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint16_t milliseconds;
};
void utcNow(CivilTime &time) noexcept;
// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
std::uint32_t tickCount() noexcept;
// 100-ns intervals since 1601-01-01 UTC (GetSystemTimeAsFileTime).
std::uint64_t fileTimeNow() noexcept;
// FileTimeToSystemTime: the UTC calendar fields of a file time, milliseconds
// cut (not rounded); false, and `time` untouched, from 0x8000000000000000 on.
bool fileTimeToCivil(std::uint64_t fileTime, CivilTime &time) noexcept;

// ---- Files --------------------------------------------------------------------

// CreateFileA dispositions.
enum : int {
    kCreateNew = 1,
    kCreateAlways = 2,
    kOpenExisting = 3,
    kOpenAlways = 4,
    kTruncateExisting = 5,
};
enum class SeekFrom { Begin, Current, End };

// Opens for writing (others may read) with the position at 0; null on failure.
void *fileOpen(const char *path, int disposition) noexcept;
// Writes at the position and moves it; false on failure or short write, and
// then `taken` (when not null) tells how many of the bytes the file took
// before it failed. A write past the process's file-size limit fails (with
// ERROR_FILE_TOO_LARGE) instead of ending the process, and changes no signal
// disposition: the caller that knows the write cannot reach the limit (see
// fileSizeLimit) passes mayReachSizeLimit false and saves the two system
// calls of that guard. A limit lowered meanwhile still cannot end the
// process as long as the file is below it: the write stops at the limit,
// and its rest is guarded.
bool fileWrite(void *file, const void *data, std::size_t size, bool mayReachSizeLimit = true,
               std::size_t *taken = nullptr) noexcept;
bool fileSize(void *file, std::uint64_t &size) noexcept;
bool fileSeek(void *file, std::int64_t offset, SeekFrom from, std::uint64_t *position) noexcept;
// Cuts the file at the current position (SetEndOfFile).
bool fileTruncateHere(void *file) noexcept;
void fileClose(void *file) noexcept;
// The size no file of this process may pass (RLIMIT_FSIZE's soft limit),
// read from the system at each call; UINT64_MAX when there is none, 0 when
// it cannot be read. Not a point of the failure switch.
std::uint64_t fileSizeLimit() noexcept;
// The failure switch of the file functions (failure_switch.h): the next
// `passes` calls of fileOpen, fileWrite, fileSize, fileSeek and fileTruncateHere
// succeed, the `failures` after them fail with errno `error` (and its Windows
// code) before reaching the system; 0 failures turns it off. fileClose always
// closes.
void setFileFailures(long passes, long failures, int error) noexcept;
// Failures injected since the switch was last set.
long injectedFileFailures() noexcept;

// ---- Fork ------------------------------------------------------------------------
// Each folder's process-wide locks across fork(), called by the library's one
// set of atfork handlers (src/lifecycle), which fixes their order: prepare
// takes a lock whose data the child must find whole, parent gives it back,
// child leaves every lock usable by the child's only thread (the forking
// thread's holds are its own, another thread's are free). Any step may be
// null. The events' guards come last in prepare (taking any other lock may
// wait on an event) and first in the child.
struct ForkHooks {
    void (*prepare)() noexcept;
    void (*parent)() noexcept;
    void (*child)() noexcept;
};
// Every event's guard and waiter queue (the queues are emptied in the child).
extern const ForkHooks eventForkHooks;
// The debugger sink's lock: nothing in prepare (a sink may fork, or wait for
// a lock of the forking thread); the child keeps only its own thread's reads.
extern const ForkHooks debugOutputForkHooks;
// The list of live mutexes (taken in prepare); the child makes every mutex
// anew, held as often as the forking thread held it.
extern const ForkHooks mutexForkHooks;

// Installs process-wide atfork handlers (pthread_atfork); any may be null.
// False when the system has no room for them.
bool registerForkHandlers(void (*prepare)(), void (*parent)(), void (*child)()) noexcept;

// ---- Loading ----------------------------------------------------------------------

// Keeps the shared library that holds this code loaded until the process
// ends, whatever dlclose calls follow; nothing in a static build.
void keepLibraryLoaded() noexcept;

// ---- Debugger output ------------------------------------------------------------

// OutputDebugStringA: to the installed sink, else to stderr when a debugger is
// attached or the application asked for it (vqcmn/platform.h).
void debugOutput(const char *text) noexcept;
// Whether a debugger (a tracer) was attached when first asked; read once.
bool debuggerAttached() noexcept;

// ---- Last error ---------------------------------------------------------------
// The calling thread's Windows error code (GetLastError), set by the file and
// conversion functions when they fail.
std::uint32_t lastError() noexcept;
void setLastError(std::uint32_t code) noexcept;

} // namespace vqcmn::os

#endif // VQCMN_PLATFORM_OS_KERNEL_H
