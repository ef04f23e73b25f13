// SPDX-License-Identifier: Apache-2.0
// VQCmnException: a code and an owned copy of a text.
#include <vqcmn/frame.h>

VQCmnException::VQCmnException() : code(0) {}

VQCmnException::VQCmnException(unsigned long errorCode, const char *errorText)
    : code(errorCode), text(errorText) {}

VQCmnException::VQCmnException(const VQCmnException &other) : code(other.code), text(other.text) {}

VQCmnException &VQCmnException::operator=(const VQCmnException &other) {
    code = other.code;
    text = other.text;
    return *this;
}

VQCmnException::~VQCmnException() = default;
