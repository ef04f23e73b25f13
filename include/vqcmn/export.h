// SPDX-License-Identifier: Apache-2.0
// Export macro of the VQCmn library.
//
// The library is built with hidden visibility; exactly what carries VQCMN_API
// is visible to applications. Whole classes are exported (virtual tables and
// type information included) so that an application may derive from them.
// Free functions with C linkage (the Windows stand-in names) use
// VQCMN_EXTERN_C in front of VQCMN_API.
#ifndef VQCMN_EXPORT_H
#define VQCMN_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define VQCMN_API __attribute__((visibility("default")))
#else
#define VQCMN_API
#endif

#ifdef __cplusplus
#define VQCMN_EXTERN_C extern "C"
#define VQCMN_BEGIN_EXTERN_C extern "C" {
#define VQCMN_END_EXTERN_C }
#else
#define VQCMN_EXTERN_C
#define VQCMN_BEGIN_EXTERN_C
#define VQCMN_END_EXTERN_C
#endif

#endif // VQCMN_EXPORT_H
