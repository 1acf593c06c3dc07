/*
 * Tests the RealMedia and Windows Media option pages by loading them from the fixture's settings,
 * calling their handlers and checking what StoreOptions writes. The RealMedia tests follow the set
 * of target connections as the page moves between one rate and several, and the rule that pictures
 * and sound cannot both be dropped. The Windows Media test covers the summary texts, the default
 * title and the way a preset or the custom entry settles the profile.
 */
#include "app/export/options_streaming_pages.h"

#include <gtest/gtest.h>

#include "../model/model_fixture.h"
#include "app/export/realmedia_conformer.h"
#include "app/export/wm_profiles.h"
#include "app/model/movie.h"
#include "app/foundation/astring.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

class StreamingPagesTest : public test::ModelTest {
protected:
    // Each target has its own setting, and target 1 is on by default, so all are cleared before
    // the wanted ones are set.
    void SetTargets(std::initializer_list<int> on) {
        for (int t = 0; t < rm_settings::kTargets; ++t) rm_settings::SetRealMediaTarget(_settings, t, 0);
        for (const int t : on) rm_settings::SetRealMediaTarget(_settings, t, 1);
    }
    // Lists the checked targets in ascending order, whatever order they were chosen in, so the
    // expected lists must be ascending too.
    static std::vector<int> On(const OptionsRealMediaPage& page) {
        std::vector<int> on;
        for (int t = 0; t < OptionsRealMediaPage::kTargets; ++t)
            if (page._targets[size_t(t)]) on.push_back(t);
        return on;
    }
};

TEST_F(StreamingPagesTest, RealMediaTargetsKeepOneChosenAndSwitchBetweenRates) {
    // Two stored targets load as a multi-rate clip whatever the stored flag says.
    SetTargets({2, 6});
    rm_settings::SetRealMediaSingleRate(_settings, 1);
    OptionsRealMediaPage page;
    page.LoadOptions();
    EXPECT_EQ(page._single_rate, 0);
    EXPECT_EQ(On(page), (std::vector<int>{2, 6}));
    EXPECT_EQ(page._single_target, OptionsRealMediaPage::RadioOf(6));

    // One connection keeps the highest target; several bring both back.
    page.OnSingleRate();
    EXPECT_EQ(On(page), (std::vector<int>{6}));
    // The radio position is not the target number: target 6 is the radio button at index 4, which
    // is why RadioOf translates.
    EXPECT_EQ(page._single_target, 4);
    // With a single rate, choosing a target replaces the one before, so 6 goes. The page still
    // remembers 2 and 6, and going back to several rates joins them to the 3 chosen meanwhile.
    page.OnTarget(3);
    EXPECT_EQ(On(page), (std::vector<int>{3}));
    page.OnMultiRate();
    EXPECT_EQ(On(page), (std::vector<int>{2, 3, 6}));

    // Unchecking the only checked target leaves it checked.
    SetTargets({1});
    OptionsRealMediaPage single;
    single.LoadOptions();
    // The check box has already cleared its member when the handler runs, so OnTarget must set it
    // again to keep one target chosen.
    single._targets[1] = 0;
    single.OnTarget(1);
    EXPECT_EQ(On(single), (std::vector<int>{1}));
}

TEST_F(StreamingPagesTest, RealMediaRefusesNeitherPicturesNorSoundAndStoresTheSize) {
    OptionsRealMediaPage page;
    page.LoadOptions();
    // The order decides which choice is refused. Dropping sound is accepted while there are
    // pictures; dropping pictures afterwards is turned down and the earlier video quality stays.
    page.OnAudioQuality(Text(ids::kNoAudioChoice));
    EXPECT_EQ(page._audio_quality, Text(ids::kNoAudioChoice));
    const std::string video = page._video_quality;
    page.OnVideoQuality(Text(ids::kNoVideoChoice));
    EXPECT_EQ(page._video_quality, video);

    // Size index 2 is 320 x 240. The width of 160 seen after the cancel is the default, untouched
    // by the page.
    page._video_size = 2;
    page._title = "Holiday";
    page.StoreOptions(IDCANCEL);
    EXPECT_EQ(rm_settings::GetRealMediaWidth(_settings), 160);
    page.StoreOptions(IDOK);
    EXPECT_EQ(rm_settings::GetRealMediaWidth(_settings), 320);
    EXPECT_EQ(rm_settings::GetRealMediaHeight(_settings), 240);
    EXPECT_EQ(rm_settings::GetRealMediaTitle(_settings), "Holiday");
    EXPECT_EQ(rm_settings::GetRealMediaAudioQuality(_settings), Text(ids::kNoAudioChoice));
}

TEST_F(StreamingPagesTest, WindowsMediaSummaryAndDefaultTitle) {
    // Builds the expected text from the same resource the page uses, so the comparison does not
    // depend on the wording.
    auto text = [](UINT id, const char* khz) {
        AString formatted;
        formatted.FormatResource(id, khz);
        return std::string(formatted);
    };
    struct Case {
        int rate, bits;
        std::string expected;
    };
    // The text depends on both numbers: 44100 Hz is near-CD sound at 64000 bits a second but CD
    // sound at 128000. The rate is shown in kHz without needless zeros, 22050 as "22.05" and 32000
    // as "32".
    const Case cases[] = {{8000, 8000, text(ids::kWmSoundVoice, "8")},
                          {22050, 64000, text(ids::kWmSoundRadio, "22.05")},
                          {32000, 128000, text(ids::kWmSoundNearCd, "32")},
                          {44100, 64000, text(ids::kWmSoundNearCd, "44.1")},
                          {44100, 128000, text(ids::kWmSoundCd, "44.1")}};
    for (const Case& c : cases) EXPECT_EQ(OptionsWindowMediaPage::SoundText(c.rate, c.bits), c.expected) << c.rate;
    EXPECT_EQ(OptionsWindowMediaPage::FrameSizeText(360, 288), "360 x 288");

    // An empty title becomes the movie's file title, and is kept at once.
    GetMovie().SetPathName(HomePath("Holiday.fwm"), FALSE);
    _settings.SetMovieFile(HomePath("Holiday.fwm"));
    wm_settings::SetWmTitle(_settings, "");
    OptionsWindowMediaPage page;
    page.LoadOptions();
    EXPECT_EQ(page._title, "Holiday");
    EXPECT_EQ(wm_settings::GetWmTitle(_settings), "Holiday");

    // A preset stands for its own profile, the custom entry for the profile list's choice.
    page.OnPreset(0, 0, 5);
    EXPECT_EQ(page._profile, 0);
    // The custom entry follows the presets, so its index equals their count. It has no profile of
    // its own, given as -1, and the 5 from the list is taken.
    page.OnPreset(page.PresetCount(), -1, 5);
    EXPECT_EQ(page._profile, 5);
    EXPECT_TRUE(page.IsCustom());
    page._marker = 2;
    page.StoreOptions(IDOK);
    EXPECT_EQ(wm_settings::GetWmProfile(_settings), 5);
    EXPECT_EQ(wm_settings::GetWmMarkerOpt(_settings), 2);
}

}  // namespace
}  // namespace fw
