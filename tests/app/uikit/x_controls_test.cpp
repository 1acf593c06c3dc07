/*
 * Drives the small skinned controls (buttons, link labels, picture statics and hover buttons) as
 * real child windows of one panel. The fixture loads the modules, then the skin, then creates the
 * panel, and each test places its control on it. Input is simulated through the input helpers and
 * takes effect once PumpPending has run the queue, so the checks follow a pump. Results are read
 * back from window rectangles, pixels and the panel's count of link messages.
 */
#include <gtest/gtest.h>

#include "app/uikit/dib_static.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/x_button.h"
#include "app/uikit/x_static.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "resources/skin_ids.h"

namespace fw {
namespace {

class LinkParent : public CWnd {
public:
    int clicks = 0;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        // The message is counted and still passed on, so the panel behaves as a plain CWnd in all
        // else.
        if (message == MSG_LINK_CLICKED) ++clicks;
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

class XControlsTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        // The flush comes after the modules are loaded and before the skin is, so that the skin
        // isn't served from what an earlier test left in the shared cache.
        GetSkinCache()->Flush();
        ASSERT_TRUE(_skin.Load(ids::kSkinDialogBitmaps));
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "panel", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 240}, nullptr, 0));
    }
    void TearDown() override { _parent.DestroyWindow(); }
    ResourceModules _modules;
    Skin _skin;
    LinkParent _parent;
};

TEST_F(XControlsTest, AButtonSitsAtItsSkinMarkMovedByTheOrigin) {
    RECT mark{};
    ASSERT_TRUE(_skin.GetButtonReference(0xFF1400, mark));
    XBitmap background(400, 240, 24);
    XButton button;
    ASSERT_TRUE(button.CreateFromSkin(1, WS_CHILD | BS_PUSHBUTTON, "OK", &_parent, POINT{10, 6}, _skin, 0xFF1400, &background));
    RECT r;
    button.GetWindowRect(&r);
    _parent.ScreenToClient(&r);
    // The origin is subtracted from the mark: with origin (10, 6) the button lands 10 to the left
    // of the mark and 6 above it, while its size stays that of the mark.
    EXPECT_EQ(r.left, mark.left - 10);
    EXPECT_EQ(r.top, mark.top - 6);
    EXPECT_EQ(r.right - r.left, mark.right - mark.left);
    EXPECT_TRUE(button.IsWindowVisible());
    EXPECT_EQ(button.GetWindowText(), "OK");
    // The button keeps just the piece of the 400 by 240 background that lies under it, hence the
    // mark's width.
    EXPECT_EQ(button.Background().Width(), mark.right - mark.left);
    XCheckbox check;
    EXPECT_FALSE(check.CreateFromSkin(2, std::string("Never"), &_parent, _skin, 0x123456u, &background))
        << "a key the skin lacks places nothing";
}

TEST_F(XControlsTest, ALinkIsOneShotAndOnlyItsTextIsTheLink) {
    XStatic label;
    ASSERT_TRUE(label.CreateAtRect("Open the help", &_parent, RECT{10, 10, 300, 40}));
    label.SetFormat(DT_LEFT | DT_TOP | DT_SINGLELINE);
    // Even a null target turns the label into a link; what the parent gets is the message, which
    // LinkParent counts.
    label.SetLink(nullptr);
    label.UpdateWindow();
    const RECT link = label.LinkRect();
    ASSERT_GT(link.right, link.left);
    ASSERT_LT(link.right, 290) << "the link is the text, not the whole label";
    // Client point (285, 5) is inside the 290 wide label but right of the link text, so this click
    // must not count.
    input::MoveTo(label.m_hWnd, POINT{285, 5});
    input::Click(label.m_hWnd, POINT{285, 5});
    PumpPending();
    EXPECT_EQ(_parent.clicks, 0) << "outside the text nothing is sent";
    input::MoveTo(label.m_hWnd, POINT{link.left + 2, link.top + 2});
    PumpPending();
    EXPECT_TRUE(label.Hovering());
    input::Click(label.m_hWnd, POINT{link.left + 2, link.top + 2});
    PumpPending();
    EXPECT_EQ(_parent.clicks, 1);
    // The click that sent the message also took the link away, which is why the same click below
    // leaves the count at 1.
    EXPECT_FALSE(label.IsLink());
    input::Click(label.m_hWnd, POINT{link.left + 2, link.top + 2});
    PumpPending();
    EXPECT_EQ(_parent.clicks, 1) << "until the owner sets the link again";
    // Six bytes hold five characters and the terminator, so the text is cut to "Open " and the
    // returned length leaves out the terminator.
    char buffer[6];
    EXPECT_EQ(label.SendMessage(WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 5);
    EXPECT_STREQ(buffer, "Open ");
}

// A label with nothing behind its text keeps the weight of its letters however often it is painted:
// asked to repaint itself, with or without erasing, or with the whole panel.
TEST_F(XControlsTest, ALabelWithNothingBehindItKeepsItsWeightWhenPaintedAgain) {
    {
        CClientDC dc(&_parent);
        const RECT all{0, 0, 400, 240};
        dc.FillSolidRect(&all, RGB(32, 35, 42));
    }
    XStatic label;
    ASSERT_TRUE(label.CreateAtRect("Category", &_parent, RECT{10, 10, 200, 40}));
    label.SetFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    label.SetColors(RGB(0xE8, 0xEA, 0xEE), RGB(92, 92, 92), kNoColor);
    label.Invalidate(TRUE);
    label.UpdateWindow();
    // Sums the red channel over the label's whole 190 by 30 client area. The letters are light on
    // a dark panel, so half-covered edge pixels painted over their earlier selves would get
    // brighter and raise the sum.
    const auto ink = [&] {
        CClientDC dc(&label);
        long total = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 190; ++x) total += GetRValue(dc.GetPixel(x, y));
        return total;
    };
    const long once = ink();
    ASSERT_GT(once, 0);
    for (int i = 0; i < 6; ++i) {
        // Even rounds ask for an erase and odd rounds don't, so both ways of repainting run three
        // times.
        label.Invalidate(i % 2 == 0);
        label.UpdateWindow();
    }
    EXPECT_EQ(ink(), once) << "painted again on its own";
    _parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(ink(), once) << "painted again with the panel";
    label.DestroyWindow();
}

TEST_F(XControlsTest, APictureStaticShowsItsPictureOrLetsAHandlerErase) {
    XBitmap background(400, 240, 24);
    Dib red(400, 240, 24);
    red.Set(RGB(255, 0, 0));
    background.CopyFromDib(red);
    DibStatic still;
    ASSERT_TRUE(still.Create(2559, "", &_parent, RECT{50, 40, 150, 120}, POINT{10, 10}, &background));
    RECT r;
    still.GetWindowRect(&r);
    _parent.ScreenToClient(&r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    ASSERT_TRUE(still.Picture().IsValid());
    EXPECT_EQ(still.Picture().Width(), 100);
    // Rows and columns are matched through the rectangle before the origin moves it: the window
    // stands at (40, 30), but its picture belongs to (50, 40) of the background, so its pixel (5,
    // 5) pairs with (55, 45).
    const BYTE* p = still.Picture().PixelAddress(5, 5);
    const BYTE* q = red.PixelAddress(55, 45);
    EXPECT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << "the background's piece under the static";
    DibStatic broken;
    // The skin has no mark for the second key, so creation fails and no window has to be
    // destroyed.
    EXPECT_FALSE(broken.CreateFromSkin(5, "", &_parent, _skin, 0x00FF00, 0x654321, nullptr));
}

TEST_F(XControlsTest, AnInvisibleButtonShowsItsPictureOnlyWhileThePointerIsOver) {
    InvisibleButton button;
    ASSERT_TRUE(button.Create("Play", RECT{0, 0, 10, 10}, &_parent, 3001));
    // The placement replaces the 10 by 10 rectangle given to Create; the button is now 40 by 40,
    // the size of the hover picture, and (80, 80) lies well outside it.
    button.SetPlacement(RECT{20, 20, 60, 60}, nullptr);
    Dib picture(40, 40, 24);
    picture.Set(RGB(255, 255, 255));
    button.SetHoverPicture(picture);
    input::MoveTo(button.m_hWnd, POINT{10, 10});
    PumpPending();
    EXPECT_TRUE(button.Hovering());
    // Held down, the pointer may leave without losing the hover.
    input::Press(button.m_hWnd, POINT{10, 10});
    input::MoveTo(button.m_hWnd, POINT{80, 80});
    PumpPending();
    EXPECT_TRUE(button.Hovering());
    input::Release(button.m_hWnd, POINT{80, 80});
    // The pointer has to move once more after the release, because while the button was held its
    // leaving was not taken as the end of the hover.
    input::MoveTo(button.m_hWnd, POINT{81, 81});
    PumpPending();
    EXPECT_FALSE(button.Hovering());
    button.Suppress(true);
    EXPECT_FALSE(button.Hovering());
}

}  // namespace
}  // namespace fw
