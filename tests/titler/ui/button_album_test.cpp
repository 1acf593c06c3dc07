/*
 * Works the album of button pictures against an open document, from its list of files to the
 * layers and settings it changes. The fixture writes a skin and a folder of pictures and points
 * the button path at that folder before the album is created, so the list holds just these files.
 * The tests select items, double-click cells or send the album its control messages, then read the
 * current layer, the selected button and the control settings. Changes made outside the album,
 * undo among them, reach its controls through Update.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "components/imaging/file_dib.h"
#include "editor_documents.h"
#include "panel_skins.h"
#include "support/test_home.h"
#include "titler/control/control_settings.h"
#include "titler/klang/frame.h"
#include "titler/model/button_info.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/look.h"
#include "titler/model/menu_buttons.h"
#include "titler/model/texture.h"
#include "titler/ui/albums/button_album.h"

namespace fw::titler {
namespace {

struct ButtonAlbum : test::EditorDocuments {
    void SetUp() override {
        OpenDocuments(true);
        skins = fw::test::ProcessHome().MakeFolder("button_album_skins");
        auto layers = test::PanelBase(240, 200, SkinColor(150, 255, 0));
        layers[0].Fill(RECT{0, 0, 1, 1}, SkinColor(0, 255, 0));
        // Browse, highlights, the three styles, the two colours and the link box.
        test::AddButtons(layers, 240, 200, 4,
                         {SkinColor(0, 190, 255), SkinColor(0, 160, 255), SkinColor(0, 150, 255),
                          SkinColor(0, 140, 255), SkinColor(0, 130, 255), SkinColor(0, 120, 255),
                          SkinColor(0, 110, 255), SkinColor(0, 170, 255)});
        test::AddGrid(layers, 240, 200, 4, 30, 4, 2);
        test::WriteSkin(skins, kSkinButton, 240, 200, layers);
        // The folder and the switch are set before Reset, so that the panels made afterwards load
        // the skin just written. TearDown sets the switch to -1 and resets again.
        GetSkinManager()->SetSkinFolderForTest(skins.string());
        GetSkinManager()->SetFileSkinsForTest(1);
        GetSkinManager()->Reset();
        ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Library", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr,
                                    0));
        pictures = fw::test::ProcessHome().MakeFolder("button_album_pictures");
        // The names matter as much as the pictures: the first two hold words that choose a link,
        // the third holds none.
        for (const char* name : {"NextArrow.bmp", "Frame_left.bmp", "Plain.bmp"}) {
            fw::imaging::FileDib dib;
            ASSERT_TRUE(dib.Create(64, 48, 24));
            // At 24 bits a row of 64 pixels has 192 bytes of colour. Filling them with one value
            // gives an even grey, enough for a file that only has to load.
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64 * 3; ++x)
                    dib.RowAddress(y)[x] = 200;
            ASSERT_TRUE(dib.SaveToFile((pictures / name).string()));
        }
        // This one has a picture's extension but no picture in it. It is listed like the others,
        // and the failure shows only when a button is to be made from it.
        std::ofstream(pictures / "Broken.bmp") << "not a picture";
        // This has to come before CreateContents, which fills the list from the path.
        GetControlSettings().SetButtonPath((pictures / "*.*").string());
        album = std::make_unique<KiroButtonAlbum>(&parent);
        album->CreateFromTemplate(WS_CHILD | WS_VISIBLE, false, &parent);
        ASSERT_TRUE(album->CreateContents());
        album->Show(true);
    }
    void TearDown() override {
        // The album is a child of parent, so it goes first, while its parent window still exists.
        album.reset();
        parent.DestroyWindow();
        GetSkinManager()->SetFileSkinsForTest(-1);
        GetSkinManager()->Reset();
        CloseDocuments();
    }
    // Looks the row up by its text, so the tests do not depend on the order in which the folder is
    // listed. A name that is not there gives -1.
    int Item(const std::string& name) {
        for (int i = 0; i < album->List().GetItemCount(); ++i)
            if (album->List().GetItemText(i) == name)
                return i;
        return -1;
    }
    // The button made last is the current layer.
    RECTANGLE* LastShape() { return dynamic_cast<RECTANGLE*>(graphic.GetCurrentLayer()); }
    // Packs the message as a control's notification, with the id in the low word and the code in
    // the high word. No control handle is passed, so the album has to go by the id.
    void Command(UINT id, UINT code = BN_CLICKED) { album->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); }
    // The pointer's messages of a double click, as the grid receives them.
    void DoubleClick(POINT at) {
        const LPARAM where = MAKELPARAM(at.x, at.y);
        CWnd& grid = album->List();
        grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, where);
        grid.SendMessage(WM_LBUTTONUP, 0, where);
        grid.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, where);
        grid.SendMessage(WM_LBUTTONUP, 0, where);
    }

    std::filesystem::path skins, pictures;
    CWnd parent;
    std::unique_ptr<KiroButtonAlbum> album;
};

TEST(MenuButtonFiles, TheFileNameGivesTheLink) {
    // The cases also fix which word wins. Frame_left.bmp becomes a thumbnail although it contains
    // left, and left.jpg alone means previous. Letter case is ignored, as RIGHT.bmp shows, and the
    // frames folder in the last path has no say because only the file's own name counts.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"NextArrow.bmp", kButtonNext}, {"Frame_left.bmp", kButtonThumbnail}, {"PrevPage.tga", kButtonPrevious},
        {"left.jpg", kButtonPrevious}, {"RIGHT.bmp", kButtonNext},           {"Root.bmp", kButtonRoot},
        {"Star.bmp", kButtonOrdinary}, {"/home/frames/star.bmp", kButtonOrdinary}};
    for (const auto& [name, type] : cases)
        EXPECT_EQ(type, ButtonTypeOfFile(name)) << name;
}

TEST_F(ButtonAlbum, PicturesBecomeButtonsLinkedByTheirNamesEachOneUndoStep) {
    // Three pictures and the broken file make four rows.
    ASSERT_EQ(4, album->List().GetItemCount());
    // Nothing selected: the first style and no link.
    EXPECT_EQ(0, album->ShownHighlightMode());
    EXPECT_EQ(0, album->ShownLinkItem());
    EXPECT_TRUE(album->ModeButton(0).IsChecked());
    const ScreenBox& screen = GetScreenBox();
    const std::pair<const char*, std::int32_t> cases[] = {
        {"NextArrow.bmp", kButtonNext}, {"Frame_left.bmp", kButtonThumbnail}, {"Plain.bmp", kButtonOrdinary}};
    // A running count: each pass raises it by one and expects the document to have grown by
    // exactly that layer.
    int layers = graphic.GetLayerCount();
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        album->List().SelectItem(Item(name), false);
        ASSERT_TRUE(album->ApplySelectedToDocument());
        ASSERT_EQ(++layers, graphic.GetLayerCount());
        RECTANGLE* shape = LastShape();
        ASSERT_TRUE(shape);
        auto* record = dynamic_cast<BUTTON_INFO*>(shape->GetButtonInfo());
        ASSERT_TRUE(record);
        EXPECT_EQ(type, record->GetButtonType());
        // The picture is held as the shader of the look's first detail, a texture whose name is
        // the full path of the file.
        auto* texture = dynamic_cast<TEXTURE*>(shape->GetLook(false)->GetDetail(0)->shader.get());
        ASSERT_TRUE(texture);
        EXPECT_EQ((pictures / name).string(), texture->Name());
        // Drawn for a 2560-wide frame, centred.
        EXPECT_NEAR(64 * (screen.right - screen.left) / 2560, shape->GetBox().Width(), 1e-9);
        // The centre goes through the global matrix, so the check holds whether the position is
        // kept in the box or in the transform.
        EXPECT_NEAR(0, shape->GetGlobalMatrix().Apply(shape->GetBox().Center()).x, 1e-9);
    }
    k_execute("undo");
    // Only the last of the three buttons goes. The failed attempt with the broken file below is
    // measured against this same count.
    EXPECT_EQ(layers - 1, graphic.GetLayerCount()) << "each button is one undo step";
    // A file that is no picture makes nothing.
    album->List().SelectItem(Item("Broken.bmp"), false);
    EXPECT_FALSE(album->ApplySelectedToDocument());
    EXPECT_EQ(layers - 1, graphic.GetLayerCount());
}

TEST_F(ButtonAlbum, ADoubleClickOnAPictureAddsAButtonOnlyWhileNothingIsSelected) {
    const int item = Item("NextArrow.bmp");
    ASSERT_GE(item, 0);
    const RECT cell = album->List().CellRect(item);
    const POINT centre{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    const int layers = graphic.GetLayerCount();
    DoubleClick(centre);
    ASSERT_EQ(layers + 1, graphic.GetLayerCount());
    auto* record = dynamic_cast<BUTTON_INFO*>(LastShape()->GetButtonInfo());
    ASSERT_TRUE(record);
    EXPECT_EQ(kButtonNext, record->GetButtonType());
    // The setting held the folder with a pattern until now; the double click replaced it with the
    // full path of the chosen file.
    EXPECT_EQ((pictures / "NextArrow.bmp").string(), GetControlSettings().GetButtonPath());
    // The new button is selected: a second double click adds nothing.
    DoubleClick(centre);
    EXPECT_EQ(layers + 1, graphic.GetLayerCount());
}

TEST_F(ButtonAlbum, TheControlsFollowTheSelectedButtonAndChangeItByCommand) {
    // The button is made through the document and not through the album, so the controls show it
    // only after Update.
    ASSERT_TRUE(graphic.AddMenuButtonFromFile((pictures / "NextArrow.bmp").string()));
    ASSERT_TRUE(KiroButtonAlbum::SelectedButton());
    album->Update();
    // Item 4 of the link box stands for next and item 5 for root, as the change below shows.
    EXPECT_EQ(4, album->ShownLinkItem());
    EXPECT_EQ(4, album->LinkBox().GetCurSel());
    EXPECT_TRUE(album->ModeButton(kHighlightAlpha).IsChecked());
    EXPECT_FALSE(album->ModeButton(0).IsChecked());

    // Setting the selection from code sends no notification, so CBN_SELCHANGE follows by hand, as
    // it would after a user's choice.
    album->LinkBox().SetCurSel(5);
    Command(KiroButtonAlbum::kLinkBox, CBN_SELCHANGE);
    EXPECT_EQ(kButtonRoot, KiroButtonAlbum::SelectedButton()->GetButtonType());
    EXPECT_EQ(5, album->ShownLinkItem());
    // The ids of the style buttons run on from kHighlightMode0, so adding 2 reaches style 2.
    Command(KiroButtonAlbum::kHighlightMode0 + 2);
    EXPECT_EQ(2, KiroButtonAlbum::SelectedButton()->GetHighlightType());
    EXPECT_TRUE(album->ModeButton(2).IsChecked());
    EXPECT_FALSE(album->ModeButton(kHighlightAlpha).IsChecked());

    // The two changes come back in reverse order, first the highlight style and then the link,
    // which shows that each was a step of its own.
    k_execute("undo");
    album->Update();
    EXPECT_EQ(kHighlightAlpha, KiroButtonAlbum::SelectedButton()->GetHighlightType());
    EXPECT_TRUE(album->ModeButton(kHighlightAlpha).IsChecked());
    k_execute("undo");
    album->Update();
    EXPECT_EQ(kButtonNext, KiroButtonAlbum::SelectedButton()->GetButtonType());
    EXPECT_EQ(4, album->LinkBox().GetCurSel());

    // The highlights switch is the control's setting.
    const std::int32_t shown = GetControlSettings().GetShowButtonHighlights();
    // Sent twice, so that the setting ends as it began. The expected values are derived from the
    // first reading, and the test works from either state.
    Command(KiroButtonAlbum::kShowHighlights);
    EXPECT_EQ(shown ? 0 : 1, GetControlSettings().GetShowButtonHighlights());
    EXPECT_EQ(shown == 0, album->ShowHighlightsButton().IsChecked());
    Command(KiroButtonAlbum::kShowHighlights);
    EXPECT_EQ(shown, GetControlSettings().GetShowButtonHighlights());
}

}  // namespace
}  // namespace fw::titler
