// Scenes of uncompressed AVI files: a clip for the whole file and its pictures at a frame.

#include <gtest/gtest.h>

#include <string>

#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/scene.h"
#include "common/bitmap/dib.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {
namespace {

// Both strings go to ffmpeg as they stand, the first as -pix_fmt and the second as the size of the
// colour sources; they also name the folder and the test, so each pair has to be unique.
struct RawVideo {
    const char* pixel_format;
    const char* size;
};

class SceneRawVideo : public ::testing::TestWithParam<RawVideo> {
protected:
    void TearDown() override { MediaFile::ClearCache(); }
};

// Two seconds: red for the first, blue for the second.
TEST_P(SceneRawVideo, MakesAClipForTheWholeFileAndDrawsItsFrames) {
    FW_REQUIRE_FFMPEG();
    const RawVideo& raw = GetParam();
    // A folder for each format and size, such as "raw-bgr24-720x576", keeps one case from reading
    // or overwriting another's raw.avi.
    const std::string path =
        ProcessHome().MakeFolder(std::string("raw-") + raw.pixel_format + "-" + raw.size).string() + "/raw.avi";
    // Each colour lasts one second at 25 frames a second, so frames 0 to 24 are red, frames 25 to
    // 49 are blue, and the joined file has 50.
    const std::string size = std::string(":s=") + raw.size + ":r=25:d=1";
    const ToolResult made = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red" + size, "-f",
                                     "lavfi", "-i", "color=c=blue" + size, "-filter_complex", "[0][1]concat=n=2:v=1",
                                     "-c:v", "rawvideo", "-pix_fmt", raw.pixel_format, path});
    ASSERT_TRUE(made.ok()) << made.output;
    Timecode::SetStandardRate(true);
    RefPtr<Clip> clip = Scene::CreateClipForFile(path, 0);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->GetDuration(false).GetValue(), 50);
    auto* scene = dynamic_cast<Scene*>(clip->GetAsset());
    ASSERT_NE(scene, nullptr);
    for (const auto& [frame, blue] : {std::pair{10, false}, std::pair{40, true}}) {
        RefPtr<Dib> picture = new Dib;
        ASSERT_TRUE(picture->Create(64, 48, 24));
        // Grey has equal channels, so a CreatePicon that reported success without drawing would
        // fail the comparison of strong and weak below.
        picture->Set(RGB(128, 128, 128));
        ASSERT_TRUE(scene->CreatePicon(picture.Get(), clip.Get(), frame)) << "frame " << frame;
        // Bytes of a pixel: blue, green, red.
        const BYTE* pixel = picture->PixelAddress(32, 24);
        // A margin of 100 replaces exact values, since the conversion to yuyv422 and back need not
        // return pure red or blue.
        const int strong = blue ? pixel[0] : pixel[2];
        const int weak = blue ? pixel[2] : pixel[0];
        EXPECT_GT(strong, weak + 100) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SceneRawVideo,
                         ::testing::Values(RawVideo{"yuyv422", "720x576"}, RawVideo{"bgr24", "720x576"},
                                           RawVideo{"yuyv422", "320x240"}),
                         [](const auto& info) {
                             // The first case becomes "yuyv422_720_576".
                             std::string name = std::string(info.param.pixel_format) + "_" + info.param.size;
                             for (char& c : name)
                                 if (c == 'x') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace fw::test
