// SPDX-License-Identifier: Apache-2.0
// Everything VQCmn exports, in the order its subsystems build on each other:
// the platform stand-in, the frame and strings, locks, variants, lists with
// their scoped lock and the event pool, objects with their reference holder,
// the trace and the diagnostic texts, and the element tree. Include one
// family's header instead to keep builds lean.
#ifndef VQCMN_VQCMN_H
#define VQCMN_VQCMN_H

#include <vqcmn/export.h>
#include <vqcmn/version.h>
#include <vqcmn/wintypes.h>
#include <vqcmn/platform.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/frame.h>
#include <vqcmn/string.h>
#include <vqcmn/sync.h>
#include <vqcmn/variant.h>
#include <vqcmn/list.h>
#include <vqcmn/eventpool.h>
#include <vqcmn/typedlist.h>
#include <vqcmn/listlock.h>
#include <vqcmn/object.h>
#include <vqcmn/ref.h>
#include <vqcmn/trace.h>
#include <vqcmn/diagtext.h>
#include <vqcmn/element.h>

#endif // VQCMN_VQCMN_H
