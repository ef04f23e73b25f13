// SPDX-License-Identifier: Apache-2.0
// Texts that come from the system's tables: clipboard format names,
// interface names, file times.
#include <vqcmn/diagtext.h>

#include "trace/diagtext_text.h"

#include <vqcmn/platform.h>

#include <cstring>

const char *clipformat2string(VQCmnString *text, unsigned short format) {
    if (!text) {
        return nullptr;
    }
    // Room for a name of 98 characters; the platform writes nothing when the
    // format has no name, so the text stays as it was.
    if (char *buffer = text->getBuffer(100)) {
        GetClipboardFormatNameA(format, buffer, 99);
    }
    return *text;
}

const char *IID2string(VQCmnString *text, const GUID &iid) {
    if (!text) {
        return nullptr;
    }
    VQCmnString work;
    LPOLESTR identifier = nullptr;
    if (SUCCEEDED(StringFromIID(iid, &identifier)) && identifier) {
        vqcmn::diagtext::assignWide(&work, identifier);
    }
    if (!work.isEmpty()) {
        VQCmnString path;
        path.format("Interface\\%-.38s", static_cast<const char *>(work));
        char name[100] = {};
        LONG size = sizeof name;
        if (!path.isEmpty() &&
            RegQueryValueA(HKEY_CLASSES_ROOT, path, name, &size) == ERROR_SUCCESS) {
            name[sizeof name - 1] = '\0';
            if (name[0] != '\0') {
                work = name;
            }
        }
    }
    text->format("%s", work.isEmpty() ? "" : static_cast<const char *>(work));
    CoTaskMemFree(identifier);
    return *text;
}

const char *filetime2string(VQCmnString *text, FILETIME *fileTime) {
    if (!text) {
        return nullptr;
    }
    SYSTEMTIME time;
    if (!fileTime || !FileTimeToSystemTime(fileTime, &time)) {
        text->format("%s", "");
        return *text;
    }
    text->format("%02d:%02d:%02d.%03d", static_cast<int>(time.wHour),
                 static_cast<int>(time.wMinute), static_cast<int>(time.wSecond),
                 static_cast<int>(time.wMilliseconds));
    return *text;
}
