// SPDX-License-Identifier: Apache-2.0
// System headers outside the seam: system_headers_check must name this file
// for both, the second written with the spacing the preprocessor allows.
// clang-format off
#include <cstdio>
#include <unistd.h>
  #  include <sys/types.h>
