// Locale conventions of the stand-in: only the separators and the short-date
// order matter to the conversions, so a small table covers the locales OPC
// clients commonly use.
#include "platform/ole_internal.h"

#include <atomic>

namespace vqcmn::ole {
namespace {

struct KnownLocale {
    LCID lcid;
    LocaleConventions conventions;
};

constexpr KnownLocale kLocales[] = {
    {0x0409, {u'.', u',', DateOrder::MonthDayYear, u'/'}}, // English (United States)
    {0x0809, {u'.', u',', DateOrder::DayMonthYear, u'/'}}, // English (United Kingdom)
    {0x0407, {u',', u'.', DateOrder::DayMonthYear, u'.'}}, // German (Germany)
    {0x040C, {u',', u' ', DateOrder::DayMonthYear, u'/'}}, // French (France)
    {0x007F, {u'.', u',', DateOrder::MonthDayYear, u'/'}}, // invariant
};
constexpr LCID kUsEnglish = 0x0409;

std::atomic<LCID> processLocale{kUsEnglish};

const KnownLocale *findLocale(LCID lcid) noexcept {
    // The sort order (bits 16..19) does not change the conventions.
    const LCID language = lcid & 0xFFFFu;
    for (const KnownLocale &known : kLocales) {
        if (known.lcid == language) {
            return &known;
        }
    }
    return nullptr;
}

} // namespace

const LocaleConventions &localeConventions(LCID lcid) noexcept {
    const KnownLocale *known = findLocale(lcid);
    if (known == nullptr) {
        known = findLocale(processLocale.load(std::memory_order_relaxed));
    }
    return known->conventions;
}

} // namespace vqcmn::ole

namespace ole = vqcmn::ole;

LCID VQCmnSetDefaultLocale(LCID locale) {
    const ole::KnownLocale *known = ole::findLocale(locale);
    const LCID setting = known != nullptr ? known->lcid : ole::kUsEnglish;
    return ole::processLocale.exchange(setting, std::memory_order_relaxed);
}

LCID VQCmnGetDefaultLocale(void) {
    return ole::processLocale.load(std::memory_order_relaxed);
}
