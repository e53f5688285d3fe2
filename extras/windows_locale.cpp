/*
 * Maps a Qt locale to a Windows locale identifier by one pass over a fixed table. An exact match
 * of language and territory ends the search; the first entry seen for the language is kept in case
 * none comes. GetSystemDefaultLCID sends the system's locale through the same search.
 */
#include "extras/windows_locale.h"

namespace {

struct LocaleId {
    QLocale::Language language;
    QLocale::Territory territory;
    std::uint32_t id;
};

// The first entry of each language is its main one.
constexpr LocaleId kLocaleIds[] = {
    {QLocale::English, QLocale::UnitedStates, 0x0409},
    {QLocale::English, QLocale::UnitedKingdom, 0x0809},
    {QLocale::English, QLocale::Australia, 0x0C09},
    {QLocale::English, QLocale::Canada, 0x1009},
    {QLocale::English, QLocale::NewZealand, 0x1409},
    {QLocale::English, QLocale::Ireland, 0x1809},
    {QLocale::English, QLocale::India, 0x4009},
    {QLocale::German, QLocale::Germany, 0x0407},
    {QLocale::German, QLocale::Switzerland, 0x0807},
    {QLocale::German, QLocale::Austria, 0x0C07},
    {QLocale::French, QLocale::France, 0x040C},
    {QLocale::French, QLocale::Belgium, 0x080C},
    {QLocale::French, QLocale::Canada, 0x0C0C},
    {QLocale::French, QLocale::Switzerland, 0x100C},
    {QLocale::Spanish, QLocale::Spain, 0x0C0A},
    {QLocale::Spanish, QLocale::Mexico, 0x080A},
    {QLocale::Italian, QLocale::Italy, 0x0410},
    {QLocale::Dutch, QLocale::Netherlands, 0x0413},
    {QLocale::Dutch, QLocale::Belgium, 0x0813},
    {QLocale::Portuguese, QLocale::Brazil, 0x0416},
    {QLocale::Portuguese, QLocale::Portugal, 0x0816},
    {QLocale::Danish, QLocale::Denmark, 0x0406},
    {QLocale::Swedish, QLocale::Sweden, 0x041D},
    {QLocale::NorwegianBokmal, QLocale::Norway, 0x0414},
    {QLocale::Finnish, QLocale::Finland, 0x040B},
    {QLocale::Polish, QLocale::Poland, 0x0415},
    {QLocale::Czech, QLocale::CzechRepublic, 0x0405},
    {QLocale::Slovak, QLocale::Slovakia, 0x041B},
    {QLocale::Hungarian, QLocale::Hungary, 0x040E},
    {QLocale::Romanian, QLocale::Romania, 0x0418},
    {QLocale::Greek, QLocale::Greece, 0x0408},
    {QLocale::Turkish, QLocale::Turkey, 0x041F},
    {QLocale::Russian, QLocale::Russia, 0x0419},
    {QLocale::Ukrainian, QLocale::Ukraine, 0x0422},
    {QLocale::Hebrew, QLocale::Israel, 0x040D},
    {QLocale::Arabic, QLocale::SaudiArabia, 0x0401},
    {QLocale::Arabic, QLocale::Egypt, 0x0C01},
    {QLocale::Thai, QLocale::Thailand, 0x041E},
    {QLocale::Vietnamese, QLocale::Vietnam, 0x042A},
    {QLocale::Indonesian, QLocale::Indonesia, 0x0421},
    {QLocale::Japanese, QLocale::Japan, 0x0411},
    {QLocale::Korean, QLocale::SouthKorea, 0x0412},
    {QLocale::Chinese, QLocale::China, 0x0804},
    {QLocale::Chinese, QLocale::Taiwan, 0x0404},
    {QLocale::Chinese, QLocale::HongKong, 0x0C04},
    {QLocale::Chinese, QLocale::Singapore, 0x1004},
};

// For languages without any entry: Norwegian Nynorsk gets this, as the table lists only Bokmal.
constexpr std::uint32_t kUnitedStatesEnglish = 0x0409;

}  // namespace

// Compares language and territory but not script, so Chinese entries are told apart by territory
// alone.
std::uint32_t WindowsLocaleId(const QLocale& locale) {
    const LocaleId* languageOnly = nullptr;
    for (const LocaleId& entry : kLocaleIds) {
        if (entry.language != locale.language())
            continue;
        // The search must go on past the first entry of the language: English for Canada meets the
        // United States first and finds 0x1009 three entries later.
        if (entry.territory == locale.territory())
            return entry.id;
        // Set once, so later entries cannot replace the main one. German for Luxembourg matches no
        // territory and ends with Germany's 0x0407, Spanish for Argentina with Spain's 0x0C0A.
        if (!languageOnly)
            languageOnly = &entry;
    }
    return languageOnly ? languageOnly->id : kUnitedStatesEnglish;
}

std::uint32_t GetSystemDefaultLCID() { return WindowsLocaleId(QLocale::system()); }
