/*
 * Checks which fonts the interface uses for a language and how a font is chosen to fit a text into
 * a rectangle. The language is passed to the Fonts object, apart from the test of the session's
 * locale, so results do not depend on the machine's own language. Equal pointers mean that two
 * roles share one font, and the font's LOGFONT is read where size or face matters. Some
 * expectations depend on whether the system uses large fonts and are adjusted or left out
 * accordingly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/uikit/fonts.h"
#include "app/uikit/property_sheet.h"
#include "platform/ui/app.h"

namespace fw {
namespace {

constexpr uint16_t kEnglish = 1033, kPolish = 1045, kRussian = 1049, kJapanese = 1041, kKorean = 1042,
                   kChinesePrc = 2052;

// Text is measured by the windowing system, offscreen here.
class FontsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A static local, so the UI is started once in the process even if the suite is set up
        // again, and the first result is kept.
        static const bool started = fw::StartUi();
        ASSERT_TRUE(started);
    }
};

LOGFONT Log(CFont* font) {
    LOGFONT log{};
    // A missing font is reported here and yields a zeroed LOGFONT, so the caller's comparison
    // fails instead of crashing.
    EXPECT_NE(font, nullptr);
    if (font) font->GetLogFont(&log);
    return log;
}

TEST(Fonts, TheInterfaceLanguageComesFromTheSessionsLocale) {
    // LC_ALL before LC_MESSAGES before LANG.
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    setenv("LANG", "ja_JP.UTF-8", 1);
    // Both variables are set to different languages, so the answer shows which one wins.
    EXPECT_EQ(Fonts::GetLanguageId(), kKorean);
    unsetenv("LC_ALL");
    // Cleared as well, because it ranks above LANG and may be set in the session that runs the
    // test.
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(Fonts::GetLanguageId(), kJapanese);
    unsetenv("LANG");
    EXPECT_EQ(Fonts::GetLanguageId(), kEnglish);
}

TEST_F(FontsTest, ATabsTextStandsLowerWithLargeFontsAndHigherOnKoreanSystems) {
    const fw::Fonts english(kEnglish), korean(kKorean);
    EXPECT_FALSE(english.Korean());
    EXPECT_TRUE(korean.Korean());
    // Large fonts move the text 2 pixels down; the setting is read from the system so that the
    // test holds with either.
    const int large = english.LargeFonts() ? 2 : 0;
    EXPECT_EQ(TPropertySheet::TabTextCentre(english), 10 + large);
    EXPECT_EQ(TPropertySheet::TabTextCentre(korean), 9 + (korean.LargeFonts() ? 2 : 0));
}

TEST_F(FontsTest, FacesFollowTheLanguage) {
    fw::Fonts english(kEnglish);
    EXPECT_EQ(english.TextFace(), "Arial");
    // Asking twice gives the same object, which is what makes the pointer comparisons in this test
    // meaningful.
    EXPECT_EQ(english.GetText14(), english.GetText14());
    EXPECT_NE(english.GetText14(), english.GetText14Bold());
    EXPECT_EQ(Log(english.GetText14Bold()).lfWeight, FW_BOLD);
    EXPECT_EQ(Log(english.GetText16Italic()).lfItalic, 1);
    EXPECT_EQ(Log(english.GetDialogFont()).lfHeight, 12);
    EXPECT_EQ(english.GetControlFont(), english.GetDialogFont());

    fw::Fonts polish(kPolish);
    EXPECT_EQ(polish.TextFace(), "Arial CE");
    EXPECT_EQ(Log(polish.GetDialogFont()).lfHeight, 10);
    EXPECT_STREQ(Log(polish.GetDialogFont()).lfFaceName, "MS Sans Serif");
    if (!polish.LargeFonts()) {
        // A negative height asks for the size of the characters themselves, a positive one for the
        // whole line cell.
        EXPECT_EQ(Log(polish.GetFixedFont()).lfHeight, -12);
        EXPECT_EQ(Log(english.GetFixedFont()).lfHeight, -10);
    }
    EXPECT_EQ(Log(polish.GetFixedFont()).lfPitchAndFamily, FIXED_PITCH | FF_MODERN);

    fw::Fonts russian(kRussian);
    EXPECT_EQ(russian.TextFace(), "Arial Cyr");
    // For Russian the titles have no sizes of their own: 13 shares the bold 14 font and 15 the
    // bold 16.
    EXPECT_EQ(russian.GetTitle13Bold(), russian.GetText14Bold());
    EXPECT_EQ(russian.GetTitle15Bold(), russian.GetText16Bold());

    fw::Fonts japanese(kJapanese);
    // For Japanese neighbouring sizes are merged: 16 falls back to 14, and 12 to the dialog font.
    EXPECT_EQ(japanese.GetText16(), japanese.GetText14());
    EXPECT_EQ(japanese.GetText12(), japanese.GetDialogFont());
    EXPECT_EQ(Log(japanese.GetText20()).lfHeight, 20);
    EXPECT_EQ(Log(japanese.GetTitle15Bold()).lfHeight, 14);

    fw::Fonts korean(kKorean);
    if (!korean.LargeFonts()) {
        EXPECT_EQ(korean.GetDialogBoldFont(), korean.GetDialogFont());
    }
    fw::Fonts chinese(kChinesePrc);
    EXPECT_EQ(chinese.GetText12(), chinese.GetText15());
    EXPECT_EQ(chinese.GetDialogFont(), chinese.GetText15());
}

TEST_F(FontsTest, FittingPicksTheLargestFontThatFits) {
    fw::Fonts fonts(kEnglish);
    const std::string text = "Preparing the movie";
    // Nothing fits a rectangle this small: the loop ends with the 10-pixel font.
    CFont* tiny = fonts.FitSystemFont(text, RECT{0, 0, 4, 4}, 20, true, false, false, false);
    EXPECT_EQ(Log(tiny).lfHeight, 10);
    CFont* roomy = fonts.FitBoldFont(text, RECT{0, 0, 2000, 200}, 18, false);
    EXPECT_EQ(Log(roomy).lfHeight, 18);
    // The width the text really takes at 18 is measured, so the next rectangle can be made 3
    // pixels too narrow on any system.
    const RECT at18 = fonts.MeasureText(text, roomy, RECT{0, 0, 2000, 200}, false);
    CFont* tighter = fonts.FitBoldFont(text, RECT{0, 0, at18.right - at18.left - 3, 200}, 18, false);
    EXPECT_LT(Log(tighter).lfHeight, 18);

    // Strictly narrower is needed: a width equal to the text's at 16 moves on to a smaller font
    // (a pixel or two of room allows for where centring puts the text).
    const RECT at16 = fonts.MeasureText(text, fonts.GetText16(), RECT{0, 0, 2000, 100}, false);
    const LONG width16 = at16.right - at16.left;
    ASSERT_GT(width16, 0);
    EXPECT_EQ(fonts.GetFontForWidth(text, RECT{0, 0, width16 + 3, 100}, false), fonts.GetText16());
    EXPECT_NE(fonts.GetFontForWidth(text, RECT{0, 0, width16, 100}, false), fonts.GetText16());
    // Nothing fits into 3 pixels, and the search ends with the 12 font instead of failing.
    EXPECT_EQ(fonts.GetFontForWidth(text, RECT{0, 0, 3, 100}, false), fonts.GetText12());
    // One font has to serve both texts. With room for both it is 16; the 2 x 2 rectangle for
    // "Short" below pulls the shared choice down to 12.
    EXPECT_EQ(fonts.GetFontForTwoTexts(text, RECT{0, 0, 2000, 100}, "Short", RECT{0, 0, 2000, 100}, false),
              fonts.GetText16());
    EXPECT_EQ(fonts.GetFontForTwoTexts(text, RECT{0, 0, 2000, 100}, "Short", RECT{0, 0, 2, 2}, false),
              fonts.GetText12());
}

}  // namespace
}  // namespace fw
