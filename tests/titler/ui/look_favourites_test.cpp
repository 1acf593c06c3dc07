#include <gtest/gtest.h>

#include <cstring>

#include "panel_skins.h"
#include "platform/ui/ui_test.h"
#include "support/test_home.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/presets_doc.h"
#include "titler/model/style_doc.h"
#include "titler/render/renderer.h"
#include "titler/ui/albums/look_favourites.h"
#include "titler/ui/panels/editor_texts.h"
#include "resources/string_ids.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/look.h"

namespace fw::titler {
namespace {

constexpr int kW = 200, kH = 120;

struct Favourites : ::testing::Test {
    void SetUp() override {
        fw::test::StartTestUi();
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallLookHandler();
        InstallStyleCommands();
        InstallPresetCommands();
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        SetRenderIdleSlice(0);
        graphic.OnNewDocument();
        SetActiveGraphicDoc(&graphic);
        SetStyleDoc(&style);
        style.OnNewDocument();
        SetPresetsDoc(&presets);
        presets.LoadDefaults();
        const auto folder = fw::test::ProcessHome().MakeFolder("favourite_skins");
        auto layers = test::PanelBase(kW, kH, SkinColor(210, 255, 0));
        test::AddButtons(layers, kW, kH, 100, {SkinColor(0, 110, 255), SkinColor(0, 120, 255)});
        test::AddGrid(layers, kW, kH, 4, 4, 2, 2);
        test::WriteSkin(folder, kSkinLookFavorites, kW, kH, layers);
        GetSkinManager()->SetSkinFolderForTest(folder.string());
        GetSkinManager()->SetFileSkinsForTest(1);
        GetSkinManager()->Reset();
        ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Album", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        panel.CreateFromTemplate(WS_CHILD, false, &parent);
        ASSERT_TRUE(panel.CreateContents());
        panel.Show(true);
    }
    void TearDown() override {
        parent.DestroyWindow();
        GetSkinManager()->SetFileSkinsForTest(-1);
        GetSkinManager()->Reset();
        SetPresetsDoc(nullptr);
        SetStyleDoc(nullptr);
        SetActiveGraphicDoc(nullptr);
        SetRenderIdleSlice(50);
    }
    KGEN_DOC graphic;
    STYLE_DOC style;
    PRESETS_DOC presets;
    CWnd parent;
    KiroLookFavorites panel;
};

TEST_F(Favourites, TheSixBuiltInPresetsAreListedAndDescribed) {
    ASSERT_EQ(6, panel.List().GetItemCount());
    EXPECT_TRUE(presets.GetLook(1)->IsEqual(GetLookTable().GetLook(10)));
    EXPECT_TRUE(presets.GetLook(6)->IsEqual(GetLookTable().GetLook(225)));
    EXPECT_EQ("Times New Roman", presets.GetFont(3)->typeface);
    const std::string text = panel.List().GetItemText(0);
    EXPECT_NE(std::string::npos, text.find(GetLookTable().GetName(10))) << text;
}

TEST_F(Favourites, ThePresetTextNamesFontSizeAndLookAndStarsALookOfTheSameShapeOnly) {
    KPTR<FONT> font = new FONT("Arial", 50);
    presets.SetPreset(1, font.get(), GetLookTable().GetLook(10));
    EXPECT_EQ("Arial 50. " + LoadTranslatedString(ids::kTitlerLookWord) + " " + GetLookTable().GetName(10),
              panel.DescribePreset(1));
    // The same details in another colour: the nearest standard look's name, marked.
    KPTR<LOOK> recoloured(static_cast<LOOK*>(GetLookTable().GetLook(10)->Duplicate()));
    for (int i = 0; i < recoloured->GetDetailCount(); ++i)
        if (auto* face = dynamic_cast<FACE*>(recoloured->GetDetail(i))) {
            KPTR<FACE> changed(static_cast<FACE*>(face->Duplicate()));
            changed->shader = new KCOLOR(kSpaceRgb, 1, 2, 3, 100);
            recoloured->ReplaceDetail(i, changed.get());
        }
    ASSERT_LT(GetLookTable().IndexOfEqual(recoloured.get()), 0);
    presets.SetPreset(2, font.get(), recoloured.get());
    const std::string text = panel.DescribePreset(2);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('*', text.back()) << text;
    EXPECT_NE(std::string::npos, text.find(LoadTranslatedString(ids::kTitlerLookWord))) << text;
}

TEST_F(Favourites, ACustomLookSavedAsAFavouriteShowsItsOwnPicture) {
    k_execute("look_replace (look (face (rgb 0. 100. 0.)) (edge (rgb 100. 0. 100.) size=9.))");
    panel.List().SelectItem(5, false);
    ::SendMessage(panel.m_hWnd, WM_COMMAND, KiroLookFavorites::kAdd, 0);
    ASSERT_EQ(7, presets.GetCount()) << "with the last item selected the new preset is appended";
    EXPECT_TRUE(presets.GetLook(7)->IsEqual(style.LookSlot()));
    Dib saved(panel.ThumbnailSize().cx, panel.ThumbnailSize().cy, 32);
    ASSERT_EQ(1, panel.MakePresetThumbnail(6));
    ASSERT_EQ(1, panel.MakePresetThumbnail(0));
    // The two thumbnails are drawn from their looks: they differ.
    PreviewRecord a, b;
    Dib first(saved.Width(), saved.Height(), 32), custom(saved.Width(), saved.Height(), 32);
    ASSERT_TRUE(a.SetUp("", presets.GetFont(1), presets.GetLook(1), &first, u"Aa"));
    ASSERT_TRUE(b.SetUp("", presets.GetFont(7), presets.GetLook(7), &custom, u"Aa"));
    RenderPreview(a, 0.5);
    RenderPreview(b, 0.5);
    EXPECT_NE(0, std::memcmp(first.Bits(), custom.Bits(), first.ImageSize()));
}

TEST_F(Favourites, AddingWithAnotherItemSelectedInsertsInItsPlace) {
    panel.List().SelectItem(1, false);
    LOOK* old_second = presets.GetLook(2);
    ::SendMessage(panel.m_hWnd, WM_COMMAND, KiroLookFavorites::kAdd, 0);
    ASSERT_EQ(7, presets.GetCount());
    EXPECT_EQ(old_second, presets.GetLook(3)) << "the selected one moves down";
    ::SendMessage(panel.m_hWnd, WM_COMMAND, KiroLookFavorites::kDelete, 0);
    EXPECT_EQ(6, presets.GetCount());
}

TEST(FavouriteScale, FollowsTheFontSize) {
    EXPECT_DOUBLE_EQ(0.25, KiroLookFavorites::ScaleForSize(10));
    EXPECT_DOUBLE_EQ(0.375, KiroLookFavorites::ScaleForSize(50));
    EXPECT_DOUBLE_EQ(0.75, KiroLookFavorites::ScaleForSize(190));
    EXPECT_DOUBLE_EQ(1.0, KiroLookFavorites::ScaleForSize(300));
}

TEST(StylePresets, NumbersOutsideTheRangeAreRefused) {
    k_register_builtins();
    InstallPresetCommands();
    for (const char* line : {"set_style_preset 0", "select_style_preset 1001"}) {
        std::string error;
        k_execute_safe(line, error);
        EXPECT_NE(std::string::npos, error.find("Style numbers are 1 to 1000")) << line << ": " << error;
    }
}

}  // namespace
}  // namespace fw::titler
