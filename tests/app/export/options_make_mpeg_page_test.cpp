/*
 * Tests the page of MPEG options, both its static tables and its handlers, without opening a
 * window. The tables snap sound rates, order and name the presets, and list the frame sizes for a
 * family. The page tests load options from the fixture's settings, change the page through its
 * members and handlers, and read the settings back after IDCANCEL and IDOK. The chosen preset is
 * kept in a setting of its own beside the stored format, so a custom format needs both to be
 * written before the page loads.
 */
#include "app/export/options_make_mpeg_page.h"

#include <gtest/gtest.h>

#include "../model/model_fixture.h"
#include "app/foundation/settings.h"
#include "app/foundation/astring.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

using Page = OptionsMakeMpg2Page;

TEST(OptionsMakeMpegTables, SoundRatesSnapToTheNearestEntryAndUpOnATie) {
    const struct {
        int family;
        bool stereo;
        int kbit, snapped;
    } cases[] = {
        {MovieFormat::kMpeg1, true, 200, 192}, {MovieFormat::kMpeg1, true, 208, 224},
        {MovieFormat::kMpeg1, true, 400, 384}, {MovieFormat::kMpeg1, true, 32, 64},
        {MovieFormat::kMpeg4, false, 50, 48},  {MovieFormat::kMpeg4, true, 100, 96},
        {MovieFormat::kMpeg2, false, 224, 224},
    };
    // A rate halfway between two entries goes up: 208 is 16 away from both 192 and 224 and gives
    // 224. Rates beyond the ends are held to them, 400 to 384 and 32 to 64. The family and stereo
    // flag choose the table.
    for (const auto& c : cases) EXPECT_EQ(Page::SnapAudioKbit(c.family, c.stereo, c.kbit), c.snapped) << c.kbit;
    int index = -1;
    // The last argument is optional and receives the zero-based position of the snapped entry in
    // its table.
    Page::SnapAudioKbit(MovieFormat::kMpeg1, true, 384, &index);
    EXPECT_EQ(index, 9);
}

TEST(OptionsMakeMpegTables, PresetsListInTheirOrderAndNamesFindThem) {
    // The list order is not numeric: 6 stands before 5, and the shorter list leaves out 8. The
    // longer one has all 16, with 8 at index 6, where the shorter has 7.
    EXPECT_EQ(Page::PresetOrder(false), (std::vector<int>{1, 2, 3, 4, 6, 5, 7, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(Page::PresetOrder(true).size(), 16u);
    EXPECT_EQ(Page::PresetOrder(true)[6], 8);
    // Names must be distinct for this round trip to hold, since a preset is found again by its
    // displayed text alone. A text that matches none means the custom preset.
    for (int preset = 1; preset <= 16; ++preset)
        EXPECT_EQ(Page::PresetFromName(AString::LoadResourceString(Page::PresetNameId(preset))), preset);
    EXPECT_EQ(Page::PresetFromName("no such preset"), MovieFormat::kCustomPreset);
    EXPECT_EQ(Page::FrameSizes(MovieFormat::kMpeg2, true, 16).back(), (std::pair<int, int>{720, 576}));
    // The preset narrows the sizes as well as the family: MPEG-4 offers 11 with preset 16 but 7
    // with preset 13.
    EXPECT_EQ(Page::FrameSizes(MovieFormat::kMpeg4, true, 16).size(), 11u);
    EXPECT_EQ(Page::FrameSizes(MovieFormat::kMpeg4, true, 13).size(), 7u);
}

class OptionsMakeMpegPageTest : public test::ModelTest {};

// A custom MPEG-2 format of 15000 kbit/s shows and stores 12000; the chosen size and rates reach the
// stored format; Cancel stores nothing.
TEST_F(OptionsMakeMpegPageTest, TheCustomFormatIsLimitedToItsFamilyAndStoredOnlyOnOk) {
    MovieFormat custom;
    custom.SetDefaults();
    custom.SetVideoStandard(1);
    custom.SetMpegType(MovieFormat::kMpeg2);
    custom.SetVideoCompression("MPEG");
    custom.SetFrameSize(480, 576);
    custom.SetVideoDataRate(15000 * 1000 / 8);
    custom.SetAudioDataRate(224 * 1000 / 8);
    custom.SetPcm(48000, 16, 2);
    _settings.SetVideoStandard(1);
    _settings.LoadMakeMpegFormat(custom);  // seeds the section on first use
    // The load above wrote into `custom`, so the type, size and rates under test have to be set
    // again before the format is saved.
    custom.SetMpegType(MovieFormat::kMpeg2);
    custom.SetFrameSize(480, 576);
    custom.SetVideoDataRate(15000 * 1000 / 8);
    custom.SetAudioDataRate(224 * 1000 / 8);
    _settings.SaveMakeMpegFormat(custom);
    _settings.SetMpegPreset(MovieFormat::kCustomPreset);

    Page page;
    page.LoadOptions();
    EXPECT_EQ(page._preset, MovieFormat::kCustomPreset);
    EXPECT_EQ(page._family, MovieFormat::kMpeg2);
    // The limit is applied on loading: the stored 1875000 bytes a second are 15000 kbit/s, which
    // the page cuts to 12000.
    EXPECT_EQ(page._video_kbit, 12000);
    EXPECT_EQ(page._size_index, 1);
    EXPECT_EQ(page._audio_kbit, 224);

    // Index 2 is 720 x 576, one step past the stored 480 x 576. The fourth sound entry is 128
    // kbit/s, as the stored rate below shows.
    page._size_index = 2;
    page.OnAudioIndex(3);
    page.StoreOptions(IDCANCEL);
    MovieFormat stored;
    _settings.LoadMakeMpegFormat(stored);
    EXPECT_EQ(stored.GetWidth(), 480);

    page.StoreOptions(IDOK);
    _settings.LoadMakeMpegFormat(stored);
    EXPECT_EQ(stored.GetWidth(), 720);
    EXPECT_EQ(stored.GetHeight(), 576);
    // The limited rate replaces the stored one although the user never touched it, because IDOK
    // writes what the page shows.
    EXPECT_EQ(stored.GetStoredVideoDataRate(), 12000 * 1000 / 8);
    EXPECT_EQ(stored.GetStoredAudioDataRate(), 128 * 1000 / 8);
    EXPECT_EQ(_settings.GetMpegPreset(), MovieFormat::kCustomPreset);
}

TEST_F(OptionsMakeMpegPageTest, APresetSetsItsFormatAndSwitchingBothOffIsRefused) {
    _settings.SetVideoStandard(1);
    Page page;
    page.LoadOptions();
    // A preset is chosen by its displayed name. It fills in family, size and rates together, here
    // the PAL picture of 352 x 288 because the standard was set first.
    page.OnPresetChosen(AString::LoadResourceString(ids::kPresetVcd));
    EXPECT_EQ(page._preset, 2);
    EXPECT_EQ(page._family, MovieFormat::kMpeg1);
    EXPECT_EQ(page._format.GetWidth(), 352);
    EXPECT_EQ(page._format.GetHeight(), 288);
    EXPECT_EQ(page._video_kbit, 1150);
    EXPECT_EQ(page._audio_kbit, 224);
    page.OnPresetChosen(AString::LoadResourceString(ids::kPresetHalfPal));
    EXPECT_EQ(page._family, MovieFormat::kMpeg4);
    // Moving to the MPEG-4 family also rebuilds the sound codec list, leaving one entry.
    EXPECT_EQ(page._audio_codecs, std::vector<std::string>{AString::LoadResourceString(ids::kDiscAudioWeb)});

    // Both members are cleared before the handler runs, and the handler called decides which comes
    // back: the sound handler restores sound and leaves video off, the video handler the reverse.
    page._video_on = 0;
    page._audio_on = 0;
    page.OnAudioSwitch();
    EXPECT_EQ(page._audio_on, 1);
    EXPECT_EQ(page._video_on, 0);
    page._audio_on = 0;
    page.OnVideoSwitch();
    EXPECT_EQ(page._video_on, 1);
}

}  // namespace
}  // namespace fw
