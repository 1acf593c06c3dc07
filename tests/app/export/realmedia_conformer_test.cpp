/*
 * Checks how the RealMedia settings turn into an output size estimate, a movie format and a file
 * name. A small panel class supplies the fixture's movie to the conformer, and the tests change
 * settings between calls, since the conformer reads them anew each time. The fixture's ten-second
 * clip fixes the duration that the estimates are multiplied by.
 */
#include "app/export/realmedia_conformer.h"

#include <gtest/gtest.h>

#include "../model/model_fixture.h"
#include "app/model/track_info.h"
#include "app/foundation/astring.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

class TestRealMediaPanel : public RealMediaConformer {
public:
    explicit TestRealMediaPanel(Movie& movie) : _movie(movie) {}

protected:
    Movie* GetMovie() override { return &_movie; }

private:
    // Held by reference, so the movie must outlive the panel; the fixture's movie does.
    Movie& _movie;
};

class RealMediaConformerTest : public test::ModelTest {
protected:
    RealMediaConformerTest() {
        // The frame rate is set before the clip is made, because its length is given in frames:
        // 250 of them last 10 seconds only at 25 a second.
        Timecode::SetStandardRate(true);
        List().AddTail(test::MakeClip(2, 0, 250, track::kVideo1).Get());  // 10 s at 25 frames a second
    }
    std::string Text(UINT id) { return AString::LoadResourceString(id); }
};

TEST_F(RealMediaConformerTest, EstimateTakesTheLastEnabledTarget) {
    TestRealMediaPanel panel(GetMovie());
    for (int t = 0; t < rm_settings::kTargets; ++t) rm_settings::SetRealMediaTarget(_settings, t, 0);
    // With no target on, the estimate still uses a base of 1000 a second: 10 * 1000 * 3.1 = 31000.
    EXPECT_DOUBLE_EQ(panel.EstimateOutputSize(), 10 * 1000 * 3.1);
    rm_settings::SetRealMediaTarget(_settings, 5, 1);
    rm_settings::SetRealMediaTarget(_settings, 6, 1);
    // Only target 6 counts, not the sum of 5 and 6: 10 * 28.125 * 1000 * 3.1 = 871875. The factor
    // 3.1 belongs to multi-rate clips, and a single rate gives 281250.
    EXPECT_DOUBLE_EQ(panel.EstimateOutputSize(), 10 * 28.125 * 1000 * 3.1);
    rm_settings::SetRealMediaSingleRate(_settings, 1);
    EXPECT_DOUBLE_EQ(panel.EstimateOutputSize(), 10 * 28.125 * 1000);
}

TEST_F(RealMediaConformerTest, QualitiesDefaultToChoicesOfTheirOwnLists) {
    EXPECT_EQ(rm_settings::GetRealMediaVideoQuality(_settings), Text(ids::kRealVideoNormal));
    EXPECT_EQ(rm_settings::GetRealMediaAudioQuality(_settings), Text(ids::kRealAudioMusic));
    EXPECT_EQ(rm_settings::GetRealMediaTarget(_settings, 1), 1);
    EXPECT_EQ(rm_settings::GetRealMediaTarget(_settings, 0), 0);
}

TEST_F(RealMediaConformerTest, NoVideoOrNoAudioChoosesTheStreams) {
    TestRealMediaPanel panel(GetMovie());
    MovieFormat& format = panel.GetFormat();
    // CommitFormat fills the format from the settings, so it must be called again after each
    // change below for the streams to follow.
    panel.CommitFormat(format);
    EXPECT_TRUE(format.IsVideoEnabled());
    EXPECT_TRUE(format.IsAudioEnabled());
    EXPECT_EQ(format.GetWidth(), 160);
    EXPECT_EQ(format.GetSampleRate(), 22050);
    rm_settings::SetRealMediaVideoQuality(_settings, Text(ids::kNoVideoChoice));
    panel.CommitFormat(format);
    EXPECT_FALSE(format.IsVideoEnabled());
    // Video is restored before sound is dropped, which shows that a stream switched off by an
    // earlier commit is switched on again.
    rm_settings::SetRealMediaVideoQuality(_settings, Text(ids::kRealVideoSharp));
    rm_settings::SetRealMediaAudioQuality(_settings, Text(ids::kNoAudioChoice));
    panel.CommitFormat(format);
    EXPECT_TRUE(format.IsVideoEnabled());
    EXPECT_FALSE(format.IsAudioEnabled());
}

TEST_F(RealMediaConformerTest, AnEmptyFileNameBecomesTheMovieFileWithRm) {
    _settings.SetMovieFile(HomePath("holiday.fwp"));
    EXPECT_EQ(rm_settings::GetRealMediaFileName(_settings), HomePath("holiday.rm"));
    // The raw value is read with no default of use to the test, so a match proves that the getter
    // above also stored the name it derived.
    EXPECT_EQ(_settings.GetString(HKEY_CURRENT_USER, "RealMedia", "Render filename", "", false), HomePath("holiday.rm"));
}

}  // namespace
}  // namespace fw
