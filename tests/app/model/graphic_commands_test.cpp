#include "app/model/commands/graphic_commands.h"

#include <gtest/gtest.h>

#include "app/model/graphic_asset.h"
#include "model_fixture.h"

namespace fw::test {
namespace {

class GraphicCommandTest : public ModelTest {
protected:
    GraphicCommandTest() {
        RefPtr<Asset> still = new GraphicAsset(HomePath("still.png"));
        _clip = new Clip(still.Get(), 0, track::kVideo1);
        _clip->SetDuration(100, false);
        List().AddTail(_clip.Get());
        List().UpdateTimes();
        _clip->SetSelected(true);
        GetMovie().SeekPlayee(20);
    }

    GraphicAsset& Still() { return *static_cast<GraphicAsset*>(_clip->GetAsset()); }

    RefPtr<Clip> _clip;
};

TEST_F(GraphicCommandTest, EditsChangeACopyOfTheStillAndUndoPutsTheOldOneBack) {
    // Held here: the clip lets go of the old still once it takes the copy.
    RefPtr<GraphicAsset> before(&Still());
    ModifyGraphicRotateCommand(90).Execute(true, false);
    EXPECT_NE(&Still(), before.Get()) << "the asset is never changed in place";
    EXPECT_EQ(Still().GetRotation(), 90);
    EXPECT_EQ(before->GetRotation(), 0);

    ModifyGraphicPanZoomCommand(0.1, 0.2, 1.5).Execute(true, false);
    double x = 0, y = 0, scale = 0;
    ASSERT_TRUE(Still().GetOffset(x, y));
    ASSERT_TRUE(Still().GetScale(scale));
    EXPECT_DOUBLE_EQ(x, 0.1);
    EXPECT_DOUBLE_EQ(scale, 1.5);

    GetUndoer().OnUndo();
    EXPECT_FALSE(Still().HasOffsetOrScale());
    EXPECT_EQ(Still().GetRotation(), 90);
    GetUndoer().OnUndo();
    // The still is as before the first edit. Whether undo gives back the very object or an equal
    // one read from its step is not what the user sees.
    EXPECT_EQ(Still().GetRotation(), 0);
    EXPECT_FALSE(Still().HasOffsetOrScale());
}

TEST_F(GraphicCommandTest, RedEyeRegionsAreAddedAndCleared) {
    // The photo tool's rectangle is in fractions of the picture; it must arrive whole, also when
    // the command is read back from its checkpoint for redo.
    ModifyGraphicRedeyeCommand(0.5f, 0.25f, 0.0545f, 0.125f).Execute(true, false);
    GetUndoer().OnUndo();
    GetUndoer().OnRedo();
    ASSERT_EQ(Still().GetRedEyeRegionCount(), 1);
    EXPECT_FLOAT_EQ(Still().GetRedEyeRegion(0).left, 0.5f);
    EXPECT_FLOAT_EQ(Still().GetRedEyeRegion(0).top, 0.25f);
    EXPECT_FLOAT_EQ(Still().GetRedEyeRegion(0).width, 0.0545f);
    EXPECT_FLOAT_EQ(Still().GetRedEyeRegion(0).height, 0.125f);
    ModifyGraphicClearRedeyeCommand().Execute(true, false);
    EXPECT_FALSE(Still().HasRedEyeRegions());
    GetUndoer().OnUndo();
    EXPECT_EQ(Still().GetRedEyeRegionCount(), 1);
}

TEST_F(GraphicCommandTest, WithoutASelectedStillUnderThePlayPositionNothingChanges) {
    GraphicAsset* before = &Still();
    _clip->SetSelected(false);
    ModifyGraphicRotateCommand(180).Execute(true, false);
    EXPECT_EQ(&Still(), before);
    _clip->SetSelected(true);
    GetMovie().SeekPlayee(150);
    ModifyGraphicRotateCommand(180).Execute(true, false);
    EXPECT_EQ(&Still(), before);
}

}  // namespace
}  // namespace fw::test
