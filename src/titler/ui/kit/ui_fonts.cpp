/*
 * Chooses the interface's fonts from a language identifier and the measured size of the screen's
 * text. The constructor asks the language getter, measures a sample and sets the flags and face
 * name. The font methods turn these into a face, a height and a cache key, and Cached makes a font
 * when its key is first asked for. The set owns its cached fonts, so callers must not delete the
 * pointers or use them after the set is gone.
 */
#include "titler/ui/kit/ui_fonts.h"

#include <cstdlib>
#include <cstring>

namespace fw::titler {
namespace {

constexpr int kPrimaryJapanese = 17, kPrimaryKorean = 18, kPrimaryChinese = 4, kPrimaryPolish = 21,
              kPrimaryCzech = 5, kPrimaryRussian = 25;

// The low 10 bits of a language identifier are the primary language: 0x0411 & 0x3FF is 17,
// Japanese.
int Primary(uint16_t language) { return language & 0x3FF; }
// Used for Chinese only, to tell the scripts apart: 0x0804 gives 8 (simplified), 0x0404 gives 4
// (traditional).
int High(uint16_t language) { return language >> 8; }

}  // namespace

uint16_t UiFontSet::SystemLanguage() {
    // The locale the user's session runs in: LC_ALL, LC_MESSAGES, then LANG.
    const char* locale = nullptr;
    // A variable that is set but empty is passed over, and the next one decides.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) {
            locale = value;
            break;
        }
    if (!locale) return 0x0409;
    // Only the beginning is compared, so country and encoding do not matter: "pl_PL.UTF-8" gives
    // 0x0415.
    auto starts = [&](const char* prefix) { return std::strncmp(locale, prefix, std::strlen(prefix)) == 0; };
    if (starts("ja")) return 0x0411;
    if (starts("ko")) return 0x0412;
    // These must be tested before plain "zh", which matches them too and would answer simplified
    // Chinese.
    if (starts("zh_TW") || starts("zh_HK") || starts("zh-TW") || starts("zh-HK")) return 0x0404;
    if (starts("zh")) return 0x0804;
    if (starts("pl")) return 0x0415;
    if (starts("cs")) return 0x0405;
    if (starts("ru")) return 0x0419;
    if (starts("de")) return 0x0407;
    if (starts("fr")) return 0x040C;
    return 0x0409;
}

UiFontSet::UiFontSet(std::function<uint16_t()> language_getter) : _language(std::move(language_getter)) {
    // Calling an empty std::function throws, so the fallback must be in place before the language
    // is first asked below.
    if (!_language) _language = &UiFontSet::SystemLanguage;
    // Large fonts: a 10-high fixed font measures the time text wider than 82 device pixels.
    {
        CFont courier;
        courier.CreateFont(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_RASTER_PRECIS, CLIP_CHARACTER_PRECIS,
                           DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier");
        CClientDC screen(static_cast<CWnd*>(nullptr));
        // The former font is kept to be selected again, since a GDI font must not be deleted while
        // a device context holds it.
        CFont* previous = screen.SelectObject(&courier);
        RECT r{0, 0, 0, 0};
        screen.DrawText(std::string_view("0:00:00.00"), &r, DT_CALCRECT);
        // The screen context maps logical units one to one to device pixels.
        screen.SelectObject(previous);
        // A width of exactly 82 still counts as normal; 83 is large.
        _large_fonts = r.right - r.left > 82;
    }
    _japanese = Primary(_language()) == kPrimaryJapanese;
    _korean = Primary(_language()) == kPrimaryKorean;
    {
        const uint16_t l = _language();
        _chinese_simplified = Primary(l) == kPrimaryChinese && High(l) >= 8 && High(l) <= 11;
    }
    {
        const uint16_t l = _language();
        _chinese_traditional = Primary(l) == kPrimaryChinese && High(l) >= 4 && High(l) <= 7;
    }
    _polish = Primary(_language()) == kPrimaryPolish;
    _czech = Primary(_language()) == kPrimaryCzech;
    _russian = Primary(_language()) == kPrimaryRussian;
    _face = (_polish || _czech) ? "Arial CE" : _russian ? "Arial Cyr" : "Arial";
}

UiFontSet::~UiFontSet() = default;

std::unique_ptr<CFont> UiFontSet::MakeFont(const std::string& face, int height, bool bold, bool underline,
                                           bool italic) {
    auto font = std::make_unique<CFont>();
    const bool courier = face.find("Courier") != std::string::npos;
    // A positive height asks for the height of the character cell, a negative one, as in the
    // constructor, for that of the characters alone.
    font->CreateFont(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? 1 : 0, underline ? 1 : 0, 0, ANSI_CHARSET,
                     OUT_RASTER_PRECIS, CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY,
                     courier ? BYTE(FIXED_PITCH | FF_MODERN) : DEFAULT_PITCH, face.c_str());
    return font;
}

// The key alone decides which font comes back, and `make` is not run for a key already filled. Two
// requests that differ in face, height or weight therefore need different keys.
CFont* UiFontSet::Cached(const std::string& key, const std::function<std::unique_ptr<CFont>()>& make) {
    auto& slot = _fonts[key];
    if (!slot) slot = make();
    return slot.get();
}

// The system's menu font at a height.
CFont* UiFontSet::SystemMenuFont(const std::string& key, int height) {
    return Cached(key, [height] {
        // The desktop's interface face (no face name), its width left free.
        LOGFONT description;
        description.lfWidth = 0;
        description.lfHeight = height;
        auto font = std::make_unique<CFont>();
        font->CreateFontIndirect(&description);
        return font;
    });
}

CFont* UiFontSet::DialogFont() {
    if (_japanese) return SystemMenuFont("system 10", 10);
    if (_chinese_simplified) return LargeDialogFont();
    return Cached("dialog", [] { return MakeFont("MS Sans Serif", 10, false, false, false); });
}

// Bold is used only in the last two cases; the East Asian languages get the same regular fonts as
// ordinary dialog text.
CFont* UiFontSet::BoldDialogFont() {
    if (_japanese) return SystemMenuFont("system 10", 10);
    if (_chinese_simplified) return LargeDialogFont();
    if (_chinese_traditional || _korean) return DialogFont();
    if (_large_fonts) return Cached("bold 14", [this] { return MakeFont(_face, 14, true, false, false); });
    return Cached("bold dialog", [] { return MakeFont("MS Sans Serif", 10, true, false, false); });
}

// Must not call DialogFont, which comes here for simplified Chinese and would then recurse without
// end.
CFont* UiFontSet::LargeDialogFont() {
    if (_japanese) return SystemMenuFont("system 10", 10);
    if (_large_fonts) return Cached("large 14", [this] { return MakeFont(_face, 14, false, false, false); });
    // Shares the key "dialog" with DialogFont because it describes the same font.
    if (!_chinese_simplified) return Cached("dialog", [] { return MakeFont("MS Sans Serif", 10, false, false, false); });
    return Cached("large 15", [this] { return MakeFont(_face, 15, false, false, false); });
}

CFont* UiFontSet::ButtonFont(int height) {
    if (_japanese) {
        // The Japanese fonts come from the menu font; two separate caches of height 14.
        switch (height) {
            case 16: return SystemMenuFont("system 14 (16)", 14);
            case 15: return SystemMenuFont("system 12", 12);
            case 14: return SystemMenuFont("system 14", 14);
            case 13: return SystemMenuFont("system 14", 14);
            default: return SystemMenuFont("system 10", 10);
        }
    }
    // Heights outside the range become 12 before the key is made, so 20 shares the font "button
    // 12".
    if (height < 12 || height > 16) height = 12;
    return Cached("button " + std::to_string(height),
                  [this, height] { return MakeFont(_face, height, false, false, false); });
}

UiFontSet* GetUiFonts() {
    // Made on the first call, so the locale is read then, and later changes to the environment
    // have no effect on the set.
    static UiFontSet fonts;
    return &fonts;
}

}  // namespace fw::titler
