/*
 * Classifies and case-maps Unicode characters through the C library's wide-character functions,
 * handing each call one shared locale object instead of the process's current locale. Text
 * versions decode UTF-8, map each character and encode it again. The decimal sign alone comes from
 * the user's environment.
 */
#include "platform/text/char_class.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include "platform/text/code_page.h"

namespace fw::text {
namespace {

// The character tables of C.UTF-8 cover all of Unicode and never change with the process locale.
locale_t UnicodeLocale() {
    // Made once on first use and kept for the life of the process. Where C.UTF-8 is not installed,
    // the plain C locale stands in.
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
        // Malformed input and a genuine U+FFFD decode to the same value, but the genuine one takes
        // three bytes and a malformed one moves `at` by one.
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
    // ASCII skips the locale lookup: 'A' is 65, and 65 + 32 is 97, 'a'.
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

bool IsLower(char32_t code) { return iswlower_l(wint_t(code), UnicodeLocale()) != 0; }

bool IsUpper(char32_t code) { return iswupper_l(wint_t(code), UnicodeLocale()) != 0; }

bool IsControl(char32_t code) { return iswcntrl_l(wint_t(code), UnicodeLocale()) != 0; }

// White space counts even where it is not printable, so a tab passes.
bool IsGraphic(char32_t code) {
    return iswprint_l(wint_t(code), UnicodeLocale()) != 0 || iswspace_l(wint_t(code), UnicodeLocale()) != 0;
}

bool IsCombining(char32_t code) {
    static const wctype_t combining = wctype_l("combining", UnicodeLocale());
    // wctype_l gives 0 for a class the locale does not define, and the fixed ranges below then
    // decide.
    if (combining != 0)
        return iswctype_l(wint_t(code), combining, UnicodeLocale()) != 0;
    // The main blocks of combining marks, where the tables lack the class.
    return (code >= 0x300 && code <= 0x36F) || (code >= 0x483 && code <= 0x489) || (code >= 0x591 && code <= 0x5BD) ||
           (code >= 0x610 && code <= 0x61A) || (code >= 0x64B && code <= 0x65F) || code == 0x670 ||
           code == 0xE31 || (code >= 0xE34 && code <= 0xE3A) || (code >= 0xE47 && code <= 0xE4E) ||
           (code >= 0x1AB0 && code <= 0x1AFF) || (code >= 0x1DC0 && code <= 0x1DFF) ||
           (code >= 0x20D0 && code <= 0x20FF) || (code >= 0xFE20 && code <= 0xFE2F);
}

std::string LocaleDecimalSign() {
    // "" asks for the user's locale from the environment, not the process's current one.
    locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
    if (!user) return ".";
    // The returned text belongs to the locale object, so it is copied before that object is freed.
    std::string sign = nl_langinfo_l(RADIXCHAR, user);
    freelocale(user);
    return sign.empty() ? "." : sign;
}

}  // namespace fw::text
