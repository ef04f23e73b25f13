// SPDX-License-Identifier: Apache-2.0
// Construction, assignment, release and conversion of VQCmnVariant.
//
// Every path that stores a new value starts from a VARIANT whose 24 bytes are
// all zero, so that no byte of the union outside the stored value is left
// over from an earlier content: the DECIMAL comparison reads 16 bytes, and
// lists copy whole VARIANTs.
#include <vqcmn/diagtext.h>
#include <vqcmn/platform.h>
#include <vqcmn/variant.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

void zeroVariant(VARIANT *variant) noexcept {
    std::memset(variant, 0, sizeof(VARIANT));
    VariantInit(variant);
}

// A BSTR holding text converted from the calling thread's ANSI code page;
// null when the text cannot be converted or memory runs out.
BSTR allocateBstr(const char *text) noexcept {
    const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    if (units <= 0) {
        return nullptr;
    }
    BSTR bstr = SysAllocStringLen(nullptr, static_cast<UINT>(units - 1));
    if (bstr && MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, bstr, units) != units) {
        SysFreeString(bstr);
        bstr = nullptr;
    }
    return bstr;
}

} // namespace

// ---- construction ----------------------------------------------------------
// A typed constructor is its assignment on a zeroed, empty variant.

VQCmnVariant::VQCmnVariant() {
    zeroVariant(this);
}

VQCmnVariant::VQCmnVariant(char value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(signed char value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(unsigned char value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(short value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(unsigned short value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(int value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(unsigned int value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(long value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(unsigned long value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(float value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(double value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(long long value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(DECIMAL value) {
    zeroVariant(this);
    *this = value;
}

VQCmnVariant::VQCmnVariant(const char *text) {
    zeroVariant(this);
    *this = text;
}

VQCmnVariant::VQCmnVariant(const VARIANT &source) {
    zeroVariant(this);
    VariantCopy(this, &source);
}

VQCmnVariant::VQCmnVariant(const VQCmnVariant &source) : VARIANT() {
    zeroVariant(this);
    VariantCopy(this, &source);
}

VQCmnVariant::VQCmnVariant(const VARIANT *source) {
    zeroVariant(this);
    if (source) {
        VariantCopy(this, source);
    }
}

VQCmnVariant::VQCmnVariant(VQCmnVariant &&source) noexcept : VARIANT() {
    std::memcpy(static_cast<VARIANT *>(this), static_cast<VARIANT *>(&source), sizeof(VARIANT));
    zeroVariant(&source);
}

VQCmnVariant::~VQCmnVariant() {
    VariantClear(this);
}

// ---- assignment ------------------------------------------------------------

const VQCmnVariant &VQCmnVariant::operator=(char value) {
    clear();
    vt = VT_I1;
    cVal = value;
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(signed char value) {
    return *this = static_cast<char>(value);
}

const VQCmnVariant &VQCmnVariant::operator=(unsigned char value) {
    clear();
    vt = VT_UI1;
    bVal = value;
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(short value) {
    clear();
    vt = VT_I2;
    iVal = value;
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(unsigned short value) {
    clear();
    vt = VT_UI2;
    uiVal = value;
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(int value) {
    clear();
    vt = VT_BOOL;
    boolVal = static_cast<VARIANT_BOOL>(static_cast<std::uint16_t>(value));
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(unsigned int value) {
    clear();
    vt = VT_UI4;
    ulVal = value;
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(long value) {
    clear();
    // long is 64 bits here: a value beyond 32 bits keeps its width as VT_I8
    // rather than being cut to VT_I4.
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
        vt = VT_I4;
        lVal = static_cast<LONG>(value);
    } else {
        vt = VT_I8;
        llVal = value;
    }
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(unsigned long value) {
    clear();
    if (value <= std::numeric_limits<std::uint32_t>::max()) {
        vt = VT_UI4;
        ulVal = static_cast<ULONG>(value);
    } else {
        vt = VT_UI8;
        ullVal = value;
    }
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(float value) {
    clear();
    vt = VT_R4;
    fltVal = value;
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(double value) {
    clear();
    vt = VT_R8;
    dblVal = value;
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(long long value) {
    clear();
    vt = VT_CY;
    cyVal.int64 = value;
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(DECIMAL value) {
    clear();
    // The DECIMAL covers the VARIANT's first 16 bytes, type code included,
    // so the type is set after the value.
    decVal = value;
    vt = VT_DECIMAL;
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(const char *text) {
    if (text) {
        // Converted before the release, so that a text read from this
        // variant's own content stays valid while it is converted.
        BSTR bstr = allocateBstr(text);
        clear();
        vt = VT_BSTR;
        bstrVal = bstr;
    }
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(VQCmnVariant &source) {
    copyFrom(&source);
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(const VQCmnVariant &source) {
    copyFrom(&source);
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(VQCmnVariant &&source) noexcept {
    if (&source != this) {
        // What clear() cannot release (a locked array) is given up here, as
        // every assignment does.
        clear();
        std::memcpy(static_cast<VARIANT *>(this), static_cast<VARIANT *>(&source), sizeof(VARIANT));
        zeroVariant(&source);
    }
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(const VARIANT &source) {
    copyFrom(&source);
    return *this;
}

const VQCmnVariant &VQCmnVariant::operator=(const VARIANT *source) {
    if (source) {
        copyFrom(source);
    }
    return *this;
}

void VQCmnVariant::copyFrom(const VARIANT *source) {
    if (source == this) {
        return;
    }
    // The copy is made before the old content goes, so that a source that
    // lives inside that content (an element of an array of VARIANTs, say)
    // is still there while it is copied.
    VARIANT copy;
    zeroVariant(&copy);
    VariantCopy(&copy, source);
    clear();
    std::memcpy(static_cast<VARIANT *>(this), &copy, sizeof(VARIANT));
}

// ---- release and initialisation ---------------------------------------------

void VQCmnVariant::clear() {
    const HRESULT result = VariantClear(this);
    // A type the platform does not know owns nothing it could release, so the
    // variant becomes empty all the same. A locked array keeps its content:
    // forgetting it would leak the array.
    if (SUCCEEDED(result) || result == DISP_E_BADVARTYPE) {
        zeroVariant(this);
    }
}

void VQCmnVariant::init(unsigned short type) {
    // All bytes zero: the types given no value below hold zero or a null
    // pointer, which clear() releases without harm.
    zeroVariant(this);
    vt = type;
    if ((type & VT_ARRAY) != 0) {
        // A by-reference array holds a pointer to an array pointer, not an
        // array: it stays null.
        if ((type & VT_BYREF) == 0) {
            SAFEARRAYBOUND bound;
            bound.cElements = 0;
            bound.lLbound = 0;
            parray = SafeArrayCreate(static_cast<VARTYPE>(type & ~VT_ARRAY), 1, &bound);
        }
        return;
    }
    if (type == VT_BSTR) {
        bstrVal = SysAllocString(u"");
    }
    // The numbers, VT_BOOL (VARIANT_FALSE), VT_CY, VT_DATE and VT_DECIMAL
    // (scale 0, sign 0, digits 0, type kept) are zero already.
}

int VQCmnVariant::copyTo(VARIANT *destination) const {
    if (!destination) {
        return 0;
    }
    if (destination == this) {
        return 1;
    }
    VariantInit(destination);
    return SUCCEEDED(VariantCopy(destination, this)) ? 1 : 0;
}

// ---- conversion ---------------------------------------------------------------

int VQCmnVariant::changeDatatype(unsigned short type) {
    return SUCCEEDED(VariantChangeType(this, this, 0, type)) ? 1 : 0;
}

int VQCmnVariant::changeDatatype(VARIANT *source, unsigned short type, VARIANT *destination) {
    if (!source || !destination) {
        return 0;
    }
    return SUCCEEDED(VariantChangeType(destination, source, 0, type)) ? 1 : 0;
}

int VQCmnVariant::changeDatatype(VARIANT *source, unsigned short type, unsigned long lcid,
                                 VARIANT *destination) {
    if (!source || !destination) {
        return 0;
    }
    return SUCCEEDED(VariantChangeTypeEx(destination, source, static_cast<LCID>(lcid), 0, type))
               ? 1
               : 0;
}

const char *VQCmnVariant::toString(VQCmnString *text) const {
    return variant2string(text, this, LOCALE_SYSTEM_DEFAULT);
}
