// SPDX-License-Identifier: Apache-2.0
// VQCmnVariant: an owned OLE Automation VARIANT.
//
// The class is a VARIANT and nothing more (no further fields, no virtual
// functions), so a VQCmnVariant * can be handed to every function that takes
// a VARIANT *. It owns what the VARIANT holds (a BSTR, a SAFEARRAY, an
// interface reference) from construction or assignment until clear(), the
// next assignment or its destruction; copies are deep (VariantCopy).
//
// Typed construction picks the VARIANT type from the C++ type of the
// argument, with two rules worth knowing: `int` gives VT_BOOL holding the low
// 16 bits unchanged (1 stays 1, it does not become VARIANT_TRUE), and
// `long long` gives VT_CY holding the value as the currency's scaled integer
// (12345LL is the amount 1.2345). On LP64 `int64_t` is `long`, not
// `long long`: write `long long` explicitly for currency. A `long` or
// `unsigned long` that does not fit 32 bits becomes VT_I8 / VT_UI8 instead of
// being cut; `unsigned int` (uint32_t) gives VT_UI4 and `signed char`
// (int8_t) VT_I1, like `char`.
//
// An assignment copies its source before it releases the current content, so
// assigning a variant to itself, or a value that lives inside its own content
// (an element of its array of VARIANTs), is safe. A move takes the 24 bytes
// as they are (the BSTR, array or interface reference changes owner) and
// leaves the source VT_EMPTY; it neither allocates nor fails.
//
// Nothing throws. A failed copy or BSTR allocation is not reported (the
// variant holds what the platform left: VT_BSTR with a null BSTR, for
// example); copyTo and changeDatatype return 0 on failure. The class has no
// lock: one object belongs to one thread at a time, the static functions may
// be called from any thread.
#ifndef VQCMN_VARIANT_H
#define VQCMN_VARIANT_H

#include <vqcmn/export.h>
#include <vqcmn/oleauto.h>
#include <vqcmn/string.h>

class VQCMN_API VQCmnVariant : public VARIANT {
public:
    VQCmnVariant();
    VQCmnVariant(char value);            // VT_I1
    VQCmnVariant(signed char value);     // VT_I1
    VQCmnVariant(unsigned char value);   // VT_UI1
    VQCmnVariant(short value);           // VT_I2
    VQCmnVariant(unsigned short value);  // VT_UI2
    VQCmnVariant(int value);             // VT_BOOL, low 16 bits as they are
    VQCmnVariant(unsigned int value);    // VT_UI4
    VQCmnVariant(long value);            // VT_I4, or VT_I8 beyond 32 bits
    VQCmnVariant(unsigned long value);   // VT_UI4, or VT_UI8 beyond 32 bits
    VQCmnVariant(float value);           // VT_R4
    VQCmnVariant(double value);          // VT_R8
    VQCmnVariant(long long value);       // VT_CY, value is amount * 10000
    VQCmnVariant(DECIMAL value);         // VT_DECIMAL
    VQCmnVariant(const char *text);      // VT_BSTR; null text leaves VT_EMPTY
    VQCmnVariant(const VARIANT &source); // deep copy
    VQCmnVariant(const VQCmnVariant &source);
    VQCmnVariant(const VARIANT *source); // deep copy; null gives VT_EMPTY
    // Takes source's content without copying; source is left VT_EMPTY.
    VQCmnVariant(VQCmnVariant &&source) noexcept;
    ~VQCmnVariant();

    // Each assignment releases the current content and stores the new one;
    // all return the object itself.
    const VQCmnVariant &operator=(char value);
    const VQCmnVariant &operator=(signed char value);
    const VQCmnVariant &operator=(unsigned char value);
    const VQCmnVariant &operator=(short value);
    const VQCmnVariant &operator=(unsigned short value);
    const VQCmnVariant &operator=(int value);
    const VQCmnVariant &operator=(unsigned int value);
    const VQCmnVariant &operator=(long value);
    const VQCmnVariant &operator=(unsigned long value);
    const VQCmnVariant &operator=(float value);
    const VQCmnVariant &operator=(double value);
    const VQCmnVariant &operator=(long long value);
    const VQCmnVariant &operator=(DECIMAL value);
    // A null text changes nothing (the current content is kept).
    const VQCmnVariant &operator=(const char *text);
    const VQCmnVariant &operator=(VQCmnVariant &source);
    const VQCmnVariant &operator=(const VQCmnVariant &source);
    const VQCmnVariant &operator=(const VARIANT &source);
    // Releases the current content and takes source's; source is left
    // VT_EMPTY. Moving a variant onto itself keeps its value.
    const VQCmnVariant &operator=(VQCmnVariant &&source) noexcept;
    // A null source changes nothing.
    const VQCmnVariant &operator=(const VARIANT *source);

    // Releases the content; the variant is VT_EMPTY afterwards.
    void clear();
    void Clear() { clear(); }

    // Makes the variant the empty or zero value of type vt (flags included):
    // an empty one-dimensional array with lower bound 0 for VT_ARRAY types, an
    // empty (not null) BSTR for VT_BSTR, zero for the numbers, a null pointer
    // or zero for every other type. The old content is not released: call
    // clear() first when the variant holds something.
    void init(unsigned short vt);

    // Initialises destination (without releasing what it held) and copies
    // this variant into it. 1 on success, 0 on failure or a null destination.
    int copyTo(VARIANT *destination) const;

    // Converts in place to vt (VariantChangeType, no flags, so the process's
    // default locale). 1 on success; on failure 0 and the value is unchanged.
    int changeDatatype(unsigned short vt);
    // Converts source to vt into destination (VariantChangeType, no flags);
    // destination must hold a valid VARIANT (initialised or a value, which is
    // released on success). 0 for a null source or destination.
    static int changeDatatype(VARIANT *source, unsigned short vt, VARIANT *destination);
    // The same under the locale lcid (VariantChangeTypeEx, no flags).
    static int changeDatatype(VARIANT *source, unsigned short vt, unsigned long lcid,
                              VARIANT *destination);

    // 1 when both hold the same type (flags included) and the same value,
    // compared bit by bit (VT_R4 +0.0 and -0.0 differ; a BSTR by its byte
    // length and bytes, so text behind an embedded NUL counts, and a null BSTR
    // equals an empty one); null pointers equal only each other. Numbers
    // (VT_I8 and VT_UI8 included), VT_BOOL, VT_CY, VT_DATE, VT_DECIMAL,
    // VT_BSTR and arrays are compared; VT_EMPTY, VT_NULL, by-reference types
    // and every other type are never equal to another variant, only to
    // themselves (same address).
    static int areEqual(const VARIANT *first, const VARIANT *second);
    // 1 when both hold one-dimensional arrays (by value, of the same type
    // code) with equal bounds and equal elements (BSTR elements compared up to
    // their first NUL, a null element counting as empty); two null arrays are
    // equal. Arrays by reference, of several dimensions, of VARIANTs or of
    // interfaces are never equal.
    static int areEqualArrays(const VARIANT *first, const VARIANT *second);

    int operator==(const VQCmnVariant &other) const;
    int operator==(const VARIANT &other) const;
    int operator==(const VARIANT *other) const;

    // Writes the value's text (variant2string under LOCALE_SYSTEM_DEFAULT)
    // into text and returns it; null for a null text.
    const char *toString(VQCmnString *text) const;

    operator VARIANT *() { return this; }
    operator const VARIANT *() const { return this; }

private:
    // Copies source (deeply) before releasing the current content.
    void copyFrom(const VARIANT *source);
};

#endif // VQCMN_VARIANT_H
