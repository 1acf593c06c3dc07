/*
 * Tests the popup list of typefaces: it must show the font list's names in order, preview them in
 * their own faces, and on a pick write the typeface to the style document and hide. The fixture
 * opens the documents first, then installs a skin written for the popup, then makes the frame the
 * popup belongs to. TearDown goes the other way and closes the documents last.
 */
#include <gtest/gtest.h>

#include <strings.h>

#include "panel_skins.h"
#include "editor_documents.h"
#include "platform/ui/ui_test.h"
#include "support/test_home.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/render/renderer.h"
#include "titler/render/typeface.h"
#include "titler/ui/albums/font_popup.h"

namespace fw::titler {
namespace {

constexpr int kW = 200, kH = 120;

struct FontPopupTest : test::EditorDocuments {
    void SetUp() override {
        // No undo log is attached; the tests look only at the style's font and the popup.
        OpenDocuments(false);
        const auto folder = fw::test::ProcessHome().MakeFolder("font_popup_skins");
        auto layers = test::PanelBase(kW, kH, SkinColor(255, 255, 0));
        test::AddGrid(layers, kW, kH, 4, 4, 2, 3);
        test::WriteSkin(folder, kSkinFontPopup, kW, kH, layers);
        GetSkinManager()->SetSkinFolderForTest(folder.string());
        GetSkinManager()->SetFileSkinsForTest(1);
        GetSkinManager()->Reset();
        ASSERT_TRUE(frame.CreateEx(0, WC_DEFAULT, "Frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    }
    void TearDown() override {
        frame.DestroyWindow();
        GetSkinManager()->SetFileSkinsForTest(-1);
        GetSkinManager()->Reset();
        CloseDocuments();
    }
    CWnd frame;
};

TEST_F(FontPopupTest, EveryTypefaceIsListedAndWritesItsNameInItself) {
    // Right and bottom are zero, so the width of 200 checked below cannot come from this
    // rectangle.
    KiroFontPopup popup(RECT{10, 10, 0, 0}, &frame);
    ASSERT_TRUE(popup.Open());
    const auto& names = FontList::Get().Names();
    ASSERT_FALSE(names.empty());
    XImageListCtrl& list = popup.List();
    ASSERT_EQ(int(names.size()), list.GetItemCount());
    // Compares neighbours without regard to case; names that differ only in case may stand in
    // either order.
    for (int i = 1; i < list.GetItemCount(); ++i)
        EXPECT_LE(strcasecmp(list.GetItemText(i - 1).c_str(), list.GetItemText(i).c_str()), 0) << "sorted";
    // The popup's size comes from its skin.
    EXPECT_EQ(kW, popup.PopupRect().right - popup.PopupRect().left);
    EXPECT_EQ(1, popup.ThumbnailStep()) << "previews come one step at a time";
    for (int i = 0; i < list.GetItemCount(); ++i) {
        popup.RenderFontPreview(i);
        // Symbol typefaces are rendered too, but the face their name is written in is not checked.
        if (FontList::Get().ContainsSymbol(list.GetItemText(i)))
            continue;
        EXPECT_EQ(list.GetItemText(i), popup.LastPreviewFont()->typeface) << "written in itself";
    }
}

TEST_F(FontPopupTest, PickingATypefaceAppliesItAndClosesThePopup) {
    KiroFontPopup popup(RECT{10, 10, 0, 0}, &frame);
    ASSERT_TRUE(popup.Open());
    XImageListCtrl& list = popup.List();
    // Ends as the last entry whose name differs from the style's, so that the pick has to change
    // something. It stays -1 if there is no such entry, and the assertion below then stops the
    // test.
    int other = -1;
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItemText(i) != style.FontSlot()->typeface)
            other = i;
    ASSERT_GE(other, 0);
    const double size = style.FontSlot()->size;
    // Selecting the entry is all that is done; no click or confirmation follows, so the selection
    // itself must apply the typeface and close the popup.
    list.SelectItem(other, true);
    EXPECT_EQ(list.GetItemText(other), style.FontSlot()->typeface);
    EXPECT_EQ(size, style.FontSlot()->size) << "the size stays";
    EXPECT_FALSE(popup.IsWindowVisible());
}

}  // namespace
}  // namespace fw::titler
