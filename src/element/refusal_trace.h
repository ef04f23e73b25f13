// SPDX-License-Identifier: Apache-2.0
// One debug line in the element group for each refused add or rename, so
// that a user who switches the group on sees why an operation returned 0 or
// an error code.
#ifndef VQCMN_ELEMENT_REFUSAL_TRACE_H
#define VQCMN_ELEMENT_REFUSAL_TRACE_H

class VQCmnElement;

namespace vqcmn::element {

// Writes "<operation> refused, <cause>: <names> <related's identifier>"
// with subject's trace identifier when the trace is on for Debug in
// GroupENT (related may be null, names empty); costs one mask test
// otherwise. The identifiers are read under the trace's lock.
void traceRefusal(VQCmnElement *subject, const char *operation, const char *cause,
                  VQCmnElement *related, const char *names);
// Whether such lines are written now, so that a caller builds its names only
// then.
bool refusalsTraced();

} // namespace vqcmn::element

#endif // VQCMN_ELEMENT_REFUSAL_TRACE_H
