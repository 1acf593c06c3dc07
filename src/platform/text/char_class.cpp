#include "platform/text/char_class.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include "platform/text/code_page.h"

namespace fw::text {
namespace {

// The character tables of C.UTF-8 cover all of Unicode and never change with the process locale.
locale_t UnicodeLocale() {
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return made ? made : newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    }();
    return locale;
}

template <class Map>
std::string MapText(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = at;
        const char32_t code = DecodeUtf8(text, at);
        if (code == 0xFFFD && at - start != 3) {
            out += text[start];  // keep a malformed byte as it is
        } else {
            AppendUtf8(out, map(code));
        }
    }
    return out;
}

}  // namespace

char32_t ToLower(char32_t code) {
    if (code < 0x80) return code >= 'A' && code <= 'Z' ? code + 32 : code;
    return char32_t(towlower_l(wint_t(code), UnicodeLocale()));
}

char32_t ToUpper(char32_t code) {
    if (code < 0x80) return code >= 'a' && code <= 'z' ? code - 32 : code;
    return char32_t(towupper_l(wint_t(code), UnicodeLocale()));
}

std::string ToLower(std::string_view text) {
    return MapText(text, [](char32_t c) { return ToLower(c); });
}

std::string ToUpper(std::string_view text) {
    return MapText(text, [](char32_t c) { return ToUpper(c); });
}

bool IsAlpha(char32_t code) { return iswalpha_l(wint_t(code), UnicodeLocale()) != 0; }

bool IsSpace(char32_t code) { return iswspace_l(wint_t(code), UnicodeLocale()) != 0; }

std::string LocaleDecimalSign() {
    // "" asks for the user's locale from the environment, not the process's current one.
    locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
    if (!user) return ".";
    std::string sign = nl_langinfo_l(RADIXCHAR, user);
    freelocale(user);
    return sign.empty() ? "." : sign;
}

}  // namespace fw::text
