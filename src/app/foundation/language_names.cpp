#include "app/foundation/language_names.h"


#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"

namespace fw {

namespace {

struct LanguageName {
    const char* code;
    const char* name;
};

constexpr LanguageName kLanguageNames[] = {
    {"NL", "Dutch"},    {"US", "English"},    {"FR", "French"},   {"DE", "German"},
    {"IT", "Italian"},  {"JP", "Japanese"},   {"PG", "Portuguese"}, {"ES", "Spanish"},
    {"CN", "Chinese Simplified"}, {"TW", "Chinese Traditional"}, {"KR", "Korean"},
};

// Primary language, or language and territory where the territory changes the identifier.
struct LocaleLanguage {
    const char* prefix;
    uint16_t id;
};

// Longer prefixes first, so that "zh_TW" is found before "zh".
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh", 2052}, {"pt_BR", 1046}, {"pt", 2070}, {"en_GB", 2057},
    {"en", 1033},    {"ja", 1041},    {"ko", 1042}, {"ru", 1049},    {"pl", 1045}, {"cs", 1029},
    {"nl", 1043},    {"fr", 1036},    {"de", 1031}, {"it", 1040},    {"es", 3082}, {"sv", 1053},
    {"da", 1030},    {"fi", 1035},    {"nb", 1044}, {"no", 1044},    {"tr", 1055}, {"el", 1032},
    {"hu", 1038},
};

constexpr uint16_t kUsEnglish = 1033;

}  // namespace

uint16_t LanguageIdForLocale(std::string_view locale) {
    for (const auto& entry : kLocaleLanguages) {
        const std::string_view prefix = entry.prefix;
        if (locale.substr(0, prefix.size()) != prefix) continue;
        // "es" must not take "est": the prefix ends at a separator or at the end.
        const size_t end = prefix.size();
        if (end == locale.size() || locale[end] == '_' || locale[end] == '.' || locale[end] == '@' ||
            locale[end] == '-') {
            return entry.id;
        }
    }
    return kUsEnglish;
}

const char* GetLanguageName(std::string_view code) {
    for (const auto& entry : kLanguageNames) {
        if (code == entry.code) return entry.name;
    }
    return "unknown";
}

const char* GetInstalledLanguageName() {
    Settings* settings = GetSettings();
    return GetLanguageName(settings != nullptr ? settings->GetLanguage() : std::string("US"));
}

}  // namespace fw
