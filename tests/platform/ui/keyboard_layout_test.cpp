/*
 * Checks the mapping from locale names to language identifiers, its round trip through a layout
 * handle, and the name of the active layout.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ui/keyboard_layout.h"
#include "ui_test.h"

namespace {

TEST(KeyboardLayout, LocaleNamesGiveLanguageIdentifiersAndTheNameIsEightHexDigits) {
    struct Case {
        const char* locale;
        WORD id;
    };
    // The whole language part must match: "hel" begins with "he" yet gives the fallback 0x0409.
    const Case cases[] = {{"he_IL", 0x040D}, {"he", 0x040D}, {"ar-EG", 0x0C01}, {"th_TH.UTF-8", 0x041E},
                          {"en_GB", 0x0809}, {"en_US", 0x0409}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
                          {"zh_TW", 0x0404}, {"zh_CN", 0x0804}, {"hel", 0x0409}, {"", 0x0409}};
    for (const Case& c : cases) EXPECT_EQ(c.id, fw::ui::LanguageIdOfLocale(c.locale)) << c.locale;
    EXPECT_EQ(0x040D, LanguageOfLayout(LayoutOfLanguage(0x040D)));
    fw::test::StartTestUi();
    // Eight digits and the terminating null.
    char name[9] = {};
    ASSERT_TRUE(GetKeyboardLayoutName(name));
    EXPECT_EQ(8u, std::strlen(name));
    char expected[9];
    // Zero-padded to eight digits, so 0x0409 becomes "00000409".
    std::snprintf(expected, sizeof expected, "%08X", unsigned(LanguageOfLayout(GetKeyboardLayout(0))));
    EXPECT_STREQ(expected, name);
}

}  // namespace
