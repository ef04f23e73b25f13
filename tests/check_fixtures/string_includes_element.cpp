// SPDX-License-Identifier: Apache-2.0
// A new edge, string -> element: layering_check must refuse it when this file
// is planted in src/string.
#include "element/child_list.h"
#include <vqcmn/element.h>
