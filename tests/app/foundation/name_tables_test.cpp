/*
 * Checks the tables that turn names into numbers and back, and the choice of a language name or id
 * from a code, the settings or a locale. Names compare exactly, and an unknown one gives -1.
 * Numbers out of range give a default that depends on the table: an empty string for transitions,
 * NTSC for the video standards of the settings.
 */
#include "app/foundation/name_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/foundation/language_names.h"
#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"

namespace fw {
namespace {

TEST(NameTables, TransitionsAndWipesByNameAndNumber) {
    EXPECT_EQ(TransitionTypeFromName("Push Up"), 13);
    EXPECT_STREQ(TransitionTypeName(13), "Push Up");
    EXPECT_STREQ(TransitionTypeName(35), "QFX");
    EXPECT_STREQ(TransitionTypeName(36), "");
    EXPECT_STREQ(TransitionTypeName(-1), "");
    EXPECT_EQ(TransitionTypeFromName("push up"), -1);  // names compare exactly

    EXPECT_EQ(RectangleWipeKindFromName("Diagonal"), 20);
    // The way back need not give the same name: Diagonal becomes 20, and 20 reads as Null Wipe.
    EXPECT_STREQ(RectangleWipeKindName(RectangleWipeKindFromName("Diagonal")), "Null Wipe");
    EXPECT_EQ(RectangleWipeKindFromName("Gamma Wipe"), 21);
    EXPECT_EQ(RectangleWipeKindFromName("Wipe Center In"), 17);
}

TEST(NameTables, StandardsAndFormats) {
    EXPECT_STREQ(SettingsVideoStandardName(2), "SECAM");
    EXPECT_STREQ(SettingsVideoStandardName(4), "PAL-N");
    EXPECT_STREQ(SettingsVideoStandardName(5), "NTSC");
    EXPECT_STREQ(SettingsVideoStandardName(-1), "NTSC");
    EXPECT_EQ(MovieVideoStandardNames().size(), 3u);
    EXPECT_EQ(FindName(MovieVideoFormatNames(), "H263"), 12);
    EXPECT_EQ(FindName(MovieAudioFormatNames(), "WMA"), 6);
    EXPECT_EQ(FindName(XmlSchemaTypeNames(), "unsignedLong"), 8);
    EXPECT_EQ(FindName(XmlSchemaTypeNames(), "decimal"), -1);
}

TEST(LanguageNames, ExactCodesOnly) {
    EXPECT_STREQ(GetLanguageName("PG"), "Portuguese");
    EXPECT_STREQ(GetLanguageName("US"), "English");
    EXPECT_STREQ(GetLanguageName("TW"), "Chinese Traditional");
    EXPECT_STREQ(GetLanguageName("pt"), "unknown");
    EXPECT_STREQ(GetLanguageName("us"), "unknown");
}

TEST(LanguageNames, TheInstalledLanguageComesFromTheSettings) {
    EXPECT_STREQ(GetInstalledLanguageName(), "English") << "no settings yet";
    Settings settings;
    settings.Load();
    // Kept so that the last line can put it back after the test has switched to DE.
    const std::string installed = settings.GetLanguage();
    settings.SetLanguage("DE");
    SetSettings(&settings);
    EXPECT_STREQ(GetInstalledLanguageName(), "German");
    SetSettings(nullptr);
    settings.SetLanguage(installed);
}

TEST(LanguageNames, InterfaceLanguageFromTheLocale) {
    struct Case {
        const char* locale;
        uint16_t id;
    };
    // A codeset after the dot or a modifier after the @ makes no difference, but for Chinese the
    // region does: zh_CN gives 2052 and zh_TW gives 1028. C, POSIX and est_EE fall back to 1033,
    // the same id as en_US.
    const Case cases[] = {
        {"ja_JP.UTF-8", 1041}, {"ko_KR", 1042},      {"zh_CN.UTF-8", 2052}, {"zh_TW.Big5", 1028},
        {"ru_RU", 1049},       {"pl_PL.UTF-8", 1045}, {"cs_CZ", 1029},       {"nl_NL@euro", 1043},
        {"en_US.UTF-8", 1033}, {"C", 1033},           {"POSIX", 1033},       {"est_EE", 1033},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LanguageIdForLocale(c.locale), c.id);
    }
}

}  // namespace
}  // namespace fw
