#include "titler/control/keyboard_state.h"

#include <memory>

#include "platform/text/code_page.h"
#include "platform/ui/keyboard_layout.h"
#include "platform/ui/wnd.h"
#include "titler/model/font.h"
#include "titler/render/typeface.h"

namespace fw::titler {

namespace {

std::unique_ptr<KeyboardState> g_state;

// A script a typeface covers when it has the script's letter.
struct Sample {
    std::uint16_t first, second;
    std::uint16_t probe;  // a letter of the script's range
};

struct LanguageSamples {
    std::initializer_list<int> languages;
    Sample sample;
};

// By primary language; the range is taken as covered when the typeface has the probe letter.
const LanguageSamples kSamples[] = {
    {{1, 32, 41, 89, 96}, {0x0627, 0x0628, 0x0627}},   // Arabic
    {{2, 25, 26, 34, 35, 63}, {0x0410, 0x0430, 0x0410}},  // Cyrillic
    {{4}, {0x5B57, 0x4F53, 0x5B57}},                   // CJK ideographs
    {{8}, {0x0391, 0x03B1, 0x0391}},                   // Greek
    {{13}, {0x05D0, 0x05D1, 0x05D0}},                  // Hebrew
    {{18}, {0xAC00, 0xAC01, 0xAC00}},                  // Hangul syllables
    {{30}, {0x0E01, 0x0E02, 0x0E01}},                  // Thai
    {{43}, {0x0531, 0x0532, 0x0531}},                  // Armenian
    {{55}, {0x10A0, 0x10D0, 0x10D0}},                  // Georgian
    {{57, 78, 79, 97}, {0x0915, 0x0905, 0x0915}},      // Devanagari
    {{69, 77, 88}, {0x0995, 0x0985, 0x0995}},          // Bengali
    {{70}, {0x0A15, 0x0A05, 0x0A15}},                  // Gurmukhi
    {{71}, {0x0A95, 0x0A85, 0x0A95}},                  // Gujarati
    {{72}, {0x0B15, 0x0B05, 0x0B15}},                  // Oriya
    {{73}, {0x0B95, 0x0B85, 0x0B95}},                  // Tamil
    {{74}, {0x0C15, 0x0C05, 0x0C15}},                  // Telugu
    {{75}, {0x0C95, 0x0C85, 0x0C95}},                  // Kannada
    {{76}, {0x0D15, 0x0D05, 0x0D15}},                  // Malayalam
};
constexpr int kJapanese = 17;
constexpr std::uint16_t kHiragana = 0x3042, kKatakana = 0x30A2;

ScriptLayout g_default, g_hebrew, g_arabic, g_thai;

}  // namespace

void StartKeyboardState() {
    g_state = std::make_unique<KeyboardState>();
    g_state->layout_name = GetKeyboardLayoutString();
}

void EndKeyboardState() { g_state.reset(); }
KeyboardState* GetKeyboardState() { return g_state.get(); }

int IsAltDown() { return (GetKeyState(VK_MENU) & 0x8000) ? 1 : 0; }

std::string GetKeyboardLayoutString() {
    char name[16] = {};
    return GetKeyboardLayoutName(name) ? std::string(name) : std::string("00000409");
}

int IsLayoutSupported(const std::string&) { return 1; }

std::uint16_t MapPrivateTatweel(std::uint16_t code) { return code >= 0xE005 && code <= 0xE008 ? 0x0640 : code; }

void ScriptLayout::SampleCharacters(std::uint16_t* first, std::uint16_t* second, FONT* font) {
    std::uint16_t a = 0, b = 0;
    KPTR<TYPEFACE> typeface = font ? TYPEFACE::Find(font->typeface, font->bold != 0, font->italic != 0) : nullptr;
    if (typeface) {
        const int language = int(font->keyboard_layout & 0x3FF);
        if (language == kJapanese) {
            if (typeface->HasCharacter(kHiragana))
                a = kHiragana;
            if (typeface->HasCharacter(kKatakana))
                b = kKatakana;
        } else {
            for (const LanguageSamples& entry : kSamples) {
                bool listed = false;
                for (int l : entry.languages)
                    listed = listed || l == language;
                if (listed && typeface->HasCharacter(entry.sample.probe)) {
                    a = entry.sample.first;
                    b = entry.sample.second;
                }
            }
        }
    }
    if (a == 0 && b == 0)
        a = 'A', b = 'a';
    if (first)
        *first = a;
    if (second)
        *second = b;
}

std::uint16_t ScriptLayout::MapCharacter(std::uint16_t code) {
    if (code >= 256)
        return code;
    const std::u16string wide = text::Utf16FromUtf8(text::Utf8FromWindows1252(std::string(1, char(code))));
    if (wide.size() != 1 || wide[0] == 0xFFFF)
        return code;
    return wide[0];
}

ScriptLayout* GetScriptLayout(const std::string& layout_name) {
    if (layout_name == "0000040D")
        return &g_hebrew;
    if (layout_name == "00000C01")
        return &g_arabic;
    if (layout_name == "0000041E")
        return &g_thai;
    return &g_default;
}

}  // namespace fw::titler
