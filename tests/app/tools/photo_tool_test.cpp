/*
 * Feeds arrow keys, drags, slider values and turns to the photo tool and checks the offset, scale,
 * rotation and red-eye regions that end up in the clip's picture. Drags arrive as fractions,
 * offsets are kept as percentages, and the zoom in force scales the movement. Commands swap the
 * clip's asset for a changed copy, so values are read through the clip and not from a kept
 * pointer. The red-eye test at the end goes on to the rendered pixels and to storing and loading
 * the clip list.
 */
#include "app/tools/photo_tool.h"

#include <gtest/gtest.h>

#include "app/model/undoer.h"
#include "app/modules.h"
#include "app/foundation/x_mem_file.h"
#include "components/imaging/file_dib.h"
#include "platform/archive/archive.h"
#include "tools_fixture.h"

namespace fw::test {
namespace {

class PhotoToolTest : public ToolsTest {
protected:
    PhotoToolTest() {
        _clip = AddStill(0, 100);
        GetMovie().SeekPlayee(20);
        EXPECT_TRUE(_tool.Create(&_parent, 0, 0));
        _tool.Activate(true, false);
    }

    // The movie's still, which every command replaces with a changed copy.
    GraphicAsset& Still() { return *static_cast<GraphicAsset*>(_clip->GetAsset()); }
    double OffsetX() {
        double x = 0, y = 0;
        Still().GetOffset(x, y);
        return x;
    }
    double OffsetY() {
        double x = 0, y = 0;
        Still().GetOffset(x, y);
        return y;
    }

    RefPtr<Clip> _clip;
    PhotoTool _tool;
};

TEST(PhotoToolZoom, TheSliderMagnifiesAsTheEffectDoes) {
    struct Case {
        int slider;
        double magnification;
    };
    // The slider counts tenths of a percent, so 500 is 50 percent. The expected factors are 1 /
    // 0.545, 1 / 2.1, 1 and 1 / 0.09: the two ends are not mirror images.
    for (const Case& c : {Case{500, 1.8349}, Case{-1000, 0.4762}, Case{0, 1.0}, Case{1000, 11.111}}) {
        SCOPED_TRACE(c.slider);
        EXPECT_NEAR(PhotoTool::Magnification(c.slider * 0.1), c.magnification, 0.001);
    }
}

TEST_F(PhotoToolTest, EachArrowKeyIsOneUndoablePanOfHalfOrFivePercent) {
    ASSERT_EQ(_tool.GetClip(), _clip.Get());
    _tool.OnArrow(true, 1, false);
    EXPECT_NEAR(OffsetX(), 0.5, 1e-6);
    _tool.OnArrow(true, 1, true);
    EXPECT_NEAR(OffsetX(), 5.5, 1e-6);
    // Down moves the picture down, which is a negative y offset.
    _tool.OnArrow(false, 1, false);
    EXPECT_NEAR(OffsetY(), -0.5, 1e-6);
    // Two undos take back the down key and the large step, leaving the first 0.5: each key press
    // was a step of its own.
    GetUndoer().OnUndo();
    GetUndoer().OnUndo();
    EXPECT_NEAR(OffsetX(), 0.5, 1e-6);
}

TEST_F(PhotoToolTest, ADragPreviewsAndItsReleaseCommitsThroughTheZoom) {
    const size_t steps = GetUndoer().GetUndoCount();
    // Width and height of the rectangle carry the movement, and the flag says whether the drag
    // still goes on; a width of 0.5 becomes an offset of 50 percent on release.
    _tool.OnPanZoom(FloatRect{0.2f, 0.2f, 0.5f, 0.0f}, TRUE);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps) << "a drag only previews";
    EXPECT_FALSE(Still().HasOffsetOrScale());
    _tool.OnPanZoom(FloatRect{0.2f, 0.2f, 0.5f, 0.0f}, FALSE);
    EXPECT_NEAR(OffsetX(), 50.0, 1e-4);

    _tool.OnPanZoom(FloatRect{0.2f, 0.2f, 0.0f, 0.25f}, FALSE);
    EXPECT_NEAR(OffsetY(), -25.0, 1e-4);

    _tool.SetZoom(500, false);
    double zoom = 0;
    ASSERT_TRUE(Still().GetScale(zoom));
    EXPECT_DOUBLE_EQ(zoom, 50.0);
    // The slider follows from the refresh after the command, as the main view runs it.
    _tool.UpdateDisplay();
    EXPECT_EQ(_tool.ZoomSlider().GetPos(), 500);
    // The same drag now moves the picture less, as the zoom divides it: 50 / 1.8349 = 27.25, added
    // to the 50 from before.
    _tool.OnPanZoom(FloatRect{0.2f, 0.2f, 0.5f, 0.0f}, FALSE);
    EXPECT_NEAR(OffsetX(), 50.0 + 27.25, 0.01);
}

TEST_F(PhotoToolTest, ARedEyeBoxIsMappedIntoThePictureAndEndsTheMode) {
    _tool.SetZoom(500, false);
    _tool.SetRedeyeMode(true);
    // The zoom is taken out around the centre: the corner at 0.5 stays at 0.5, and the side of 0.1
    // shrinks to 0.1 / 1.8349 = 0.0545.
    _tool.OnPanZoom(FloatRect{0.5f, 0.5f, 0.1f, 0.1f}, FALSE);
    EXPECT_FALSE(_tool.IsRedeyeMode());
    ASSERT_EQ(Still().GetRedEyeRegionCount(), 1);
    const FloatRect& region = Still().GetRedEyeRegion(0);
    EXPECT_NEAR(region.left, 0.5, 1e-4);
    EXPECT_NEAR(region.top, 0.5, 1e-4);
    EXPECT_NEAR(region.width, 0.0545, 1e-4);
    EXPECT_NEAR(region.height, 0.0545, 1e-4);

    // A click without movement only leaves the mode.
    _tool.SetRedeyeMode(true);
    _tool.OnPanZoom(FloatRect{0.3f, 0.3f, 0.0f, 0.0f}, FALSE);
    EXPECT_FALSE(_tool.IsRedeyeMode());
    EXPECT_EQ(Still().GetRedEyeRegionCount(), 1);
}

TEST_F(PhotoToolTest, TurnsAddUpAndZoomStepsStopAtTheEnds) {
    _tool.OnTurn(270);
    // 270 + 270 = 540, kept as 540 - 360 = 180.
    _tool.OnTurn(270);
    EXPECT_EQ(Still().GetRotation(), 180);

    // Two units short of the end, so the step has to be cut off at 1000, which is stored as 100
    // percent.
    _tool.ZoomSlider().SetPos(998);
    _tool.StepZoom(1);
    double zoom = 0;
    ASSERT_TRUE(Still().GetScale(zoom));
    EXPECT_DOUBLE_EQ(zoom, 100.0);
    _tool.ZoomSlider().SetPos(-998);
    _tool.StepZoom(-1);
    ASSERT_TRUE(Still().GetScale(zoom));
    EXPECT_DOUBLE_EQ(zoom, -100.0);
}

TEST_F(PhotoToolTest, AnUnchangedClipIsNotBuiltAgain) {
    const int renders = _tool.PanZoomWindow().RenderCount();
    _tool.UpdateDisplay();
    EXPECT_EQ(_tool.PanZoomWindow().RenderCount(), renders) << "nothing changed: nothing is drawn again";
    _tool.OnTurn(90);
    // Counted after the turn, so that only a drawing done by UpdateDisplay can raise the number.
    const int after_turn = _tool.PanZoomWindow().RenderCount();
    _tool.UpdateDisplay();
    EXPECT_GT(_tool.PanZoomWindow().RenderCount(), after_turn) << "the command gave the clip a new picture";
}

TEST_F(PhotoToolTest, ContinuingTakesTheFramingOfThePreviousClipOfTheSamePicture) {
    // A second clip of the same file right after the first, selected at the position.
    RefPtr<Clip> next = new Clip(new GraphicAsset(HomePath("still.png")), 100, track::kVideo1);
    next->SetDuration(100, false);
    List().AddTail(next.Get());
    List().UpdateTimes();
    _tool.OnPanZoom(FloatRect{0.0f, 0.0f, 0.1f, 0.0f}, FALSE);
    // The tool takes its clip from selection and position, so both move to the second clip, which
    // covers 100 to 200, before the refresh.
    _clip->SetSelected(false);
    next->SetSelected(true);
    GetMovie().SeekPlayee(150);
    _tool.UpdateDisplay();
    ASSERT_EQ(_tool.GetClip(), next.Get());
    ASSERT_NE(_tool.FindPreviousSamePicture(), nullptr);
    _tool.OnContinuePrevious();
    double x = 0, y = 0;
    ASSERT_TRUE(static_cast<GraphicAsset*>(next->GetAsset())->GetOffset(x, y));
    EXPECT_NEAR(x, 10.0, 1e-4);
}

}  // namespace
}  // namespace fw::test

namespace fw::test {
namespace {

class RedEyeTest : public ToolsTest {};

TEST_F(RedEyeTest, ABoxDrawnInTheToolCorrectsOnlyInsideItAndIsKeptWithTheMovie) {
    RegisterShippedModules();
    // Two red eyes on grey: one in the left half, one in the right.
    const std::string path = HomePath("eyes.png");
    {
        imaging::FileDib file;
        ASSERT_TRUE(file.Create(160, 120, 24));
        file.Set(RGB(90, 90, 90));
        const RECT left{30, 50, 50, 70}, right{110, 50, 130, 70};
        file.Set(RGB(220, 20, 20), &left);
        file.Set(RGB(220, 20, 20), &right);
        ASSERT_TRUE(file.SaveToFile(path));
    }
    RefPtr<Clip> clip = new Clip(new GraphicAsset(path), 0, track::kVideo1);
    clip->SetDuration(100, false);
    List().AddTail(clip.Get());
    List().UpdateTimes();
    clip->SetSelected(true);
    GetMovie().SeekPlayee(10);
    PhotoTool tool;
    ASSERT_TRUE(tool.Create(&_parent, 0, 0));
    tool.Activate(true, false);
    // Asks for the picture at the file's own 160 x 120, so that the pixel positions of the drawn
    // eyes can be used as they are. The asset is fetched at each call because the correction puts
    // a new one in the clip.
    auto picture = [&]() { return static_cast<GraphicAsset*>(clip->GetAsset())->GetImage(160, 120, 24, 4.0 / 3.0); };
    const RefPtr<Dib> before = picture();
    ASSERT_TRUE(before);

    tool.SetRedeyeMode(true);
    // On 160 x 120 pixels this box spans x 20 to 60 and y 39.6 to 79.2, around the left eye at 30
    // to 50 and 50 to 70 and clear of the right eye, which starts at x 110.
    tool.OnPanZoom(FloatRect{0.125f, 0.33f, 0.25f, 0.33f}, FALSE);
    const RefPtr<Dib> after = picture();
    ASSERT_TRUE(after);
    auto red = [](const Dib& dib, int x, int y) { return int(dib.PixelAddress(x, y)[2]); };
    auto same = [&](int x, int y) {
        const BYTE* a = before->PixelAddress(x, y);
        const BYTE* b = after->PixelAddress(x, y);
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    };
    EXPECT_LT(red(*after, 40, 60), red(*before, 40, 60) - 60) << "the eye in the box loses its red";
    EXPECT_TRUE(same(120, 60)) << "the eye outside the box keeps it";
    EXPECT_TRUE(same(5, 5));
    EXPECT_TRUE(same(150, 110));

    // Through the movie's stored form and back, the region is still there.
    XMemFile file;
    {
        CArchive out(&file, CArchive::store);
        List().Serialize(out);
        // Close writes out what the archive still buffers, so the file is complete before it is
        // rewound and read.
        out.Close();
    }
    file.SeekToBegin();
    RefPtr<ClipList> reloaded = new ClipList;
    {
        CArchive in(&file, CArchive::load);
        reloaded->Serialize(in);
    }
    ASSERT_EQ(reloaded->GetCount(), 1u);
    auto* asset = dynamic_cast<GraphicAsset*>(reloaded->Clips().front()->GetAsset());
    ASSERT_NE(asset, nullptr);
    ASSERT_EQ(asset->GetRedEyeRegionCount(), 1);
    EXPECT_NEAR(asset->GetRedEyeRegion(0).left, 0.125, 1e-6);
    EXPECT_NEAR(asset->GetRedEyeRegion(0).width, 0.25, 1e-6);
}

}  // namespace
}  // namespace fw::test
