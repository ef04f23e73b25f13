// SPDX-License-Identifier: Apache-2.0
// Standard headers only: system_headers_check must leave this file alone.
#include <cerrno>
#include <ctime>
#include <vqcmn/platform.h>
