// A still with a framing of its own is drawn through the pan-and-zoom effect.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_manager.h"
#include "app/model/graphic_asset.h"
#include "common/bitmap/dib.h"
#include "plugins/module.h"
#include "support/file_bytes.h"
#include "support/psnr.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "../model/model_fixture.h"

namespace fw {
namespace {

class PanZoomStill : public test::ModelTest {
protected:
    PanZoomStill() {
        _registered = RegisterModule(plugins::VideoRackModule());
        InstallEffectManager(std::make_unique<EffectManager>(CreateBuiltInEffectPlugins(), nullptr));
    }
    ~PanZoomStill() override {
        ShutDownEffectManager();
        if (_registered)
            UnregisterModule(plugins::VideoRackModule());
    }
    bool _registered = false;
};

TEST_F(PanZoomStill, AnOffsetMovesThePictureInItsFrame) {
    const std::string path = HomePath("ramp.bmp");
    Dib ramp(64, 48, 24);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            BYTE* pixel = ramp.PixelAddress(x, y);
            pixel[0] = pixel[1] = pixel[2] = BYTE(40 + x * 3);
        }
    ASSERT_TRUE(ramp.SaveToFile(path));
    RefPtr<GraphicAsset> still = new GraphicAsset(path);
    RefPtr<Dib> plain = still->GetImage(64, 48, 24, 4.0 / 3.0);
    ASSERT_TRUE(plain && plain->IsValid());

    still->SetOffset(50, 0);
    still->SetScale(0);
    RefPtr<Dib> moved = still->GetImage(64, 48, 24, 4.0 / 3.0);
    ASSERT_TRUE(moved && moved->IsValid());
    EXPECT_EQ(moved->PixelAddress(10, 20)[0], 0) << "the left half is uncovered";
    EXPECT_NEAR(moved->PixelAddress(40, 20)[0], plain->PixelAddress(8, 20)[0], 4);
}

// A photo as large as a camera takes it, zoomed in as far as the framing goes: the corner shown is
// read from the photo at its own size, as sharp as the photo is there, never enlarged from a copy
// read smaller.
TEST_F(PanZoomStill, AFramingDeepIntoALargePhotoShowsItsOwnPixels) {
    const std::string path = HomePath("42mp.jpg");
    // Soft cells of 6 pixels in a pattern that never repeats.
    const test::ToolResult made = test::RunTool(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0xE09040:s=7488x5616", "-f",
         "lavfi", "-i", "cellauto=s=1248x936:rule=30:full=1:seed=1,scale=7488:5616:flags=neighbor,gblur=sigma=2,format=gbrp",
         "-filter_complex", "[0:v]format=gbrp[a];[a][1:v]blend=all_mode=multiply:all_opacity=0.5", "-frames:v", "1",
         "-q:v", "2", "-pix_fmt", "yuvj420p", path});
    ASSERT_TRUE(made.ok()) << made.output;
    RefPtr<GraphicAsset> still = new GraphicAsset(path);
    // At zoom 100 the frame shows 9 % of the photo's width, centred at four fifths of it across and down.
    still->SetScale(100);
    still->SetOffset(-30, 30);
    RefPtr<Dib> framed = still->GetImage(720, 576, 24, 4.0 / 3.0);
    ASSERT_TRUE(framed && framed->IsValid() && framed->Width() == 720 && framed->Height() == 576);

    // The same part of the photo as ffmpeg crops and scales it.
    const double shown = 0.09;
    const int width = int(7488 * shown + 0.5), height = int(5616 * shown + 0.5);
    const int left = int(7488 * (0.8 - shown / 2) + 0.5), top = int(5616 * (0.8 - shown / 2) + 0.5);
    const std::string rgb = HomePath("corner.rgb");
    const test::ToolResult cropped = test::RunTool(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-vf",
         "crop=" + std::to_string(width) + ":" + std::to_string(height) + ":" + std::to_string(left) + ":" +
             std::to_string(top) + ",scale=720:576:flags=bilinear,format=rgb24",
         "-f", "rawvideo", rgb});
    ASSERT_TRUE(cropped.ok()) << cropped.output;
    const std::string reference = test::ReadFileBytes(rgb);
    ASSERT_EQ(reference.size(), size_t(720) * 576 * 3);
    std::vector<uint8_t> ours, theirs(reference.begin(), reference.end());
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x) {
            const BYTE* pixel = framed->PixelAddress(x, y);
            ours.insert(ours.end(), {pixel[2], pixel[1], pixel[0]});
        }
    // Read from a copy at an eighth of the size, the cells come out as a blur, near 19 dB.
    EXPECT_GE(test::Psnr(ours, theirs), 22);
}

}  // namespace
}  // namespace fw
