/*
 * Drives a ChannelEdit built from a skin, through step messages, keys and mouse clicks, and checks
 * which channels reach a fake tuner. The tuner is registered as the current capturer in SetUp, and
 * the control finds it there, not through an argument. Digits are taken only after a click on the
 * number has started editing, while the arrow keys and step messages work without it. Most results
 * are read from the tuner, the rest from the control's text and position.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/foundation/capture_services.h"
#include "app/uikit/channel_edit.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/ui_colors.h"
#include "platform/text/resource_library.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "resources/skin_ids.h"

namespace fw {
namespace {

// A tuner that keeps the channels it is told, as a capture card would.
class Tuner : public TunerCapturer {
public:
    bool HasTuner() const override { return has_tuner; }
    bool SetChannel(int channel) override {
        // Records every request, also one that is refused, so a test can see what the control
        // asked for when current does not change.
        told.push_back(channel);
        // Without a tuner, or for a negative channel, current keeps its value, and the return
        // value then tells whether it happens to match the request.
        if (has_tuner && channel >= 0) current = channel;
        return current == channel;
    }
    int GetChannel() const override { return current; }
    bool has_tuner = true;
    int current = 5;
    std::vector<int> told;
};

class ChannelEditTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        // The chain of resource libraries is shared state, so it is kept here and put back in
        // TearDown for the tests that follow.
        _saved_chain = resources::Chain();
        _modules = std::make_unique<ResourceModules>();
        _modules->SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules->Load());
        GetSkinCache()->Flush();
        GetUi()->LoadColors();
        ASSERT_TRUE(_skin.Load(ids::kSkinKitGallery));
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "Player", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 400), nullptr, 0));
        SetCurrentTunerCapturer(&_tuner);
    }
    // Takes things down in the reverse order of use: the tuner is unregistered first, and the
    // window and skin go before the resource modules. The saved chain is restored last.
    void TearDown() override {
        SetCurrentTunerCapturer(nullptr);
        _parent.DestroyWindow();
        _skin.Unload();
        _modules.reset();
        resources::SetChain(_saved_chain);
    }
    void Key(UINT key) {
        input::Key(key);
        PumpPending();
    }
    // Presses and releases in the middle of the number, which is what starts editing.
    void ClickText(ChannelEdit& edit) {
        const RECT& r = edit.TextRect();
        edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        edit.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        PumpPending();
    }

    std::unique_ptr<ResourceModules> _modules;
    std::vector<std::shared_ptr<const ResourceLibrary>> _saved_chain;
    Skin _skin;
    CWnd _parent;
    Tuner _tuner;
};

TEST_F(ChannelEditTest, SitsAtItsMarkWithItsStepButtonsAndShowsTheTunersChannel) {
    ChannelEdit edit;
    ASSERT_TRUE(edit.CreateFromSkin(_skin, &_parent));
    EXPECT_TRUE(edit.CreateFromSkin(_skin, &_parent)) << "a second call finds it made";
    CRect r;
    edit.GetWindowRect(&r);
    _parent.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(440, 200, 560, 256));
    EXPECT_EQ(edit.GetDlgCtrlID(), 0);
    EXPECT_EQ(edit.GetWindowText(), "ChannelCtrl");
    CWnd* up = edit.GetDlgItem(ChannelEdit::kUpId);
    CWnd* down = edit.GetDlgItem(ChannelEdit::kDownId);
    ASSERT_TRUE(up && down);
    CRect up_rect;
    up->GetWindowRect(&up_rect);
    edit.ScreenToClient(&up_rect);
    EXPECT_EQ(up_rect, CRect(80, 2, 112, 28));
    EXPECT_EQ(CRect(edit.TextRect()), CRect(8, 6, 72, 50));
    EXPECT_EQ(edit.ShownText(), "05");
    _tuner.current = -1;
    EXPECT_EQ(edit.ShownText(), "--");
}

TEST_F(ChannelEditTest, StepsAndTypedDigitsTuneTheCapturer) {
    ChannelEdit edit;
    ASSERT_TRUE(edit.CreateFromSkin(_skin, &_parent));
    // From the tuner's initial 5, one step up gives 6 and two steps down give 4.
    edit.SendMessage(MSG_STEP, ChannelEdit::kUpId, 0);
    EXPECT_EQ(_tuner.current, 6);
    edit.SendMessage(MSG_STEP, ChannelEdit::kDownId, 0);
    edit.SendMessage(MSG_STEP, ChannelEdit::kDownId, 0);
    EXPECT_EQ(_tuner.current, 4);

    edit.SetFocus();
    Key('1');
    EXPECT_EQ(_tuner.current, 4) << "digits count only while editing";
    ClickText(edit);
    ASSERT_TRUE(edit.Editing());
    std::vector<int> seen;
    // The digits build up a number: 1, then 12. A further 3 would make 123, which is past 99, so
    // the number starts over at 3.
    Key('1');
    seen.push_back(_tuner.current);
    Key('2');
    seen.push_back(_tuner.current);
    edit.SendMessage(WM_KEYDOWN, VK_NUMPAD0 + 3, 0);
    seen.push_back(_tuner.current);
    EXPECT_EQ(seen, (std::vector<int>{1, 12, 3})) << "a third digit past 99 starts again";
    Key(VK_RETURN);
    EXPECT_FALSE(edit.Editing());
    // Editing has ended, but the arrow key still steps, from 3 to 4.
    Key(VK_UP);
    EXPECT_EQ(_tuner.current, 4);
    edit.SendMessage(WM_KEYDOWN, VK_SUBTRACT, 0);
    EXPECT_EQ(_tuner.current, 3);

    _tuner.has_tuner = false;
    edit.SendMessage(MSG_STEP, ChannelEdit::kUpId, 0);
    // With has_tuner false the fake keeps its old channel, so the fall to 0 can be seen only in
    // the requests it was sent.
    EXPECT_EQ(_tuner.told.back(), 0) << "without a tuner the channel falls to 0";
}

TEST_F(ChannelEditTest, AClickOutsideTheNumberForgetsTheTypingAndWithoutACapturerNothingChanges) {
    ChannelEdit edit;
    ASSERT_TRUE(edit.CreateFromSkin(_skin, &_parent));
    ClickText(edit);
    Key('7');
    EXPECT_EQ(_tuner.current, 7);
    // The point (1, 1) is inside the control but outside the text rectangle, which starts at (8,
    // 6).
    edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    EXPECT_FALSE(edit.Editing());
    ClickText(edit);
    Key('8');
    EXPECT_EQ(_tuner.current, 8) << "typing starts afresh, not 78";

    SetCurrentTunerCapturer(nullptr);
    const int before = edit.Channel();
    edit.SendMessage(MSG_STEP, ChannelEdit::kUpId, 0);
    // The control is still editing after the 8, so this digit would count if there were a capturer
    // to tune.
    Key('9');
    EXPECT_EQ(edit.Channel(), before);
}

}  // namespace
}  // namespace fw
