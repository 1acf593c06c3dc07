/*
 * Runs the colour dialog and the gradient popup as real modal windows and checks what they hand
 * back. DoModal does not return until the window ends, so Script is given its steps beforehand and
 * they run inside that loop. A step either acts on the open window or notes what it sees in
 * locals, most of which are checked after the loop. The last step of each script ends the window
 * or makes sure that it has ended, since otherwise the test would never go on.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/ui/panels/custom_color_dialog.h"
#include "platform/text/resource_library.h"
#include "titler/ui/kit/skin.h"
#include "titler/ui/panels/gradient_dialog.h"

namespace fw::titler {
namespace {

using fw::test::Script;

// SetPos moves the thumb without telling the parent, so the scroll message is sent by hand, with
// the position in the high word and the slider's handle as its source. Without it neither the
// opacity nor the read-out would follow.
void MoveSlider(CUST_CLR_DLG& dialog, int position) {
    auto* slider = static_cast<CSliderCtrl*>(dialog.GetDlgItem(CUST_CLR_DLG::kSliderId));
    slider->SetPos(position);
    ::SendMessage(dialog.m_hWnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position),
                  reinterpret_cast<LPARAM>(slider->m_hWnd));
}

// The text has to be in place before EN_KILLFOCUS, which stands for the user leaving the box and
// makes the dialog read it.
void Type(CColorDialog& dialog, int id, const char* text) {
    CWnd* edit = dialog.GetDlgItem(id);
    edit->SetWindowText(text);
    ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit->m_hWnd));
}

TEST(CustomColorDialog, TheReadOutFollowsTheSliderAndTheMixButtonMakesRoom) {
    fw::test::StartTestUi();
    // The second argument is the opacity in percent, read back below as 100%.
    CUST_CLR_DLG dialog(RGB(255, 0, 0), 100);
    std::string at_start, at_left;
    bool mix_hidden = false, slider_below_field = false;
    Script({[&] {
                at_start = dialog.GetDlgItemText(CUST_CLR_DLG::kReadoutId);
                mix_hidden = !dialog.GetDlgItem(COLOR_MIX)->IsWindowVisible();
                RECT slider{}, ok{};
                dialog.GetDlgItem(CUST_CLR_DLG::kSliderId)->GetWindowRect(&slider);
                dialog.GetDlgItem(IDOK)->GetWindowRect(&ok);
                // Both rectangles are in screen coordinates. The slider may start up to 40 pixels
                // above OK but must not reach below it.
                slider_below_field = slider.bottom <= ok.bottom && slider.top >= ok.top - 40;
                MoveSlider(dialog, 0);
                at_left = dialog.GetDlgItemText(CUST_CLR_DLG::kReadoutId);
                fw::ui::SaveWindowPicture(dialog.m_hWnd, ::testing::TempDir() + "custom_colour_dialog.png");
            },
            [&] { fw::input::Key(VK_ESCAPE); }});
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ("100%", at_start);
    EXPECT_EQ("0%", at_left);
    // The dialog keeps the moved value even after Cancel, so a caller has to look at the result of
    // DoModal before taking the opacity.
    EXPECT_EQ(0, dialog.Opacity());
    EXPECT_TRUE(mix_hidden);
    EXPECT_TRUE(slider_below_field) << "the slider sits in the row of OK and Cancel";
}

TEST(CustomColorDialog, EditColorGivesAnRgbShaderOrLeavesItAlone) {
    fw::test::StartTestUi();
    // A colour in another space comes back as rgb.
    KPTR<KCOLOR> colour = new KCOLOR(kSpaceHsv, 120, 100, 100, 80);
    Script({[&] {
                // EditColorWithDialog makes the dialog itself, so the step has no variable for it
                // and finds it as the active window.
                auto* dialog = dynamic_cast<CUST_CLR_DLG*>(CWnd::FromHandle(::GetActiveWindow()));
                ASSERT_TRUE(dialog);
                EXPECT_EQ(RGB(0, 255, 0), dialog->CurrentColor()) << "shown as its rgb equivalent";
                // Blue is already 0, so these two entries turn green into pure red.
                Type(*dialog, COLOR_RED, "255");
                Type(*dialog, COLOR_GREEN, "0");
                MoveSlider(*dialog, 40);
            },
            [&] { ::SendMessage(::GetActiveWindow(), WM_COMMAND, IDOK, 0); }});
    ASSERT_TRUE(EditColorWithDialog(colour.get()));
    EXPECT_EQ(kSpaceRgb, colour->Space());
    // Components read back as fractions, 255 giving 1.0, while the opacity stays a percentage.
    EXPECT_DOUBLE_EQ(1.0, colour->C1());
    EXPECT_DOUBLE_EQ(0.0, colour->C2());
    EXPECT_DOUBLE_EQ(0.0, colour->C3());
    EXPECT_DOUBLE_EQ(40.0, colour->Opacity());

    // The same colour is edited again, now from opacity 40. The slider goes to 5 before Escape, so
    // the colour would show it if the dialog wrote into it while open.
    Script({[&] { MoveSlider(*dynamic_cast<CUST_CLR_DLG*>(CWnd::FromHandle(::GetActiveWindow())), 5); },
            [&] { fw::input::Key(VK_ESCAPE); }});
    EXPECT_FALSE(EditColorWithDialog(colour.get()));
    EXPECT_DOUBLE_EQ(40.0, colour->Opacity()) << "cancel keeps the colour even after the slider moved";
    EXPECT_DOUBLE_EQ(1.0, colour->C1());
}

// Tells whether the popup's own handling ended it.
struct WatchedGradient : GradientColorDlg {
    using GradientColorDlg::GradientColorDlg;
    // Lets the last step of a script end the popup only if it is still open. That ending gives
    // IDCANCEL, so a popup that ignored the click fails the IDOK check instead of blocking the
    // run.
    bool Ended() const { return _ended; }
};

TEST(GradientPopup, AClickOutsideClosesItWithTheCornersKept) {
    fw::test::StartTestUi();
    // Takes the skins from a library instead of a folder. Switch and library are set before Reset,
    // and the popup is made after it.
    GetSkinManager()->SetFileSkinsForTest(0);
    GetSkinManager()->SetSkinLibraryForTest(ResourceLibrary::Open(resources::LibraryPath(SkinManager::SkinLibraryName(2))));
    GetSkinManager()->Reset();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, WC_DEFAULT, "Album", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 500), nullptr, 0));
    KPTR<KCOLOR> red = new KCOLOR(kSpaceRgb, 100, 0, 0, 100), blue = new KCOLOR(kSpaceRgb, 0, 0, 100, 100);
    WatchedGradient popup(red.get(), red.get(), blue.get(), blue.get(), 20, 20, 60, 40, &owner);
    // The first two moves stay inside the popup, so that it has seen the pointer come in before it
    // leaves.
    Script({[&] { fw::input::MoveTo(popup.m_hWnd, POINT{100, 14}); },
            [&] { fw::input::MoveTo(popup.m_hWnd, POINT{110, 16}); },
            // Out of the popup onto the window below it, then a click there.
            [&] {
                RECT r{};
                popup.GetWindowRect(&r);
                // The point is relative to the popup. A popup from 100 to 300 has room on its
                // right within the owner's 700, as 340 is less, and gives x = 240. With its right
                // edge at 680 the sum is 720, so the point lies 40 to the left instead.
                const POINT outside{r.right + 40 < 700 ? r.right - r.left + 40 : -40, 10};
                fw::input::MoveTo(popup.m_hWnd, outside);
            },
            [&] {
                RECT r{};
                popup.GetWindowRect(&r);
                const POINT outside{r.right + 40 < 700 ? r.right - r.left + 40 : -40, 10};
                fw::input::Click(popup.m_hWnd, outside);
            },
            [&] {
                // Still open: end it so that the run goes on and the result shows it.
                if (!popup.Ended())
                    popup.EndDialog(IDCANCEL);
            }});
    EXPECT_EQ(IDOK, popup.DoModal()) << "the click outside closed the popup";
    // The popup closes with IDOK though no corner was edited, so a caller learns from IsChanged
    // whether there is anything to take over.
    EXPECT_FALSE(popup.IsChanged());
    EXPECT_EQ(RGB(255, 0, 0), ColorRefOf(popup.GetCornerColor(0)));
    // Opened away from the pointer, which never comes in: a click elsewhere closes it too.
    fw::input::MoveTo(owner.m_hWnd, POINT{690, 490});
    WatchedGradient again(red.get(), red.get(), blue.get(), blue.get(), 20, 20, 60, 40, &owner);
    // The first turn of its loop shows the popup; the pointer then moves and clicks outside it.
    Script({[] {},
            [&] { fw::input::MoveTo(owner.m_hWnd, POINT{680, 480}); },
            [] {},
            [&] { fw::input::Click(owner.m_hWnd, POINT{690, 490}); },
            [&] {
                if (!again.Ended())
                    again.EndDialog(IDCANCEL);
            }});
    EXPECT_EQ(IDOK, again.DoModal());
    owner.DestroyWindow();
    // Back to the control's own skins for the tests that follow.
    GetSkinManager()->UseOwnSkinLibrary();
}

}  // namespace
}  // namespace fw::titler
