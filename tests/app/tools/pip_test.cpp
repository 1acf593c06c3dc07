/*
 * Checks the picture-in-picture arithmetic and the windows built on it. PlacePipFrame turns size,
 * position and crop percentages into a frame on the screen, and ComputeGeometry and ComputeCrop
 * turn a frame back into percentages. The window test moves the frame's handles directly, and the
 * panel tests follow an edit from the controls to the clip's effect or to the panel's value
 * records.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_manager.h"
#include "app/model/effect_list.h"
#include "app/tools/pip_editor_wnd.h"
#include "app/tools/pip_panel.h"
#include "plugins/module.h"
#include "tools_fixture.h"

namespace fw::test {
namespace {

// 4:3, so 1 percent is 4 pixels across and 3 down; the expected numbers below follow from that.
const RECT kScreen{0, 0, 400, 300};

TEST(PipGeometry, TheFrameStandsWhereSizePositionAndCropPutIt) {
    struct Case {
        const char* name;
        PipGeometry geometry;
        int mode;
        RECT frame;
    };
    PipGeometry half;
    half.size_x = half.size_y = 50;
    PipGeometry moved = half;
    moved.pos_x = 25;
    moved.pos_y = 25;
    PipGeometry cropped = half;
    cropped.crop_left = 10;
    // In mode 0 the crop is a share of the frame, not of the screen: 10 percent of the 200-pixel
    // width moves the left side from 100 to 120.
    PipGeometry crop_mode;
    // In mode 1 the crops are shares of the screen: left 40, top 60, right 400 - 120 = 280, bottom
    // 300 - 120 = 180.
    crop_mode.crop_left = 10, crop_mode.crop_top = 20, crop_mode.crop_right = 30, crop_mode.crop_bottom = 40;
    const Case cases[] = {
        {"half size in the middle", half, 0, {100, 75, 300, 225}},
        // The top-right quarter of the output: the centre 100 px right and 75 px up.
        {"moved right and up", moved, 0, {200, 0, 400, 150}},
        {"a tenth cut on the left", cropped, 0, {120, 75, 300, 225}},
        {"crop mode cuts the whole screen", crop_mode, 1, {40, 60, 280, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT r = PlacePipFrame(kScreen, c.geometry, c.mode);
        EXPECT_EQ(r.left, c.frame.left);
        EXPECT_EQ(r.top, c.frame.top);
        EXPECT_EQ(r.right, c.frame.right);
        EXPECT_EQ(r.bottom, c.frame.bottom);
    }
}

TEST(PipGeometry, AFrameReadBackKeepsSizeAndPositionThroughTheCrop) {
    PipGeometry g;
    g.size_x = 50, g.size_y = 40, g.pos_x = -20, g.pos_y = 10, g.crop_left = 10, g.crop_right = 20;
    const RECT frame = PlacePipFrame(kScreen, g, 0);
    PipGeometry back = g;
    // The crops stay set because ComputeGeometry needs them: the frame is what the crop leaves,
    // here x 40 to 180. Its 140 pixels are 70 percent of the full width, which is therefore 200
    // pixels or size 50. Half a percent of tolerance allows for whole-pixel rounding.
    back.size_x = back.size_y = back.pos_x = back.pos_y = 0;
    PipEditorWnd::ComputeGeometry(frame, kScreen, back);
    EXPECT_NEAR(back.size_x, 50, 0.5);
    EXPECT_NEAR(back.size_y, 40, 0.5);
    EXPECT_NEAR(back.pos_x, -20, 0.5);
    EXPECT_NEAR(back.pos_y, 10, 0.5);

    PipGeometry crop;
    PipEditorWnd::ComputeCrop(RECT{40, 60, 280, 180}, kScreen, crop);
    EXPECT_DOUBLE_EQ(crop.crop_left, 10);
    EXPECT_DOUBLE_EQ(crop.crop_top, 20);
    EXPECT_DOUBLE_EQ(crop.crop_right, 30);
    EXPECT_DOUBLE_EQ(crop.crop_bottom, 40);
}

TEST(PipShadow, DirectionsAndOffsetsAgree) {
    double x = 0, y = 0;
    // A diagonal puts the full distance on both axes, so 10 in direction 5 is (-10, 10) and not a
    // shorter offset on each.
    PipPanel::OffsetOf(5, 10, x, y);
    EXPECT_EQ(x, -10);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(PipPanel::DirectionOf(10, 10), 3);
    EXPECT_EQ(PipPanel::DirectionOf(0, -10), 0);
    EXPECT_EQ(PipPanel::DirectionOf(0, 0), -1);
    for (int direction = 0; direction < 8; ++direction) {
        PipPanel::OffsetOf(direction, 7, x, y);
        EXPECT_EQ(PipPanel::DirectionOf(x, y), direction);
    }
}

class PipWindowTest : public ToolsTest {};

TEST_F(PipWindowTest, CornersKeepTheAspectEdgesChangeItAndCropModeStaysOnTheScreen) {
    PipEditorWnd editor;
    ASSERT_TRUE(editor.Create(&_parent, POINT{0, 0}, 0));
    PipWnd& frame = editor.Frame();
    frame.SetMode(0);
    frame.SetAspect(4.0 / 3.0);
    const RECT start{40, 30, 120, 90};  // 80 x 60
    // The top-left corner dragged to make it wider than 4:3: the width gives way.
    const RECT wider = frame.ResizeBy(PipWnd::kFirstHandle, POINT{10, 20}, start);
    EXPECT_EQ(wider.bottom - wider.top, 70);
    EXPECT_EQ(wider.right - wider.left, 93);
    EXPECT_EQ(wider.right, 120);
    // The right edge alone changes the shape that the corners keep from then on.
    const RECT edge = frame.ResizeBy(PipWnd::kFirstHandle + 7, POINT{160, 50}, start);
    EXPECT_EQ(edge.right, 160);
    EXPECT_NEAR(frame.GetAspect(), 120.0 / 60.0, 1e-9);

    frame.SetMode(1);
    const RECT screen = editor.GetScreenRect();
    frame.SetClampRect(screen);
    // 30 pixels off the left and 5 off the top: the frame is shifted back whole, keeping its width
    // of 20 + 30 = 50.
    const RECT pushed = frame.ClampMove(RECT{screen.left - 30, screen.top - 5, screen.left + 20, screen.top + 25});
    EXPECT_EQ(pushed.left, screen.left);
    EXPECT_EQ(pushed.top, screen.top);
    EXPECT_EQ(pushed.right - pushed.left, 50);
}

class PipPanelTest : public ToolsTest {
protected:
    // The module is registered before the effect manager is built and given back after it is shut
    // down. _registered keeps the fixture from removing a module that its own call did not
    // register.
    PipPanelTest() {
        _registered = RegisterModule(plugins::VideoRackModule());
        InstallEffectManager(std::make_unique<EffectManager>(CreateBuiltInEffectPlugins(), nullptr));
    }
    ~PipPanelTest() override {
        ShutDownEffectManager();
        if (_registered) UnregisterModule(plugins::VideoRackModule());
    }
    bool _registered = false;
};

TEST_F(PipPanelTest, AnEditOnTheMonitorCommitsTheGeometryToTheClipsEffect) {
    ASSERT_NE(GetEffectManager()->FindType(kPictureInPictureEffect), nullptr);
    RefPtr<Clip> overlay = MakeClip(2, 0, 100, track::kVideo2);
    List().AddTail(overlay.Get());
    List().UpdateTimes();
    overlay->SetSelected(true);
    GetMovie().SeekPlayee(10);
    PipPanel panel;
    ASSERT_TRUE(panel.Create(&_parent, POINT{0, 0}, 0));
    panel.SetClip(panel.FindTargetClip());
    ASSERT_EQ(panel.GetClip(), overlay.Get());
    EXPECT_FALSE(panel.PresetNames().empty());
    PipGeometry g;
    g.size_x = g.size_y = 50;
    g.pos_x = g.pos_y = 25;
    panel.Editor().SetValues(g);
    // SetValues fills the editor; this call carries the values to the clip, where the effect can
    // then be found by its GUID.
    panel.OnEditorEdit();
    EffectList* effects = overlay->GetEffectList();
    ASSERT_NE(effects, nullptr);
    EffectUse* use = effects->FindByGuid(kPictureInPictureEffect);
    ASSERT_NE(use, nullptr);
    // All values go into one undoable command; a new panel reads them back from the clip.
    panel.Refresh();
    const PipGeometry& shown = panel.Editor().GetValues();
    EXPECT_DOUBLE_EQ(shown.size_x, 50);
    EXPECT_DOUBLE_EQ(shown.pos_x, 25);
    EXPECT_DOUBLE_EQ(shown.pos_y, 25);
}

TEST_F(PipPanelTest, TheShadowFollowsItsDirectionAndDistance) {
    RefPtr<Clip> overlay = MakeClip(2, 0, 100, track::kVideo2);
    List().AddTail(overlay.Get());
    List().UpdateTimes();
    overlay->SetSelected(true);
    PipPanel panel;
    ASSERT_TRUE(panel.Create(&_parent, POINT{0, 0}, 0));
    panel.SetClip(panel.FindTargetClip());
    Slider* distance = panel.SliderOf(PipPanel::kShadowDistance);
    ASSERT_NE(distance, nullptr);
    // A direction chosen with no distance yet falls 10 that way.
    distance->SetPos(0);
    panel.SetShadowDirection(5);
    // Same numbers as OffsetOf(5, 10): the distance of 10 shows on the slider as well as in the
    // two offset records.
    panel.ApplyShadow(false);
    EXPECT_EQ(distance->GetPos(), 10);
    EXPECT_DOUBLE_EQ(ControlValueToDouble(panel.Record(PipPanel::kShadowX).current), -10);
    EXPECT_DOUBLE_EQ(ControlValueToDouble(panel.Record(PipPanel::kShadowY).current), 10);
    // A distance of 0 takes the shadow away and forgets the direction.
    panel.OnSlider(PipPanel::kShadowDistance, 0, false);
    EXPECT_EQ(panel.GetShadowDirection(), -1);
    EXPECT_DOUBLE_EQ(ControlValueToDouble(panel.Record(PipPanel::kShadowX).current), 0);
    EXPECT_DOUBLE_EQ(ControlValueToDouble(panel.Record(PipPanel::kShadowY).current), 0);
    // The step buttons never leave the slider's range.
    distance->SetPos(distance->GetMax());
    panel.OnStep(1349);
    EXPECT_EQ(distance->GetPos(), distance->GetMax());
}

}  // namespace
}  // namespace fw::test
