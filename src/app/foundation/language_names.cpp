#include "app/foundation/language_names.h"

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

}  // namespace

const char* GetLanguageName(std::string_view code) {
    for (const auto& entry : kLanguageNames) {
        if (code == entry.code) return entry.name;
    }
    return "unknown";
}

}  // namespace fw
