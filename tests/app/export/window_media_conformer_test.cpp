/*
 * Drives the conformer panel without a real window, through a subclass that hands it the fixture's
 * movie. The panel's choices go through the shared settings and the profile list, so the tests
 * change those first and then read back the mode, the format or the size estimate. Message boxes
 * are answered with OK and their texts recorded, which lets a test count the questions.
 */
#include "app/export/window_media_conformer.h"

#include <gtest/gtest.h>

#include "../model/model_fixture.h"
#include "app/export/realmedia_conformer.h"
#include "app/export/wm_profiles.h"
#include "app/model/track_info.h"
#include "platform/ui/dialog.h"

namespace fw {
namespace {

// Keeps a reference only, so the movie must outlive the panel.
class TestWebPanel : public WindowMediaConformer {
public:
    explicit TestWebPanel(Movie& movie) : _movie(movie) {}

protected:
    Movie* GetMovie() override { return &_movie; }

private:
    Movie& _movie;
};

class WindowMediaConformerTest : public test::ModelTest {
protected:
    WindowMediaConformerTest() {
        Timecode::SetStandardRate(true);
        // The 250 frames give the ten seconds that the size estimates below multiply by.
        List().AddTail(test::MakeClip(2, 0, 250, track::kVideo1).Get());
        SetMessageBoxAnswerer([this](const MessageBoxRequest& r) -> std::optional<int> {
            asked.push_back(r.text);
            return IDOK;
        });
    }
    // The answerer captures this fixture, so it is removed before `asked` is destroyed.
    ~WindowMediaConformerTest() override { SetMessageBoxAnswerer({}); }
    std::vector<std::string> asked;
};

TEST_F(WindowMediaConformerTest, TheRadioButtonsSwapThePlayersAndPersist) {
    {
        TestWebPanel panel(GetMovie());
        EXPECT_EQ(panel.GetMode(), WindowMediaConformer::kWindowsMedia);
        EXPECT_TRUE(panel.HasMediaPlayerButton());
        EXPECT_FALSE(panel.HasRealPlayerButton());
        EXPECT_EQ(panel.GetFileExtension(), ".wmv");
        panel.OnCommand(WindowMediaConformer::kRealMediaRadio, 0);
        EXPECT_FALSE(panel.HasMediaPlayerButton());
        EXPECT_TRUE(panel.HasRealPlayerButton());
        EXPECT_EQ(panel.GetFileExtension(), ".rm");
    }
    // The first panel is already destroyed here, so the new one can know the mode only from what
    // was stored outside it.
    TestWebPanel again(GetMovie());
    EXPECT_EQ(again.GetMode(), WindowMediaConformer::kRealMedia);
}

TEST_F(WindowMediaConformerTest, RealMediaEstimateAndTheProfilesFormat) {
    TestWebPanel panel(GetMovie());
    panel.SetMode(WindowMediaConformer::kRealMedia);
    // Switches on targets 2 and 6 and turns the others off, so the estimate does not depend on the
    // defaults. Ten seconds at 87187.5 bytes each make 871875.
    for (int t = 0; t < rm_settings::kTargets; ++t) rm_settings::SetRealMediaTarget(_settings, t, t == 2 || t == 6);
    rm_settings::SetRealMediaSingleRate(_settings, 0);
    EXPECT_DOUBLE_EQ(panel.EstimateOutputSize(), 10 * 87187.5);

    panel.SetMode(WindowMediaConformer::kWindowsMedia);
    _settings.SetVideoStandard(1);
    WmProfileList& list = GetWmProfiles();
    list.Initialize();
    // Custom profiles come first in the list, so a system profile is addressed relative to
    // system_begin, which is read after Initialize().
    wm_settings::SetWmProfile(_settings, list.system_begin + 1);  // broadband, quarter size
    MovieFormat format;
    format.SetVideoStandard(1);
    panel.FillFormat(format);
    EXPECT_TRUE(format.IsVideoEnabled());
    EXPECT_EQ(format.GetWidth(), 360);   // PAL turns 320x240 into 360x288
    EXPECT_EQ(format.GetHeight(), 288);
    EXPECT_EQ(format.GetVideoCompression(false), "WindowMedia Stream");
    EXPECT_TRUE(panel.ValidateFormat(format));
    const WmProfile profile = list.GetCurrentProfile();
    // The factor 0.125 turns the summed bit rates into bytes per second.
    EXPECT_DOUBLE_EQ(panel.EstimateOutputSize(), 10 * (profile.video_bit_rate + profile.audio_bit_rate) * 0.125);
}

TEST_F(WindowMediaConformerTest, RefusesVideoOfTheOtherStandardWithoutSound) {
    TestWebPanel panel(GetMovie());
    _settings.SetVideoStandard(1);
    MovieFormat format;
    format.SetVideoEnabled(true);
    format.SetAudioEnabled(false);
    format.SetFrameSize(320, 240);
    format.SetVideoStandard(0);
    EXPECT_FALSE(panel.ValidateFormat(format));
    ASSERT_EQ(asked.size(), 1u);
    // The standards still differ at this point. Adding sound alone turns the refusal into
    // acceptance.
    format.SetAudioEnabled(true);
    EXPECT_TRUE(panel.ValidateFormat(format));
}

}  // namespace
}  // namespace fw
