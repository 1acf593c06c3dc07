/*
 * Tests the look album, a list of 40 families with eight variants each, in which a slot number is
 * 8 * family + variant and indexes the look table. The fixture opens the editor documents, writes
 * a small skin to disk, points the skin manager at it and deletes the stored variants, so a new
 * album starts from its defaults. The tests make albums with MakeAlbum, drive them directly or
 * through the variants pop-up, and look for the outcome in the list, the style, the undoer and the
 * settings. Tests of the program's own skin switch file skins off, choose a library and then call
 * Reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "panel_skins.h"
#include "platform/system/registry.h"
#include "platform/text/resource_library.h"
#include "platform/ui/input.h"
#include "editor_documents.h"
#include "platform/ui/ui_test.h"
#include "support/display_test.h"
#include "support/test_home.h"
#include "titler/control/control_settings.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"
#include "titler/render/renderer.h"
#include "titler/ui/albums/look_album.h"
#include "titler/ui/albums/look_popup.h"

namespace fw::titler {
namespace {

using test::AddButtons;
using test::AddGrid;
using test::PanelBase;
using test::SkinLayer;
using test::WriteSkin;

constexpr int kW = 240, kH = 200;

// The base panel is drawn first, then one button for each of the three colours, then a grid of 4
// by 2 cells.
void WriteLookSkin(const std::filesystem::path& folder) {
    auto layers = PanelBase(kW, kH, SkinColor(150, 255, 0));
    // The right and bottom edges of a RECT are exclusive, so this fills the single pixel in the
    // corner.
    layers[0].Fill(RECT{0, 0, 1, 1}, SkinColor(0, 255, 0));
    AddButtons(layers, kW, kH, 4, {SkinColor(0, 150, 255), SkinColor(0, 110, 255), SkinColor(0, 60, 255)});
    AddGrid(layers, kW, kH, 4, 30, 4, 2);
    WriteSkin(folder, kSkinLookStandard, kW, kH, layers);
}

// The skin manager and the control settings outlive a single test, so SetUp puts both into a known
// state and TearDown gives the skin manager its own library back.
struct LookAlbumTest : test::EditorDocuments {
    void SetUp() override {
        OpenDocuments(true);
        folder = fw::test::ProcessHome().MakeFolder("look_album_skins");
        WriteLookSkin(folder);
        GetSkinManager()->SetSkinFolderForTest(folder.string());
        GetSkinManager()->SetFileSkinsForTest(1);
        // Reset comes after the folder and the switch are set, so that it works with the new
        // source.
        GetSkinManager()->Reset();
        // An album reads its variants back from this value, and one left by an earlier test would
        // shift the default slots that the tests expect.
        GetControlSettings().DeleteValue(HKEY_CURRENT_USER, "TitleKiro\\Styles", "StandardLooks");
        ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Library", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr,
                                    0));
    }
    void TearDown() override {
        parent.DestroyWindow();
        // Back to the control's own skins for the tests that follow.
        GetSkinManager()->UseOwnSkinLibrary();
        CloseDocuments();
    }
    // The caller owns the album. A test's local pointer destroys it when the test body ends, which
    // is before TearDown destroys the parent window.
    std::unique_ptr<KiroLookAlbum> MakeAlbum() {
        auto album = std::make_unique<KiroLookAlbum>(&parent);
        album->CreateFromTemplate(WS_CHILD | WS_VISIBLE, false, &parent);
        album->CreateContents();
        return album;
    }
    // The variants pop-up's skin: a panel with one button and a grid of 4 x 2 cells.
    void WriteVariantsSkin() {
        // This skin goes into the same folder as the album's, under its own skin id. Call it
        // before the pop-up is opened; both callers do so even before they make the album.
        auto layers = test::PanelBase(200, 120, SkinColor(0, 255, 0));
        test::AddButtons(layers, 200, 120, 100, {SkinColor(0, 0, 255)});
        test::AddGrid(layers, 200, 120, 4, 4, 4, 2);
        test::WriteSkin(folder, kSkinLookVariants, 200, 120, layers);
        GetSkinManager()->Reset();
    }

    std::filesystem::path folder;
    CWnd parent;
};

TEST_F(LookAlbumTest, FortyFamiliesEachShowTheirOwnVariantRendered) {
    auto album = MakeAlbum();
    XImageListCtrl& list = album->List();
    ASSERT_EQ(40, list.GetItemCount());
    // Family i starts on variant i % 8 of its own eight, so family 9 starts on slot 9 % 8 + 8 * 9
    // = 73.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(GetLookTable().GetName(i % 8 + 8 * i), list.GetItemText(i)) << "family " << i;
    // Thumbnails come one per step from the titles themselves, visible ones first.
    int steps = 0;
    // The call that returns false is not counted, so 40 steps mean one thumbnail for each family
    // and nothing left over.
    while (album->ThumbnailStep())
        ++steps;
    EXPECT_EQ(40, steps);
    // Two families' pictures differ: they are renderings, not one drawing.
    Dib first(album->ThumbnailSize().cx, album->ThumbnailSize().cy, 32), second(first.Width(), first.Height(), 32);
    ASSERT_TRUE(album->RenderLookPreview(GetLookTable().GetLook(0), &first));
    // Slot 9 is the default of family 1: 1 % 8 + 8 * 1.
    ASSERT_TRUE(album->RenderLookPreview(GetLookTable().GetLook(9), &second));
    // Both bitmaps have the same size and depth, so the size of the first also fits the second.
    EXPECT_NE(0, std::memcmp(first.Bits(), second.Bits(), first.ImageSize()));
}

TEST_F(LookAlbumTest, TheListShowsNoTooltipsSinceRestingOnALookOpensItsVariants) {
    auto album = MakeAlbum();
    XImageListCtrl& list = album->List();
    list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 40));
    EXPECT_EQ(nullptr, list.ToolTip());
    list.SetToolTipsEnabled(1);
    // The tooltip control is made during a mouse move, not by the switch itself, so a second move
    // is needed after tooltips are turned on.
    list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(12, 40));
    EXPECT_NE(nullptr, list.ToolTip()) << "a list with tooltips on makes its tooltip control";
}

TEST_F(LookAlbumTest, AChosenVariantIsAppliedAndComesBackInTheNextRun) {
    {
        // The inner block destroys this album before the settings are read, so the second one can
        // only learn the choice from what was stored.
        auto album = MakeAlbum();
        // Slot 29 is variant 29 % 8 = 5 of family 29 / 8 = 3, which is why item 3 of the list
        // changes below.
        ASSERT_EQ(1, album->SetVariant(29));
        EXPECT_EQ(GetLookTable().GetName(29), album->List().GetItemText(3));
        EXPECT_EQ(29, album->VariantOrder()[3]);
        ASSERT_TRUE(style.LookSlot());
        EXPECT_TRUE(style.LookSlot()->IsEqual(GetLookTable().GetLook(29))) << "the selection applied the variant";
        EXPECT_TRUE(undoer.CanUndo());
    }
    std::uint16_t stored[40] = {};
    ASSERT_TRUE(GetControlSettings().ReadStandardLooks(stored, 40)) << "80 bytes are kept";
    EXPECT_EQ(29, stored[3]);
    auto again = MakeAlbum();
    EXPECT_EQ(GetLookTable().GetName(29), again->List().GetItemText(3));
}

TEST_F(LookAlbumTest, StoredSlotsOfTheWrongLengthOrFamilyAreIgnored) {
    // Each entry but one is the second variant of its own family, which differs from the default
    // where it is checked: family 4 stores 33 and would otherwise show 36.
    std::uint16_t wrong_family[40];
    for (int i = 0; i < 40; ++i)
        wrong_family[i] = std::uint16_t(8 * i + 1);
    wrong_family[5] = 3;  // a slot of family 0 stored for family 5
    GetControlSettings().WriteStandardLooks(wrong_family, 40);
    {
        // This album is gone before the short list is written, so nothing it might store on
        // closing can replace that list.
        auto album = MakeAlbum();
        EXPECT_EQ(8 * 4 + 1, album->VariantOrder()[4]);
        EXPECT_EQ(5 % 8 + 8 * 5, album->VariantOrder()[5]) << "family 5 keeps its default";
    }
    // Ten slots of two bytes make 20 bytes instead of 80. Each is the last variant of its family,
    // so a list that was read by mistake would show 7 in place of the default 0.
    std::uint16_t short_list[10] = {7, 15, 23, 31, 39, 47, 55, 63, 71, 79};
    GetControlSettings().WriteStandardLooks(short_list, 10);
    auto album = MakeAlbum();
    EXPECT_EQ(0, album->VariantOrder()[0]) << "a value of another length is not read";
}

// The pixels of a button's picture in its middle row that stand out from its face there: the caption.
int CaptionInk(const Dib* picture) {
    // A missing picture counts as no caption, so the caller's check fails instead of the test
    // crashing.
    if (!picture) return 0;
    const int y = picture->Height() / 2;
    // The face colour is sampled four pixels in from the left edge, so the caption must not reach
    // that far.
    const COLORREF face = picture->GetPixelValue(4, y);
    int ink = 0;
    for (int x = 4; x < picture->Width() - 4; ++x) {
        const COLORREF c = picture->GetPixelValue(x, y);
        // The three channel differences are added up before the comparison, and the pixel then
        // counts as 0 or 1. Against a face of (200, 200, 200), a pixel of (160, 160, 160) differs
        // by 120 and counts, while (170, 170, 170) differs by 90 and does not.
        ink += std::abs(int(GetRValue(c)) - int(GetRValue(face))) + std::abs(int(GetGValue(c)) - int(GetGValue(face))) +
                   std::abs(int(GetBValue(c)) - int(GetBValue(face))) > 96;
    }
    return ink;
}

// An editor set up again at another screen size has another skin, and its albums another place.
TEST_F(LookAlbumTest, TheAlbumsPlaceFollowsTheSkinOfTheScreenSizeInUse) {
    // With file skins left on, the skin from SetUp would be used and the library would make no
    // difference.
    GetSkinManager()->SetFileSkinsForTest(0);
    RECT places[2]{};
    for (int size_class : {1, 2}) {
        GetSkinManager()->SetSkinLibraryForTest(
            ResourceLibrary::Open(resources::LibraryPath(SkinManager::SkinLibraryName(size_class))));
        GetSkinManager()->Reset();
        // AlbumRect is asked without any album window, so the place comes from the skin that was
        // just loaded.
        places[size_class - 1] = KiroAlbum::AlbumRect();
    }
    EXPECT_GT(places[0].right - places[0].left, 0);
    EXPECT_NE(places[0].right - places[0].left, places[1].right - places[1].left);
}

// The program's own skin: its page buttons are captioned by the album, in every face the pointer
// can bring up on a checked page.
TEST_F(LookAlbumTest, ThePointerOverTheCheckedPageLeavesItsCaptionShowing) {
    GetSkinManager()->SetFileSkinsForTest(0);
    GetSkinManager()->SetSkinLibraryForTest(ResourceLibrary::Open(resources::LibraryPath(SkinManager::SkinLibraryName(2))));
    GetSkinManager()->Reset();
    auto album = MakeAlbum();
    // The standard page comes round again at the end, so it is also tested after other pages have
    // been checked.
    for (UINT page : {KiroLookAlbum::kStandardPage, KiroLookAlbum::kCustomPage, KiroLookAlbum::kFavouritesPage,
                      KiroLookAlbum::kStandardPage}) {
        auto* button = dynamic_cast<DibButton*>(album->GetDlgItem(int(page)));
        ASSERT_TRUE(button) << page;
        CRect r;
        button->GetClientRect(&r);
        // A page that is already checked is not clicked again, so the first round tests the state
        // the album opens in.
        if (!button->IsChecked()) {
            fw::input::Click(button->m_hWnd, r.CenterPoint());
            fw::PumpPending();
        }
        ASSERT_TRUE(button->IsChecked()) << page;
        EXPECT_GT(CaptionInk(button->ChooseImage(0)), 4) << page << " checked";
        // The click may have left the pointer on the button. Moving it outside the album first
        // makes the next move a fresh entry, and pumping after each move lets the button handle it
        // before it is asked.
        fw::input::MoveTo(album->m_hWnd, POINT{-20, -20});
        fw::PumpPending();
        fw::input::MoveTo(button->m_hWnd, POINT{r.CenterPoint().x + 3, r.CenterPoint().y});
        fw::PumpPending();
        ASSERT_TRUE(button->IsHovering()) << page;
        EXPECT_GT(CaptionInk(button->ChooseImage(0)), 4) << page << " checked, under the pointer";
        fw::input::MoveTo(album->m_hWnd, POINT{-20, -20});
        fw::PumpPending();
    }
}

// The contrast of a button face's caption with the face: the relative luminance of the pixel that
// differs most from the face (at the left edge, mid-height) against the face's, as (L1 + 0.05) / (L2 + 0.05).
double CaptionContrast(const Dib& picture) {
    auto luminance = [](COLORREF c) {
        // Undoes the sRGB curve for one channel. Values up to 10 take the straight part, since 10
        // / 255 is just under 0.03928, and 255 gives 1.
        auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(GetRValue(c)) + 0.7152 * linear(GetGValue(c)) + 0.0722 * linear(GetBValue(c));
    };
    const double face = luminance(picture.GetPixelValue(4, picture.Height() / 2));
    // Starting from the face itself means that a picture without a caption gives a ratio of
    // exactly 1.
    double ink = face;
    for (int y = 2; y < picture.Height() - 2; ++y)
        for (int x = 4; x < picture.Width() - 4; ++x) {
            const double l = luminance(picture.GetPixelValue(x, y));
            // The distance is taken without its sign, so a caption may be lighter or darker than
            // its face.
            if (std::abs(l - face) > std::abs(ink - face)) ink = l;
        }
    // The lighter value always goes on top, so the ratio is never below 1. White on black gives
    // 1.05 / 0.05 = 21.
    return (std::max(ink, face) + 0.05) / (std::min(ink, face) + 0.05);
}

// The program's own skin: the page captions read on every face a page shows, checked or not.
TEST_F(LookAlbumTest, ThePageCaptionsStandOutFromTheirFaces) {
    GetSkinManager()->SetFileSkinsForTest(0);
    GetSkinManager()->SetSkinLibraryForTest(ResourceLibrary::Open(resources::LibraryPath(SkinManager::SkinLibraryName(2))));
    GetSkinManager()->Reset();
    auto album = MakeAlbum();
    for (UINT page : {KiroLookAlbum::kStandardPage, KiroLookAlbum::kCustomPage, KiroLookAlbum::kFavouritesPage}) {
        auto* button = dynamic_cast<DibButton*>(album->GetDlgItem(int(page)));
        ASSERT_TRUE(button) << page;
        for (auto [state, name] : {std::pair{DibButton::kNormal, "normal"}, std::pair{DibButton::kOver, "under the pointer"},
                                   std::pair{DibButton::kDown, "pressed"}, std::pair{DibButton::kChecked, "checked"}}) {
            // The faces are fetched by state, so no click or pointer movement is needed to see
            // them.
            ASSERT_TRUE(button->Image(state).IsValid()) << page << " " << name;
            // 4.5 is the usual accessibility minimum for normal text. On a black face the caption
            // needs a luminance of at least 0.175, as 0.225 / 0.05 = 4.5.
            EXPECT_GE(CaptionContrast(button->Image(state)), 4.5) << page << " " << name;
        }
    }
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(LookAlbumTest, TheVariantsPopUpListsTheFamilyAndSelectsTheAnchor) {
    WriteVariantsSkin();
    auto album = MakeAlbum();
    std::vector<std::string> names;
    int selected = -1;
    // OpenVariantsPopup does not return while the pop-up is open, so the steps are queued
    // beforehand and run inside that call. The names and the selection are copied out because the
    // pop-up is closed by the time they are checked.
    fw::test::Script({[&] {
        KiroLookPopupDlg* popup = album->Popup();
        ASSERT_TRUE(popup);
        for (int i = 0; i < popup->List().GetItemCount(); ++i)
            names.push_back(popup->List().GetItemText(i));
        selected = popup->List().GetSelection();
        popup->Close();
    }});
    // The result is 1 although the pop-up is closed without a choice, so it does not tell whether
    // a variant was picked.
    EXPECT_EQ(1, album->OpenVariantsPopup(RECT{10, 10, 50, 50}, 29));
    ASSERT_EQ(8u, names.size());
    // The family's first slot is 29 - 29 % 8 = 24, which puts slot 29 at index 5.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(GetLookTable().GetName(24 + i), names[std::size_t(i)]);
    EXPECT_EQ(5, selected) << "slot 29 is the sixth";
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// A real click on a variant, made by an outside tool on the display, takes at the first try.
FW_DISPLAY_TEST_F(LookAlbumTest, TheFirstRealClickIntoTheVariantsPopUpChoosesTheVariant) {
    if (!fw::test::DisplayReady()) GTEST_SKIP() << "needs a display and xdotool";
    WriteVariantsSkin();
    auto album = MakeAlbum();
    bool chosen = false;
    fw::test::Script({[&] {
        KiroLookPopupDlg* popup = album->Popup();
        ASSERT_TRUE(popup);
        // A click made before the pop-up reaches the display would land on what lies under it.
        ASSERT_TRUE(fw::test::WaitForWindow("^KiroLookPopupDlg$", false, [] { fw::PumpPending(); }));
        RECT cell{};
        // Item 6 of the family that starts at slot 24 is slot 30. The rectangle is in screen
        // coordinates, which the outside tool needs.
        ASSERT_TRUE(popup->List().GetItemScreenRect(6, &cell));
        // The pointer goes to the middle of the cell and rests for 0.2 seconds before the button
        // is pressed.
        const std::string click = "mousemove " + std::to_string((cell.left + cell.right) / 2) + " " +
                                  std::to_string((cell.top + cell.bottom) / 2) + " sleep 0.2 click 1";
        ASSERT_EQ(fw::test::DisplayTool({click}), 0);
        // The click arrives as an event from the display, so messages must be pumped while waiting
        // for it.
        chosen = fw::test::PumpUntil([&] { return album->VariantOrder()[3] == 30; }, fw::test::kDisplayLimitMs);
        // A choice closes the pop-up by itself. Without one it has to be closed here, or
        // OpenVariantsPopup below would never return.
        if (!chosen) popup->Close();
    }});
    EXPECT_EQ(1, album->OpenVariantsPopup(RECT{10, 10, 50, 50}, 29));
    EXPECT_TRUE(chosen) << "the first click chose family 3's seventh variant, slot 30";
}

}  // namespace
}  // namespace fw::titler
