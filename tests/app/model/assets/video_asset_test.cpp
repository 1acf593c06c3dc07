/*
 * Checks that a video asset describes a generated DV file and draws its first frame, and how it
 * answers for a path where no file lies.
 */
#include "app/model/assets/video_asset.h"
#include "app/model/source_tape.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/media/files/media_file.h"
#include "common/bitmap/dib.h"
#include "filters/dv/filter/dv_module.h"
#include "platform/object/module.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw {
namespace {

TEST(VideoAsset, DescribesItsFileAndDrawsItsFirstFrame) {
    FW_REQUIRE_FFMPEG();
    // The DV codec is registered before the file is opened, as drawing the picon needs its frames
    // decoded.
    RegisterModule(dvfilter::DvCodecModule());
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 250;
    const std::string path = test::MakeNumberedVideo(spec).string();

    VideoAsset asset(path);
    EXPECT_EQ(asset.GetType(), 16);
    EXPECT_EQ(asset.GetDetailText(nullptr), "") << "described when the first picon is drawn";
    RefPtr<MediaFile> reader = MediaFile::Create(path, kVideoStream, 0);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(asset.BuildDescription(reader));
    const std::string name = std::filesystem::path(path).filename().string();
    // The duration follows from the spec: 250 frames at 25 fps are 10 seconds.
    EXPECT_EQ(asset.GetDetailText(nullptr),
              name + "\n720x576, DV, 25 fps\nDuration = " + Timecode(0, 0, 10, 0).FormatShort());
    EXPECT_FALSE(asset.BuildDescription(nullptr));

    // The picon is the first frame, fitted to 4:3: the numbered frame's top blocks are black for 0.
    Dib picon(80, 60, 24);
    // Red makes an undrawn picon show up: its blue byte would be 0 and its red byte 255, far
    // beyond the tolerance of 12 below, while a grey pixel has both nearly equal.
    picon.Set(RGB(255, 0, 0));
    VideoAsset drawn(path);
    ASSERT_TRUE(drawn.CreatePicon(&picon, nullptr));
    EXPECT_EQ(drawn.GetDetailText(nullptr), asset.GetDetailText(nullptr));
    EXPECT_DOUBLE_EQ(picon.GetAspectRatio(), 4.0 / 3.0);
    const BYTE* middle = picon.PixelAddress(40, 50);
    EXPECT_NEAR(middle[0], middle[2], 12) << "grey, not the red it was filled with";

    VideoAsset missing("/nowhere/clip.avi");
    // A missing file makes CreatePicon return false, yet the asset keeps a source tape, whose
    // video file is null.
    EXPECT_FALSE(missing.CreatePicon(&picon, nullptr));
    ASSERT_NE(missing.GetSourceTape(), nullptr) << "a tape stands for the path even when nothing lies there";
    EXPECT_EQ(missing.GetSourceTape()->GetVideoFile(), nullptr);
    EXPECT_FALSE(missing.IsWidescreen());
    MediaFile::ClearCache();
}

}  // namespace
}  // namespace fw
