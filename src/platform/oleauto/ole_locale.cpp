// SPDX-License-Identifier: Apache-2.0
// Locale conventions of the stand-in: the separators, the currency symbol,
// the short-date order and the words for true and false, which is all the
// conversions read of a locale. Five LCIDs keep the conventions the library
// has always used, from a table; every other LCID takes its conventions from
// ICU's locale data the first time it is used, and keeps them in a
// process-wide cache that readers search without a lock.
#include "platform/oleauto/fork_hooks.h"
#include "platform/os/annotated_mutex.h"
#include "platform/oleauto/ole_internal.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>

#include <atomic>
#include <cstring>

namespace vqcmn::ole {
namespace {

constexpr LCID kUsEnglish = 0x0409;

struct KnownLocale {
    LCID lcid;
    LocaleConventions conventions;
};

// clang-format off
constexpr KnownLocale kLocales[] = {
    {0x0409, {u'.', u',', DateOrder::MonthDayYear, u'/', false, true, 1, u"$", "True", "False"}},
    {0x0809, {u'.', u',', DateOrder::DayMonthYear, u'/', false, true, 1, u"\u00A3", "True", "False"}},
    {0x0407, {u',', u'.', DateOrder::DayMonthYear, u'.', false, false, 1, u"\u20AC", "Wahr", "Falsch"}},
    {0x040C, {u',', u' ', DateOrder::DayMonthYear, u'/', false, false, 1, u"\u20AC", "Vrai", "Faux"}},
    {0x007F, {u'.', u',', DateOrder::MonthDayYear, u'/', false, true, 1, u"\u00A4", "True", "False"}},
};
// clang-format on

// The words VARIANT_LOCALBOOL writes, by primary language; English for the
// languages not listed.
struct BoolWords {
    LCID language;
    const char *trueWord;
    const char *falseWord;
};
constexpr BoolWords kBoolWords[] = {{0x07, "Wahr", "Falsch"}, {0x0C, "Vrai", "Faux"}};

std::atomic<LCID> processLocale{kUsEnglish};

bool isDefaultLocale(LCID language) noexcept {
    return language == LOCALE_NEUTRAL || language == LOCALE_USER_DEFAULT ||
           language == LOCALE_SYSTEM_DEFAULT;
}

const LocaleConventions *knownConventions(LCID language) noexcept {
    for (const KnownLocale &known : kLocales) {
        if (known.lcid == language) {
            return &known.conventions;
        }
    }
    return nullptr;
}

// ---- From ICU ----------------------------------------------------------------

// A symbol of one UTF-16 unit, else 0.
char16_t singleSymbol(const UNumberFormat *format, UNumberFormatSymbol symbol) noexcept {
    UChar text[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unum_getSymbol(format, symbol, text, 8, &status);
    return U_SUCCESS(status) && length == 1 ? static_cast<char16_t>(text[0]) : char16_t{0};
}

// ICU answers a language without data of its own with the data of the root
// or of the process's default locale; those are not the language's
// conventions.
bool hasOwnData(const char *requested, const char *valid) noexcept {
    if (valid == nullptr) {
        return false;
    }
    char wanted[ULOC_LANG_CAPACITY];
    char found[ULOC_LANG_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(requested, wanted, ULOC_LANG_CAPACITY, &status);
    uloc_getLanguage(valid, found, ULOC_LANG_CAPACITY, &status);
    return U_SUCCESS(status) && wanted[0] != 0 && std::strcmp(wanted, found) == 0;
}

bool readSeparators(const char *name, LocaleConventions &out) noexcept {
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat *format = unum_open(UNUM_DECIMAL, nullptr, 0, name, nullptr, &status);
    if (U_FAILURE(status)) {
        return false;
    }
    const bool own = hasOwnData(name, unum_getLocaleByType(format, ULOC_VALID_LOCALE, &status));
    out.decimalSeparator = singleSymbol(format, UNUM_DECIMAL_SEPARATOR_SYMBOL);
    out.thousandsSeparator = singleSymbol(format, UNUM_GROUPING_SEPARATOR_SYMBOL);
    unum_close(format);
    return own && out.decimalSeparator != 0 && out.thousandsSeparator != 0 &&
           out.decimalSeparator != out.thousandsSeparator;
}

// The symbol, and where the currency pattern puts it; no symbol when it is
// longer than the conventions hold.
void readCurrency(const char *name, LocaleConventions &out) noexcept {
    out.currencyLength = 0;
    out.currencyLeading = true;
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat *format = unum_open(UNUM_CURRENCY, nullptr, 0, name, nullptr, &status);
    if (U_FAILURE(status)) {
        return;
    }
    UChar symbol[kCurrencyCapacity + 1];
    const int32_t length =
        unum_getSymbol(format, UNUM_CURRENCY_SYMBOL, symbol, kCurrencyCapacity + 1, &status);
    UChar pattern[64];
    const int32_t patternLength = unum_toPattern(format, false, pattern, 64, &status);
    unum_close(format);
    if (U_FAILURE(status) || length <= 0 || length > static_cast<int32_t>(kCurrencyCapacity) ||
        patternLength <= 0 || patternLength >= 64) {
        return;
    }
    for (int32_t i = 0; i < patternLength; ++i) {
        if (pattern[i] == u'\u00A4') {
            break;
        }
        if (pattern[i] == u'#' || pattern[i] == u'0') {
            out.currencyLeading = false;
            break;
        }
    }
    std::memcpy(out.currency, symbol, static_cast<std::size_t>(length) * sizeof(char16_t));
    out.currencyLength = static_cast<unsigned char>(length);
}

bool isPatternLetter(UChar c) noexcept {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isMark(UChar c) noexcept {
    return c == 0x200E || c == 0x200F || c == 0x061C; // direction marks
}

// The order of year, month and day in the short-date pattern, the first
// separator between them, and whether a blank follows it.
bool readDateOrder(const char *name, LocaleConventions &out) noexcept {
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format = udat_open(UDAT_NONE, UDAT_SHORT, name, nullptr, 0, nullptr, 0, &status);
    if (U_FAILURE(status)) {
        return false;
    }
    UChar pattern[64];
    const int32_t length = udat_toPattern(format, false, pattern, 64, &status);
    udat_close(format);
    if (U_FAILURE(status) || length <= 0 || length >= 64) {
        return false;
    }
    int year = -1;
    int month = -1;
    int day = -1;
    int position = 0;
    char16_t separator = 0;
    bool spaced = false;
    bool quoted = false;
    UChar field = 0;
    for (int32_t i = 0; i < length; ++i) {
        const UChar c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && isPatternLetter(c)) {
            if (c != field) {
                field = c;
                int *slot = c == u'y'                  ? &year
                            : (c == u'M' || c == u'L') ? &month
                            : c == u'd'                ? &day
                                                       : nullptr;
                if (slot != nullptr && *slot < 0) {
                    *slot = position++;
                }
            }
            continue;
        }
        field = 0;
        if (position == 1 && separator == 0 && !isMark(c) && c != u' ' && c != 0x00A0) {
            separator = static_cast<char16_t>(c);
            spaced = i + 1 < length && pattern[i + 1] == u' ';
        }
    }
    if (year < 0 || month < 0 || day < 0 || separator == 0) {
        return false;
    }
    if (month < day && day < year) {
        out.dateOrder = DateOrder::MonthDayYear;
    } else if (day < month && month < year) {
        out.dateOrder = DateOrder::DayMonthYear;
    } else if (year < month && month < day) {
        out.dateOrder = DateOrder::YearMonthDay;
    } else {
        return false;
    }
    out.dateSeparator = separator;
    out.spacedDate = spaced;
    return true;
}

// The designators of the day's halves when the short time pattern counts
// hours to 12 ('h' 1..12, 'K' 0..11); none when it counts them to 24, or
// when a designator is longer than the conventions hold.
void readDayPeriods(const char *name, LocaleConventions &out) noexcept {
    out.amLength = 0;
    out.pmLength = 0;
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format = udat_open(UDAT_SHORT, UDAT_NONE, name, nullptr, 0, nullptr, 0, &status);
    if (U_FAILURE(status)) {
        return;
    }
    UChar pattern[64];
    const int32_t length = udat_toPattern(format, false, pattern, 64, &status);
    bool twelveHours = false;
    bool quoted = false;
    for (int32_t i = 0; U_SUCCESS(status) && i < length && i < 64; ++i) {
        if (pattern[i] == u'\'') {
            quoted = !quoted;
        } else if (!quoted && (pattern[i] == u'h' || pattern[i] == u'K')) {
            twelveHours = true;
        }
    }
    UChar am[kDesignatorCapacity + 1];
    UChar pm[kDesignatorCapacity + 1];
    const int32_t amLength =
        twelveHours ? udat_getSymbols(format, UDAT_AM_PMS, 0, am, kDesignatorCapacity + 1, &status)
                    : 0;
    const int32_t pmLength =
        twelveHours ? udat_getSymbols(format, UDAT_AM_PMS, 1, pm, kDesignatorCapacity + 1, &status)
                    : 0;
    udat_close(format);
    constexpr auto kCapacity = static_cast<int32_t>(kDesignatorCapacity);
    if (U_FAILURE(status) || amLength <= 0 || pmLength <= 0 || amLength > kCapacity ||
        pmLength > kCapacity) {
        return;
    }
    std::memcpy(out.am, am, static_cast<std::size_t>(amLength) * sizeof(char16_t));
    std::memcpy(out.pm, pm, static_cast<std::size_t>(pmLength) * sizeof(char16_t));
    out.amLength = static_cast<unsigned char>(amLength);
    out.pmLength = static_cast<unsigned char>(pmLength);
}

bool conventionsFromIcu(LCID language, LocaleConventions &out) noexcept {
    char name[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(language, name, ULOC_FULLNAME_CAPACITY, &status);
    if (U_FAILURE(status) || length <= 0 || length >= ULOC_FULLNAME_CAPACITY ||
        std::strcmp(name, "root") == 0) {
        return false;
    }
    // A sublanguage that Windows does not define comes back as the bare
    // language (0x5409 as "en"); only the language's own LCID names it.
    if (std::strchr(name, '_') == nullptr && uloc_getLCID(name) != language) {
        return false;
    }
    // Automation writes Latin digits in every locale.
    uloc_setKeywordValue("numbers", "latn", name, ULOC_FULLNAME_CAPACITY, &status);
    if (U_FAILURE(status) || !readSeparators(name, out) || !readDateOrder(name, out)) {
        return false;
    }
    readCurrency(name, out);
    readDayPeriods(name, out);
    out.trueWord = "True";
    out.falseWord = "False";
    for (const BoolWords &words : kBoolWords) {
        if (words.language == (language & 0x3FF)) {
            out.trueWord = words.trueWord;
            out.falseWord = words.falseWord;
        }
    }
    return true;
}

// ---- The cache -------------------------------------------------------------------

// More than twice the LCIDs ICU knows, so that probes stay short; should a
// later ICU know more, the LCIDs that find no slot are read again each time.
constexpr std::size_t kSlots = 1024;
constexpr std::uint32_t kFilled = 0x10000; // a key is the LCID with this bit

struct Slot {
    std::atomic<std::uint32_t> key{0}; // published after the conventions
    LocaleConventions conventions{};
};

Slot slots[kSlots];
std::atomic<std::uint64_t> unknownLanguages[0x10000 / 64];
// Serialises the fillers only: readers go by the published key.
vqcmn::os::AnnotatedMutex fillLock;

std::size_t firstSlot(LCID language) noexcept {
    return (language * 0x9E3779B1u) >> 22; // 10 bits
}

bool isMarkedUnknown(LCID language) noexcept {
    return (unknownLanguages[language / 64].load(std::memory_order_relaxed) >> (language % 64) &
            1) != 0;
}

// The slot holding language, else the first empty slot of its probe (null
// when the table is full).
Slot *probe(LCID language, bool &found) noexcept {
    const std::uint32_t wanted = language | kFilled;
    std::size_t index = firstSlot(language);
    for (std::size_t step = 0; step < kSlots; ++step, index = (index + 1) % kSlots) {
        const std::uint32_t key = slots[index].key.load(std::memory_order_acquire);
        if (key == wanted || key == 0) {
            found = key == wanted;
            return &slots[index];
        }
    }
    found = false;
    return nullptr;
}

bool cachedConventions(LCID language, LocaleConventions &out) noexcept {
    bool found;
    const Slot *slot = probe(language, found);
    if (found) {
        out = slot->conventions;
        return true;
    }
    if (isMarkedUnknown(language)) {
        return false;
    }
    const vqcmn::os::MutexHold hold(fillLock);
    Slot *free = probe(language, found);
    if (found) {
        out = free->conventions;
        return true;
    }
    if (isMarkedUnknown(language)) {
        return false;
    }
    if (!conventionsFromIcu(language, out)) {
        unknownLanguages[language / 64].fetch_or(std::uint64_t{1} << (language % 64),
                                                 std::memory_order_relaxed);
        return false;
    }
    if (free != nullptr) {
        free->conventions = out;
        free->key.store(language | kFilled, std::memory_order_release);
    }
    return true;
}

bool conventionsOf(LCID language, LocaleConventions &out) noexcept {
    if (const LocaleConventions *known = knownConventions(language)) {
        out = *known;
        return true;
    }
    return cachedConventions(language, out);
}

// The forking thread cannot hold the fill lock (nothing under it calls out
// of the library but ICU), so prepare waits only for a fill to end.
// (Held from prepare to parent or child: not a hold the analysis follows.)
void fillForkPrepare() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    fillLock.lock();
}

void fillForkRelease() noexcept VQCMN_NO_THREAD_SAFETY_ANALYSIS {
    fillLock.unlock();
}

} // namespace

const os::ForkHooks localeForkHooks{&fillForkPrepare, &fillForkRelease, &fillForkRelease};

bool localeConventions(LCID lcid, LocaleConventions &out) noexcept {
    // The sort order (bits 16..19) does not change the conventions.
    LCID language = lcid & 0xFFFFu;
    if (isDefaultLocale(language)) {
        language = processLocale.load(std::memory_order_relaxed);
    }
    return conventionsOf(language, out);
}

} // namespace vqcmn::ole

namespace ole = vqcmn::ole;

LCID VQCmnSetDefaultLocale(LCID locale) {
    const LCID language = locale & 0xFFFFu;
    ole::LocaleConventions conventions;
    const bool known = !ole::isDefaultLocale(language) && ole::conventionsOf(language, conventions);
    return ole::processLocale.exchange(known ? language : ole::kUsEnglish,
                                       std::memory_order_relaxed);
}

LCID VQCmnGetDefaultLocale(void) {
    return ole::processLocale.load(std::memory_order_relaxed);
}
