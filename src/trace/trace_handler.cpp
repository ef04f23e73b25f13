// SPDX-License-Identifier: Apache-2.0
// VQCmnTraceHandler: the default hook, which only names the user groups.
#include <vqcmn/trace.h>

#include <cstring>

VQCmnTraceHandler::VQCmnTraceHandler() : VQCmnObject(TypeCBK) {
    VQCmnString type = getObjTypeString();
    VQCmnString id;
    // The address keeps the ids of handlers alive at the same time distinct.
    id.format("[%s|%p| %s]", static_cast<const char *>(type), static_cast<const void *>(this),
              "TRACE");
    setObjTraceId(id);
}

VQCmnTraceHandler::~VQCmnTraceHandler() = default;

void VQCmnTraceHandler::onTrace(const char *, unsigned short, unsigned long, const char *,
                                const char *) {}

void VQCmnTraceHandler::getUserMaskString(unsigned long group, char *code) {
    const char *text = nullptr;
    switch (group) {
    case GroupUser1:
        text = "U1";
        break;
    case GroupUser2:
        text = "U2";
        break;
    case GroupUser3:
        text = "U3";
        break;
    case GroupUser4:
        text = "U4";
        break;
    default:
        // Leaves code untouched: getMaskString zeroes its buffer before the call, so a group
        // without a name here reads as an empty code.
        return;
    }
    // Three bytes are the two letters and their NUL, so code must have room for at least three.
    std::memcpy(code, text, 3);
}
