/*
 * Drives the look editing sheet, its preview button, the background dialog and the colour button.
 * The sheet tests set a look with the look_replace command, queue their steps with Script and then
 * block in DoModal or EditCurrentLook while those steps change pages, type values and press a
 * button. Typed values go into the sheet's working copy: Cancel drops it, and OK makes it the
 * style's look in one undo step. Each script has to end by closing its dialog, or the modal call
 * would not return.
 */
#include "titler/ui/panels/look_edit_sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "editor_documents.h"
#include "platform/text/resource_library.h"
#include "platform/ui/controls.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "resources/control_ids.h"
#include "resources/string_ids.h"
#include "support/display_test.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"
#include "titler/render/renderer.h"
#include "titler/ui/panels/background_dialog.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/panels/letter_button.h"

namespace fw::titler {
namespace {

using fw::test::Script;

// Each test starts with a look of one face, one edge of size 2 and blur 5, and one shadow at 111
// degrees. Later checks for 2.0 and 5.0 refer to these values.
struct LookSheet : test::EditorDocuments {
    void SetUp() override {
        fw::test::StartTestUi();
        // The first text asked for brings in the language library, which holds the pages' templates.
        LoadTranslatedString(ids::kTitlerLookEditCaption);
        OpenDocuments(true);
        k_execute("look_replace (look (face (rgb 100. 100. 0.)) (edge (rgb 0. 0. 100.) size=2. blur=5.) "
                  "(shadow (rgb 0. 0. 0.) distance=6. direction=111.))");
        // Setting the look is itself a command, so the undoer is cleared afterwards. CanUndo then
        // speaks only of what the test does.
        undoer.Reset();
        undoer.Enable();
    }
    void TearDown() override {
        CloseDocuments();
    }
    // Tags have four characters, hence the space at the end. The result is null when the look has
    // no such detail, and the callers do not test for that, so use it only on a look with an edge.
    // The look keeps ownership.
    EDGE* Edge(LOOK* look) { return dynamic_cast<EDGE*>(look->FindDetail(KTag("edg "))); }

};

// Setting the text from code does not move the focus, and the page takes a value over when its box
// loses the focus. The EN_KILLFOCUS notification is therefore sent by hand. The page window must
// already exist.
void Type(CWnd& page, int id, const char* text) {
    CWnd* edit = page.GetDlgItem(id);
    edit->SetWindowText(text);
    ::SendMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit->m_hWnd));
}

TEST_F(LookSheet, ThePreviewsRowBelowThePagesStaysWhenAnotherPageIsShown) {
    // A face alone, as new titles have it (the edge and shadow pages only say why they cannot be
    // used), and a look with one edge and one shadow.
    for (const char* look : {"(look (face (rgb 100. 100. 100.)))",
                             "(look (face (rgb 100. 100. 0.)) (edge (rgb 0. 0. 100.) size=2.) "
                             "(shadow (rgb 0. 0. 0.) distance=6. direction=111.))"}) {
        k_execute((std::string("look_replace ") + look).c_str());
        LOOKEDIT_PROP_SHEET sheet(ids::kTitlerLookEditCaption, style.GetFont(), style.GetLook(), 0, nullptr);
        CRect opened, client, preview;
        std::vector<CRect> windows;
        bool inside = true;
        Script({[&] {
                    sheet.GetWindowRect(&opened);
                    // The sheet opens on page 0, so the other two come first and the return to
                    // page 0 is tested as well.
                    for (int page : {1, 2, 0}) {
                        sheet.SetActivePage(page);
                        fw::PumpPending();
                        CRect now;
                        sheet.GetWindowRect(&now);
                        windows.push_back(now);
                        sheet.GetClientRect(&client);
                        sheet.Preview().GetWindowRect(&preview);
                        // Both rectangles must be in the sheet's client coordinates before they
                        // can be compared.
                        sheet.ScreenToClient(&preview);
                        // One page with the preview outside is enough to leave this false for
                        // good, whatever the later pages show.
                        inside = inside && preview.top >= client.top && preview.bottom <= client.bottom &&
                                 preview.left >= client.left && preview.right <= client.right;
                    }
                },
                [&] { sheet.PressButton(IDCANCEL); }});
        // The sheet is modal, so the queued steps run inside this call and their records are
        // checked once it has returned.
        EXPECT_EQ(IDCANCEL, sheet.DoModal());
        for (const CRect& window : windows) {
            EXPECT_EQ(opened.Height(), window.Height()) << "the sheet keeps its size on every page";
            EXPECT_EQ(opened.Width(), window.Width());
            EXPECT_EQ(opened.top, window.top);
        }
        EXPECT_TRUE(inside) << "the whole preview lies inside the sheet on every page";
    }
}

// Until its rendering is done the preview shows the sample's glyphs drawn flat, and the finished picture
// takes their place; the same sample again starts nothing.
TEST_F(LookSheet, ThePreviewShowsTheSamplesGlyphsAtOnceUntilItsRenderingIsDone) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
    {
        // The block ends the button's life before its parent window is destroyed.
        LETTER_BUTTON button;
        ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 170, 170), &parent, 900));
        button.AttachToItem(900, &parent, OWNERDRAW_BUTTON::kNoFrame);
        constexpr std::uint32_t kWhite = 0xFFFFFFFF;
        // SetLetters returns true when the sample changes and false when it is the same as before;
        // the second call below relies on this.
        ASSERT_TRUE(button.SetLetters('A', 'b', style.GetFont(), style.GetLook(), kWhite, 1.0, false));
        // Paints the button at once and counts the pixels of its 160 by 160 client area that have
        // exactly the grey of the flat drawing. Any other shade, such as a blended edge, is left
        // out.
        const auto grey_pixels = [&] {
            button.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            fw::PumpPending();
            CClientDC dc(&button);
            int grey = 0;
            for (int y = 0; y < 160; ++y)
                for (int x = 0; x < 160; ++x)
                    grey += dc.GetPixel(x, y) == RGB(160, 160, 160);
            return grey;
        };
        EXPECT_GT(grey_pixels(), 20) << "the letters show flat before the first slice";
        EXPECT_TRUE(button.WasQuickDrawn());
        EXPECT_TRUE(button.IsDirty());
        // Finishes in one call the rendering that otherwise proceeds in slices.
        button.RenderAll();
        ASSERT_TRUE(button.Picture());
        EXPECT_EQ(0, grey_pixels()) << "the rendered sample replaces the flat drawing";
        EXPECT_FALSE(button.WasQuickDrawn());
        EXPECT_FALSE(button.SetLetters('A', 'b', style.GetFont(), style.GetLook(), kWhite, 1.0, false));
        EXPECT_TRUE(button.Picture()) << "an unchanged sample keeps its picture";

        // The picture as a device bitmap for other owners: the sample over the background,
        // made once for each picture.
        CBitmap* made = button.CachedBitmap();
        ASSERT_TRUE(made) << "the paint made it";
        // The same pointer shows that MakeBitmap hands out the existing bitmap instead of building
        // another.
        EXPECT_EQ(made, button.MakeBitmap());
        BITMAP info{};
        ASSERT_TRUE(made->GetBitmap(&info));
        const int width = button.Picture()->Width(), height = button.Picture()->Height();
        ASSERT_EQ(width, info.bmWidth);
        ASSERT_EQ(height, info.bmHeight);
        std::vector<std::uint32_t> bits(std::size_t(width) * height);
        // Pixels of 32 bits need no padding at the end of a row, so the whole bitmap takes width *
        // height * 4 bytes.
        ASSERT_EQ(DWORD(bits.size() * 4), made->GetBitmapBits(DWORD(bits.size() * 4), bits.data()));
        int sample = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The top byte of a picture pixel is its opacity. Clear pixels must show the white
                // background and opaque ones the sample's own colour; the values in between are
                // blends and are not compared.
                const std::uint32_t alpha = button.Picture()->Row(y)[x] >> 24;
                const std::uint32_t pixel = bits[std::size_t(y) * width + x] & 0xFFFFFF;
                if (alpha == 0) {
                    EXPECT_EQ(0xFFFFFFu, pixel) << x << "," << y;
                } else if (alpha == 255) {
                    EXPECT_EQ(button.Picture()->Row(y)[x] & 0xFFFFFF, pixel) << x << "," << y;
                    ++sample;
                }
            }
        // Without at least one opaque pixel the loop would also pass on an empty picture.
        EXPECT_GT(sample, 0);
        ASSERT_TRUE(button.SetLetters('C', 0, style.GetFont(), style.GetLook(), kWhite, 1.0, false));
        EXPECT_EQ(nullptr, button.CachedBitmap()) << "a new sample has no picture yet";
        // With the new sample not rendered yet, MakeBitmap has nothing to work from and returns
        // null as well.
        EXPECT_EQ(nullptr, button.MakeBitmap());
    }
    parent.DestroyWindow();
}

TEST_F(LookSheet, ASoftnessAboveTheRangeBecomesItsMaximumAndCancelLeavesTheLook) {
    LOOKEDIT_PROP_SHEET sheet(ids::kTitlerLookEditCaption, style.GetFont(), style.GetLook(), 1, nullptr);
    std::string shown;
    int slider = -1;
    bool rendered = false;
    // A failed ASSERT leaves only this lambda, so the cancelling step is kept apart and can still
    // close the sheet. Text, slider position and picture state are copied out while the page's
    // window exists.
    Script({[&] {
                LOOKEDIT_EDGE_PAGE& page = sheet.EdgePage();
                ASSERT_TRUE(page.m_hWnd);
                Type(page, 3064, "45");
                shown = page.GetDlgItemText(ids::kControlLookSoftnessValue);
                slider =
                    static_cast<CSliderCtrl*>(page.GetDlgItem(ids::kControlLookSoftnessSlider))->GetPos();
                sheet.Preview().RenderAll();
                rendered = sheet.Preview().Picture() != nullptr;
                fw::ui::SaveWindowPicture(sheet.m_hWnd, ::testing::TempDir() + "look_sheet.png");
            },
            [&] { sheet.PressButton(IDCANCEL); }});
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    EXPECT_EQ("30", shown);
    EXPECT_EQ(30, slider);
    EXPECT_TRUE(rendered) << "the preview shows the working look";
    // The typed 45 reached the working copy as 30, while the style still has the blur of 5 from
    // SetUp, so the two looks are separate objects.
    EXPECT_EQ(30.0, Edge(sheet.WorkingLook())->blur) << "the working copy took it";
    EXPECT_EQ(5.0, Edge(style.LookSlot())->blur) << "the style's look is left alone";
    EXPECT_FALSE(undoer.CanUndo());
}

// Keys typed quickly on a real display, through the toolkit's own event path, all reach the box:
// Tab selects the old value, so the two digits replace it within the box's two places.
FW_DISPLAY_TEST_F(LookSheet, KeysTypedBackToBackOnTheDisplayAllReachTheNumberBox) {
    if (!fw::test::DisplayReady()) GTEST_SKIP() << "needs a display and xdotool";
    LOOKEDIT_PROP_SHEET sheet(ids::kTitlerLookEditCaption, style.GetFont(), style.GetLook(), 1, nullptr);
    std::string shown;
    Script({[&] {
                LOOKEDIT_EDGE_PAGE& page = sheet.EdgePage();
                ASSERT_TRUE(page.m_hWnd);
                ASSERT_TRUE(fw::test::FocusWindow(fw::test::ExactName(sheet.GetWindowText()), [] { fw::PumpPending(); }));
                ASSERT_EQ(fw::test::DisplayTool({"sleep 0.3"}), 0);
                CWnd* box = page.GetDlgItem(ids::kControlLookSoftnessValue);
                box->SetWindowText("0");
                // The focus starts on the slider so that one Tab moves it into the number box.
                page.GetDlgItem(ids::kControlLookSoftnessSlider)->SetFocus();
                ASSERT_EQ(fw::test::DisplayTool({"key Tab"}), 0);
                ASSERT_TRUE(fw::test::PumpUntil([&] { return CWnd::GetFocus() == box; }, fw::test::kDisplayLimitMs));
                // The tool runs beside the loop, as a person types while the program works.
                auto typing = std::async(std::launch::async, [] { return fw::test::DisplayTool({"type --delay 12 45"}); });
                // The loop has to keep pumping while the tool types, which is why the tool runs on
                // another thread and is joined only afterwards. The wait ends at two characters or
                // at the time limit.
                fw::test::PumpUntil(
                    [&] { return page.GetDlgItemText(ids::kControlLookSoftnessValue).size() >= 2; }, fw::test::kDisplayLimitMs);
                EXPECT_EQ(typing.get(), 0);
                // The text is read while the box still has the focus, so 45 stands here although
                // the range ends at 30.
                shown = page.GetDlgItemText(ids::kControlLookSoftnessValue);
            },
            [&] { sheet.PressButton(IDCANCEL); }});
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    EXPECT_EQ("45", shown);
}

TEST_F(LookSheet, ShadowAnglesOpenOnTheNearestDirection) {
    // The steps are 45 degrees apart. 350 wraps round to direction 0, and the other two cases fix
    // the change from direction 2 to 3: 111 still opens on 2, and 112 already on 3.
    const struct {
        double degrees;
        int direction;
    } cases[] = {{350, 0}, {111, 2}, {112, 3}};
    for (const auto& c : cases) {
        KPTR<SHADOW> shadow = new SHADOW;
        shadow->direction = c.degrees;
        LOOKEDIT_SHADOW_PAGE page;
        // LoadDetail fills the direction field without the page having a window, so no sheet is
        // needed here.
        page.LoadDetail(shadow.get());
        EXPECT_EQ(c.direction, page.direction) << c.degrees;
    }
}

// The shadow page of an open sheet shows the direction of the look's shadow pressed, and OK
// gives the shadow that direction's angle.
TEST_F(LookSheet, TheShadowPageShowsTheNearestDirectionPressedAndOkKeepsItsAngle) {
    const struct {
        const char* degrees;
        int direction;
    } cases[] = {{"111.", 2}, {"112.", 3}};
    for (const auto& c : cases) {
        k_execute((std::string("look_replace (look (face (rgb 100. 100. 0.)) (shadow (rgb 0. 0. 0.) distance=6. "
                               "direction=") + c.degrees + "))").c_str());
        // All pressed buttons are collected, so the comparison with a list of one also proves that
        // no second button is down.
        std::vector<int> pressed;
        Script({[&] {
                    // EditCurrentLook makes the sheet itself, so the script has to look it up
                    // while it is open.
                    LOOKEDIT_PROP_SHEET* sheet = LOOKEDIT_PROP_SHEET::GetCurrent();
                    ASSERT_TRUE(sheet);
                    sheet->SetActivePage(2);
                    fw::PumpPending();
                    LOOKEDIT_SHADOW_PAGE& page = sheet->ShadowPage();
                    ASSERT_TRUE(page.m_hWnd);
                    for (int i = 0; i < 8; ++i)
                        if (page.IsDlgButtonChecked(int(LOOKEDIT_SHADOW_PAGE::kFirstDirection) + i)) pressed.push_back(i);
                },
                [&] { LOOKEDIT_PROP_SHEET::GetCurrent()->PressButton(IDOK); }});
        EXPECT_EQ(IDOK, EditCurrentLook());
        EXPECT_EQ(std::vector<int>{c.direction}, pressed) << c.degrees;
        auto* shadow = dynamic_cast<SHADOW*>(style.LookSlot()->FindDetail(KTag("shad")));
        ASSERT_TRUE(shadow);
        // OK stores the angle of the button and not the one the look had, so 111 becomes 90 and
        // 112 becomes 135.
        EXPECT_EQ(c.direction * 45.0, shadow->direction) << c.degrees;
    }
}

TEST_F(LookSheet, ALookWithTwoEdgesLeavesTheEdgeAndShadowPagesOut) {
    // With two edges there is no single one to edit, so the edge position is -1. The shadow page
    // drops out too, although there is only one shadow. The sheet is never opened; its constructor
    // settles this.
    k_execute("look_replace (look (face (rgb 100. 100. 0.)) (edge size=2.) (edge size=5.) (shadow distance=4.))");
    LOOKEDIT_PROP_SHEET sheet(ids::kTitlerLookEditCaption, style.GetFont(), style.GetLook(), 0, nullptr);
    EXPECT_TRUE(sheet.FacePage().IsApplicable());
    EXPECT_FALSE(sheet.EdgePage().IsApplicable());
    EXPECT_FALSE(sheet.ShadowPage().IsApplicable());
    EXPECT_EQ(-1, sheet.EdgePosition());
}

TEST_F(LookSheet, TheWidthOnOkBecomesTheStylesLookInOneStep) {
    Script({[&] {
                LOOKEDIT_PROP_SHEET* sheet = LOOKEDIT_PROP_SHEET::GetCurrent();
                ASSERT_TRUE(sheet);
                sheet->SetActivePage(1);
                // The box belongs to the edge page, so that page is brought up first to give it a
                // window.
                Type(sheet->EdgePage(), 3066, "7");
            },
            [&] { LOOKEDIT_PROP_SHEET::GetCurrent()->PressButton(IDOK); }});
    EXPECT_EQ(IDOK, EditCurrentLook());
    EXPECT_EQ(7.0, Edge(style.LookSlot())->size);
    ASSERT_TRUE(undoer.CanUndo());
    // A single undo must bring back the size of 2 from SetUp, which shows that OK recorded the
    // whole edit as one command.
    k_execute("undo");
    EXPECT_EQ(2.0, Edge(style.LookSlot())->size);
}

TEST_F(LookSheet, PreviewScaleFollowsTheScreenWidth) {
    // The scale falls as the screen gets wider, but not along one straight line: the 160 pixels
    // from 640 to 800 take off 0.25, and the next 480 only 0.4.
    EXPECT_DOUBLE_EQ(0.6, LOOKEDIT_PROP_SHEET::PreviewScale(800));
    EXPECT_DOUBLE_EQ(0.2, LOOKEDIT_PROP_SHEET::PreviewScale(1280));
    EXPECT_DOUBLE_EQ(0.85, LOOKEDIT_PROP_SHEET::PreviewScale(640));
}

// This test has no fixture, so it starts the test UI itself and has to put the resource chain back
// at its end.
TEST(BackgroundDialog, TheNoneFlagDisablesEveryControlButTheSwatchesKeepTheirColours) {
    fw::test::StartTestUi();
    // The first text asked for brings in the language library, which holds the dialog's template.
    LoadTranslatedString(ids::kTitlerBackgroundDialogFilter);
    // The dialog's template lies in the language library, which the program puts on the chain.
    const auto chain = resources::Chain();
    resources::SetChain({ResourceLibrary::Open(resources::LibraryPath("FaceResUS"))});
    // Colour parts run from 0 to 100, so a red of 100 comes back from the swatch as 255. The last
    // number is the opacity.
    KPTR<KCOLOR> red = new KCOLOR(kSpaceRgb, 100, 0, 0, 100);
    BKG_DLG dialog(red.get(), true);
    // Both flags start as true, so the checks fail if the script never gets to read the controls.
    bool solid_enabled = true, edit_enabled = true;
    COLORREF swatch = 0;
    Script({[&] {
                solid_enabled = dialog.GetDlgItem(BKG_DLG::kSolidButton)->IsWindowEnabled();
                edit_enabled = dialog.GetDlgItem(BKG_DLG::kFileEdit)->IsWindowEnabled();
                swatch = dialog.Swatch(0).GetColorRef();
                fw::ui::SaveWindowPicture(dialog.m_hWnd, ::testing::TempDir() + "background_dialog.png");
            },
            [&] { dialog.EndDialog(IDCANCEL); }});
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(BKG_DLG::kNone, dialog.mode);
    EXPECT_FALSE(solid_enabled);
    EXPECT_FALSE(edit_enabled);
    EXPECT_EQ(RGB(255, 0, 0), swatch);
    resources::SetChain(chain);
}

TEST(ColourButton, AnEqualColourDoesNotRepaintAndADifferentOneDoes) {
    COLOR_BUTTON button;
    KPTR<KCOLOR> white = new KCOLOR(0xFFFFFFFFu), blue = new KCOLOR(kSpaceRgb, 0, 0, 100, 0);
    button.SetColor(white.get());
    // No repaint for white shows that a new button already holds that colour.
    EXPECT_EQ(0, button.Repaints());
    button.SetColor(blue.get());
    EXPECT_EQ(1, button.Repaints());
    EXPECT_EQ(RGB(0, 0, 255), button.GetColorRef()) << "opacity 0 still shows its colour";
    // A COLORREF carries no opacity, so the colour becomes fully opaque again after the blue with
    // opacity 0.
    button.SetColorRef(RGB(0, 255, 0));
    EXPECT_EQ(100.0, button.GetColor()->Opacity());
}

}  // namespace
}  // namespace fw::titler
