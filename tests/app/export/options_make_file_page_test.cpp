/*
 * Drives the page of options for making a movie file without a window: the tests write to the
 * members behind the controls, call the handler that a click would reach, and read back the
 * members, the page's format or the stored settings. Opening follows one fixed chain, from loading
 * the options, through matching the project format and filling the lists, to copying the format
 * into the controls. Handlers then change the page's own format, and the settings change only when
 * StoreOptions gets IDOK. The static helpers that turn rates into text and back, recognise encoder
 * names and find a shared compression are tested without a page. The fixture's settings, clip list
 * and the global compressor list are the shared state that the tests prepare first.
 */
#include "app/export/options_make_file_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../model/model_fixture.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/foundation/settings.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/modules.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw {
namespace {

class OptionsMakeFilePageTest : public test::ModelTest {
protected:
    // The page as its first activation leaves it, without a window.
    void Open(OptionsMakeFilePage& page) {
        // The order matters: the format must be loaded before it is matched to the project, and
        // the lists must be filled before FormatToControls picks the entries that show it.
        page.LoadOptions();
        page.MatchProjectFormat(page._project_format);
        page.FillCompressorLists();
        page.FormatToControls();
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

TEST(OptionsMakeFileTexts, FrameRatesReadAndWriteAsTheListShowsThem) {
    struct Row {
        uint32_t rate, scale;
        const char* text;
    } rows[] = {{25, 1, "25"}, {30000, 1001, "29.97"}, {25, 2, "12.50"}, {20, 1, "20.00"}, {15, 1, "15"}};
    // Not every whole rate loses its decimals: 25/1 and 15/1 read "25" and "15", but 20/1 reads
    // "20.00". The exact NTSC rate 30000/1001 is cut to two places, "29.97".
    for (const Row& row : rows) EXPECT_EQ(OptionsMakeFilePage::FrameRateText(row.rate, row.scale), row.text);
    uint32_t rate = 0, scale = 0;
    // Reading text back gives thousandths, so "29.97" becomes 29970/1000 and not the 30000/1001 it
    // may have been written from. A whole number such as "25" keeps a scale of 1.
    OptionsMakeFilePage::FrameRateFromText("29.97", rate, scale);
    EXPECT_EQ(rate, 29970u);
    EXPECT_EQ(scale, 1000u);
    OptionsMakeFilePage::FrameRateFromText("25", rate, scale);
    EXPECT_EQ(rate, 25u);
    EXPECT_EQ(scale, 1u);
    OptionsMakeFilePage::FrameRateFromText("none", rate, scale);  // unreadable: kept
    EXPECT_EQ(rate, 25u);
}

TEST(OptionsMakeFileTexts, KnowsTheMpegAudioAndAc3Encoders) {
    EXPECT_TRUE(OptionsMakeFilePage::IsMpegAudioEncoder("Talverne MP3 Encoder"));
    EXPECT_TRUE(OptionsMakeFilePage::IsMpegAudioEncoder("Talverne MPEG Layer-2 Audio Encoder"));
    EXPECT_FALSE(OptionsMakeFilePage::IsMpegAudioEncoder("PCM"));
    EXPECT_TRUE(OptionsMakeFilePage::IsAc3Encoder("Talverne AC3 5.1 Encoder"));
    // The "5.1" is part of what is recognised: the same name without it is not taken for the AC3
    // encoder.
    EXPECT_FALSE(OptionsMakeFilePage::IsAc3Encoder("Talverne AC3 Encoder"));
}

TEST_F(OptionsMakeFilePageTest, DvOutputOffersOneRateAndStereoSixteenBitOnly) {
    // The compressor has to be in the global list before the page opens, because Open fills the
    // page's choices.
    GetCompressors().Add(new DvCompressor("DV Video Encoder"));
    _settings.SetVideoStandard(1);
    OptionsMakeFilePage page;
    Open(page);
    EXPECT_EQ(page._video_text, "DV Video Encoder");
    EXPECT_TRUE(page._dv_output);
    EXPECT_EQ(page._frame_rate_choices, std::vector<std::string>{"25"});
    EXPECT_EQ(page._sample_format_choices, std::vector<std::string>{MovieFormat::ChannelsText(2, 16)});
    EXPECT_EQ(page._sample_rate_choices.size(), 2u);
    EXPECT_TRUE(Has(page._video_choices, "DV Video Encoder"));
    EXPECT_FALSE(Has(page._video_choices, "MPEG"));
    EXPECT_FALSE(Has(page._video_choices, "Uncompressed (RGB24)"));
    // The flag alone changes nothing on show; the lists must be filled again to take it into
    // account. It widens the video list by the uncompressed entry, while RealMedia stays out even
    // then.
    page._all_video = 1;
    page.FillCompressorLists();
    EXPECT_TRUE(Has(page._video_choices, "Uncompressed (RGB24)"));
    EXPECT_FALSE(Has(page._video_choices, "RealMedia Stream"));
}

TEST_F(OptionsMakeFilePageTest, SwitchingBothOffTurnsTheSwitchedOneBackOn) {
    OptionsMakeFilePage page;
    Open(page);
    // The member is set first, as the check box would have done, and the handler then carries it
    // into the format.
    page._audio_on = 0;
    page.OnAudioSwitch();
    EXPECT_FALSE(page._format.IsAudioEnabled());
    // Sound is already off here, so the handler undoes the change in both places: the format keeps
    // its video and the check box member returns to 1.
    page._video_on = 0;
    page.OnVideoSwitch();
    EXPECT_TRUE(page._format.IsVideoEnabled());
    EXPECT_EQ(page._video_on, 1);
    // The mirror case needs sound back on before video can go off. Switching sound off last then
    // leaves sound enabled, so it is the switch used last that is refused, not a fixed one.
    page._audio_on = 1;
    page.OnAudioSwitch();
    page._video_on = 0;
    page.OnVideoSwitch();
    page._audio_on = 0;
    page.OnAudioSwitch();
    EXPECT_TRUE(page._format.IsAudioEnabled());
}

TEST_F(OptionsMakeFilePageTest, Mpeg4OffersMp3WithItsBitRatesAndStoresOnlyOnOk) {
    OptionsMakeFilePage page;
    Open(page);
    page.OnVideoCompressorChosen("DivX Encoder");
    EXPECT_EQ(page._audio_text, "Talverne MP3 Encoder");
    EXPECT_TRUE(page._show_bit_rate);
    EXPECT_EQ(page._bit_rate_choices.front(), "112");
    EXPECT_EQ(page._bit_rate, 192);  // a stored rate off the list
    page.OnBitRateChosen("128");
    page.OnSampleRateChosen(MovieFormat::SampleRateText(48000));

    // The settings are read before the cancel, after the page has already been changed, so
    // equality afterwards shows that neither the handlers nor IDCANCEL wrote anything.
    MovieFormat before;
    _settings.LoadMakeMovieFormat(before);
    page.StoreOptions(IDCANCEL);
    MovieFormat after;
    _settings.LoadMakeMovieFormat(after);
    EXPECT_TRUE(after.IsEqual(before));

    page.StoreOptions(IDOK);
    _settings.LoadMakeMovieFormat(after);
    EXPECT_EQ(after.GetVideoCompression(false), "DivX Encoder");
    EXPECT_EQ(after.GetAudioCompression(), "Talverne MP3 Encoder");
    // The page counts in kbit/s and the format in bytes a second: 128 becomes 128 * 1000 / 8 =
    // 16000.
    EXPECT_EQ(after.GetStoredAudioDataRate(), 128 * 1000 / 8);
    EXPECT_EQ(after.GetChannels(), 2);
    EXPECT_EQ(after.GetSampleRate(), 48000);
}

// The list's "12.5" and "14.985" are the rates the page then shows, not a text that the list lacks.
TEST_F(OptionsMakeFilePageTest, AChosenFrameRateShowsAsItsListEntry) {
    for (const int pal : {1, 0}) {
        _settings.SetVideoStandard(pal);
        OptionsMakeFilePage page;
        Open(page);
        page.OnVideoCompressorChosen("DivX Encoder");
        // DV output offers a single rate, which would make the loop below prove very little, so
        // the page must have left it.
        ASSERT_FALSE(page._dv_output);
        for (const std::string& choice : page._frame_rate_choices) {
            page.OnFrameRateChosen(choice);
            // The round trip goes through numbers: "12.5" is held as a rate and scale, and
            // FrameRateText alone would write it as "12.50". The page must find the entry that has
            // the same value instead.
            EXPECT_EQ(page._frame_rate_text, choice) << "standard " << pal;
        }
        // The loop has left the last entry chosen, and that is the one stored. "14.985" needs
        // three decimals and so fits exactly as 14985/1000.
        page.StoreOptions(IDOK);
        MovieFormat stored;
        _settings.LoadMakeMovieFormat(stored);
        // The last entry: 25 in PAL, 14.985 in NTSC.
        EXPECT_EQ(stored.GetVideoRate(), pal ? 25u : 14985u);
        EXPECT_EQ(stored.GetVideoScale(), pal ? 1u : 1000u);
    }
    // Entries are matched by value: 25/2 finds "12.5", and 30000/1001, about 29.97003, is close
    // enough to "29.97". With no match, as for 20/1 in a list of "25", the text falls back to what
    // FrameRateText writes.
    EXPECT_EQ(OptionsMakeFilePage::ListedFrameRateText({"12.5", "25"}, 25, 2), "12.5");
    EXPECT_EQ(OptionsMakeFilePage::ListedFrameRateText({"29.97"}, 30000, 1001), "29.97");
    EXPECT_EQ(OptionsMakeFilePage::ListedFrameRateText({"25"}, 20, 1), "20.00");
}

TEST_F(OptionsMakeFilePageTest, AnUnknownCompressorLeavesQualityAtAHundredAndDisabled) {
    OptionsMakeFilePage page;
    Open(page);
    // The name goes straight into the format, past the chooser, as a stored format naming a
    // missing codec would arrive. FormatToControls must then cope without a compressor to ask for
    // its quality range.
    page._format.SetVideoCompression("No such codec");
    page.FormatToControls();
    EXPECT_EQ(page._radio, 0);
    EXPECT_EQ(page._value, 100);
    EXPECT_FALSE(page._value_enabled);
    EXPECT_FALSE(page._configurable);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// "Same as movie" takes the scenes' own size, rate and sound: an NTSC DV movie gives 720 x 480 at
// 29.97 even when the program was set to PAL. The shared compression is the one every scene of the
// main track needs; scenes of different kinds share none.
TEST_F(OptionsMakeFilePageTest, SameAsMovieTakesTheScenesOwnFormat) {
    FW_REQUIRE_FFMPEG();
    ASSERT_TRUE(StartModules(_settings));
    // The compressor list is global, so it is emptied before the comparison and again at the end,
    // to keep entries from reaching other tests.
    DeleteCompressors();
    _settings.SetVideoStandard(1);
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.ntsc = true;
    spec.frames = 10;
    RefPtr<Clip> dv = Scene::CreateClipForFile(test::MakeNumberedVideo(spec).string(), track::kVideo1);
    ASSERT_TRUE(dv);
    List().AddTail(dv.Get());
    List().UpdateTimes();
    EXPECT_EQ(OptionsMakeFilePage::SharedCompression(List()), "DV Video Encoder");

    OptionsMakeFilePage page;
    Open(page);
    // A size that belongs to neither the clip nor the DV format is planted, so 720 x 480
    // afterwards can only have been taken from the scene.
    page._format.SetFrameSize(352, 288);
    page.OnFromProject();
    EXPECT_EQ(page._format.GetVideoCompression(false), "DV Video Encoder");
    EXPECT_EQ(page._format.GetWidth(), 720);
    EXPECT_EQ(page._format.GetHeight(), 480);
    EXPECT_EQ(page._format.GetVideoStandard(), 0);
    EXPECT_NEAR(double(page._format.GetVideoRate()) / page._format.GetVideoScale(), 29.97, 0.01);
    EXPECT_EQ(page._format.GetSampleRate(), 48000);

    spec.format = test::VideoFormat::kMpeg2Program;
    spec.ntsc = false;
    spec.width = 720;
    spec.height = 576;
    RefPtr<Clip> mpeg = Scene::CreateClipForFile(test::MakeNumberedVideo(spec).string(), track::kVideo1);
    ASSERT_TRUE(mpeg);
    // The new scene starts where the DV one ends; the duration must be read before the clip joins
    // the list. UpdateTimes then brings the list's times up to date.
    mpeg->SetPosition(List().GetDuration());
    List().AddTail(mpeg.Get());
    List().UpdateTimes();
    EXPECT_EQ(OptionsMakeFilePage::SharedCompression(List()), "");
    DeleteCompressors();
}

}  // namespace
}  // namespace fw
