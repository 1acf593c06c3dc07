/*
 * Checks the text helpers on worked byte strings: conversion between UTF-8, Windows-1252 and
 * UTF-16, Unicode categories and composition, letter case, and the locale's decimal sign. Text is
 * written as hex escapes so the exact bytes are plain. All tests but the last work on values
 * alone; the last changes the environment and loads a locale, part of it in a child process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "platform/text/char_class.h"
#include "platform/text/code_page.h"
#include "platform/text/unicode_props.h"
#include "support/test_home.h"

namespace fw::text {
namespace {

TEST(CodePage, Windows1252SurvivesTheWayThereAndBack) {
    std::string every_byte;
    // Zero is left out; the run does include 0x81, 0x8D, 0x8F, 0x90 and 0x9D, to which
    // Windows-1252 gives no character, and these must come back unchanged too.
    for (int b = 1; b < 256; ++b) every_byte += char(b);
    const auto utf8 = Utf8FromWindows1252(every_byte);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Windows1252FromUtf8(utf8), every_byte);
    // Worked values: the euro sign, the copyright sign and a curly quote.
    EXPECT_EQ(Utf8FromWindows1252("\x80\xA9\x93"), "\xE2\x82\xAC\xC2\xA9\xE2\x80\x9C");
    EXPECT_EQ(Windows1252FromUtf8("\xE2\x82\xAC \xE4\xB8\xAD"), "\x80 ?");  // a Chinese character has no byte
}

TEST(UnicodeProps, BidiCategoriesAndCanonicalComposition) {
    const std::pair<char32_t, BidiCategory> categories[] = {
        {U'A', BidiCategory::LeftToRight},        {0x05D0, BidiCategory::RightToLeft},
        {0x0628, BidiCategory::ArabicLetter},     {U'7', BidiCategory::EuropeanNumber},
        {U'+', BidiCategory::EuropeanSeparator},  {U'$', BidiCategory::EuropeanTerminator},
        {0x0663, BidiCategory::ArabicNumber},     {U',', BidiCategory::CommonSeparator},
        {0x0301, BidiCategory::NonSpacingMark},   {U'\n', BidiCategory::ParagraphSeparator},
        {U'\t', BidiCategory::SegmentSeparator}, {U' ', BidiCategory::WhiteSpace},
        {U'!', BidiCategory::OtherNeutral},       {0x202B, BidiCategory::Explicit}};
    for (const auto& [code, category] : categories)
        EXPECT_EQ(category, GetBidiCategory(code)) << std::hex << unsigned(code);
    EXPECT_EQ(char32_t(0x00E9), ComposeCanonical(U'e', 0x0301));
    EXPECT_EQ(char32_t(0x0623), ComposeCanonical(0x0627, 0x0654));  // alef with hamza above
    EXPECT_EQ(char32_t(0), ComposeCanonical(U'q', 0x0301)) << "no precomposed q with acute";
    EXPECT_EQ(char32_t(0), ComposeCanonical(U'a', U'b'));
}

TEST(CodePage, StoredTextIsUtf8OrElseWindows1252) {
    EXPECT_EQ(Utf8FromStored("caf\xC3\xA9"), "caf\xC3\xA9");
    // A lone E9 opens a three-byte UTF-8 sequence that never comes, so the whole text is read as
    // Windows-1252, where E9 is é.
    EXPECT_EQ(Utf8FromStored("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(Utf8FromStored("\xA9 2004"), "\xC2\xA9 2004");
    // In turn: an overlong zero, the surrogate U+D800, a value just past U+10FFFF, a sequence cut
    // short, and a byte UTF-8 never uses.
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xFF"}) {
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    }
    // The replacement character is valid when it is really in the text, so finding it does not
    // prove an error.
    EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD\xF0\x9F\x8E\xAC"));
}

TEST(CodePage, Utf16CarriesEveryCharacterAndMarksBrokenOnes) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC";
    const auto wide = Utf16FromUtf8(text);
    // The last character is U+1F3AC. Less 0x10000 that is 0xF3AC; its upper bits 0x3C give D83C
    // and its lower ten bits 0x3AC give DFAC.
    EXPECT_EQ(wide, (std::u16string{u'A', 0x00E9, 0x20AC, 0xD83C, 0xDFAC}));
    EXPECT_EQ(Utf8FromUtf16(wide), text);
    // Only the unpaired half is replaced; the x after it must not be swallowed.
    EXPECT_EQ(Utf8FromUtf16(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16FromUtf8("\xFFz"), (std::u16string{0xFFFD, u'z'}));
}

TEST(CharClass, MapsCaseOfAnyScriptWhateverTheLocale) {
    EXPECT_EQ(ToLower("ARCHIVE.TAR.GZ \xC3\x84\xC3\x96\xC3\x9C \xCE\xA3 \xD0\x96"), "archive.tar.gz \xC3\xA4\xC3\xB6\xC3\xBC \xCF\x83 \xD0\xB6");
    // The sharp s has no single capital letter in the simple mapping and stays. The literal is
    // split because the e would otherwise be read as part of the hex escape.
    EXPECT_EQ(ToUpper("stra\xC3\x9F" "e \xC3\xA9"), "STRA\xC3\x9F" "E \xC3\x89");
    EXPECT_EQ(ToLower("bad \xFF byte"), "bad \xFF byte");
    EXPECT_TRUE(IsAlpha(0x00E9));
    EXPECT_FALSE(IsAlpha('1'));
    EXPECT_TRUE(IsSpace(0x3000));
}

TEST(CharClass, DecimalSignComesFromTheUsersLocale) {
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(LocaleDecimalSign(), ".");
    // A German locale compiled into the test's home, asked for in a child process: the C library
    // keeps a little memory for good once a locale has been loaded from a path of one's own.
    const auto folder = test::ProcessHome().MakeFolder("locales");
    const std::string make = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    std::system(make.c_str());
    // The child prints the sign to stderr, where EXPECT_EXIT matches it, and leaves through _exit
    // so that no exit handlers of the test program run in it.
    EXPECT_EXIT(
        {
            setenv("LOCPATH", folder.c_str(), 1);
            setenv("LC_ALL", "de_DE.UTF-8", 1);
            const auto sign = LocaleDecimalSign();
            std::fprintf(stderr, "[%s]\n", sign.c_str());
            _exit(sign == "," ? 0 : 1);
        },
        testing::ExitedWithCode(0), "\\[,\\]");
}

}  // namespace
}  // namespace fw::text
