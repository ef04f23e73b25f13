// SPDX-License-Identifier: Apache-2.0
// How an object reports its life to the trace: its trace lines and its entry
// in the object log. Nothing here throws: whatever writing a line or filing
// the entry throws is caught and dropped, so an object never fails because
// of its diagnostics.
#ifndef VQCMN_OBJECT_OBJECT_TRACE_H
#define VQCMN_OBJECT_OBJECT_TRACE_H

#include <atomic>
#include <cstdint>

class VQCmnObject;
class VQCmnTrace;

namespace vqcmn::object {

// "create" or "free" at level, group REF, when the mask asks for it.
void traceLifeLine(VQCmnTrace *trace, VQCmnObject *object, unsigned short level,
                   const char *text) noexcept;
// The Debug line of group REF "addRef %li" with the new count; the caller
// has tested the mask.
void traceAddRefLine(VQCmnTrace *trace, VQCmnObject *object, long count) noexcept;
// The traced release: under the trace's lock, copies the object's identifier,
// decrements refCount and writes "release %li" with the new count, which it
// returns. The copy comes first because after the decrement the object may
// be gone.
long traceRelease(VQCmnTrace *trace, VQCmnObject *object,
                  std::atomic<std::int32_t> &refCount) noexcept;
// Files the object in the trace's object log, a map keyed by the object's
// address, so that entering and leaving cost the same with a million objects
// as with ten; order gets the log's running count, by which the report lists
// the objects in the order they entered. False when filing failed.
bool enterObjectLog(VQCmnTrace *trace, VQCmnObject *object, std::uint32_t &order) noexcept;
void leaveObjectLog(VQCmnTrace *trace, VQCmnObject *object) noexcept;
// The running count now: entries since the process started, modulo 2^32.
// An object's age in the log is this minus its order, exact while fewer than
// 2^32 entries separate it from now.
std::uint32_t objectLogCount() noexcept;

} // namespace vqcmn::object

#endif // VQCMN_OBJECT_OBJECT_TRACE_H
