/*
 * Checks the script layouts, which are looked up by an eight-digit name, the characters they map,
 * the sample letters they offer for a font, and the keyboard state that exists between
 * StartKeyboardState and EndKeyboardState.
 */
#include <gtest/gtest.h>

#include "titler/control/editor_fixture.h"
#include "titler/control/keyboard_state.h"
#include "titler/model/font.h"

namespace fw::titler {
namespace {

TEST(KeyboardLayouts, ScriptObjectsByExactNameAndThePrivateTatweel) {
    ScriptLayout* standard = GetScriptLayout("00000409");
    EXPECT_NE(standard, GetScriptLayout("0000040D"));
    EXPECT_NE(GetScriptLayout("0000040D"), GetScriptLayout("00000C01"));
    EXPECT_NE(GetScriptLayout("00000C01"), GetScriptLayout("0000041E"));
    // The lookup respects case, so this name does not find the layout of 0000040D and falls back
    // to the one of 00000409.
    EXPECT_EQ(standard, GetScriptLayout("0000040d")) << "lower case is another name";
    for (std::uint16_t code : {0xE005, 0xE006, 0xE007, 0xE008})
        EXPECT_EQ(0x0640, MapPrivateTatweel(code));
    // 0xE004 and 0xE009 lie directly beside the four mapped codes and pin both ends of the range;
    // U+0640, the tatweel itself, passes unchanged.
    for (std::uint16_t code : {0xE004, 0xE009, 0x0640, 0x41})
        EXPECT_EQ(code, MapPrivateTatweel(code));
    // 0x80 is the euro sign in Windows-1252, whereas 0xE9 has the same number there and in
    // Unicode.
    EXPECT_EQ(0x20AC, standard->MapCharacter(0x80)) << "the single-byte code page's euro";
    EXPECT_EQ(0xE9, standard->MapCharacter(0xE9));
    EXPECT_EQ(0x05D0, standard->MapCharacter(0x05D0)) << "already Unicode";
    EXPECT_EQ(0, standard->Reserved(1, 2, 3, 4));
    EXPECT_EQ(1, IsLayoutSupported("anything"));
    EXPECT_EQ(8u, GetKeyboardLayoutString().size());
}

TEST(KeyboardLayouts, SamplesFollowTheFontsLanguageWhenItsTypefaceHasTheScript) {
    testing::StartEditorUi();
    struct Case {
        const char* typeface;
        std::uint32_t layout;
        std::uint16_t first, second;
    };
    const Case cases[] = {
        {"DejaVu Sans", 0x040D, 0x05D0, 0x05D1},    // Hebrew, covered
        {"Liberation Sans", 0x040D, 'A', 'a'},      // Hebrew, not covered
        {"DejaVu Sans", 0x0419, 0x0410, 0x0430},    // Russian
        {"DejaVu Sans", 0x0408, 0x0391, 0x03B1},    // Greek
        {"DejaVu Sans", 0x0409, 'A', 'a'},          // English
    };
    for (const Case& c : cases) {
        FONT font(c.typeface, 40);
        font.keyboard_layout = c.layout;
        std::uint16_t first = 1, second = 1;
        // The layout asked is the standard one in every case, so the script can only come from the
        // font's keyboard_layout. When the typeface lacks that script, as in the second case, A
        // and a come back instead.
        GetScriptLayout("00000409")->SampleCharacters(&first, &second, &font);
        EXPECT_EQ(c.first, first) << c.typeface << " " << std::hex << c.layout;
        EXPECT_EQ(c.second, second) << c.typeface << " " << std::hex << c.layout;
    }
    std::uint16_t first = 0, second = 0;
    GetScriptLayout("0000040D")->SampleCharacters(&first, &second, nullptr);
    EXPECT_EQ('A', first) << "no font, no typeface";
    EXPECT_EQ('a', second);
}

TEST(KeyboardLayouts, TheStateKeepsTheLayoutOfTheStart) {
    StartKeyboardState();
    ASSERT_NE(nullptr, GetKeyboardState());
    EXPECT_EQ(GetKeyboardLayoutString(), GetKeyboardState()->layout_name);
    EXPECT_EQ("00", GetKeyboardState()->second_code);
    // Ending the state removes the object, so a pointer from GetKeyboardState must not be used
    // beyond this call.
    EndKeyboardState();
    EXPECT_EQ(nullptr, GetKeyboardState());
}

}  // namespace
}  // namespace fw::titler
