/*
 * Checks that the edit options page replaces three places of its dialog template with time-code
 * controls laid out by the dialog skin. The test reads the reference rectangles from the skin
 * first, then opens the page in a sheet and compares each control, its field and its step buttons
 * with them. It goes on to step the frames by message, check each control's limits and send one
 * shortcut key through the page's message filter.
 */
#include "app/shell/options/options_edit_page.h"

#include <gtest/gtest.h>

#include "../uikit/skinned_ui_fixture.h"
#include "app/foundation/timecode.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/skin.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/timecode_ctrl.h"
#include "platform/ui/dialog.h"

namespace fw {
namespace {

class OptionsEditPageTest : public test::SkinnedUiTest {};

// Converts a window's screen rectangle to the parent's client coordinates, so that it can be
// compared with offsets taken from the skin.
CRect PlaceIn(CWnd* window, CWnd* parent) {
    CRect r;
    window->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

// The three durations are time-code controls cut from the dialog skin's time-code picture, with
// the skin's field and two step buttons that have faces and step the field; the transition
// control alone reaches an hour, and the graphic key takes the focus to its field.
TEST_F(OptionsEditPageTest, ItsDurationsAreTheSkinsTimeCodeControlsAtTheTemplatesPlaces) {
    // The frame rate is static and shared by all time codes, so it is set before any control is
    // made.
    Timecode::SetStandardRate(true);
    Skin skin;
    ASSERT_TRUE(skin.Load(TDialog::kDialogSkin));
    // All four rectangles share the skin picture's coordinates. That is why the control's left or
    // top edge is subtracted below to get a position inside the control.
    RECT control_rect{}, field_rect{}, up_rect{}, down_rect{};
    ASSERT_TRUE(skin.GetWindowReference(0x32FFFF, control_rect));
    ASSERT_TRUE(skin.GetWindowReference(0x3CFFFF, field_rect));
    ASSERT_TRUE(skin.GetButtonReference(0xFF4600, up_rect));
    ASSERT_TRUE(skin.GetButtonReference(0xFF5000, down_rect));
    Dib picture;
    // Only the presence of the picture is checked; its contents are not compared.
    ASSERT_TRUE(skin.GetWindowImage("Time Code Bgd", 0x32FFFF, picture, 24, false));

    CPropertySheet sheet("Options");
    OptionsEditPage page;
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create());
    ASSERT_TRUE(page.m_hWnd);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The cast gives null for a missing item as well as for a control of another kind.
        auto* control = dynamic_cast<TimecodeCtrl*>(page.GetDlgItem(OptionsEditPage::kDurationControls[i]));
        ASSERT_NE(control, nullptr);
        const CRect place = PlaceIn(control, &page);
        EXPECT_EQ(place.Width(), control_rect.right - control_rect.left);
        EXPECT_EQ(place.Height(), control_rect.bottom - control_rect.top);
        // The template's item marks the place and stays in the dialog; width and height come from
        // the skin instead.
        const CRect item = PlaceIn(page.GetDlgItem(OptionsEditPage::kDurationPlaces[i]), &page);
        EXPECT_EQ(place.left, item.left) << "at the template's place";
        const CRect field = PlaceIn(&control->Field(), control);
        EXPECT_EQ(field.left, field_rect.left - control_rect.left);
        EXPECT_EQ(field.Width(), field_rect.right - field_rect.left);
        ASSERT_TRUE(control->UpButton().m_hWnd);
        ASSERT_TRUE(control->DownButton().m_hWnd);
        EXPECT_EQ(control->UpButton().GetDlgCtrlID(), 2208);
        EXPECT_EQ(control->DownButton().GetDlgCtrlID(), 2209);
        EXPECT_EQ(PlaceIn(&control->DownButton(), control).top, down_rect.top - control_rect.top);
        EXPECT_TRUE(control->UpButton().GetStateImage(DibButton::kNormal).IsValid()) << "the step buttons have faces";
        EXPECT_TRUE(control->DownButton().GetStateImage(DibButton::kDown).IsValid());
        // Stepping the frames.
        control->SetTimecode(Timecode(50));
        control->Field().SetFocus();
        // Steps act on the current part of the field, so the frames are selected first. One step
        // up takes 50 to 51, and two down lead to 49.
        control->Field().SetCurrentField(TimeEdit::kFrames);
        control->SendMessage(MSG_STEP, 2208, 0);
        EXPECT_EQ(control->GetTimecode(), Timecode(51));
        control->SendMessage(MSG_STEP, 2209, 0);
        control->SendMessage(MSG_STEP, 2209, 0);
        EXPECT_EQ(control->GetTimecode(), Timecode(49));
        const Timecode fps = Timecode::GetFramesPerSecond();
        // Limits are in frames: at 25 frames a second the first control would end at 90000 and the
        // other two at 1475. The minimum of one frame rules out an empty duration.
        EXPECT_EQ(control->Field().GetMaximum(), (i == 0 ? 3600 : 59) * fps) << "only transitions pass 59 seconds";
        EXPECT_EQ(control->Field().GetMinimum(), Timecode(1));
    }
    auto* graphic = dynamic_cast<TimecodeCtrl*>(page.GetDlgItem(OptionsEditPage::kDurationControls[1]));
    // Starts on the minutes, so that the key's move to the frames can be seen.
    graphic->Field().SetCurrentField(TimeEdit::kMinutes);
    MSG key{};
    key.hwnd = page.m_hWnd;
    key.message = WM_KEYDOWN;
    key.wParam = 'G';
    EXPECT_TRUE(page.PreTranslateMessage(&key)) << "the key is not passed on";
    EXPECT_EQ(graphic->Field().GetCurrentField(), TimeEdit::kFrames);
    // The window is closed while the page and the sheet, both local, still exist.
    sheet.DestroyWindow();
}

}  // namespace
}  // namespace fw
