// The chroma-key page keeps its table in the settings from one run to the next, takes back only a
// table that the effect accepts, and never overwrites a stored table with an empty one.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/effects/builtin_plugins.h"
#include "app/tools/chroma_panel.h"
#include "app/effects/effect_manager.h"
#include "app/model/effect_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/track_info.h"
#include "common/bitmap/dib.h"
#include "app/foundation/app_services.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/ui_test.h"
#include "plugins/effect_ids.h"
#include "plugins/module.h"
#include "../model/model_fixture.h"

namespace fw {
namespace {

class ChromaPanelTest : public test::ModelTest {
protected:
    void SetUp() override {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "overlay", WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 300}, nullptr, 0));
    }
    // The effect manager is shut down while the module that supplies its plugins is still
    // registered; the other order would leave it holding effects of a module already taken away.
    void TearDown() override {
        _parent.DestroyWindow();
        ShutDownEffectManager();
        if (_registered)
            UnregisterModule(plugins::VideoRackModule());
    }
    // Can be called repeatedly within a test to act as a new run, with or without the effect. The
    // old manager goes first, then the registration changes if it differs from what is wanted, and
    // a new manager is built on the result.
    void StartManager(bool with_plugins) {
        ShutDownEffectManager();
        // Keeps the result of the registration, so a failed one is not undone later.
        if (with_plugins && !_registered)
            _registered = RegisterModule(plugins::VideoRackModule());
        if (!with_plugins && _registered) {
            UnregisterModule(plugins::VideoRackModule());
            _registered = false;
        }
        InstallEffectManager(std::make_unique<EffectManager>(CreateBuiltInEffectPlugins(), nullptr));
    }
    // Returns the stored table as raw bytes at its full length, or an empty vector when the
    // settings hold no such value.
    std::vector<uint8_t> Stored() {
        std::vector<uint8_t> bytes(ChromaPanel::kRecords * sizeof(ControlDataRecord));
        int32_t size = int32_t(bytes.size());
        if (!GetSettings()->GetBinary(HKEY_CURRENT_USER, ChromaPanel::kSection, ChromaPanel::kValueName, bytes.data(), size))
            bytes.clear();
        return bytes;
    }

    ResourceModules _modules;
    CWnd _parent;
    bool _registered = false;
};

TEST_F(ChromaPanelTest, ItsValuesSurviveARestart) {
    StartManager(true);
    {
        ChromaPanel panel;
        ASSERT_TRUE(panel.Create(&_parent, POINT{0, 0}, 0));
        // 40 is the effect's own default, which shows that nothing was stored before the change to
        // 77.
        EXPECT_EQ(ControlValueToInt(panel.Record(1).current), 40);
        panel.Record(1).current.lVal = 77;
        // The changed record has to reach the settings by the time this panel is gone; the second
        // panel has no other source for the 77.
        panel.DestroyWindow();
    }
    EXPECT_EQ(Stored().size(), 480u);
    ChromaPanel again;
    ASSERT_TRUE(again.Create(&_parent, POINT{0, 0}, 0));
    EXPECT_EQ(ControlValueToInt(again.Record(1).current), 77);
    again.DestroyWindow();
}

TEST_F(ChromaPanelTest, AStoredTableWithOtherTagsIsRebuilt) {
    StartManager(true);
    std::vector<ControlDataRecord> table(ChromaPanel::kRecords);
    std::memset(table.data(), 0, table.size() * sizeof(ControlDataRecord));
    for (ControlDataRecord& record : table) {
        // The table has the right length and number tags in its other fields, so only the tag of
        // the current value, a reference to a string, can give it away. Accepting it would mean
        // treating the zeroed value as a pointer.
        record.current.vt = VT_BSTR | VT_BYREF;
        record.minimum.vt = record.maximum.vt = record.fallback.vt = record.step.vt = VT_I4;
    }
    GetSettings()->SetBinary(HKEY_CURRENT_USER, ChromaPanel::kSection, ChromaPanel::kValueName, table.data(),
                             int32_t(table.size() * sizeof(ControlDataRecord)));
    ChromaPanel panel;
    ASSERT_TRUE(panel.Create(&_parent, POINT{0, 0}, 0));
    for (int i = 0; i < ChromaPanel::kRecords; ++i)
        EXPECT_TRUE(IsNumericControlValue(panel.Record(i).current)) << i;
    // The first record is back at the default key colour, pure green, where the stored table held
    // zero.
    EXPECT_EQ(ControlValueToInt(panel.Record(0).current), 0x00FF00);
    panel.DestroyWindow();
}

TEST_F(ChromaPanelTest, WithoutTheEffectTheStoredTableStays) {
    StartManager(true);
    {
        ChromaPanel panel;
        ASSERT_TRUE(panel.Create(&_parent, POINT{0, 0}, 0));
        panel.Record(2).current.lVal = 12;
        panel.DestroyWindow();
    }
    const std::vector<uint8_t> before = Stored();
    // Without this, two empty results would compare equal and the test would prove nothing.
    ASSERT_FALSE(before.empty());
    StartManager(false);
    {
        ChromaPanel panel;
        // The result is not checked, since only the stored table matters here, whether or not the
        // page can be made without its effect.
        panel.Create(&_parent, POINT{0, 0}, 0);
        panel.DestroyWindow();
    }
    EXPECT_EQ(Stored(), before);
}

TEST_F(ChromaPanelTest, TheMaskShowsTheKeyedFramesAlphaAsAnEightBitPicture) {
    StartManager(true);
    // A still, green on the left and red on the right, on the overlay track with the key on it.
    const std::string path = HomePath("halves.bmp");
    Dib halves(64, 48, 24);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            BYTE* pixel = halves.PixelAddress(x, y);
            // Bytes are in blue, green, red order: columns 0 to 31 become pure green, the default
            // key colour, and 32 to 63 pure red.
            pixel[0] = 0, pixel[1] = x < 32 ? 255 : 0, pixel[2] = x < 32 ? 0 : 255;
        }
    ASSERT_TRUE(halves.SaveToFile(path));
    RefPtr<GraphicAsset> still = new GraphicAsset(path);
    RefPtr<Clip> clip = new Clip(still.Get(), 0, track::kVideo2);
    clip->SetDuration(100, false);
    List().AddTail(clip.Get());
    List().UpdateTimes();
    ASSERT_TRUE(clip->GetEffectList(true)->Add(GetEffectManager()->FindType(plugins::kChromaKeyEffect), 999));

    ChromaPanel panel;
    ASSERT_TRUE(panel.Create(&_parent, POINT{0, 0}, 0));
    panel.SetClip(clip.Get());
    panel.Refresh();
    const DibSection& mask = panel.KeyMask().Picture();
    ASSERT_TRUE(mask.IsValid());
    EXPECT_EQ(mask.BitCount(), 8);
    EXPECT_TRUE(mask.IsGreyPalette());
    // The samples lie an eighth in from each side on the middle row, well away from the edge
    // between the colours, and fit whatever size the mask has.
    const int row = mask.Height() / 2;
    EXPECT_LT(*mask.PixelAddress(mask.Width() / 8, row), 32) << "the green half is keyed out";
    EXPECT_EQ(*mask.PixelAddress(mask.Width() * 7 / 8, row), 255) << "the red half is kept";
    // Drawn on the screen through its grey ramp.
    DibSection shown;
    ASSERT_TRUE(shown.CreateDIBSection(mask.Width(), mask.Height(), 24));
    {
        // The inner block releases the device context before the pixels are read.
        DibSectionDC dc(&shown);
        ASSERT_TRUE(mask.Draw(&dc));
    }
    const BYTE* kept = shown.PixelAddress(mask.Width() * 7 / 8, row);
    // Three equal bytes of 255 are white, so the mask's index 255 went through the grey ramp.
    EXPECT_EQ(kept[0], 255);
    EXPECT_EQ(kept[1], 255);
    EXPECT_EQ(kept[2], 255);
    // Reads the green byte: it would be 255 if the picture showed the green frame itself and not
    // its alpha.
    EXPECT_LT(shown.PixelAddress(mask.Width() / 8, row)[1], 32);
    panel.DestroyWindow();
}

}  // namespace
}  // namespace fw
