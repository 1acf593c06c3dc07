/*
 * Picks and creates GDI fonts from a language identifier, which the constructor reduces to a few
 * flags and two face names. The named getters turn those flags into a face, height and style and
 * end in Slot, which keeps one font per description and hands out bare pointers that last as long
 * as the Fonts object. FitSystemFont and FitBoldFont work outside that cache: they create fonts of
 * falling height, measure the text with each and hold the last one in a member that the next fit
 * replaces.
 */
#include "app/uikit/fonts.h"

#include <cstdlib>
#include <functional>

#include "app/foundation/language_names.h"
#include "platform/object/trace.h"

namespace fw {

// The object is built on the first call, so the language and the large font test are settled then;
// later changes of the environment have no effect on it.
Fonts* GetFonts() {
    static Fonts fonts;
    return &fonts;
}

// The first variable that is set and not empty decides alone. With LC_ALL empty, LC_MESSAGES unset
// and LANG filled, the value of LANG is looked up.
uint16_t Fonts::GetLanguageId() {
    constexpr uint16_t kUsEnglish = 1033;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return LanguageIdForLocale(value);
    }
    return kUsEnglish;
}

Fonts::Fonts() : Fonts(GetLanguageId()) {}

// The low 10 bits of the identifier hold the primary language. 1041 (0x411) leaves 17 and sets
// _japanese; 1033 leaves 9, which sets no flag and gives plain "Arial".
Fonts::Fonts(uint16_t language_id) {
    const int primary = language_id & 0x3FF;
    _japanese = primary == 17;
    _korean = primary == 18;
    // Both Chinese flags share primary language 4, so the whole identifier separates them: 2052
    // lies in 2048 to 3071, 1028 in 1024 to 2047.
    _chinese_prc = primary == 4 && language_id >= 2048 && language_id <= 3071;
    _chinese_taiwan = primary == 4 && language_id >= 1024 && language_id <= 2047;
    _polish = primary == 21;
    _czech = primary == 5;
    _russian = primary == 25;
    _text_face = (_polish || _czech) ? "Arial CE" : _russian ? "Arial Cyr" : "Arial";
    {
        CFont verdana;
        // A trial font decides between "Verdana" and the text face, so _text_face has to be set
        // before this point. The trial font dies with the block.
        _title_face = verdana.CreateFont(15, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_RASTER_PRECIS,
                                         CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, 0, "Verdana")
                          ? "Verdana"
                          : _text_face;
    }
    // This probe bypasses Slot and is freed when the constructor ends. A measured width of 82
    // still counts as normal, 83 as large.
    auto courier = MakeFaceFont("Courier", -10, false, false, false);
    const RECT measured = MeasureText("0:00:00.00", courier.get(), RECT{0, 0, 0, 0}, false);
    _large_fonts = measured.right - measured.left > kLargeFontWidth;
}

Fonts::~Fonts() = default;

// The result is never a null pointer: after a failure it is a CFont without a handle, which
// MeasureText checks for. Faces with "Courier" in the name ask for a fixed pitch, so that digits
// and columns line up.
std::unique_ptr<CFont> Fonts::MakeFaceFont(const std::string& face, int height, bool bold, bool underline,
                                           bool italic) {
    auto font = std::make_unique<CFont>();
    const BYTE pitch = face.find("Courier") != std::string::npos ? BYTE(FIXED_PITCH | FF_MODERN) : BYTE(0);
    if (!font->CreateFont(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, underline, 0, ANSI_CHARSET,
                          OUT_RASTER_PRECIS, CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, pitch, face.c_str()))
        TracePrintf("Fonts:: Could not initialize font %s %d\n", face.c_str(), height);
    return font;
}

// Starts from the system's own font description and overrides parts of it. A weight of 0 and a
// negative italic or underline mean "keep what the system font has"; width 0 lets GDI choose a
// width that suits the new height.
std::unique_ptr<CFont> Fonts::MakeSystemFont(int height, int weight, int italic, int underline, const char* failure) {
    auto font = std::make_unique<CFont>();
    LOGFONT menu{};
    bool ok = GetSystemFontLogFont(&menu);
    if (ok) {
        menu.lfHeight = height;
        menu.lfWidth = 0;
        if (weight) menu.lfWeight = weight;
        if (italic >= 0) menu.lfItalic = BYTE(italic);
        if (underline >= 0) menu.lfUnderline = BYTE(underline);
        ok = font->CreateFontIndirect(&menu);
    }
    if (!ok) TracePrintf("%s", failure);
    return font;
}

// The make function runs only when the slot is empty. A font that could not be created still fills
// its slot, so the failure is traced once and not tried again.
CFont* Fonts::Slot(const std::string& kind, const std::function<std::unique_ptr<CFont>()>& make) {
    auto& slot = _slots[kind];
    if (!slot) slot = make();
    return slot.get();
}

CFont* Fonts::System(int height) {
    const char* failure = height == 12   ? "Fonts:: Could not initialize System 12\n"
                          : height == 14 ? "Fonts:: Could not initialize System 14\n"
                                         : "Fonts:: Could not initialize System 20\n";
    return Slot("system " + std::to_string(height), [&] { return MakeSystemFont(height, 0, -1, -1, failure); });
}

CFont* Fonts::Face(const std::string& face, int height, bool bold, bool underline, bool italic) {
    // Everything that changes the font must be part of the key, or two different fonts would share
    // a slot. Arial at 14 in bold becomes "Arial 14b".
    const std::string kind = face + " " + std::to_string(height) + (bold ? "b" : "") + (underline ? "u" : "") +
                             (italic ? "i" : "");
    return Slot(kind, [&] { return MakeFaceFont(face, height, bold, underline, italic); });
}

CFont* Fonts::GetDialogFont() {
    if (_japanese) return System(12);
    if (Chinese()) return GetText15();
    if (EasternEuropean()) return Face("MS Sans Serif", 10);
    return Face("MS Shell Dlg", 12);
}

// The order of the tests matters: with large fonts, Polish, Czech and Russian get the bold text
// face, and otherwise a regular face at 12, larger than the 10 of GetDialogFont.
CFont* Fonts::GetDialogBoldFont() {
    if (_japanese) return System(12);
    if (Chinese()) return GetText15();
    if (_korean) return GetDialogFont();
    if (_large_fonts) return Face(_text_face, 14, true);
    if (EasternEuropean()) return Face("MS Sans Serif", 12);
    return Face("MS Shell Dlg", 12, true);
}

CFont* Fonts::GetLargeDialogFont() {
    if (_japanese) return System(14);
    if (EasternEuropean()) return Face("MS Sans Serif", 16);
    return Face("MS Shell Dlg", 16);
}

// For Chinese the regular sizes 12, 13 and 14 all end in GetText15, so text is never set smaller
// than 15 there.
CFont* Fonts::GetText12() {
    if (_japanese) return System(12);
    if (Chinese()) return GetText15();
    return Face(_text_face, 12);
}
CFont* Fonts::GetText12Underline() {
    if (_japanese) return System(12);
    if (Chinese()) return GetText15();
    return Face(_text_face, 12, false, true);
}
CFont* Fonts::GetText13() {
    if (_japanese) return System(12);
    if (Chinese()) return GetText15();
    return Face(_text_face, 13);
}
CFont* Fonts::GetText14() {
    if (_japanese) return System(14);
    if (Chinese()) return GetText15();
    return Face(_text_face, 14);
}
CFont* Fonts::GetText14Bold() { return _japanese ? System(14) : Face(_text_face, 14, true); }
CFont* Fonts::GetText14Underline() { return _japanese ? System(14) : Face(_text_face, 14, false, true); }
CFont* Fonts::GetText15() { return _japanese ? System(14) : Face(_text_face, 15); }
CFont* Fonts::GetText15Bold() { return _japanese ? System(14) : Face(_text_face, 15, true); }
CFont* Fonts::GetText16() { return _japanese ? System(14) : Face(_text_face, 16); }
CFont* Fonts::GetText16Bold() { return _japanese ? System(14) : Face(_text_face, 16, true); }
CFont* Fonts::GetText16Italic() { return _japanese ? System(14) : Face(_text_face, 16, false, false, true); }
CFont* Fonts::GetText16Underline() { return _japanese ? System(14) : Face(_text_face, 16, false, true); }
CFont* Fonts::GetText20() { return _japanese ? System(20) : Face(_text_face, 20); }

// Russian and Chinese leave the title face for the text face one unit larger: title 13 becomes
// text 14, 14 becomes 15 and 15 becomes 16.
CFont* Fonts::GetTitle13Bold() {
    if (_japanese) return System(14);
    if (_russian || Chinese()) return GetText14Bold();
    return Face(_title_face, 13, true);
}
CFont* Fonts::GetTitle14Bold() {
    if (_japanese) return System(14);
    if (_russian || Chinese()) return GetText15Bold();
    return Face(_title_face, 14, true);
}
CFont* Fonts::GetTitle15Bold() {
    if (_japanese) return System(14);
    if (_russian || Chinese()) return GetText16Bold();
    return Face(_title_face, 15, true);
}

CFont* Fonts::GetFixedSmallFont() { return _large_fonts ? Face("Courier New", 15) : Face("Courier", -9); }
// A negative height asks GDI for a character height, a positive one for the height of the whole
// cell, so 17 and -10 are not on the same scale.
CFont* Fonts::GetFixedFont() {
    if (_large_fonts) return Face("Courier New", 17);
    if (EasternEuropean()) return Face("Courier", -12);
    return Face("Courier", -10);
}
CFont* Fonts::GetCourier14() { return Face("Courier New", 14); }
CFont* Fonts::GetCourier13() { return Face("Courier New", 13); }

// DT_CALCRECT makes DrawText compute the rectangle without drawing. With word wrap the width of
// rect is where lines break and the height grows. A null font or one without a handle leaves the
// DC's default font in use.
RECT Fonts::MeasureText(const std::string& text, CFont* font, const RECT& rect, bool word_wrap) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = font && font->GetSafeHandle() ? dc.SelectObject(font) : nullptr;
    RECT measured = rect;
    dc.DrawText(text, &measured, DT_CALCRECT | DT_CENTER | DT_VCENTER | (word_wrap ? DT_WORDBREAK : 0));
    // The former font goes back in before the DC ends, so the caller's font is no longer selected
    // anywhere and can be deleted.
    if (old) dc.SelectObject(old);
    return measured;
}

// An empty measurement counts as not fitting, while one exactly as large as the rectangle fits.
bool Fonts::Fits(const RECT& measured, const RECT& rect) const {
    const LONG w = measured.right - measured.left, h = measured.bottom - measured.top;
    return w > 0 && h > 0 && w <= rect.right - rect.left && h <= rect.bottom - rect.top;
}

// Lowers the height by one until the text fits, and gives up at 10: from 12 it tries 12, 11 and 10
// and returns the last even if it is too large. A starting height of 10 or less gets a single try.
// The pointer is valid until the next call.
CFont* Fonts::FitSystemFont(const std::string& text, const RECT& rect, int height, bool bold, bool underline,
                            bool italic, bool word_wrap) {
    for (int n = height;; --n) {
        _fitted.reset();
        if (_japanese) {
            _fitted = MakeSystemFont(n, bold ? FW_BOLD : 0, italic ? 1 : -1, underline ? 1 : -1,
                                     "Fonts:: Could not initialize System\n");
        } else {
            const bool text_face = _russian || Chinese();
            _fitted = MakeFaceFont(text_face ? _text_face : _title_face, n, bold, underline, italic);
        }
        if (Fits(MeasureText(text, _fitted.get(), rect, word_wrap), rect) || n <= 10) return _fitted.get();
    }
}

// The same search as FitSystemFont with its own members, so a result of one method survives a call
// of the other. ReleaseFitBoldFont or the next call ends the life of a font held in _fitted_bold.
CFont* Fonts::FitBoldFont(const std::string& text, const RECT& rect, int height, bool word_wrap) {
    for (int n = height;; --n) {
        std::unique_ptr<CFont>& result = _japanese ? _fitted_system_bold : _fitted_bold;
        result.reset();
        result = _japanese ? MakeSystemFont(n, FW_BOLD, 0, 0, "Fonts:: Could not initialize System bold\n")
                           : MakeFaceFont(_text_face, n, true, false, false);
        if (Fits(MeasureText(text, result.get(), rect, word_wrap), rect) || n <= 10) return result.get();
    }
}

// Only the width is compared, and it must be strictly smaller than the rectangle's. The list is
// built before the loop, so all four fonts are created even when the first one fits.
CFont* Fonts::GetFontForWidth(const std::string& text, const RECT& rect, bool word_wrap) {
    if (_japanese) return System(14);
    for (CFont* font : {GetText16(), GetText15(), GetText14(), GetText13()}) {
        const RECT m = MeasureText(text, font, rect, word_wrap);
        if (m.right - m.left < rect.right - rect.left) return font;
    }
    return GetText12();
}

// One font has to suit both texts, in width and height, each strictly smaller than its rectangle.
// GetText12 is the last resort and is returned unmeasured.
CFont* Fonts::GetFontForTwoTexts(const std::string& text1, const RECT& rect1, const std::string& text2,
                                 const RECT& rect2, bool word_wrap) {
    if (_japanese) return System(14);
    auto fits = [&](CFont* font, const std::string& text, const RECT& rect) {
        const RECT m = MeasureText(text, font, rect, word_wrap);
        return m.right - m.left < rect.right - rect.left && m.bottom - m.top < rect.bottom - rect.top;
    };
    for (CFont* font : {GetText16(), Face(_text_face, 15), GetText14(), GetText13()}) {
        if (fits(font, text1, rect1) && fits(font, text2, rect2)) return font;
    }
    return GetText12();
}

}  // namespace fw
