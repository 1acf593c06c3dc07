#include <gtest/gtest.h>

#include <fstream>

#include "../../model/model_fixture.h"
#include "app/graph/analysis/metadata.h"
#include "app/graph/analysis/scene_detector_graph.h"
#include "app/model/scene.h"
#include "app/modules.h"
#include "app/foundation/astring.h"
#include "app/uikit/message_box.h"
#include "app/uikit/progress_dialog.h"
#include "app/uikit/resource_modules.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"
#include "platform/system/clock.h"
#include "support/run_tool.h"

namespace fw::test {
namespace {

class SceneDetectorTest : public ModelTest {
protected:
    SceneDetectorTest() {
        RegisterShippedModules();
        Timecode::SetStandardRate(true);
    }

    // Two seconds of a still colour, then two of a moving test picture, at 25 frames a second.
    std::string TwoScenes(const std::string& pixels) {
        const std::string path = HomePath("two_scenes_" + pixels + ".avi");
        const ToolResult made = RunTool(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x2040C0:s=320x240:r=25:d=2", "-f",
             "lavfi", "-i", "testsrc=s=320x240:r=25:d=2", "-filter_complex", "[0][1]concat=n=2:v=1", "-c:v",
             "rawvideo", "-pix_fmt", pixels, path});
        EXPECT_TRUE(made.ok()) << made.output;
        return path;
    }
};

TEST_F(SceneDetectorTest, FindsTheCutBetweenTwoScenes) {
    FW_REQUIRE_FFMPEG();
    SceneDetectorGraph graph(TwoScenes("yuyv422"), 1);
    graph.Run(nullptr);
    ASSERT_FALSE(graph.Failed());
    const std::vector<int32_t>& cuts = graph.GetCuts();
    ASSERT_FALSE(cuts.empty());
    EXPECT_NE(std::find_if(cuts.begin(), cuts.end(), [](int32_t cut) { return cut >= 49 && cut <= 51; }),
              cuts.end())
        << testing::PrintToString(cuts);
    for (const int32_t cut : cuts)
        EXPECT_TRUE(cut <= 1 || (cut >= 49 && cut <= 51)) << cut;
}

TEST_F(SceneDetectorTest, RefinementMovesEachCutToWhatItsWindowShows) {
    FW_REQUIRE_FFMPEG();
    SceneDetectorGraph graph(TwoScenes("yuyv422"), 1);
    // A cut near the real one is moved onto it; one in the middle of a still scene is dropped or kept.
    graph.SetRefineList({45, 80}, 10);
    graph.Run(nullptr);
    ASSERT_FALSE(graph.Failed());
    const std::vector<int32_t>& cuts = graph.GetCuts();
    ASSERT_FALSE(cuts.empty());
    EXPECT_GE(cuts[0], 49);
    EXPECT_LE(cuts[0], 51);
    EXPECT_LE(cuts.size(), 2u);
    if (cuts.size() == 2) {
        EXPECT_EQ(cuts[1], 80);
    }
}

// A file the graph cannot be built on ends the job as a failure that the dialog names, with the
// file, in its box.
TEST_F(SceneDetectorTest, AGraphThatCannotBeBuiltNamesTheFailureInTheDialog) {
    StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    const std::string path = HomePath("notes.avi");
    std::ofstream(path) << "not a video";
    SceneDetectorGraph graph(path, 1);
    ProgressDlg dialog(AString::LoadResourceString(ids::kDetectScenesTitle),
                       AString::LoadResourceString(ids::kDetectScenesText), &graph, nullptr);
    std::string caption;
    bool box = false;
    WhenReady([] { return GetOpenMessageBox() != nullptr; },
              [&](bool open) {
                  // The box tells the text the job put in the dialog's caption.
                  if (open) caption = CWnd::FromHandle(GetOpenMessageBox())->GetDlgItemText(TMessageBox::kMessageId);
                  box = open;
                  input::Key(VK_ESCAPE);
              },
              20000);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(box);
    EXPECT_TRUE(graph.Failed());
    AString expected;
    expected.FormatResource(ids::kDetectScenesFailedFor, path.c_str());
    EXPECT_EQ(caption, std::string(expected));
    EXPECT_TRUE(graph.GetCuts().empty());
}

TEST_F(SceneDetectorTest, TheMetadataGraphRunsTheClipsFramesThroughTheEffectFilter) {
    FW_REQUIRE_FFMPEG();
    RefPtr<Clip> clip = Scene::CreateClipForFile(TwoScenes("yuyv422"), 0);
    ASSERT_TRUE(clip);
    clip->SetMarkIn(20);
    clip->SetDuration(30, false);
    MetadataCalculator calculator;
    ASSERT_TRUE(SUCCEEDED(calculator.Start(clip.Get())));
    const uint64_t deadline = Clock::TickMs64() + 20000;
    while (calculator.IsRunning() && Clock::TickMs64() < deadline)
        Sleep(20);
    // The clip's frames, and the one that starts within the 10 ms the range runs past them.
    EXPECT_GE(calculator.GetFramesDone(), 30);
    EXPECT_LE(calculator.GetFramesDone(), 31);
    calculator.Stop();
    EXPECT_EQ(calculator.GetFramesDone(), 0);
}

}  // namespace
}  // namespace fw::test
