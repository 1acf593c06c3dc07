#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/gdi.h"

namespace fw {

// The fonts of the skinned interface: face names chosen by the user's language, each font made on
// first use and kept until exit, and fitting operations that find the largest font with which a
// text fits a rectangle. Callers never delete a font they get.
class Fonts {
public:
    // The language identifier of the user's interface language, which decides the fonts: taken from
    // the locale the session runs in (LC_ALL, LC_MESSAGES, LANG in this order), 1033 (US English)
    // when it names no language the program knows.
    static uint16_t GetLanguageId();

    // For the user's interface language.
    Fonts();
    explicit Fonts(uint16_t language_id);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    CFont* GetDialogFont();
    CFont* GetControlFont() { return GetDialogFont(); }
    CFont* GetDialogBoldFont();
    CFont* GetLargeDialogFont();
    CFont* GetText12();
    CFont* GetText12Underline();
    CFont* GetText13();
    CFont* GetText14();
    CFont* GetText14Bold();
    CFont* GetText14Underline();
    CFont* GetText15();
    CFont* GetText15Bold();
    CFont* GetText16();
    CFont* GetText16Bold();
    CFont* GetText16Italic();
    CFont* GetText16Underline();
    CFont* GetText20();
    CFont* GetTitle13Bold();
    CFont* GetTitle14Bold();
    CFont* GetTitle15Bold();
    CFont* GetFixedSmallFont();
    CFont* GetFixedFont();
    CFont* GetCourier14();
    CFont* GetCourier13();

    RECT MeasureText(const std::string& text, CFont* font, const RECT& rect, bool word_wrap);
    CFont* FitSystemFont(const std::string& text, const RECT& rect, int height, bool bold, bool underline, bool italic,
                         bool word_wrap);
    CFont* FitBoldFont(const std::string& text, const RECT& rect, int height, bool word_wrap);
    void ReleaseFitBoldFont() { _fitted_bold.reset(); }
    CFont* GetFontForWidth(const std::string& text, const RECT& rect, bool word_wrap);
    CFont* GetFontForTwoTexts(const std::string& text1, const RECT& rect1, const std::string& text2,
                              const RECT& rect2, bool word_wrap);

    bool LargeFonts() const { return _large_fonts; }
    // A "0:00:00.00" in "Courier" -10 wider than this means large system fonts.
    static constexpr int kLargeFontWidth = 82;
    const std::string& TextFace() const { return _text_face; }
    bool Japanese() const { return _japanese; }
    bool Korean() const { return _korean; }

private:
    // A face font, or the system menu font at a height; traces and leaves an empty font on failure.
    static std::unique_ptr<CFont> MakeFaceFont(const std::string& face, int height, bool bold, bool underline,
                                               bool italic);
    static std::unique_ptr<CFont> MakeSystemFont(int height, int weight, int italic, int underline,
                                                 const char* failure);
    CFont* Slot(const std::string& kind, const std::function<std::unique_ptr<CFont>()>& make);
    CFont* System(int height);
    CFont* Face(const std::string& face, int height, bool bold = false, bool underline = false, bool italic = false);
    bool Fits(const RECT& measured, const RECT& rect) const;
    bool Chinese() const { return _chinese_prc || _chinese_taiwan; }
    bool EasternEuropean() const { return _polish || _czech || _russian; }

    bool _large_fonts = false;
    bool _japanese = false, _korean = false, _chinese_prc = false, _chinese_taiwan = false;
    bool _polish = false, _czech = false, _russian = false;
    std::string _text_face = "Arial";
    std::string _title_face;
    std::map<std::string, std::unique_ptr<CFont>> _slots;
    std::unique_ptr<CFont> _fitted, _fitted_bold, _fitted_system_bold;
};

Fonts* GetFonts();

}  // namespace fw
