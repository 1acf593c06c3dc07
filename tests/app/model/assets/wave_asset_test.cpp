/*
 * Checks a wave asset's length in frames, its default track and its pictures, both for generated
 * sounds and for paths where no file lies.
 */
#include "app/model/assets/wave_asset.h"

#include <gtest/gtest.h>

#include "../../media/wav_writer.h"
#include "app/foundation/timecode.h"
#include "app/model/assets/asset_fixture.h"
#include "app/media/files/media_file.h"
#include "app/uikit/resource_modules.h"
#include "common/bitmap/dib.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

class WaveAssetTest : public test::AssetFixture {
protected:
    // The frame rate and the media file cache are shared by the whole process, so both are put
    // back for the tests that follow.
    void TearDown() override {
        Timecode::SetStandardRate(true);
        MediaFile::ClearCache();
        AssetFixture::TearDown();
    }
};

TEST_F(WaveAssetTest, ItsDurationIsTheSoundsLengthInWholeFrames) {
    struct Row {
        uint32_t samples;
        bool pal;
        int frames;
    };
    // At 44100 samples a second, 441000 samples are exactly 10 s: 250 frames at 25 a second or 300
    // at 30. One sample more starts another frame, as a part of a frame is rounded up.
    for (const Row& row : {Row{441000, true, 250}, Row{441001, true, 251}, Row{441000, false, 300},
                           Row{441001, false, 301}}) {
        SCOPED_TRACE(row.samples);
        Timecode::SetStandardRate(row.pal);
        const std::string path = (root / ("sound" + std::to_string(row.samples) + ".wav")).string();
        test::WriteSilenceThenTone(path, row.samples, 0, 44100);
        // Two rows share each file name, so the cache is emptied before the asset opens the
        // rewritten file.
        MediaFile::ClearCache();
        WaveAsset asset(path);
        EXPECT_EQ(asset.GetDuration(), row.frames);
        EXPECT_TRUE(asset.CanReadPcm());
        ASSERT_NE(asset.GetAudioMediaFile(), nullptr);
        EXPECT_EQ(asset.GetAudioMediaFile()->GetLength(), row.samples);
    }
    // A sample rate of 0 gives no frames instead of a division by zero.
    EXPECT_EQ(WaveAsset::FramesForSamples(100, 0.0, 25), 0);
}

TEST_F(WaveAssetTest, ChoosesItsTrackByFolderAndAnswersForAFileThatIsNotThere) {
    const std::string word = "Sound Effects";
    EXPECT_EQ(WaveAsset("/media/" + word + "/bang.wav").GetDefaultTrack(), 3);
    EXPECT_EQ(WaveAsset("/media/Music/song.wav").GetDefaultTrack(), 4);

    WaveAsset missing((root / "missing.wav").string());
    EXPECT_EQ(missing.GetDuration(), 0);
    EXPECT_FALSE(missing.CanReadPcm());
    EXPECT_EQ(missing.GetAudioMediaFile(), nullptr);
    EXPECT_TRUE(missing.HasAudio());
    EXPECT_EQ(missing.GetType(), 4);
    EXPECT_FALSE(missing.CreatePicon(nullptr, nullptr));
    // The album shows every sound with the same two skin pictures.
    ResourceModules resources;
    resources.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(resources.Load());
    // The pictures come from the loaded resource modules, so Load has to precede this.
    ASSERT_NE(missing.GetSnapshotImage(), nullptr);
    EXPECT_TRUE(missing.GetSnapshotImage()->IsValid());
    EXPECT_TRUE(missing.GetSelectedSnapshotImage()->IsValid());
    EXPECT_NE(missing.GetSnapshotImage(), missing.GetSelectedSnapshotImage());
    EXPECT_EQ(WaveAsset("/other.wav").GetSnapshotImage(), missing.GetSnapshotImage());
}

}  // namespace
}  // namespace fw
