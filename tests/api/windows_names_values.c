// SPDX-License-Identifier: Apache-2.0
/* The Windows names as a C compiler reads them: the stand-in's headers
 * compile as C, and these values, built from their macros, are compared
 * with the C++ constants by windows_names_test. */
#include <vqcmn/oleauto.h>
#include <vqcmn/platform.h>
#include <vqcmn/wintypes.h>

const long long vqcmnWindowsNamesFromC[] = {
#include "windows_names_list.inc"
};
const int vqcmnWindowsNamesFromCCount =
    (int)(sizeof vqcmnWindowsNamesFromC / sizeof vqcmnWindowsNamesFromC[0]);

/* DECIMAL_SETZERO is a statement in C. */
void vqcmnWindowsNamesZeroDecimal(DECIMAL *value) {
    DECIMAL_SETZERO(*value);
}
