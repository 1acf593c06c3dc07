// The automatic movie's style file: every key with its default, the numbered lists and sections,
// the random choices of a section, the stored form and what it leaves out, an enciphered file read
// in memory, and the shipped file with its six styles and their credits templates.

#include "app/shell/automovie/clipweave_style.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/foundation/settings.h"
#include "app/model/model_fixture.h"
#include "platform/system/file.h"
#include "platform/system/paths.h"

namespace fw::test {
namespace {

namespace fs = std::filesystem;

// Fixture that points the style reader at a file of the test's own. Timecode's rate and the
// reader's path are both static state, so the constructor fixes the one and the destructor clears
// the other. Otherwise a later test would read this test's file.
class ClipweaveStyleTest : public ModelTest {
protected:
    // The frame counts expected below hold only at 25 frames a second: 2 seconds must come out as
    // 50.
    ClipweaveStyleTest() { Timecode::SetStandardRate(true); }
    ~ClipweaveStyleTest() override { ClipweaveIniFile::SetPathForTesting({}); }

    // Replaces the one Clipweave.ini in the test's home and makes the reader use it. Binary mode
    // keeps the bytes as given, which the enciphered text needs. The stream is a temporary, so the
    // file is flushed and closed before the path is set.
    void WriteStyles(const std::string& text) {
        const std::string path = HomePath("Clipweave.ini");
        std::ofstream(path, std::ios::binary) << text;
        ClipweaveIniFile::SetPathForTesting(path);
    }
};

// Stores the object in memory and loads it into a fresh one through Serialize alone, so whatever
// Serialize leaves out shows up in the result as missing.
template <class T>
T RoundTrip(T& original) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        original.Serialize(ar);
        // Closing writes out what the archive still buffers, so it has to come before the rewind
        // and the load.
        ar.Close();
    }
    file.SeekToBegin();
    T loaded;
    CArchive ar(&file, CArchive::load);
    loaded.Serialize(ar);
    return loaded;
}

TEST_F(ClipweaveStyleTest, ReadsEveryKeyWithItsDefaultAndTheNumberedSections) {
    // The section heading is in lower case on purpose: it must still be found for the style
    // "Wild". The zero in Transition 2, the empty Video filter 2 and the letters in Duration
    // Percent each try one rule of the reader.
    WriteStyles(
        "[Wild]\nDescription=Fast\nVideo Opening Transition=6301\nOpening Action=1\nRelative Volume=80\n"
        "[wild section 1]\nScene Minimum Duration=2.5\nTransition 1=5\nTransition 2=0\nTransition 3=7\n"
        "QFX Transition 1=Swirl\nVideo filter 1=Strobe\nVideo filter 2=\nVideo filter 3=Mosaic\nSpeed Minimum Value=0.5\n"
        "Seed=42\nDuration Percent=abc\n"
        "[Wild Section 2]\nAlgorithm=1\n");
    ClipweaveStyle style("Wild");
    EXPECT_EQ(style.GetName(), "Wild");
    EXPECT_EQ(style._description, "Fast");
    EXPECT_EQ(style._video_opening_transition, 6301);
    EXPECT_EQ(style._video_opening_transition_duration, 50) << "2 seconds by default";
    EXPECT_EQ(style._opening_credits_title_duration, 100);
    EXPECT_EQ(style._opening_action, 1);
    EXPECT_EQ(style._relative_volume, 80);
    EXPECT_EQ(style._relative_volume_enabled, 1);
    ASSERT_EQ(style._section_count, 2);
    const ClipweaveStyleSection& first = style._sections[0];
    // 2.5 x 25 is 62.5, which becomes 63; cutting off the fraction would give 62.
    EXPECT_EQ(first._scene_minimum_duration, 63) << "2.5 s at 25 frames, rounded to the nearest";
    EXPECT_EQ(first._scene_maximum_duration, 225);
    EXPECT_EQ(first._transition_types, (std::vector<int32_t>{5})) << "a gap ends the list";
    EXPECT_EQ(first._transition_effects, (std::vector<std::string>{"Swirl"}));
    // The empty second filter ends this list just as the zero ends the transitions, so Mosaic is
    // not read.
    EXPECT_EQ(first._video_filters, (std::vector<std::string>{"Strobe"}));
    EXPECT_FLOAT_EQ(first._speed_minimum, 0.5f);
    EXPECT_EQ(first._seed, 42);
    EXPECT_EQ(first._duration_percent, 100) << "a value without digits takes the default";
    EXPECT_EQ(style._sections[1]._algorithm, 1);

    // A style the file does not describe still has one section, all defaults.
    WriteStyles("[Other]\n");
    ClipweaveStyle missing("Nowhere");
    ASSERT_EQ(missing._section_count, 1);
    // 150 frames are 6 seconds, the default in a section that no heading describes.
    EXPECT_EQ(missing._sections[0]._scene_average_duration, 150);
    EXPECT_EQ(missing._relative_volume, 50);

    // Loading again needs a Clear, and then reads the file anew.
    WriteStyles("[Wild]\nRelative Volume=20\n");
    // The constructor has already loaded this style, and a loaded style refuses a second Load
    // instead of mixing two files.
    EXPECT_FALSE(style.Load("Wild"));
    style.Clear();
    EXPECT_TRUE(style.GetName().empty());
    ASSERT_TRUE(style.Load("Wild"));
    EXPECT_EQ(style._relative_volume, 20);
    // The new file has no numbered section, so the two sections of the first load must be gone and
    // the single default one be in their place.
    EXPECT_EQ(style._section_count, 1);
}

TEST_F(ClipweaveStyleTest, SectionsAfterTheNinthAreNamedByTheNextCharacters) {
    std::string text;
    for (int n = 1; n <= 11; ++n) {
        text += "[Long Section ";
        // Adds the number to the code of '0' instead of printing it, so 10 gives ':' and 11 gives
        // ';', the characters that follow '9'.
        text.push_back(char('0' + n));
        text += "]\nSeed=" + std::to_string(n) + "\n";
    }
    WriteStyles(text);
    ClipweaveStyle style("Long");
    ASSERT_EQ(style._section_count, 11);
    EXPECT_EQ(style._sections[9]._seed, 10) << "the tenth is \"Long Section :\"";
}

TEST_F(ClipweaveStyleTest, TheGeneratorGivesTheSameNumbersForASeed) {
    clipweave_random::Seed(1);
    // Exact values pin the generator itself. Another one could pass the bounds checks below and
    // still make a style with a fixed Seed choose differently.
    EXPECT_EQ(clipweave_random::Next(), 41);
    EXPECT_EQ(clipweave_random::Next(), 18467);
    EXPECT_EQ(clipweave_random::Next(), 6334);
    for (int i = 0; i < 1000; ++i) {
        const long double r = clipweave_random::Fraction();
        ASSERT_GE(r, 0);
        // The limit lies a little above 1, so a result of exactly 1 passes. Code that scales a
        // fraction to an index has to allow for that.
        ASSERT_LE(r, 1.0001L);
    }
}

TEST_F(ClipweaveStyleTest, RandomChoicesStayWithinTheirBounds) {
    ClipweaveStyleSection section;
    WriteStyles("[S Section 1]\nTransition 1=6301\nTransition 2=6300\nQFX Transition 1=Swirl\n"
                "Speed Percent=30\nSpeed Minimum Value=0.5\nSpeed Maximum Value=2\nSeed=7\n");
    ClipweaveStyle style("S");
    // Works on a copy, so the bounds can be changed further down without touching the loaded
    // style.
    section = style._sections[0];
    section.SeedRandom();
    int types = 0, effects = 0;
    for (int i = 0; i < 500; ++i) {
        const Timecode d = section.RandomTransitionDuration();
        ASSERT_GE(d, 25);
        // The file sets no transition durations, so the defaults apply: draws start at 25 frames
        // and stay below 75.
        ASSERT_LE(d, 74);
        const float speed = section.RandomSpeed();
        ASSERT_GE(speed, 0.5f);
        ASSERT_LT(speed, 2.0f);
        // Both results start empty in each round, so a value left from an earlier draw cannot hide
        // a choice that set neither or both.
        int32_t type = 0;
        std::string effect;
        section.ChooseTransition(type, effect);
        ASSERT_NE(type != 0, !effect.empty()) << "exactly one of the two";
        types += type != 0;
        effects += !effect.empty();
    }
    // With two types and one effect to choose from, 500 draws must bring up both kinds; a choice
    // that only ever used one list would fail here.
    EXPECT_GT(types, 0);
    EXPECT_GT(effects, 0);

    // Equal bounds: that one duration, not a division by zero; equal speeds: normal speed.
    section._transition_minimum_duration = section._transition_maximum_duration = 30;
    section._speed_minimum = section._speed_maximum = 1.5f;
    for (int i = 0; i < 20; ++i) {
        // Twenty draws, so that a random result cannot match by luck. Note that equal speeds of
        // 1.5 give 1.0, not 1.5.
        EXPECT_EQ(section.RandomTransitionDuration(), 30);
        EXPECT_EQ(section.RandomSpeed(), 1.0f);
    }
    // Now the maximum, 0, is below the minimum, 30, and the result is the maximum.
    section._transition_maximum_duration = 0;
    EXPECT_EQ(section.RandomTransitionDuration(), 0);

    // The same seed gives the same choices.
    std::vector<int32_t> first, second;
    for (std::vector<int32_t>* run : {&first, &second}) {
        // Seeding at the start of each run is what makes the runs equal; without it the second
        // would carry on where the first stopped.
        section.SeedRandom();
        for (int i = 0; i < 10; ++i) run->push_back(section.RandomTransitionType());
    }
    EXPECT_EQ(first, second);
}

TEST_F(ClipweaveStyleTest, TheStoredFormLeavesOutTypesFilterPercentAndVideoDurationsUnlessCarriedWhole) {
    WriteStyles("[S]\nDescription=d\nOpening Credits Title=t.ttl\nRandom Scene Ordering=1\n"
                "[S Section 1]\nTransition 1=6301\nFilter Percent=40\nVideo filter 1=Soften\nSeed=3\n"
                "[S Section 2]\nSpeed Maximum Value=1.5\n");
    ClipweaveStyle style("S");
    ClipweaveStyle loaded = RoundTrip(style);
    EXPECT_EQ(loaded.GetName(), "S");
    EXPECT_EQ(loaded._description, "d");
    EXPECT_EQ(loaded._opening_credits_title, "t.ttl");
    EXPECT_EQ(loaded._random_scene_ordering, 1);
    ASSERT_EQ(loaded._sections.size(), 2u);
    EXPECT_EQ(loaded._sections[0]._video_filters, (std::vector<std::string>{"Soften"}));
    EXPECT_EQ(loaded._sections[0]._seed, 3);
    EXPECT_FLOAT_EQ(loaded._sections[1]._speed_maximum, 1.5f);
    EXPECT_TRUE(loaded._sections[0]._transition_types.empty());
    // Neither the 40 of the file nor a default: what the stored form omits reads back as 0. The
    // opening transition's duration, 50 in the original, does the same.
    EXPECT_EQ(loaded._sections[0]._filter_percent, 0);
    EXPECT_EQ(loaded._video_opening_transition_duration, 0);

    // With its extras the whole style comes back.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        style.Serialize(ar);
        // The extras follow the plain form in the same archive, and loading must make the two
        // calls in the same order, since the data is read in sequence.
        style.SerializeExtras(ar);
        ar.Close();
    }
    file.SeekToBegin();
    ClipweaveStyle whole;
    CArchive ar(&file, CArchive::load);
    whole.Serialize(ar);
    whole.SerializeExtras(ar);
    EXPECT_EQ(whole._sections[0]._transition_types, (std::vector<int32_t>{6301}));
    EXPECT_EQ(whole._sections[0]._filter_percent, 40);
    EXPECT_EQ(whole._video_opening_transition_duration, 50);
}

TEST_F(ClipweaveStyleTest, AnEncipheredStyleFileIsReadInMemoryAndLeavesNoFileBehind) {
    const std::string plain = "[Music Video Styles]\nStyle 1=Wild\n[Wild]\nRelative Volume=90\n";
    std::string secret;
    ASSERT_TRUE(ClipweaveIniFile::EncryptText(plain, secret));
    ASSERT_NE(secret, plain);
    WriteStyles(secret);
    // Counts the entries of the temporary folder. With the error code, a folder that cannot be
    // read counts as empty instead of throwing.
    const auto temporary_files = [] {
        size_t count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(TemporaryFolder(), error)) (void)entry, ++count;
        return count;
    };
    // Plain text by default: the enciphered bytes give no style.
    EXPECT_EQ(ClipweaveStyle("Wild")._relative_volume, 50);
    _settings.SetInt(HKEY_CURRENT_USER, "Preferences", "Clip Weave Ini File Encrypted", 1);
    const size_t before = temporary_files();
    {
        // The inner scope destroys the reader before the folder is counted again.
        ClipweaveIniFile file;
        ASSERT_TRUE(file.IsValid());
        EXPECT_EQ(file.GetIni().GetString("Music Video Styles", "Style 1", ""), "Wild");
    }
    // The same bytes now give 90 where they gave the default 50 before; only the setting has
    // changed.
    EXPECT_EQ(ClipweaveStyle("Wild")._relative_volume, 90);
    EXPECT_EQ(temporary_files(), before);
    std::string text;
    EXPECT_EQ(ClipweaveIniFile::DecryptFile(HomePath("none.ini"), text), ClipweaveIniFile::kCannotOpen);

    // No style file: no path, and every key its default.
    ClipweaveIniFile::SetPathForTesting(HomePath("missing.ini"));
    EXPECT_FALSE(ClipweaveIniFile().IsValid());
    EXPECT_EQ(ClipweaveStyle("Wild")._section_count, 1);
}

TEST_F(ClipweaveStyleTest, TheShippedFileHasSixStylesWhoseCreditsTemplatesAreInstalled) {
    const char* data = std::getenv("FW_TEST_DATA");
    // Stops the test when the variable is not set, before a null pointer is made into a path.
    ASSERT_TRUE(data);
    ClipweaveIniFile::SetPathForTesting(
        (fs::path(data) / "../../resources/content/Clipweave.ini").lexically_normal().string());
    ClipweaveIniFile file;
    ASSERT_TRUE(file.IsValid());
    // The order counts: entry i is compared with the key "Style i+1", so the first name belongs to
    // "Style 1".
    const std::vector<std::string> expected = {"Music video", "Romantic", "Old movie", "Wild", "Simple", "Slide show"};
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string name = file.GetIni().GetString("Music Video Styles", "Style " + std::to_string(i + 1), "");
        EXPECT_EQ(name, expected[i]);
        ClipweaveStyle style(name);
        EXPECT_FALSE(style._description.empty()) << name;
        EXPECT_GE(style._section_count, 1) << name;
        // The credits templates, which a new home finds in its "Textures" folder.
        EXPECT_FALSE(style.GetOpeningTitlePath().empty()) << name << " in " << _settings.GetInstallFolder();
        EXPECT_FALSE(style.GetClosingTitlePath().empty()) << name;
        for (const ClipweaveStyleSection& section : style._sections) {
            EXPECT_LE(section._scene_minimum_duration, section._scene_maximum_duration) << name;
            EXPECT_GT(section._scene_minimum_duration, 0) << name;
        }
    }
    // The list ends after six; a seventh style in the file has to be added to the expected names
    // as well.
    EXPECT_TRUE(file.GetIni().GetString("Music Video Styles", "Style 7", "").empty());
}

}  // namespace
}  // namespace fw::test
