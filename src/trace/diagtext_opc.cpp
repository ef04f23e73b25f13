// SPDX-License-Identifier: Apache-2.0
// Texts of OPC qualities and access rights.
#include <vqcmn/diagtext.h>

namespace {

// Quality codes and access-right masks become words in the caller's string, which also supplies
// the returned pointer; a null string gives null. A quality's top two bits choose the leading
// word, and a table lookup adds the detail.
struct Substatus {
    unsigned short bits; // quality and substatus bits (q & 0xFC)
    const char *text;
};

// Entries include the top two bits, so a substatus matches under one quality only: 0x44 is listed,
// 0xC4 is not.
constexpr Substatus kSubstatusTexts[] = {
    {0x04, "(config error)"},   {0x08, "(not connected)"}, {0x0C, "(device failure)"},
    {0x10, "(sensor failure)"}, {0x14, "(last known)"},    {0x18, "(comm failure)"},
    {0x1C, "(out of service)"}, {0x44, "(last usable)"},   {0x50, "(sensor cal)"},
    {0x54, "(egu exceeded)"},   {0x58, "(sub normal)"},    {0xD8, "(local override)"},
};

const char *substatusText(unsigned short bits) {
    for (const Substatus &entry : kSubstatusTexts) {
        if (entry.bits == bits) {
            return entry.text;
        }
    }
    // Unlisted bits add nothing, leaving the word's trailing space: 0xC0 gives "GOOD ".
    return "";
}

} // namespace

const char *quality2string(VQCmnString *text, unsigned short quality) {
    if (!text) {
        return nullptr;
    }
    const char *word = nullptr;
    // For example, 0x55 selects 0x40 here and 0x54 in the table: "UNCERTAIN (egu exceeded)".
    switch (quality & 0xC0) {
    case 0x00:
        word = "BAD ";
        break;
    case 0x40:
        word = "UNCERTAIN ";
        break;
    case 0xC0:
        word = "GOOD ";
        break;
    default:
        // Only 0x80 lands here; the full value is printed, vendor byte included.
        text->format("QUALITY 0x%4.4X", static_cast<unsigned>(quality));
        return *text;
    }
    // The limit bits and the vendor byte do not show.
    text->format("%s%s", word, substatusText(static_cast<unsigned short>(quality & 0xFC)));
    return *text;
}

const char *accessRights2string(VQCmnString *text, unsigned long accessRights) {
    if (!text) {
        return nullptr;
    }
    const bool readable = (accessRights & 1) != 0;
    const bool writeable = (accessRights & 2) != 0;
    // Mask 3 gives "READ and WRITE", 0 an empty text; higher bits are ignored.
    text->format("%s%s%s", readable ? "READ" : "", readable && writeable ? " and " : "",
                 writeable ? "WRITE" : "");
    return *text;
}
