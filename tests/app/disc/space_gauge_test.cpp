#include "app/disc/space_gauge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/ui_test.h"
#include "resources/skin_ids.h"

namespace fw {
namespace {

constexpr uint32_t kPanelSkin = ids::kSkinMakeVideoGeneric;
constexpr uint32_t kPieKey = 0x00FFFF;

class SpaceGaugePieTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        ASSERT_TRUE(_modules.Load());
        ASSERT_TRUE(_skin.Load(kPanelSkin));
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "panel", WS_POPUP, RECT{0, 0, 560, 264}, nullptr, 0));
    }
    void TearDown() override {
        _parent.DestroyWindow();
        _skin.Unload();
    }
    // The colour at `degrees` (anticlockwise from the right) halfway out from the centre.
    static COLORREF At(const DibSection& canvas, double degrees) {
        const double a = degrees * 3.14159265358979 / 180;
        const int r = canvas.Width() / 4;
        const int x = canvas.Width() / 2 + int(r * std::cos(a)), y = canvas.Height() / 2 - int(r * std::sin(a));
        const BYTE* p = canvas.PixelAddress(x, y);
        return RGB(p[2], p[1], p[0]);
    }
    static bool Near(COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) < 12 && std::abs(GetGValue(a) - GetGValue(b)) < 12 &&
               std::abs(GetBValue(a) - GetBValue(b)) < 12;
    }

    ResourceModules _modules;
    Skin _skin;
    CWnd _parent;
};

// The free share shows the back picture, the used share the front one; mirrored, the free sector
// turns clockwise from the left.
TEST_F(SpaceGaugePieTest, TheFreeShareShowsTheBackPictureAndTheUsedShareTheFront) {
    for (bool mirrored : {false, true}) {
        SpaceGaugePie pie;
        ASSERT_TRUE(pie.Create(1994, &_parent, _skin, kPieKey, mirrored));
        pie.SetShares(0.75, 0.25);
        const DibSection& canvas = pie.Render(false);
        ASSERT_TRUE(canvas.IsValid());
        const COLORREF free_colour = At(canvas, mirrored ? 135 : 45);
        const COLORREF used_colour = At(canvas, mirrored ? 45 : 135);
        EXPECT_FALSE(Near(free_colour, used_colour)) << mirrored;
        EXPECT_TRUE(Near(At(canvas, 225), used_colour)) << mirrored;
        EXPECT_TRUE(Near(At(canvas, 315), used_colour)) << mirrored;
        // A full drive shows only the front picture.
        pie.SetShares(1, 0);
        EXPECT_TRUE(Near(At(pie.Render(false), mirrored ? 135 : 45), used_colour)) << mirrored;
        pie.DestroyWindow();
    }
}

TEST(SpaceGaugePieSector, RunsFromTheCentreAlongTheArcAndBack) {
    const auto points = SpaceGaugePie::SectorPoints(POINT{50, 50}, 40, 0, 90, false);
    ASSERT_GT(points.size(), 3u);
    EXPECT_EQ(points.front().x, 50);
    EXPECT_EQ(points[1].x, 90);
    EXPECT_EQ(points[1].y, 50);
    // A quarter anticlockwise from the right ends straight above the centre.
    EXPECT_NEAR(points.back().x, 50, 1);
    EXPECT_NEAR(points.back().y, 10, 1);
    const auto mirrored = SpaceGaugePie::SectorPoints(POINT{50, 50}, 40, 0, 90, true);
    EXPECT_EQ(mirrored[1].x, 50);  // from straight above
    EXPECT_NEAR(mirrored.back().x, 10, 1);  // clockwise to the left
}

}  // namespace
}  // namespace fw
