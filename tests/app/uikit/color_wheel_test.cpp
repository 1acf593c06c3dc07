/*
 * Sets hue, width, inner radius and mode on a colour wheel and samples the picture it paints to
 * see which parts are lit. In mode 0 a sector around the hue is bright and the rest is dimmed, so
 * a few points around the centre tell where the sector lies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/uikit/color_wheel.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/ui_test.h"
#include "resources/skin_ids.h"

namespace fw {
namespace {

class ColorWheelTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
        ASSERT_TRUE(_skin.Load(ids::kSkinToolEffectEditor));
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "keyer", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0));
        ASSERT_TRUE(_wheel.CreateFromSkin(2700, &_parent, _skin, 0x6464FF));
    }
    void TearDown() override {
        _wheel.DestroyWindow();
        _parent.DestroyWindow();
    }
    // Whether the painted pixel is brighter than the dimmed wheel there, i.e. inside the sector.
    bool Lit(int x, int y) {
        const DibSection& painted = _wheel.Painted();
        const BYTE* p = painted.PixelAddress(x, y);
        // The brightest channel decides, so a pure red or blue counts as lit just like a mixed
        // colour.
        return std::max({p[0], p[1], p[2]}) > 180;
    }
    ResourceModules _modules;
    Skin _skin;
    CWnd _parent;
    ColorWheel _wheel;
};

TEST_F(ColorWheelTest, TheSectorLightsTheWheelAroundItsHue) {
    EXPECT_EQ(_wheel.SectorWidth(), 50);
    // The width setting runs from 0 to 100 and the sector from 25 to 180 degrees; 16 gives 25 +
    // 155 * 16 / 100, cut to 49.
    _wheel.SetWidth(0);
    EXPECT_EQ(_wheel.SectorWidth(), 25);
    _wheel.SetWidth(100);
    EXPECT_EQ(_wheel.SectorWidth(), 180);
    _wheel.SetWidth(16);  // 25 + 24 = 49 degrees: about hue 0, -24 to 25
    _wheel.SetHue(0);
    _wheel.SetInnerRadius(50);
    // 150 x 150 wheel, centre 75: the right side is in, the left, top and the middle are out.
    EXPECT_TRUE(Lit(130, 75));
    EXPECT_FALSE(Lit(20, 75));
    EXPECT_FALSE(Lit(75, 20));
    // Five pixels right of the centre: the right direction, but too close in.
    EXPECT_FALSE(Lit(80, 75)) << "inside the inner radius";
    _wheel.SetInnerRadius(0);
    EXPECT_TRUE(Lit(82, 75)) << "a pie slice from the centre";
    // Angles grow towards the top of the picture, where y is small, so the lit point moves from
    // the right to above the centre.
    _wheel.SetHue(90);
    EXPECT_TRUE(Lit(75, 15)) << "90 degrees is straight up";
    EXPECT_FALSE(Lit(130, 75));
    _wheel.SetMode(1);
    EXPECT_TRUE(Lit(20, 75)) << "mode 1 shows the whole wheel in colour";
    // The picture is written out just when the variable names a folder; no check depends on it.
    if (const char* folder = std::getenv("FW_SCREENSHOTS")) {
        _wheel.SetMode(0);
        const_cast<DibSection&>(_wheel.Painted()).SaveToFile(std::string(folder) + "/color_wheel.bmp");
    }
}

}  // namespace
}  // namespace fw
