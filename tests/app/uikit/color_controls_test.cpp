/*
 * Drives a colour swatch and an eyedropper, both built from the skin onto one panel, and compares
 * the stored colour with pixels read from the screen. The eyedropper is tied to the swatch, so a
 * finished pick ends up as the swatch's colour. A pick and an open chooser run their own loop and
 * return when the user is done, so the tests queue the user's moves with After before they make
 * the blocking call. Colours come in two byte orders: 0xRRGGBB from GetColor() and COLORREF from
 * GetColor(true).
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/uikit/color_controls.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/color_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "resources/skin_ids.h"

namespace fw {
namespace {

// A window of one known colour to pick from.
class Plain : public CWnd {
protected:
    void OnPaint() override {
        CPaintDC dc(this);
        RECT r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(12, 200, 99));
    }
};

// Runs `action` on the UI thread once `delay_ms` have passed, from whatever loop is turning then.
void After(int delay_ms, std::function<void()> action) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
    // The lambda posts itself again, so the function it lives in is held by a shared pointer that
    // it captures. The two own each other until the action has run and the function is emptied.
    auto task = std::make_shared<std::function<void()>>();
    *task = [due, action, task] {
        // Too early: go back in the queue instead of sleeping, which would stall the very loop the
        // action has to run in.
        if (std::chrono::steady_clock::now() < due) {
            RunOnUiThread(*task);
            return;
        }
        action();
        *task = nullptr;
    };
    RunOnUiThread(*task);
}

class ColorControlsTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        // The cache is reached through a global function, so it is emptied before loading;
        // otherwise a test could start with what an earlier one left there.
        GetSkinCache()->Flush();
        ASSERT_TRUE(_skin.Load(ids::kSkinToolEffectEditor));
        RECT all{};
        _skin.GetWindowReference(0x00FF00, all);
        ASSERT_TRUE(_skin.GetLayerImage("Background", _background, all, 24, false));
        ASSERT_TRUE(_panel.CreateEx(0, WC_DEFAULT, "keyer", WS_POPUP | WS_VISIBLE, RECT{0, 0, 360, 300}, nullptr, 0));
        // Stands clear of the panel, which ends at 360 x 300. Its client point (30, 20) is the
        // screen point (530, 420).
        ASSERT_TRUE(_colour.CreateEx(0, WC_DEFAULT, "colour", WS_POPUP | WS_VISIBLE, RECT{500, 400, 560, 440}, nullptr, 0));
        // Painted right away, because the pick reads what is on the screen.
        _colour.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        PumpPending();
        ASSERT_TRUE(_swatch.CreateFromSkin(2710, 0, &_panel, _skin, 0x00FF00, 0xFF9600, 0xFFE600, &_background,
                                           DibButton::kNoOffset, false));
        ASSERT_TRUE(_picker.CreateFromSkin(2711, 0, &_panel, _skin, 0x00FF00, 0xFF4600, &_background,
                                           DibButton::kNoOffset, false));
        _picker.SetTarget(&_swatch);
        // A start colour that differs from those the tests pick or choose, so that an unchanged
        // swatch can be told from a changed one.
        _swatch.SetColor(0x112233);
    }
    void TearDown() override {
        _colour.DestroyWindow();
        _panel.DestroyWindow();
    }
    ResourceModules _modules;
    Skin _skin;
    Dib _background;
    CWnd _panel;
    Plain _colour;
    ColorSwatch _swatch;
    ColorPicker _picker;
};

TEST_F(ColorControlsTest, TheEyedropperTakesTheColourUnderThePointer) {
    After(250, [&] { input::MoveTo(_colour.m_hWnd, POINT{30, 20}); });
    After(500, [&] { input::Press(_colour.m_hWnd, POINT{30, 20}); });
    {
        // Checked before the pick, so that a window that was not painted is not mistaken for a
        // failing eyedropper.
        CDC* screen = CDC::FromHandle(::GetDC(nullptr));
        EXPECT_EQ(screen->GetPixel(530, 420), RGB(12, 200, 99)) << "the screen shows the colour";
        ::ReleaseDC(nullptr, screen->m_hDC);
    }
    // Returns on the press: the button is still down here and is released further below.
    const bool picked = _picker.Pick();
    EXPECT_TRUE(picked);
    POINT at;
    ::GetCursorPos(&at);
    EXPECT_EQ(at.x, 530);
    EXPECT_EQ(at.y, 420);
    input::Release(_colour.m_hWnd, POINT{30, 20});
    PumpPending();
    // 12, 200 and 99 are 0x0C, 0xC8 and 0x63, with red in the highest byte.
    EXPECT_EQ(_swatch.GetColor(), 0x0CC863u) << "red 12, green 200, blue 99";
    EXPECT_EQ(_swatch.GetColor(true), RGB(12, 200, 99));
    EXPECT_EQ(_picker.GetColorRGB(), RGB(12, 200, 99));
    // The swatch's pictures show it.
    const BYTE* p = _swatch.GetStateImage(DibButton::kNormal).PixelAddress(8, 8);
    // The picture stores blue, green, red, hence the reversed indices.
    EXPECT_EQ(RGB(p[2], p[1], p[0]), RGB(12, 200, 99));
}

TEST_F(ColorControlsTest, EscapeDuringAPickChangesNothing) {
    // The pointer is moved onto the other colour first, so a pick that wrongly went through would
    // show in the swatch.
    After(250, [&] { input::MoveTo(_colour.m_hWnd, POINT{30, 20}); });
    After(500, [&] { input::KeyDown(VK_ESCAPE); });
    const bool picked = _picker.Pick();
    input::KeyUp(VK_ESCAPE);
    EXPECT_FALSE(picked);
    EXPECT_EQ(_swatch.GetColor(), 0x112233u);
}

TEST_F(ColorControlsTest, AClickOnTheSwatchOpensTheChooserAtItsColourAndOkTakesTheChoice) {
    // The chooser is the active window while it is open.
    COLORREF shown = 0;
    // Runs while the click below is still being handled, so the captured local is alive and is
    // filled in before it is checked.
    After(200, [&] {
        auto* chooser = dynamic_cast<CColorDialog*>(CWnd::GetActiveWindow());
        ASSERT_TRUE(chooser);
        shown = chooser->CurrentColor();
        chooser->SetCurrentColor(RGB(200, 100, 50));
        ::SendMessage(chooser->m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // The pair of messages makes one click. Sending them returns after the chooser has closed, so
    // its result can be checked directly.
    _swatch.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    _swatch.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(shown, RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(_swatch.GetColor(), 0xC86432u);

    // The chooser is opened a second time and left with Escape; the colour of the first round has
    // to survive.
    After(200, [&] { input::Key(VK_ESCAPE); });
    _swatch.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    _swatch.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(_swatch.GetColor(), 0xC86432u) << "cancelling changes nothing";
}

TEST_F(ColorControlsTest, TheSwatchShowsItsColourOnTheScreen) {
    _swatch.SetColor(0x12C863);
    // Paints the panel and its child windows at once, so the pixel read below is the new colour.
    _panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpPending();
    CRect at;
    _swatch.GetWindowRect(&at);
    CDC* screen = CDC::FromHandle(::GetDC(nullptr));
    const COLORREF shown = screen->GetPixel(at.CenterPoint().x, at.CenterPoint().y);
    ::ReleaseDC(nullptr, screen->m_hDC);
    EXPECT_EQ(shown, RGB(0x12, 0xC8, 0x63));
}

}  // namespace
}  // namespace fw
