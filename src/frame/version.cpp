// SPDX-License-Identifier: Apache-2.0
// The version of the library that runs, as opposed to the headers' macros.
#include <vqcmn/version.h>

const char *VQCmnVersion() {
    return VQCMN_VERSION_TEXT;
}
