// SPDX-License-Identifier: Apache-2.0
// Lock annotations that Clang's thread-safety analysis (-Wthread-safety)
// checks at compile time: which lock guards which data, which functions take,
// give back or need a lock. They expand to nothing on other compilers, so
// they cost nothing and change no behaviour.
//
// A lock class is a VQCMN_CAPABILITY; data it protects is
// VQCMN_GUARDED_BY(lock) (VQCMN_PT_GUARDED_BY for what a pointer points to);
// a function that takes a lock is VQCMN_ACQUIRE (VQCMN_ACQUIRE_SHARED for
// the shared mode), one that gives it back VQCMN_RELEASE
// (VQCMN_RELEASE_SHARED), one that must be called with it held
// VQCMN_REQUIRES; a guard that holds a lock for its lifetime is
// VQCMN_SCOPED_CAPABILITY. VQCMN_NO_THREAD_SAFETY_ANALYSIS marks a function
// whose locking the analysis cannot follow; a comment beside it says why.
#ifndef VQCMN_THREAD_ANNOTATIONS_H
#define VQCMN_THREAD_ANNOTATIONS_H

#if defined(__clang__)
#define VQCMN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VQCMN_THREAD_ANNOTATION(x)
#endif

#define VQCMN_CAPABILITY(name) VQCMN_THREAD_ANNOTATION(capability(name))
#define VQCMN_SCOPED_CAPABILITY VQCMN_THREAD_ANNOTATION(scoped_lockable)
#define VQCMN_GUARDED_BY(lock) VQCMN_THREAD_ANNOTATION(guarded_by(lock))
#define VQCMN_PT_GUARDED_BY(lock) VQCMN_THREAD_ANNOTATION(pt_guarded_by(lock))
#define VQCMN_ACQUIRED_BEFORE(...) VQCMN_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define VQCMN_ACQUIRED_AFTER(...) VQCMN_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define VQCMN_REQUIRES(...) VQCMN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VQCMN_REQUIRES_SHARED(...) VQCMN_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define VQCMN_ACQUIRE(...) VQCMN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VQCMN_ACQUIRE_SHARED(...) VQCMN_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define VQCMN_RELEASE(...) VQCMN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VQCMN_RELEASE_SHARED(...) VQCMN_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define VQCMN_RELEASE_GENERIC(...) VQCMN_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define VQCMN_TRY_ACQUIRE(...) VQCMN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define VQCMN_EXCLUDES(...) VQCMN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define VQCMN_ASSERT_CAPABILITY(lock) VQCMN_THREAD_ANNOTATION(assert_capability(lock))
#define VQCMN_RETURN_CAPABILITY(lock) VQCMN_THREAD_ANNOTATION(lock_returned(lock))
#define VQCMN_NO_THREAD_SAFETY_ANALYSIS VQCMN_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif // VQCMN_THREAD_ANNOTATIONS_H
