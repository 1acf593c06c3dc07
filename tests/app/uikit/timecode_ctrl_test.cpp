/*
 * Builds a TimecodeCtrl from a skin and follows a step from its buttons through its inner time
 * field to the owner window. The control receives MSG_STEP, changes the selected part of the
 * field, and passes the field's reports on under its own id. The owner records those reports, so
 * the test can compare the control's value with what was announced.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/timecode_ctrl.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "resources/skin_ids.h"

namespace fw {
namespace {

class Owner : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> messages;
    // Holds the time from the latest report of either kind. The list beside it keeps only message
    // and id.
    LPARAM last_value = 0;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == MSG_TIME_CHANGED || message == MSG_TIME_DONE) {
            messages.emplace_back(message, wparam);
            last_value = lparam;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

TEST(TimecodeCtrl, ItsStepButtonsStepTheSelectedFieldAndItReportsWithItsOwnId) {
    test::StartTestUi();
    Timecode::SetStandardRate(true);
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    GetSkinCache()->Flush();
    Skin skin;
    ASSERT_TRUE(skin.Load(ids::kSkinToolEffectEditor));
    RECT all{};
    // The reference colour yields the rectangle of the window in the skin, and the background
    // layer is then cut to it.
    ASSERT_TRUE(skin.GetWindowReference(0x00FF00, all));
    Dib background;
    ASSERT_TRUE(skin.GetLayerImage("Background", background, all, 24, false));
    Owner owner;
    ASSERT_TRUE(owner.CreateEx(0, WC_DEFAULT, "trim", WS_POPUP | WS_VISIBLE, RECT{0, 0, 360, 300}, nullptr, 0));
    TimecodeCtrl control;
    ASSERT_TRUE(control.CreateFromSkin(1200, 1201, 1202, 1203, &owner, skin, background, 0x525252, 0x5C5C5C, 0,
                                       0xFFFFFF, 0xFFFFFF, 0, 0xFF4600, 0xFF4B00, false, false, Timecode(1, 0, 0, 0)));
    RECT r;
    control.GetWindowRect(&r);
    owner.ScreenToClient(&r);
    EXPECT_EQ(r.left, 8);
    EXPECT_EQ(r.top, 200);
    ASSERT_TRUE(control.UpButton().m_hWnd);
    control.UpButton().GetWindowRect(&r);
    control.ScreenToClient(&r);
    // The button is at 130 in the owner's coordinates and the control starts at 8, so it is at 122
    // inside the control.
    EXPECT_EQ(r.left, 130 - 8) << "the buttons sit in the control";
    control.SetTimecode(Timecode(0, 0, 3, 24));
    control.Field().SetMinimum(0);
    control.Field().SetFocus();
    // A step acts on the selected part, so the frames are chosen before the first MSG_STEP.
    control.Field().SetCurrentField(TimeEdit::kFrames);
    control.SendMessage(MSG_STEP, 1202, 0);
    // Button 1202 steps up: frame 24 is the last of the second, so 3 seconds and 24 frames become
    // 4 seconds.
    EXPECT_EQ(control.GetTimecode(), Timecode(0, 0, 4, 0));
    ASSERT_FALSE(owner.messages.empty());
    EXPECT_EQ(owner.messages.back().first, MSG_TIME_CHANGED);
    EXPECT_EQ(owner.messages.back().second, 1200u) << "forwarded with the control's id";
    EXPECT_EQ(owner.last_value, Timecode(0, 0, 4, 0).GetValue());
    EXPECT_EQ(control.SendMessage(MSG_STEP, 999, 0), 0) << "another button is not handled";
    control.SendMessage(MSG_STEP, 1203, 0);
    // Button 1203 steps down again. Arriving at 3 seconds and 24 frames also shows that the
    // unknown button 999 had left the value alone.
    EXPECT_EQ(control.GetTimecode(), Timecode(0, 0, 3, 24));
    control.Field().SetCurrentField(TimeEdit::kMinutes);
    control.SendMessage(MSG_TIME_SELECT_FRAMES, 0, 0);
    EXPECT_EQ(control.Field().GetCurrentField(), TimeEdit::kFrames);
    // The key reaches the inner field, which was given the focus earlier.
    input::Key(VK_RETURN);
    PumpPending();
    EXPECT_EQ(owner.messages.back().first, MSG_TIME_DONE);
    // The field's own done message carries 0 here, so 1200 shows that the control puts its id in
    // this message as well.
    EXPECT_EQ(owner.messages.back().second, 1200u);
    control.DestroyWindow();
    owner.DestroyWindow();
}

}  // namespace
}  // namespace fw
