/*
 * Tests the custom look panel by comparing its rows with the current look while sliders are
 * dragged and numbers are typed. The fixture opens a document, gives it a known look, empties the
 * undo history and builds the panel from a skin it writes itself. Changes made through the panel
 * arrive in the style's look and, where text is selected, in the rendered title. Many tests then
 * walk the undo history back, since a drag or a typed number has to be exactly one step. Commands
 * run outside the panel are followed by Refresh before its rows are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "panel_skins.h"
#include "editor_documents.h"
#include "platform/text/resource_library.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"
#include "support/display_test.h"
#include "support/test_home.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"
#include "titler/render/fbuf.h"
#include "titler/render/pixel.h"
#include "titler/render/renderer.h"
#include "titler/ui/panels/custom_look_panel.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {
namespace {

using test::SkinLayer;

// The size of the skin, in pixels. All the rectangles in WriteCustomSkin are given within it.
constexpr int kW = 300, kH = 200;
constexpr uint32_t kSliderThumbs[] = {0xFF3C00, 0xFF4600, 0xFF8200, 0xFF8C00, 0xFFC800};

// Writes a skin of flat rectangles. In the two reference layers colours mark the areas, while
// Normal fills the same button rectangles in plain greys. An area moved in one of these layers has
// to move in the others too.
void WriteCustomSkin(const std::filesystem::path& folder) {
    SkinLayer window("Window reference", kW, kH);
    window.Fill(RECT{0, 0, kW, kH}, 0x00FFD2);
    window.Fill(RECT{200, 10, 290, 60}, 0x00FFFF);
    window.Fill(RECT{200, 70, 240, 110}, 0x00FFFA);
    window.Fill(RECT{4, 4, 60, 16}, 0x00FF5A).Fill(RECT{4, 60, 60, 72}, 0x00FF50).Fill(RECT{4, 116, 60, 128}, 0x00FF46);
    SkinLayer buttons("Button reference", kW, kH);
    SkinLayer normal("Normal", kW, kH);
    for (int i = 0; i < 5; ++i) {
        // Both runs step by 10 in the lowest byte, from 0x64 to 0x8C here and from 0x14 to 0x3C
        // below. The three fills above take 0x46, 0x50 and 0x5A between them, so no two areas of
        // this layer share a colour.
        window.Fill(RECT{150, 20 + 28 * i, 190, 34 + 28 * i}, 0x00FF64 + uint32_t(10 * i));
        window.Fill(RECT{60, 20 + 28 * i, 140, 34 + 28 * i}, 0x00FF14 + uint32_t(10 * i));
        // A thumb 10 wide in an area 80 wide leaves 70 pixels to travel. Over widths from 0 to 10
        // that is 7 pixels each, and the drag tests count on it.
        buttons.Fill(RECT{60, 20 + 28 * i, 70, 34 + 28 * i}, kSliderThumbs[i]);
        normal.Fill(RECT{60, 20 + 28 * i, 70, 34 + 28 * i}, 0xDDDDDD);
    }
    int x = 4;
    // x runs on through all three groups, giving 15 buttons 18 apart, the last from 256 to 272.
    for (uint32_t group : {0xFFD200u, 0xFF9600u, 0xFF5000u})
        for (int k = 0; k < 5; ++k, x += 18) {
            // The shift puts the step of 10 into the green byte, so the first group goes from
            // 0xFFD200 to 0xFFFA00. None of the 15 colours meets one of the slider thumbs.
            buttons.Fill(RECT{x, 166, x + 16, 180}, group + (uint32_t(10 * k) << 8));
            normal.Fill(RECT{x, 166, x + 16, 180}, 0x393E4A);
        }
    for (int i = 0; i < 8; ++i) {
        // Here green grows by 5, from 0xFF1400 to 0xFF3700, just short of the first thumb's
        // 0xFF3C00.
        buttons.Fill(RECT{4 + 18 * i, 184, 20 + 18 * i, 198}, 0xFF1400 + uint32_t(i) * 0x500);
        normal.Fill(RECT{4 + 18 * i, 184, 20 + 18 * i, 198}, 0x393E4A);
    }
    SkinLayer background("Background", kW, kH);
    background.Fill(RECT{0, 0, kW, kH}, 0x2A2320);
    std::vector<SkinLayer> layers{window, buttons, background, normal};
    for (int i = 1; i <= 8; ++i) {
        SkinLayer shadow("Shadow " + std::to_string(i), kW, kH);
        // Each layer has its bar 4 pixels further right. The eighth covers 232 to 236 and stays
        // within the area from 200 to 240 marked in the window layer.
        shadow.Fill(RECT{200 + 4 * i, 70, 204 + 4 * i, 110}, 0xA8C62F);
        layers.push_back(shadow);
    }
    test::WriteSkin(folder, kSkinLookCustom, kW, kH, layers);
}

struct CustomLook : test::EditorDocuments {
    void SetUp() override {
        OpenDocuments(true);
        // Colour components run to 100 here: a yellow face, a blue edge of width 2 and a black
        // shadow. The tests take width 2, distance 6 and direction 111 as their starting point,
        // and EdgePixels relies on the edge being the only blue.
        k_execute("look_replace (look (face (rgb 100. 100. 0.)) (edge (rgb 0. 0. 100.) size=2.) "
                  "(shadow (rgb 0. 0. 0.) distance=6. direction=111.))");
        // The history is emptied after the look is set, so that undo in a test can never go back
        // past this look.
        undoer.Reset();
        undoer.Enable();
        folder = fw::test::ProcessHome().MakeFolder("custom_look_skins");
        WriteCustomSkin(folder);
        GetSkinManager()->SetSkinFolderForTest(folder.string());
        GetSkinManager()->SetFileSkinsForTest(1);
        GetSkinManager()->Reset();
        ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Album", WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 220), nullptr, 0));
        panel.CreateFromTemplate(WS_CHILD, false, &parent);
        ASSERT_TRUE(panel.CreateSkinControls());
        panel.ShowPanel(true);
    }
    void TearDown() override {
        // Destroying the parent takes the panel's window with it, before the skins are reset and
        // the documents closed.
        parent.DestroyWindow();
        GetSkinManager()->SetFileSkinsForTest(-1);
        GetSkinManager()->Reset();
        CloseDocuments();
    }
    // A field of `text` in the middle of the title, its letters selected as the panel's changes
    // find them.
    FIELD* AddSelectedText(const std::string& text) {
        // The field is handed to the document's root by Attach, and the pointer returned to the
        // caller is not an owner.
        auto* field = new FIELD;
        // The temporary KPTR holds the font until the end of the statement, so the raw pointer
        // stays good for the whole call. The box below is passed in the same way.
        field->SetFont(KPTR<FONT>(new FONT("Arial", 120)).get());
        field->SetFbox(KPTR<FBOX>(new FBOX(-300, 120, 300, -120)).get());
        graphic.GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText(text);
        field->Reformat();
        // Selecting comes last because the letters exist only once the text has been filled in.
        k_execute("select all");
        return field;
    }
    // Looked up afresh on each call, since look_replace and undo can put other details into the
    // look and a kept pointer would go stale. The result is null when the look has no edge.
    EDGE* Edge() { return dynamic_cast<EDGE*>(style.LookSlot()->FindDetail(KTag("edg "))); }

    std::filesystem::path folder;
    CWnd parent;
    KiroLookCustom panel;
};

TEST_F(CustomLook, TheRowsShowTheCurrentLook) {
    EXPECT_EQ(2, panel.NumberValue(KiroLookCustom::kEdgeWidth));
    EXPECT_EQ(6, panel.NumberValue(KiroLookCustom::kShadowDistance));
    EXPECT_EQ(2, panel.CurrentDirection()) << "111 degrees is direction 2";
    // Row 1 is the edge, between the face in row 0 and the shadow in row 2. A plain rgb edge puts
    // its group in colour mode.
    EXPECT_EQ(LookSourceGroup::kColour, panel.Group(1).mode);
    EXPECT_TRUE(panel.RowEnabled(1));
}

// Pixels of the title's picture in the edge's blue.
int EdgePixels(KGEN_DOC* graphic) {
    const ScreenBox& screen = GetScreenBox();
    // The whole screen box is drawn into a fixed 360 by 288 pixels, so the counts of two calls can
    // be compared directly.
    KPTR<FBUF> picture = RenderToBuffer(graphic, DBOX{screen.left, screen.top, screen.right, screen.bottom},
                                        RECT{0, 0, 360, 288}, kClientOutput, kRenderForeground);
    int count = 0;
    for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x) {
            const std::uint32_t p = picture->Row(y)[x];
            // The yellow face and the black shadow have no blue, and pixels blended with either
            // fall outside the limits. Only nearly pure edge is counted.
            if (PixelAlpha(p) > 200 && PixelBlue(p) > 200 && PixelRed(p) < 60)
                ++count;
        }
    return count;
}

// Drags the slider's thumb by the given steps of the mouse, from the middle of the thumb, and
// lets go after the last one.
void DragThumb(Slider& slider, std::initializer_list<int> moves) {
    // The grip is measured once, before the press, because the thumb moves during the drag. Every
    // offset is taken from this point and not from the move before: {7, 14} ends 14 pixels away,
    // not 21.
    const RECT thumb = slider.ThumbRect();
    const POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    input::Press(slider.m_hWnd, grip);
    // Waiting messages are handled after each step, so the panel reacts to every move by itself.
    PumpPending();
    int x = grip.x;
    for (int dx : moves) {
        input::MoveTo(slider.m_hWnd, POINT{x = grip.x + dx, grip.y});
        PumpPending();
    }
    input::Release(slider.m_hWnd, POINT{x, grip.y});
    PumpPending();
}

TEST_F(CustomLook, DraggingTheEdgeWidthSliderChangesTheTextLiveInOneUndoStep) {
    AddSelectedText("Hello");
    // The fixture set this look before there was any text. It is applied again now that letters
    // are selected, and the later Reset keeps both preparations out of the history.
    k_execute("look_replace (look (face (rgb 100. 100. 0.)) (edge (rgb 0. 0. 100.) size=2.) "
              "(shadow (rgb 0. 0. 0.) distance=6. direction=111.))");
    panel.Refresh();
    undoer.Reset();
    const int thin = EdgePixels(&graphic);
    EXPECT_GT(thin, 50) << "the text shows its edge";
    Slider& slider = panel.AmountSlider(KiroLookCustom::kEdgeWidth);
    ASSERT_EQ(7, slider.Travel() / 10) << "the track gives each width 7 pixels";
    // The text follows the thumb while it is held.
    std::vector<double> seen;
    const RECT thumb = slider.ThumbRect();
    const POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    input::Press(slider.m_hWnd, grip);
    PumpPending();
    // From width 2, at 7 pixels each, the offsets give 2+1, 2+5, 2+3 and 2+2. Going up and then
    // back shows that the value follows the thumb both ways.
    for (int dx : {7, 35, 21, 14}) {
        input::MoveTo(slider.m_hWnd, POINT{grip.x + dx, grip.y});
        PumpPending();
        // A missing edge is noted as -1, which fails the comparison below without reading through
        // null.
        seen.push_back(Edge() ? Edge()->size : -1);
    }
    EXPECT_EQ((std::vector<double>{3, 7, 5, 4}), seen);
    EXPECT_EQ(4, panel.NumberValue(KiroLookCustom::kEdgeWidth));
    // The button is still down here, so the wider edge was drawn before the release.
    EXPECT_GT(EdgePixels(&graphic), thin * 3 / 2) << "the selected text is drawn with the wider edge while dragging";
    input::Release(slider.m_hWnd, POINT{grip.x + 14, grip.y});
    PumpPending();
    EXPECT_EQ(4.0, Edge()->size);

    ASSERT_TRUE(undoer.CanUndo());
    k_execute("undo");
    EXPECT_EQ(2.0, Edge()->size);
    EXPECT_EQ(thin, EdgePixels(&graphic)) << "undo gives the text its thin edge back";
    // The widths 3, 7 and 5 passed on the way must leave no steps behind.
    EXPECT_FALSE(undoer.CanUndo()) << "the whole drag is one step";
    k_execute("redo");
    EXPECT_EQ(4.0, Edge()->size) << "redo gives the width the drag ended on";
}

TEST_F(CustomLook, EachDragAndEachTypedWidthIsAStepOfItsOwn) {
    panel.Refresh();
    undoer.Reset();
    Slider& slider = panel.AmountSlider(KiroLookCustom::kEdgeWidth);
    DragThumb(slider, {7, 14});  // 2 -> 4
    panel.NumberBox(KiroLookCustom::kEdgeWidth).SetValue(6);
    // This message makes the panel take the number. The ids of the boxes follow kFirstNumber in
    // the order of the amounts.
    panel.SendMessage(kMsgEditAccepted, KiroLookCustom::kFirstNumber + KiroLookCustom::kEdgeWidth, 0);
    DragThumb(slider, {7, 21});  // 6 -> 9
    DragThumb(slider, {-7});     // 9 -> 8
    ASSERT_EQ(8.0, Edge()->size);
    // From 8 the undos lead through the value before each change. Two drags in a row stay two
    // steps, though they change the same amount.
    for (double expected : {9.0, 6.0, 4.0, 2.0}) {
        ASSERT_TRUE(undoer.CanUndo());
        k_execute("undo");
        EXPECT_EQ(expected, Edge()->size);
    }
    EXPECT_FALSE(undoer.CanUndo());
}

TEST_F(CustomLook, ATypedWidthIsTakenWholeWhileTheSliderStopsAtItsEnd) {
    panel.NumberBox(KiroLookCustom::kEdgeWidth).SetValue(25);
    panel.SendMessage(kMsgEditAccepted, KiroLookCustom::kFirstNumber + KiroLookCustom::kEdgeWidth, 0);
    ASSERT_TRUE(Edge());
    EXPECT_EQ(25.0, Edge()->size);
    // The slider can only show its limit of 10, while the look holds 25, so the look's width must
    // not be read back from the slider.
    EXPECT_EQ(10, panel.SliderValue(KiroLookCustom::kEdgeWidth));
}

// The panel hands the focus back to the view once a typed amount is taken; here the album stands
// for the view.
struct FocusReturnsTo {
    // The return window is a setting shared by the panels. Clearing it in the destructor also
    // covers a test that an ASSERT leaves early.
    explicit FocusReturnsTo(CWnd* view) { SetFocusReturnWindow(view); }
    ~FocusReturnsTo() { SetFocusReturnWindow(nullptr); }
};

// A width typed and left with Tab (into the next box, which loses the focus to the view at once)
// or with Enter is one undo step: one undo gives the old width back.
TEST_F(CustomLook, AWidthTypedAndLeftWithTabOrEnterIsOneUndoStep) {
    FocusReturnsTo view(&parent);
    // Both passes start from width 2, because the undo at the end of the first restores it and
    // Refresh brings the panel up to date.
    for (const bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "Tab");
        panel.Refresh();
        undoer.Reset();
        panel.NumberBox(KiroLookCustom::kEdgeWidth).SetFocus();
        input::Type("25");
        PumpPending();
        // Enter goes through as a key. For Tab the focus is moved by hand to the next box, and
        // leaving the edge box is what takes the number.
        if (enter)
            input::Key(VK_RETURN);
        else
            panel.NumberBox(KiroLookCustom::kEdgeSoftness).SetFocus();
        PumpPending();
        ASSERT_TRUE(Edge());
        EXPECT_EQ(25.0, Edge()->size);
        ASSERT_TRUE(CWnd::GetFocus());
        EXPECT_EQ(parent.m_hWnd, CWnd::GetFocus()->m_hWnd) << "the focus went back to the view";
        k_execute("undo");
        EXPECT_EQ(2.0, Edge()->size) << "one undo takes the typed width back";
        // Taking the number also moves the focus, and that second loss of focus must not record
        // the same width again.
        EXPECT_FALSE(undoer.CanUndo());
    }
}

// The same with the keys of a real display, typed by an outside tool, and Tab moved on by the
// toolkit's own focus chain.
FW_DISPLAY_TEST_F(CustomLook, AWidthTypedAndTabbedOnTheDisplayIsOneUndoStep) {
    if (!fw::test::DisplayReady()) GTEST_SKIP() << "needs a display and xdotool";
    FocusReturnsTo view(&parent);
    parent.SetWindowText("Custom look typed on the display");
    // The window reaches the display once the loop has run.
    ASSERT_TRUE(fw::test::FocusWindow("Custom look typed on the display", [] { PumpPending(); }));
    parent.SetFocus();
    PumpPending();
    panel.Refresh();
    undoer.Reset();
    XEditInteger& width = panel.NumberBox(KiroLookCustom::kEdgeWidth);
    width.SetFocus();
    const auto focused = [](CWnd& window) { return CWnd::GetFocus() && CWnd::GetFocus()->m_hWnd == window.m_hWnd; };
    // The focus arrives with the display's events, so the test waits up to two seconds for it. The
    // outside tool types into whatever has the focus, and the keys would go astray if it started
    // earlier.
    ASSERT_TRUE(fw::test::PumpUntil([&] { return focused(width); }, 2000));
    ASSERT_EQ(fw::test::DisplayTool({"type --delay 30 25", "key Tab"}), 0);
    // Width and focus are awaited together, since either can come first.
    EXPECT_TRUE(fw::test::PumpUntil([&] { return Edge() && Edge()->size == 25.0 && focused(parent); },
                                    fw::test::kDisplayLimitMs))
        << "the width is taken and the focus is back in the view";
    PumpPending();
    k_execute("undo");
    ASSERT_TRUE(Edge());
    EXPECT_EQ(2.0, Edge()->size) << "the first undo takes the typed width back";
    EXPECT_FALSE(undoer.CanUndo());
}

TEST_F(CustomLook, ALookWithTwoEdgesLeavesOnlyTheFaceRowWorking) {
    k_execute("look_replace (look (face (rgb 100. 100. 0.)) (edge size=2.) (edge size=5.) (shadow distance=4.))");
    panel.Refresh();
    EXPECT_TRUE(panel.RowEnabled(0));
    // The second edge turns off the shadow row as well, though the look has just one shadow.
    EXPECT_FALSE(panel.RowEnabled(1));
    EXPECT_FALSE(panel.RowEnabled(2));
}

TEST_F(CustomLook, DirectionsRoundToTheNearestButton) {
    // Directions lie 45 degrees apart and change 22 degrees past each one. So 111 still belongs to
    // 90 and gives 2, while 112 is 90 + 22 and gives 3. From 337, which is 315 + 22, the count
    // wraps round to 0.
    const struct {
        double degrees;
        int direction;
    } cases[] = {{0, 0}, {21, 0}, {22, 1}, {111, 2}, {112, 3}, {337, 0}, {350, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.direction, DirectionOfAngle(c.degrees)) << c.degrees;
}

// A label nobody gave a colour is drawn in the theme's text colour, readable on the dark panels.
TEST_F(CustomLook, TheRowLabelsAreDrawnInTheThemesTextColour) {
    XStatic& label = panel.RowLabel(0);
    // Painting is forced at once, because the pixels are read straight from the window afterwards.
    label.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    fw::PumpPending();
    CRect client;
    label.GetClientRect(&client);
    CClientDC dc(&label);
    int brightest = 0;
    for (int y = 0; y < client.Height(); ++y)
        for (int x = 0; x < client.Width(); ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            // The weakest channel is taken, so a strong colour such as pure red counts as 0 and
            // only a light grey or white scores high. The maximum over all pixels then finds the
            // letters, however little of the label they cover.
            brightest = std::max(brightest, int(std::min({GetRValue(c), GetGValue(c), GetBValue(c)})));
        }
    EXPECT_GT(brightest, 180) << "the label's letters are light";
}

// The row labels of the program's own skin hold their longer text, the one of a row that is off,
// in the font they are drawn in, at every screen size.
TEST_F(CustomLook, TheProgramsSkinGivesEveryRowLabelRoomForItsText) {
    const std::pair<UINT, UINT> texts[] = {{ids::kTitlerCustomFace, ids::kTitlerCustomFaceOff},
                                           {ids::kTitlerCustomEdge, ids::kTitlerCustomEdgeOff},
                                           {ids::kTitlerCustomShadow, ids::kTitlerCustomShadowOff}};
    // The size class belongs to the whole program and not to this test, so it is kept here and
    // restored after the loop.
    const int kept_class = SkinManager::ScreenSizeClass();
    for (int size_class : {1, 2, 3, 4}) {
        // Class and library have to match and be in place before the panel is created, since its
        // labels get their size from them.
        SkinManager::SetScreenSizeClass(size_class);
        GetSkinManager()->SetFileSkinsForTest(0);
        GetSkinManager()->Reset();
        GetSkinManager()->SetSkinLibraryForTest(
            ResourceLibrary::Open(resources::LibraryPath(SkinManager::SkinLibraryName(size_class))));
        // A panel of its own for each size; the fixture's panel stays on the skin it was built
        // with.
        KiroLookCustom own;
        own.CreateFromTemplate(WS_CHILD, false, &parent);
        ASSERT_TRUE(own.CreateSkinControls()) << size_class;
        for (int row = 0; row < 3; ++row) {
            XStatic& label = own.RowLabel(row);
            CRect client;
            label.GetClientRect(&client);
            // Both texts of a row are measured, so the label has to hold the longer one in
            // whichever language is loaded.
            for (UINT id : {texts[row].first, texts[row].second}) {
                label.SetWindowText(LoadTranslatedString(id));
                EXPECT_LE(label.GetTextExtent().cx, client.Width())
                    << "\"" << LoadTranslatedString(id) << "\" at size " << size_class;
            }
        }
        // Closed before the next pass changes the skin library, so that panels of two sizes never
        // stand in the parent together.
        own.DestroyWindow();
    }
    SkinManager::SetScreenSizeClass(kept_class);
    GetSkinManager()->SetSkinLibraryForTest(
        ResourceLibrary::Open(resources::LibraryPath(SkinManager::SkinLibraryName(kept_class))));
}

}  // namespace
}  // namespace fw::titler
