// How an object reports its life to the trace: its trace lines and its entry
// in the object log. Nothing here throws: whatever writing a line or filing
// the entry throws is caught and dropped, so an object never fails because
// of its diagnostics.
#ifndef VQCMN_OBJECT_OBJECT_TRACE_H
#define VQCMN_OBJECT_OBJECT_TRACE_H

class VQCmnObject;
class VQCmnTrace;

namespace vqcmn::object {

// "create" or "free" at level, group REF, when the mask asks for it.
void traceLifeLine(VQCmnTrace *trace, VQCmnObject *object, unsigned short level,
                   const char *text) noexcept;
// The Debug line of group REF with the new count: "addRef %li" when added,
// else "release %li"; the caller has tested the mask.
void traceCountLine(VQCmnTrace *trace, VQCmnObject *object, bool added, long count) noexcept;
// Appends the object to the trace's object log; false when that failed.
bool enterObjectLog(VQCmnTrace *trace, VQCmnObject *object) noexcept;
void leaveObjectLog(VQCmnTrace *trace, VQCmnObject *object) noexcept;

} // namespace vqcmn::object

#endif // VQCMN_OBJECT_OBJECT_TRACE_H
