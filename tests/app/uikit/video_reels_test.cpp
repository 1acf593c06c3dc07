/*
 * Checks the reels control in two parts: the static tables that turn a deck state into a speed and
 * an index into a layer, and a live window whose pictures come from the loaded skin.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/video_reels.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

TEST(VideoReels, DeckStatesTurnTheReelsAtTheirSpeeds) {
    const std::pair<int, double> table[] = {{2, 1},   {13, 1},  {22, 1},  {4, -4},   {5, 4},    {6, 2},  {11, 2},
                                            {12, 2},  {7, -2},  {19, -2}, {20, -2},  {9, 0.5},  {10, 0.5}, {15, -1},
                                            {17, -0.5}, {18, -0.5}, {0, 0}, {1, 0}, {3, 0}, {8, 0}, {99, 0}};
    // The sign gives the direction and the size the rate, so state 4 runs at -4 and state 5 at 4.
    // States that name no motion, and the out-of-table value 99, give 0.
    for (const auto& [state, speed] : table) EXPECT_DOUBLE_EQ(VideoReelsCtrl::SpeedOfState(state), speed) << state;
    // A rising position walks the pictures backwards.
    EXPECT_EQ(VideoReelsCtrl::LayerOfIndex(0), 0);
    // The layers count down from 30 and wrap: index 1 gives 29, index 29 gives 1, and index 0
    // stays 0 instead of becoming 30.
    EXPECT_EQ(VideoReelsCtrl::LayerOfIndex(1), 29);
    EXPECT_EQ(VideoReelsCtrl::LayerOfIndex(29), 1);
}

TEST(VideoReels, TheSkinGivesThirtyDifferentPicturesAndSpeedZeroStandsStill) {
    test::StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    GetSkinCache()->Flush();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "deck", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
    VideoReelsCtrl reels(100);
    ASSERT_TRUE(reels.Create(&parent, 10, 20));
    RECT r;
    reels.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 72);
    EXPECT_TRUE(reels.IsWindowVisible());
    for (int i = 0; i + 1 < VideoReelsCtrl::kPictures; ++i) {
        XBitmap& a = const_cast<XBitmap&>(reels.Picture(i));
        XBitmap& b = const_cast<XBitmap&>(reels.Picture(i + 1));
        ASSERT_TRUE(a.IsValid());
        EXPECT_NE(std::memcmp(a.GetBits(), b.GetBits(), a.ImageSize()), 0) << "picture " << i << " turns";
    }
    // Repeated updates at speed 0 must not let the position drift, so picture 0 is still shown
    // after five of them.
    for (int i = 0; i < 5; ++i) reels.Update(0);
    EXPECT_EQ(reels.ShownPicture(), 0);
    EXPECT_DOUBLE_EQ(reels.Position(), 0.0);
    reels.DestroyWindow();
    parent.DestroyWindow();
}

}  // namespace
}  // namespace fw
