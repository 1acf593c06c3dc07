// A still with a framing of its own is drawn through the pan-and-zoom effect.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_manager.h"
#include "app/model/graphic_asset.h"
#include "common/bitmap/dib.h"
#include "plugins/module.h"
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

}  // namespace
}  // namespace fw
