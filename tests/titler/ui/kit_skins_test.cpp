/*
 * Checks the skins shipped in the libraries, one library for each of four screen size classes, and
 * the controls that lay themselves out from them. A skin names its parts by colour: a rectangle of
 * an agreed colour in a reference layer gives the place to cut from the drawn layers, so a missing
 * colour means a part with no place. The first tests walk tables of such colours through a manager
 * of their own. Later ones cover the choice of library, number and aspect, and the last two build
 * real list windows on the shared manager. Aspect, size class, resource chain and shared manager
 * outlive a test, so whoever changes them puts them back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/resource_library.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "support/answered_boxes.h"
#include "support/test_home.h"
#include "titler/ui/kit/image_list.h"
#include "titler/ui/kit/skin.h"

namespace fw::titler {
namespace {

// One place a skin must define: the reference layer to search and the colour that fills the
// rectangle there.
struct Marker {
    const char* layer;
    uint32_t colour;
};

// What the kit and the albums ask of each skin.
const std::vector<Marker>& GridMarkers() {
    // The first entry is the one that list_only below leaves out by position, so a new marker must
    // not go in front of it.
    static const std::vector<Marker> markers = {
        {kWindowReference, SkinColor(0, 255, 0)},        {kWindowReference, SkinColor(255, 255, 0)},
        {"Snapshot reference", SkinColor(101, 0, 0)},    {"Snapshot reference", SkinColor(102, 0, 0)},
        {"Snapshot reference", SkinColor(108, 0, 0)},    {"Snapshot reference", SkinColor(200, 0, 0)},
        {kButtonReference, SkinColor(0, 90, 255)},       {kButtonReference, SkinColor(0, 80, 255)},
        {kButtonReference, SkinColor(0, 120, 0)},        {kButtonReference, SkinColor(0, 200, 255)},
        {kButtonReference, SkinColor(0, 100, 255)},
    };
    return markers;
}

TEST(TitlerSkins, EveryMarkerExistsAtAllFourSizes) {
    struct Skin {
        int number;
        std::vector<Marker> markers;
    };
    // The extra markers added further down address the first four entries by index: 0 the editor,
    // 1 the picture, 2 the background and 3 the button skin. New skins go at the end.
    std::vector<Skin> skins = {
        {kSkinEditor, {{kWindowReference, SkinColor(200, 0, 0)}, {kWindowReference, SkinColor(180, 255, 0)},
                       {kWindowReference, SkinColor(150, 0, 0)}, {kButtonReference, SkinColor(0, 80, 255)},
                       {kButtonReference, SkinColor(0, 100, 255)}, {kButtonReference, SkinColor(0, 70, 255)},
                       {kButtonReference, SkinColor(0, 90, 255)}, {kWindowReference, SkinColor(230, 0, 0)},
                       {kWindowReference, SkinColor(120, 255, 0)}, {kButtonReference, 0xFF3200},
                       {kButtonReference, 0xFF0000}}},
        {kSkinPicture, GridMarkers()},
        {kSkinBackground, GridMarkers()},
        {kSkinButton, GridMarkers()},
    };
    // The wide editor must offer the same places as the normal one. The braces copy the markers
    // into a temporary before the vector grows, so the reference to skins[0] is no longer needed
    // when the entries move.
    skins.push_back({kSkinEditorWide, skins[0].markers});
    // Both lists come in by value, so the shared grid list keeps its contents while each skin gets
    // an extended copy.
    auto with = [](std::vector<Marker> markers, std::vector<Marker> more) {
        markers.insert(markers.end(), more.begin(), more.end());
        return markers;
    };
    skins.push_back({kSkinLookStandard, with(GridMarkers(), {{kWindowReference, SkinColor(150, 255, 0)},
                                                             {kButtonReference, SkinColor(0, 150, 255)},
                                                             {kButtonReference, SkinColor(0, 60, 255)}})});
    // The grid markers without the first, the window reference colour 0, 255, 0, which the
    // favorites and the font popup are not asked for.
    const std::vector<Marker> list_only(GridMarkers().begin() + 1, GridMarkers().end());
    skins.push_back({kSkinLookFavorites, with(list_only, {{kWindowReference, SkinColor(210, 255, 0)}})});
    // The font popup lists one typeface a row: three cells, not eight.
    std::vector<Marker> one_column;
    // The marker with red 108 belongs to an eighth cell, which a list of three does not have; 103
    // takes its place after the loop.
    for (const Marker& m : list_only)
        if (m.colour != SkinColor(108, 0, 0))
            one_column.push_back(m);
    one_column.push_back({"Snapshot reference", SkinColor(103, 0, 0)});
    skins.push_back({kSkinFontPopup, one_column});
    // The custom look page: its preview and the shadow's direction picture.
    skins.push_back({kSkinLookCustom, {{kWindowReference, 0x00FFFF}, {kWindowReference, 0x00FFFA}}});
    skins.push_back({140, {{kWindowReference, SkinColor(0, 255, 0)}, {kButtonReference, SkinColor(0, 0, 255)},
                           {"Snapshot reference", SkinColor(101, 0, 0)}}});
    Skin align{kSkinAlign, {{kWindowReference, SkinColor(0, 255, 0)}, {kButtonReference, 0xFF0000}}};
    // The colours run in steps of ten: g goes from 100 to 200, so the button marks run from
    // 0xFF6400 to 0xFFC800 and the window marks from 0x00FF64 to 0x00FFC8. g stays within one
    // byte, which keeps the sum from spilling into the neighbouring colour channel.
    for (int i = 0; i < 11; ++i) {
        const uint32_t g = uint32_t(100 + 10 * i) % 256;
        align.markers.push_back({kButtonReference, 0xFF0000u + (g << 8)});
        align.markers.push_back({kWindowReference, 0xFF00u + g});
    }
    skins.push_back(align);
    Skin place{kSkinJustify, {{kWindowReference, SkinColor(0, 255, 0)}}};
    // Ten button marks whose middle byte runs from 0 to 90, which is 0xFF0000 to 0xFF5A00.
    for (int i = 0; i < 10; ++i) place.markers.push_back({kButtonReference, 0xFF0000u + (uint32_t(10 * i) << 8)});
    skins.push_back(place);
    Skin text{kSkinTextJustify, {{kWindowReference, SkinColor(0, 255, 0)}}};
    for (int i = 0; i < 8; ++i) text.markers.push_back({kButtonReference, 0xFF0000u + (uint32_t(10 * i) << 8)});
    // Seven window marks from 0xFF6E, low byte 110, to 0xFFAA, low byte 170.
    for (int i = 0; i < 7; ++i) text.markers.push_back({kWindowReference, 0xFF6Eu + uint32_t(10 * i)});
    skins.push_back(text);
    skins.push_back({kSkinGradient, {{kWindowReference, SkinColor(0, 255, 0)}, {kButtonReference, 0xFF3200},
                                     {kButtonReference, 0xFF1400}, {kButtonReference, 0xFF6400}}});
    // These go to the background, button and picture skins by index. Each entry holds its own copy
    // of the grid list, so a colour added here is asked of that skin alone.
    for (int colour : {160, 140, 110, 170, 150, 130, 120}) skins[2].markers.push_back({kButtonReference, SkinColor(0, colour, 255)});
    for (int colour : {190, 160, 150, 140, 130, 120, 110, 170}) skins[3].markers.push_back({kButtonReference, SkinColor(0, colour, 255)});
    for (int grey : {50, 60, 70}) skins[3].markers.push_back({kWindowReference, SkinColor(grey, grey, grey)});
    skins[1].markers.push_back({kButtonReference, SkinColor(0, 110, 255)});
    for (int size_class : {1, 2, 3, 4}) {
        SkinManager manager;
        // 0 keeps skin files out of it, so that what is checked is the content of the library.
        manager.SetFileSkinsForTest(0);
        const auto library = ResourceLibrary::Open(resources::LibraryPath(SkinManager::SkinLibraryName(size_class)));
        ASSERT_TRUE(library) << size_class;
        manager.SetSkinLibraryForTest(library);
        for (const Skin& skin : skins) {
            // The manager holds one document, so all checks of a skin are finished before the next
            // number is requested.
            PhotoshopDoc* doc = manager.GetSkin(skin.number);
            ASSERT_NE(doc, nullptr) << skin.number << " at " << size_class;
            for (const char* layer : {"Background", "Normal", "Over", "Down", "Disabled"})
                EXPECT_GE(doc->FindLayerIndex(layer), 0) << layer << " of " << skin.number;
            for (const Marker& m : skin.markers) {
                RECT r{};
                ASSERT_TRUE(doc->GetColorRect(m.layer, m.colour, r)) << m.layer << " of " << skin.number;
                // GetColorRect also returns true when the layer exists but the colour does not,
                // leaving the rectangle empty. The width is therefore what proves the marker is
                // there; the assertion above covers just the layer.
                EXPECT_GT(r.right - r.left, 0) << std::hex << m.colour << " of " << std::dec << skin.number << " at " << size_class;
            }
        }
    }
}

// The album tabs and the look pages are toggles: each has a checked look. The look pages get
// their captions from the album, so the skin draws none into them, and no checked face under the
// pointer, which the album writes no caption into.
TEST(TitlerSkins, TogglesHaveACheckedLookAndTheLookPagesNoCaptionOfTheirOwn) {
    // These are colours in the button reference layer, the place of one toggle each.
    const std::vector<uint32_t> tabs = {SkinColor(0, 80, 255), SkinColor(0, 100, 255), SkinColor(0, 70, 255),
                                        SkinColor(0, 90, 255)};
    const std::vector<uint32_t> pages = {SkinColor(0, 150, 255), SkinColor(0, 110, 255), SkinColor(0, 60, 255)};
    // The editor's tabs and the toggles of its text and object bars (kinds, menu, styles, tools, modes,
    // group, align and the clipboard buttons).
    std::vector<uint32_t> editor = tabs;
    for (uint32_t bar : {0xFF0A00u, 0xFF1E00u, 0xFF1400u, 0xFFFA00u, 0xFF2800u, 0xFF0F00u, 0xFF1900u, 0xFF2300u,
                         0xFF6E00u, 0xFF7800u, 0xFF8C00u, 0xFF8200u, 0xFFA000u, 0xFF9600u, 0xFFAA00u, 0xFFB400u,
                         0xFFBE00u, 0xFFE600u, 0xFFDC00u, 0xFFD200u, 0xFFC800u})
        editor.push_back(bar);
    for (int size_class : {1, 2, 3, 4}) {
        SkinManager manager;
        manager.SetFileSkinsForTest(0);
        manager.SetSkinLibraryForTest(ResourceLibrary::Open(resources::LibraryPath(SkinManager::SkinLibraryName(size_class))));
        // Both editor shapes are held to the same 25 toggles, four tabs and 21 bar buttons; the
        // look skin has its three pages.
        for (const auto& [number, markers] : {std::pair{kSkinEditor, editor}, std::pair{kSkinEditorWide, editor},
                                              std::pair{kSkinLookStandard, pages}}) {
            PhotoshopDoc* doc = manager.GetSkin(number);
            ASSERT_NE(doc, nullptr) << number << " at " << size_class;
            for (uint32_t marker : markers) {
                RECT r{};
                ASSERT_TRUE(doc->GetColorRect(kButtonReference, marker, r));
                Dib checked, normal;
                // The cut is made at 32 bits to keep its alpha. A layer that exists but has
                // nothing painted at this place gives a fully transparent picture, which counts as
                // no checked look.
                EXPECT_TRUE(doc->GetLayerImage("Checked", checked, r, 32) && !checked.IsFullyTransparent())
                    << std::hex << marker << std::dec << " of " << number << " at " << size_class;
                if (number != kSkinLookStandard) continue;
                Dib checked_over;
                // Passes in two ways: no picture can be had from the layer, or the picture at this
                // place is fully transparent.
                EXPECT_FALSE(doc->GetLayerImage("Checked over", checked_over, r, 32) && !checked_over.IsFullyTransparent())
                    << std::hex << marker << std::dec << " at " << size_class;
                ASSERT_TRUE(doc->GetLayerImage("Normal", normal, r, 32));
                // Clear of the rounded corners, the middle row is the plain face.
                const int y = normal.Height() / 2;
                // For a face 100 wide this compares columns 25 to 74 with column 25. Just one row
                // is looked at, so a face shaded from top to bottom still passes, while the
                // strokes of a caption would break the row.
                for (int x = normal.Width() / 4; x < normal.Width() * 3 / 4; ++x)
                    ASSERT_EQ(normal.GetPixelValue(x, y), normal.GetPixelValue(normal.Width() / 4, y))
                        << "caption ink at " << x << " of " << std::hex << marker << std::dec << " at " << size_class;
            }
        }
    }
}

TEST(TitlerSkins, TheControlsScreenSizeClassNamesTheLibrary) {
    // Classes 1 to 4 have a library each. The last two rows show that a number outside them, such
    // as 0 or a width in pixels, falls back to the library of class 2.
    const std::pair<int, const char*> table[] = {
        {1, "KiroRes800"}, {2, "KiroRes1024"}, {3, "KiroRes1280"}, {4, "KiroRes1600"}, {0, "KiroRes1024"}, {1920, "KiroRes1024"}};
    for (const auto& [size_class, name] : table) EXPECT_EQ(name, SkinManager::SkinLibraryName(size_class)) << size_class;
}

// A control started again at another screen size draws with that size's skins, not the ones
// read for the first.
TEST(TitlerSkins, AControlStartedAtAnotherSizeReadsThatSizesSkins) {
    // The size class is static, so the value found here is put back at the end.
    const int before = SkinManager::ScreenSizeClass();
    SkinManager manager;
    manager.SetFileSkinsForTest(0);
    SkinManager::SetScreenSizeClass(1);
    PhotoshopDoc* small = manager.GetSkin(kSkinEditor);
    ASSERT_NE(small, nullptr);
    // The width is copied out now because the manager holds one document, and the next GetSkin
    // replaces it.
    const int small_width = small->Width();
    SkinManager::SetScreenSizeClass(2);
    PhotoshopDoc* large = manager.GetSkin(kSkinEditor);
    ASSERT_NE(large, nullptr);
    EXPECT_GT(large->Width(), small_width);
    // The number requested was the same both times; the second read comes from the change of size
    // class alone.
    EXPECT_EQ(manager.ReadCount(), 2);
    SkinManager::SetScreenSizeClass(before);
}

TEST(TitlerSkins, ASkinLibraryWithoutTheEditorsSkinIsReportedInABox) {
    const auto chain = resources::Chain();
    // With just the language library in the chain, an editor skin found below cannot have come
    // from the chain. The old chain is kept in a local and set again at the end.
    resources::SetChain({ResourceLibrary::Open(resources::LibraryPath("FaceResUS"))});
    SkinManager manager;
    manager.SetFileSkinsForTest(0);
    // Collects the message boxes and answers them, so that the failing load below does not wait
    // for a person.
    fw::test::AnsweredBoxes answered;
    EXPECT_TRUE(manager.LoadSkinLibrary()) << "the library of the control's size holds the editor's skin";
    EXPECT_TRUE(answered.shown.empty());
    ASSERT_NE(manager.GetSkin(kSkinEditor), nullptr);

    // The language library holds strings and dialogs, and no skin.
    manager.SetSkinLibraryForTest(ResourceLibrary::Open(resources::LibraryPath("FaceResUS")));
    EXPECT_FALSE(manager.LoadSkinLibrary());
    ASSERT_EQ(1u, answered.shown.size());
    EXPECT_EQ("Unable to load skin library", answered.shown[0].text);
    EXPECT_EQ(manager.GetSkin(kSkinEditor), nullptr) << "the skin read before is forgotten";
    resources::SetChain(chain);
}

TEST(TitlerSkins, TheWideAspectReadsTheWideEditorSkinAndSameNumbersAreReused) {
    SkinManager manager;
    manager.SetFileSkinsForTest(0);
    manager.SetSkinLibraryForTest(ResourceLibrary::Open(resources::LibraryPath(SkinManager::SkinLibraryName(2))));
    SkinManager::SetAspect(1);
    ASSERT_NE(manager.GetSkin(kSkinEditor), nullptr);
    // CurrentNumber gives the number that was really read after the aspect was applied, not the
    // one requested.
    EXPECT_EQ(manager.CurrentNumber(), kSkinEditorWide);
    SkinManager::SetAspect(0);
    ASSERT_NE(manager.GetSkin(kSkinButton), nullptr);
    ASSERT_NE(manager.GetSkin(kSkinButton), nullptr);
    // The wide editor and the button are one read each; the second request for the button adds
    // none.
    EXPECT_EQ(manager.ReadCount(), 2);
    ASSERT_NE(manager.GetSkin(kSkinBackground), nullptr);
    EXPECT_EQ(manager.CurrentNumber(), kSkinBackground);
    EXPECT_EQ(manager.ReadCount(), 3);
    // A number that no library holds gives no document.
    EXPECT_EQ(manager.GetSkin(9999), nullptr);
}

TEST(TitlerSkins, TheVariantsPopUpShowsAllEightVariantsOfAFamilyWithoutScrolling) {
    fw::test::StartTestUi();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Variants", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 260), nullptr, 0));
    for (int size_class : {1, 2, 3, 4}) {
        // The lists draw from the shared manager, so the library has to be set there and not in a
        // local one.
        GetSkinManager()->SetFileSkinsForTest(0);
        GetSkinManager()->SetSkinLibraryForTest(
            ResourceLibrary::Open(resources::LibraryPath(SkinManager::SkinLibraryName(size_class))));
        // Forgets the document of the round before, so that both lists below are laid out from the
        // skin of this size.
        GetSkinManager()->Reset();
        XImageListCtrl list;
        ASSERT_TRUE(list.Create(&parent, 3095, kSkinLookVariants, nullptr, false)) << size_class;
        // The product is compared because the columns and rows may differ between the sizes, as
        // long as eight cells fit.
        EXPECT_EQ(8, list.Columns() * list.Rows()) << size_class;
        list.DestroyWindow();
        // The font popup: one typeface a row.
        XImageListCtrl fonts;
        ASSERT_TRUE(fonts.Create(&parent, 3095, kSkinFontPopup, nullptr, true)) << size_class;
        EXPECT_EQ(1, fonts.Columns()) << size_class;
        EXPECT_EQ(3, fonts.Rows()) << size_class;
        // Four items are one more than the three rows in view.
        fonts.SetItemCount(4);
        Dib sample;
        // The row picture is made at the thumbnail size the list reports, which changes with the
        // skin.
        ASSERT_TRUE(sample.Create(fonts.ThumbWidth(), fonts.ThumbHeight(), 32));
        EXPECT_TRUE(fonts.SetItemImage(0, &sample)) << "a row's picture at size class " << size_class;
        fonts.DestroyWindow();
    }
    parent.DestroyWindow();
    // Back to the control's own skins for the tests that follow.
    GetSkinManager()->UseOwnSkinLibrary();
}

TEST(TitlerSkins, ThePictureAlbumsListIsFourByTwoAndScrolls) {
    fw::test::StartTestUi();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Album", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 320), nullptr, 0));
    GetSkinManager()->SetFileSkinsForTest(0);
    GetSkinManager()->SetSkinLibraryForTest(ResourceLibrary::Open(resources::LibraryPath(SkinManager::SkinLibraryName(2))));
    XImageListCtrl list;
    ASSERT_TRUE(list.Create(&parent, 3095, kSkinPicture));
    EXPECT_EQ(list.Columns(), 4);
    EXPECT_EQ(list.Rows(), 2);
    // Nine pictures in four columns make three rows, one more than the two in view.
    list.SetItemCount(9);
    Dib picture;
    ASSERT_TRUE(picture.Create(list.PictureRect().right - list.PictureRect().left,
                               list.PictureRect().bottom - list.PictureRect().top, 24));
    picture.Set(RGB(230, 120, 40));
    // GetNextToLoad is asked again after each picture and turns negative when none is left. The
    // loop ends because giving an item its picture takes it off that list.
    for (int i = list.GetNextToLoad(); i >= 0; i = list.GetNextToLoad()) list.SetItemImage(i, &picture);
    list.SelectItem(1, false);
    // Five rows are requested but there is only one to scroll, so the list stops with row 1 on
    // top. The first item in view is then 4, and the last is 8, the end of the list, although the
    // page has room up to 11.
    list.ScrollRows(5);
    EXPECT_EQ(list.FirstVisible(), 4);
    EXPECT_EQ(list.LastVisible(), 8);
    // The windows paint and the waiting messages are handled before the picture is taken, so it
    // shows the scrolled state.
    list.UpdateWindow();
    parent.UpdateWindow();
    fw::PumpPending();
    const auto shot = fw::test::ProcessHome().MakeFolder("album") / "picture_album.png";
    EXPECT_TRUE(fw::ui::SaveWindowPicture(parent.m_hWnd, shot.string()));
    // A rough check that a real picture was written, not an empty file.
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
    list.DestroyWindow();
    parent.DestroyWindow();
    // Back to the control's own skins for the tests that follow.
    GetSkinManager()->UseOwnSkinLibrary();
}

}  // namespace
}  // namespace fw::titler
