// SPDX-License-Identifier: Apache-2.0
// Variants: the values a server keeps and the types its clients ask for.
//
// A few item values are made from C++ values, converted to the type and
// locale a client requested, compared and written as text, as a server does
// when it answers a read and traces it. The program prints each step and
// exits with 1 when a result is not the expected one.
#include <vqcmn/diagtext.h>
#include <vqcmn/variant.h>

#include "options.h"

#include <cstdio>
#include <initializer_list>

namespace {

const char kUsage[] = "usage: variants [--help]\n"
                      "Item values converted, compared and written as text.\n";

// The locales of two clients: a full stop and a comma as decimal separator.
constexpr unsigned long kEnglish = 0x0409;
constexpr unsigned long kGerman = 0x0407;

bool check(bool ok, const char *what) {
    if (!ok) {
        std::printf("UNEXPECTED: %s\n", what);
    }
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (auto line = example::readCommandLine(argc, argv, "variants", kUsage, 0); !line.run) {
        return line.exitCode;
    }
    VQCmnString text;
    bool ok = true;

    // The C++ type picks the VARIANT type.
    VQCmnVariant temperature(21.5);  // VT_R8
    VQCmnVariant counter(42L);       // VT_I4
    VQCmnVariant state("running");   // VT_BSTR
    VQCmnVariant price(12345LL);     // VT_CY: 1.2345
    VQCmnVariant flag(1);            // VT_BOOL holding 1, not VARIANT_TRUE
    VQCmnVariant total(5000000000L); // VT_I8: does not fit 32 bits
    VQCmnString line = "values:";
    for (const VQCmnVariant *value : {&temperature, &counter, &state, &price, &flag, &total}) {
        line += " ";
        line += variantWithType2string(&text, value, kEnglish);
    }
    std::puts(line);
    ok = check(temperature.vt == VT_R8 && price.vt == VT_CY && flag.vt == VT_BOOL &&
                   flag.boolVal == 1 && total.vt == VT_I8,
               "types from construction") &&
         ok;

    // A client asks for the temperature as text in its own locale: the
    // server's value stays as it is, the reply is converted.
    VQCmnVariant reply;
    VQCmnVariant::changeDatatype(&temperature, VT_BSTR, kGerman, &reply);
    std::printf("read as BSTR, German client: %s\n", reply.toString(&text));
    ok = check(VQCmnString::areEqual(text, "21,5"), "German text") && ok;

    // A client writes "18,25" as text: converted under its locale to the
    // item's type, it compares equal to the number.
    VQCmnVariant written("18,25");
    VQCmnVariant asNumber;
    int converted = VQCmnVariant::changeDatatype(&written, VT_R8, kGerman, &asNumber);
    std::printf("write \"18,25\" as R8: %s, equal to 18.25: %s\n",
                converted ? asNumber.toString(&text) : "failed",
                VQCmnVariant::areEqual(&asNumber, VQCmnVariant(18.25)) ? "yes" : "no");
    ok = check(converted && asNumber == VQCmnVariant(18.25), "written number") && ok;

    // Under an English locale the comma separates thousands: 1825.
    VQCmnVariant::changeDatatype(&written, VT_R8, kEnglish, &asNumber);
    std::printf("the same text from an English client: %s\n", asNumber.toString(&text));
    ok = check(asNumber == VQCmnVariant(1825.0), "English number") && ok;

    // Equal means the same type and the same value: 42 as I4 and as R8 differ.
    ok = check(!(counter == VQCmnVariant(42.0)) && counter == VQCmnVariant(42L), "equality") && ok;

    // In place; a value that does not fit leaves the variant unchanged.
    int toShort = total.changeDatatype(VT_I2);
    int toText = counter.changeDatatype(VT_BSTR);
    VQCmnString counterText;
    std::printf("I8 to I2: %s, still %s; I4 to BSTR: %s\n", toShort ? "done" : "refused",
                variantWithType2string(&text, &total, kEnglish),
                variantWithType2string(&counterText, &counter, kEnglish));
    ok = check(!toShort && total.vt == VT_I8 && toText && counter.vt == VT_BSTR, "in place") && ok;

    // Qualities travel with values; the trace writes them as text.
    const unsigned short qualities[] = {0xC0, 0x18, 0x54, 0x80};
    for (unsigned short quality : qualities) {
        std::printf("quality 0x%02X: \"%s\"\n", quality, quality2string(&text, quality));
    }
    // The quality word keeps its blank also when nothing follows it.
    VQCmnString good;
    quality2string(&good, 0xC0);
    quality2string(&text, 0x18);
    ok = check(good == "GOOD " && text == "BAD (comm failure)", "quality text") && ok;

    // The name of a type code is the mark of its values: "I8" as in "I8(...)".
    vartype2string(&text, total.vt);
    ok = check(text == "I8", "type name") && ok;
    std::printf("state %s; variants: %s\n", variant2string(&text, &state, kEnglish),
                ok ? "all as expected" : "SOMETHING IS WRONG");
    return ok ? 0 : 1;
}
