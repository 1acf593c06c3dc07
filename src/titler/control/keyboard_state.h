#pragma once

// The keyboard services of the title editor: key states, the name of the keyboard layout that
// text is typed with (it travels with the text in its font), and the script objects that give a
// layout's sample characters for measuring a typeface in that layout's script.

#include <cstdint>
#include <string>

namespace fw::titler {

class FONT;

// The editor's keyboard state, made when the control starts and dropped when it ends.
struct KeyboardState {
    std::string layout_name;  // the layout in force at the start, "0000040D" for Hebrew
    std::string second_code = "00";
    std::int32_t words[3] = {0, 0, 0};
};

// Made from the layout in force now; replaces any earlier one.
void StartKeyboardState();
void EndKeyboardState();
// The state, or none outside the control's life.
KeyboardState* GetKeyboardState();

// Whether the Alt key is down now.
int IsAltDown();
// The active keyboard layout's name: eight upper-case hexadecimal digits.
std::string GetKeyboardLayoutString();
// Every layout is supported.
int IsLayoutSupported(const std::string& name);
// The tatweel for the private codes U+E005 to U+E008; every other code unchanged.
std::uint16_t MapPrivateTatweel(std::uint16_t code);

// The script of a keyboard layout: what it types and what a typeface is measured with.
class ScriptLayout {
public:
    virtual ~ScriptLayout() = default;
    // The two sample characters of the font's language, when its typeface covers that script;
    // 'A' and 'a' otherwise. Katakana and Hiragana set one output each.
    virtual void SampleCharacters(std::uint16_t* first, std::uint16_t* second, FONT* font);
    virtual int Reserved(int, int, int, int) { return 0; }
    // Codes below 256 are the system's single-byte code page and become Unicode.
    virtual std::uint16_t MapCharacter(std::uint16_t code);
};

// The object of the layout "0000040D", "00000C01" or "0000041E" (exact spelling), else the
// default one.
ScriptLayout* GetScriptLayout(const std::string& layout_name);

}  // namespace fw::titler
