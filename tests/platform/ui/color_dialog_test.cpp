/*
 * Drives the colour dialog as a user would and checks the colour it returns. Each test hands its
 * steps to Script before DoModal, since DoModal does not return until the dialog closes. The steps
 * copy what they see into locals of the test, because the controls are there to be read only while
 * the dialog is open.
 */
#include <gtest/gtest.h>

#include "platform/ui/color_dialog.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/snapshot.h"
#include "ui_test.h"

namespace {

using fw::test::Script;

// Sends EN_KILLFOCUS itself, the notice an edit field gives on losing the focus, so the dialog
// takes the value at once and the next line can read the fields that follow from it.
void Type(CColorDialog& dialog, int id, const char* text) {
    CWnd* edit = dialog.GetDlgItem(id);
    edit->SetFocus();
    edit->SetWindowText(text);
    ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit->m_hWnd));
}

// Sends the click notice straight to the dialog, without the mouse, so the place of the button
// does not matter.
void Press(CColorDialog& dialog, int id) {
    ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                  reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->m_hWnd));
}

TEST(ColorDialog, TypedValuesMakeTheColourAndTheOtherValuesFollow) {
    fw::test::StartTestUi();
    CColorDialog dialog(RGB(10, 20, 30), CC_RGBINIT | CC_FULLOPEN);
    std::string hue, sat, lum, green;
    bool mix_enabled = true;
    Script({[&] {
                EXPECT_EQ(dialog.CurrentColor(), RGB(10, 20, 30));
                mix_enabled = dialog.GetDlgItem(COLOR_MIX)->IsWindowEnabled();
                // Each field is taken in turn, so the dialog passes through (255, 20, 30) and
                // (255, 0, 30) before pure red: hue 0, saturation 240, luminosity (255 + 0) / 2 of
                // 255, or 120 of 240.
                Type(dialog, COLOR_RED, "255");
                Type(dialog, COLOR_GREEN, "0");
                Type(dialog, COLOR_BLUE, "0");
                hue = dialog.GetDlgItemText(COLOR_HUE);
                sat = dialog.GetDlgItemText(COLOR_SAT);
                lum = dialog.GetDlgItemText(COLOR_LUM);
                // Hue 80 of 240 at full saturation and half luminosity is pure green.
                Type(dialog, COLOR_HUE, "80");
                green = dialog.GetDlgItemText(COLOR_GREEN);
            },
            [&] {
                fw::ui::SaveWindowPicture(dialog.m_hWnd, ::testing::TempDir() + "colour_dialog.png");
                Press(dialog, IDOK);
            }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(mix_enabled) << "opened fully, the dialog has nothing more to open";
    EXPECT_EQ(hue, "0");
    EXPECT_EQ(sat, "240");
    EXPECT_EQ(lum, "120");
    EXPECT_EQ(green, "255");
    EXPECT_EQ(dialog.GetColor(), RGB(0, 255, 0));
}

TEST(ColorDialog, OpensFullyOnAskingAndAddsToTheCallersCustomColours) {
    fw::test::StartTestUi();
    // The dialog gets only a pointer to these cells, so they must outlive it. They start black,
    // which tells the two added blues from untouched cells.
    COLORREF custom[16] = {};
    // Without CC_FULLOPEN the dialog opens in its small form, and the mix button has something to
    // do.
    CColorDialog dialog(RGB(0, 0, 255), CC_RGBINIT);
    dialog.m_cc.lpCustColors = custom;
    bool compact_hid_values = false, full_shows_values = false;
    CRect compact, full;
    Script({[&] {
                compact_hid_values = !dialog.GetDlgItem(COLOR_HUEACCEL)->IsWindowVisible();
                dialog.GetWindowRect(&compact);
                Press(dialog, COLOR_MIX);
                full_shows_values = dialog.GetDlgItem(COLOR_HUEACCEL)->IsWindowVisible() &&
                                    dialog.GetDlgItem(COLOR_ADD)->IsWindowVisible();
                dialog.GetWindowRect(&full);
                Press(dialog, COLOR_ADD);
                // Changes the colour between the two additions, so the cells show both the order
                // of filling and that the current colour is the one added.
                Type(dialog, COLOR_BLUE, "128");
                Press(dialog, COLOR_ADD);
            },
            [&] { fw::input::Key(VK_ESCAPE); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(compact_hid_values);
    EXPECT_TRUE(full_shows_values);
    EXPECT_GT(full.Width(), compact.Width());
    EXPECT_EQ(custom[0], RGB(0, 0, 255));
    EXPECT_EQ(custom[1], RGB(0, 0, 128)) << "each addition takes the next cell";
    // The current colour was (0, 0, 128) when Escape was pressed, so this tells the given colour
    // from the last one edited.
    EXPECT_EQ(dialog.GetColor(), RGB(0, 0, 255)) << "Cancel keeps the colour it was given";
    EXPECT_EQ(CColorDialog::GetSavedCustomColors()[0], RGB(255, 255, 255)) << "the shared ones were not used";
}

}  // namespace
