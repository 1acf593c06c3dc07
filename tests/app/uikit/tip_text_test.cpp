/*
 * Plays the part of a tool tip control that asks for its text, and checks what AnswerToolTip and
 * ControlIdTip give back. The fixture makes a parent and a button and installs its own settings,
 * and Ask builds the request and records which window the text was asked for. The tests then vary
 * the text length, the flags and the tips setting.
 */
#include "app/uikit/tip_text.h"

#include <gtest/gtest.h>

#include <string>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "skinned_ui_fixture.h"
#include "platform/system/registry.h"
#include "platform/ui/controls.h"

namespace fw {
namespace {

class TipTextTest : public test::SkinnedUiTest {
protected:
    void SetUp() override {
        SkinnedUiTest::SetUp();
        CloseRegistry();
        _settings.Load();
        // The program keeps a pointer to this member, so TearDown has to clear it before the
        // fixture is destroyed.
        SetSettings(&_settings);
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "parent", WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0));
        ASSERT_TRUE(_button.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 20, 20}, &_parent, kButtonId));
    }
    void TearDown() override {
        // Destroying the parent destroys the button's window with it.
        _parent.DestroyWindow();
        SetSettings(nullptr);
        CloseRegistry();
        SkinnedUiTest::TearDown();
    }
    // Asks for the button's tip as a tool tip would; the text shown, or "-" when not answered.
    std::string Ask(const std::string& text, bool long_tip = false, UINT flags = TTF_IDISHWND) {
        NMTTDISPINFO tip;
        tip.hdr.code = TTN_NEEDTEXT;
        // With TTF_IDISHWND set, idFrom holds a window handle and not a number.
        tip.hdr.idFrom = reinterpret_cast<UINT_PTR>(_button.m_hWnd);
        tip.uFlags = flags;
        tip.lpszText = tip.szText;
        // Cleared for each request, so a null afterwards means that the callback was not called.
        _asked_for = nullptr;
        const BOOL answered = AnswerToolTip(
            reinterpret_cast<LPARAM>(&tip),
            [&](HWND control) {
                _asked_for = control;
                return text;
            },
            long_tip);
        // The text is read through lpszText, because a long tip does not fit in the 80 characters
        // of szText and must be held elsewhere.
        return answered ? std::string(tip.lpszText) : std::string("-");
    }

    // A control id that is also the id of a string.
    static constexpr UINT kButtonId = 1413;
    Settings _settings;
    CWnd _parent;
    CButton _button;
    HWND _asked_for = nullptr;
};

TEST_F(TipTextTest, AControlsTipIsAskedForByItsWindowAndCutWhole) {
    EXPECT_EQ(Ask("Blur"), "Blur");
    EXPECT_EQ(_asked_for, _button.m_hWnd);
    EXPECT_EQ(Ask(""), "-") << "an empty text gives no tip";
    const std::string accents = [] {
        std::string text;
        // Each letter takes two bytes in UTF-8, so 200 of them make 400 bytes, more than either
        // limit.
        for (int i = 0; i < 200; ++i) text += "\xC3\xA9";
        return text;
    }();
    // 79 bytes would split a two-byte letter: the tip keeps 78, and a long tip 298 of 299.
    EXPECT_EQ(Ask(accents).size(), 78u);
    EXPECT_EQ(Ask(accents, true).size(), 298u);
    // Single-byte letters can be cut anywhere, so the full 79 and 299 bytes are used.
    EXPECT_EQ(Ask(std::string(400, 'x')).size(), 79u);
    EXPECT_EQ(Ask(std::string(400, 'x'), true).size(), 299u);
}

TEST_F(TipTextTest, NoTipWhileTipsAreOffOrForAToolThatIsNotAWindow) {
    EXPECT_EQ(Ask("Blur", false, 0), "-");
    EXPECT_EQ(_asked_for, nullptr) << "a tool named by a number is not a control";
    // The setting is looked up at each request, so switching it takes effect without creating the
    // windows again.
    _settings.SetToolTips(0);
    EXPECT_EQ(Ask("Blur"), "-");
    _settings.SetToolTips(1);
    EXPECT_EQ(Ask("Blur"), "Blur");
}

TEST_F(TipTextTest, AControlIdTipIsTheStringOfItsId) {
    EXPECT_EQ(ControlIdTip(_button.m_hWnd), std::string(AString::LoadResourceString(kButtonId)));
    // Without this, a missing string would make both sides of the comparison above empty and let
    // it pass.
    EXPECT_FALSE(ControlIdTip(_button.m_hWnd).empty());
    EXPECT_EQ(ControlIdTip(_parent.m_hWnd), "") << "a window without an id has no tip";
}

}  // namespace
}  // namespace fw
