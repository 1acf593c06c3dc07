/*
 * Exercises the skinned buttons, sliders, dial, handle, progress bars and caliper on a gallery
 * skin, looking at their rectangles, their pixels and the messages they send to their parent. The
 * fixture loads the modules, the colours and the skin, then makes a parent window that records
 * notifications instead of acting on them. Mouse messages are mostly sent directly, so their
 * effects are complete when SendMessage returns; repeats and animation need the message loop to be
 * pumped for a while. Drawn pixels are mostly compared with the control's own state pictures, so
 * the tests do not hang on particular skin colours.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/uikit/caliper.h"
#include "app/uikit/channel_edit.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/drawn_button.h"
#include "app/uikit/dib_progress.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/slider.h"
#include "app/uikit/ui_colors.h"
#include "platform/text/resource_library.h"
#include "platform/ui/input.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "resources/skin_ids.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// Keys of the gallery skin.
constexpr uint32_t kWhole = 0x00FF00, kToggle = 0xFF2800, kIconButton = 0xFF3200, kFast = 0xFF3C00,
                   kSliderKey = 0x0000FF, kThumb = 0xFF5A00, kProgressKey = 0x0080FF, kMeterKey = 0x0060FF,
                   kCaliperControl = 0x00C0FF, kCaliperTrack = 0x00D0FF, kPositionMarker = 0xFF6400,
                   kInMarker = 0xFF6E00, kOutMarker = 0xFF7000, kDialKey = 0x00E0FF, kFirstPosition = 0xFF7800,
                   kDialBitmap = 0x0000AA, kHandleBitmap = 0x0000BB;

// One notification as it arrived, kept so that tests can check order and arguments afterwards.
struct Sent {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    // Filled in for MSG_BUTTON_PRESSED with a non-null lparam; otherwise it stays at (0, 0).
    POINT point{};
};

// A parent that records what its controls tell it.
class Recorder : public CWnd {
public:
    std::vector<Sent> sent;
    // Returns copies in arrival order. The result is a snapshot, so call it again to see messages
    // that came later.
    std::vector<Sent> Of(UINT message) const {
        std::vector<Sent> out;
        for (const auto& s : sent)
            if (s.message == message) out.push_back(s);
        return out;
    }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        // Messages from 3000 to 3099 are recorded and answered with 0, and do not reach the base
        // class. A control message numbered outside this range would go unrecorded.
        if (message >= 3000 && message < 3100) {
            Sent s{message, wparam, lparam};
            // Here lparam is a pointer to the sender's point. It is read during the call, because
            // the sender need not keep the point alive afterwards.
            if (message == MSG_BUTTON_PRESSED && lparam) s.point = *reinterpret_cast<POINT*>(lparam);
            sent.push_back(s);
            return 0;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

class KitControlsTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        _saved_chain = resources::Chain();
        _modules = std::make_unique<ResourceModules>();
        _modules->SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules->Load());
        // The cache is reached through a global, so it is emptied to keep pictures from an earlier
        // test out of this one.
        GetSkinCache()->Flush();
        GetUi()->LoadColors();
        ASSERT_TRUE(_skin.Load(ids::kSkinKitGallery));
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "Gallery", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 400), nullptr, 0));
    }
    // Undoes SetUp in reverse: the window goes first, then the skin, then the modules, and the
    // saved chain returns last.
    void TearDown() override {
        _parent.DestroyWindow();
        _skin.Unload();
        _modules.reset();
        resources::SetChain(_saved_chain);
    }
    // The child's rectangle in the parent's client coordinates, the same coordinates in which
    // controls are created.
    CRect ChildRect(CWnd& child) {
        CRect r;
        child.GetWindowRect(&r);
        _parent.ScreenToClient(&r);
        return r;
    }
    // Packs both values into 16 bits each. Negative coordinates survive as long as the receiver
    // reads them back as signed, which the handle's drag test relies on.
    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

    std::unique_ptr<ResourceModules> _modules;
    std::vector<std::shared_ptr<const ResourceLibrary>> _saved_chain;
    Skin _skin;
    Recorder _parent;
};

// The pixel at `p` of what the button draws as the system asks it to, on a canvas first painted
// `marker`.
COLORREF DrawnPixel(DibButton& button, UINT state, POINT p, COLORREF marker = RGB(1, 2, 3)) {
    // Getting `marker` back means that the button painted nothing at that point. A point outside
    // the client area yields CLR_INVALID instead of an index beyond the pixels.
    CRect client;
    button.GetClientRect(&client);
    if (p.x < 0 || p.y < 0 || p.x >= client.Width() || p.y >= client.Height())
        return CLR_INVALID;
    // The pixels lie row by row: on a button 120 wide, the point (4, 13) is element 13 * 120 + 4 =
    // 1564.
    return test::DrawnButton(button, state, marker)[size_t(p.y) * size_t(client.Width()) + size_t(p.x)];
}

// Turns a picture's 0xRRGGBB value into a COLORREF, which holds red in the low byte: 0xFF2800
// becomes RGB(255, 40, 0). The top byte, alpha in 32-bit pictures, is dropped.
COLORREF ImagePixel(const Dib& image, POINT p) {
    const DWORD v = image.GetPixelValue(p.x, p.y);
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// The pictures are first shown to differ at one point, so that the later comparisons can tell
// which of them was drawn.
TEST_F(KitControlsTest, AButtonFromTheSkinLandsAtItsRectangleAndDrawsTheImageItsStatePicks) {
    DibButton button;
    ASSERT_TRUE(button.CreateFromSkin(DibButton::kCheckable, 101, ids::kTroubleBoxOk, &_parent, _skin, kWhole,
                                      kToggle, nullptr, DibButton::kNoOffset, true, false));
    EXPECT_EQ(ChildRect(button), CRect(16, 16, 136, 42));
    for (int i : {DibButton::kNormal, DibButton::kDown, DibButton::kOver, DibButton::kDisabled, DibButton::kChecked,
                  DibButton::kCheckedOver})
        EXPECT_TRUE(button.GetStateImage(i).IsValid()) << i;
    EXPECT_FALSE(button.GetStateImage(DibButton::kCheckedDown).IsValid()) << "the skin has no such layer";
    EXPECT_GT(button.CaptionWidth(), 0);

    const POINT edge{4, 13};  // inside the face, clear of the caption
    const COLORREF normal = ImagePixel(button.GetStateImage(DibButton::kNormal), edge);
    EXPECT_NE(normal, ImagePixel(button.GetStateImage(DibButton::kOver), edge));
    EXPECT_NE(normal, ImagePixel(button.GetStateImage(DibButton::kChecked), edge));
    EXPECT_NE(normal, ImagePixel(button.GetStateImage(DibButton::kDown), edge));

    EXPECT_EQ(DrawnPixel(button, 0, edge), normal);
    EXPECT_EQ(DrawnPixel(button, ODS_SELECTED, edge), ImagePixel(button.GetStateImage(DibButton::kDown), edge));
    button.SetChecked(true);
    EXPECT_EQ(DrawnPixel(button, 0, edge), ImagePixel(button.GetStateImage(DibButton::kChecked), edge));
    // Pressed and checked without a checked-down picture: the down picture.
    EXPECT_EQ(DrawnPixel(button, ODS_SELECTED, edge), ImagePixel(button.GetStateImage(DibButton::kDown), edge));
    // The button is still checked here, so this also shows that disabled takes precedence over
    // checked.
    button.EnableWindow(FALSE);
    EXPECT_EQ(DrawnPixel(button, 0, edge), ImagePixel(button.GetStateImage(DibButton::kDisabled), edge));
}

// Frees one state picture at a time and draws on a marked canvas. If the marker remains, nothing
// was drawn; if the normal colour appears, the button fell back.
TEST_F(KitControlsTest, PressedAndCheckedStatesDoNotFallBackWhileOthersDo) {
    DibButton button;
    ASSERT_TRUE(button.CreateFromSkin(DibButton::kCheckable, 102, 0, &_parent, _skin, kWhole, kToggle, nullptr,
                                      DibButton::kNoOffset, false, false));
    const POINT edge{4, 13};
    const COLORREF marker = RGB(1, 2, 3);
    const COLORREF normal = ImagePixel(button.GetStateImage(DibButton::kNormal), edge);
    // Nothing replaces a freed picture, so the rest of the test runs without it.
    button.GetStateImage(DibButton::kDown).Free();
    EXPECT_EQ(DrawnPixel(button, ODS_SELECTED, edge, marker), marker) << "nothing drawn: the old picture stays";
    button.GetStateImage(DibButton::kDisabled).Free();
    button.EnableWindow(FALSE);
    EXPECT_EQ(DrawnPixel(button, 0, edge, marker), normal) << "disabled falls back to normal";
    button.EnableWindow(TRUE);
    button.SetChecked(true);
    button.GetStateImage(DibButton::kChecked).Free();
    EXPECT_EQ(DrawnPixel(button, 0, edge, marker), marker);
}

// After a release over a toggle, its owner is expected to call SetChecked. The button skips one
// draw in between, so the old state does not flash up. This test never calls SetChecked, which
// makes the skipped draw visible.
TEST_F(KitControlsTest, AToggleReleasedOverItselfSwallowsOneDrawAndADoubleClickIsTwoPresses) {
    DibButton button;
    ASSERT_TRUE(button.CreateFromSkin(DibButton::kCheckable, 103, 0, &_parent, _skin, kWhole, kToggle, nullptr,
                                      DibButton::kNoOffset, false, false));
    const POINT edge{4, 13};
    const COLORREF marker = RGB(1, 2, 3);
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    button.SendMessage(WM_LBUTTONUP, 0, At(10, 10));
    EXPECT_EQ(DrawnPixel(button, 0, edge, marker), marker) << "the draw between release and SetChecked is swallowed";
    EXPECT_NE(DrawnPixel(button, 0, edge, marker), marker) << "only once";
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    // x = 500 lies far outside the 120-pixel button, so this release completes no click.
    button.SendMessage(WM_LBUTTONUP, 0, At(500, 10));
    EXPECT_NE(DrawnPixel(button, 0, edge, marker), marker) << "released outside: nothing swallowed";

    // Drops what the clicks above reported, so that the presses counted below belong to the double
    // click alone.
    _parent.sent.clear();
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(7, 9));
    button.SendMessage(WM_LBUTTONUP, 0, At(7, 9));
    // Windows sends this message in place of the second WM_LBUTTONDOWN. A button that ignored it
    // would lose every other press of a fast clicker.
    button.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(7, 9));
    button.SendMessage(WM_LBUTTONUP, 0, At(7, 9));
    const auto presses = _parent.Of(MSG_BUTTON_PRESSED);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[1].wparam, 103u);
    EXPECT_EQ(presses[1].point.x, 7);
    EXPECT_EQ(presses[1].point.y, 9);
    button.SendMessage(WM_MOUSEMOVE, 0, At(7, 9));
    EXPECT_TRUE(button.IsHovering());
    // Normally the system sends this once the pointer has left; sending it directly avoids moving
    // the real pointer.
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(button.IsHovering());
    ASSERT_EQ(_parent.Of(MSG_BUTTON_MOUSE_LEFT).size(), 1u);
}

TEST_F(KitControlsTest, ButtonsTakeTheirSlotsAroundTheQuarterLines) {
    // A parent 640 wide: quarter 160, three quarters 480; a button 100 wide has g = 5.
    DibButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 30, 100, 56), &_parent, 104));
    // Slots 1 and 2 are centred on the quarter lines: 160 - 50 = 110 and 480 - 50 = 430. Slots 3
    // and 4 lie either side of the first line: 160 - 5 - 100 = 55 and 160 + 5 = 165. Slots 5 and 6
    // do the same at 480. The other two numbers, 0 and 9, centre the button in the parent: 320 -
    // 50 = 270.
    struct Slot {
        int slot, x;
    } const kSlots[] = {{1, 110}, {2, 430}, {3, 55}, {4, 165}, {5, 375}, {6, 485}, {0, 270}, {9, 270}};
    for (const auto& s : kSlots) {
        // Placement changes the horizontal position alone; top and size stay as created.
        button.PlaceInParent(s.slot);
        EXPECT_EQ(ChildRect(button), CRect(s.x, 30, s.x + 100, 56)) << "slot " << s.slot;
    }
}

TEST_F(KitControlsTest, ACaptionFallsBackToSmallerFontsAndTouchesOnlyValidImages) {
    DibButton button;
    ASSERT_TRUE(button.CreateFromSkin(0x1, 105, 0, &_parent, _skin, kWhole, kToggle, nullptr, DibButton::kNoOffset,
                                      false, false));
    Fonts* fonts = GetFonts();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // Measures with the kit's own fonts, because the text length that exceeds 100 pixels depends
    // on the font at hand.
    auto width = [&](const std::string& text, CFont* font) {
        dc.SelectObject(font);
        return dc.GetTextExtent(text).cx;
    };
    // Texts just too wide for the 16 font, and too wide even for the 14 font.
    std::string medium = "Wwwwwwwwww", wide = "Wwwwwwwwwwwwwwwwwwwwwwwww";
    while (width(medium, fonts->GetText16()) <= 100) medium += "w";
    // Removes one picture beforehand, to show that RenderText passes over it instead of failing or
    // creating a new one.
    button.GetStateImage(DibButton::kDown).Free();
    const Dib& normal = button.GetStateImage(DibButton::kNormal);
    // The middle of the 120 x 26 face, where a centred caption leaves its mark. It is read before
    // rendering so that the change can be detected.
    const DWORD before = normal.GetPixelValue(60, 13);
    button.RenderText(medium);
    // The caption would need more than 100 pixels in the 16 font, so a smaller width proves that
    // another font was taken.
    EXPECT_LT(button.CaptionWidth(), width(medium, fonts->GetText16()));
    EXPECT_FALSE(button.GetStateImage(DibButton::kDown).IsValid());
    EXPECT_NE(normal.GetPixelValue(60, 13), before) << "the caption is in the picture";
    button.RenderText(wide);
    // There is no smaller font to try after this one, so the reported width may exceed the button.
    EXPECT_NEAR(button.CaptionWidth(), width(wide, fonts->GetText14()), 1) << "the 14 font even when too wide";
}

// The caption's ink in a 32-bit picture: the opaque pixel that stands furthest from the face at `edge`.
COLORREF CaptionInk(const Dib& image, POINT edge) {
    // Letter edges blend into the face, so the pixel with the largest sum of channel differences
    // comes closest to the pure ink. On a face of (40, 40, 40), white scores 645 and a
    // half-blended (148, 148, 148) scores 324. Without a caption, a uniform face comes back as its
    // own colour.
    const COLORREF face = ImagePixel(image, edge);
    auto distance = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
               std::abs(GetBValue(a) - GetBValue(b));
    };
    COLORREF ink = face;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            if ((image.GetPixelValue(x, y) >> 24) != 0xFF) continue;  // the rounded corners
            const COLORREF pixel = ImagePixel(image, POINT{x, y});
            if (distance(pixel, face) > distance(ink, face)) ink = pixel;
        }
    return ink;
}

// Renders the same caption on two buttons made alike, one without colours and one in red, and
// compares the ink in six state pictures with the theme role expected for that state.
TEST_F(KitControlsTest, ACaptionTakesTheThemesInkUnlessGivenAColour) {
    struct Case {
        int image;
        const char* role;
    } const kCases[] = {{DibButton::kNormal, "text"},         {DibButton::kOver, "text"},
                        {DibButton::kDown, "text"},           {DibButton::kDisabled, "disabled"},
                        {DibButton::kChecked, "on_accent"},   {DibButton::kCheckedOver, "on_accent"}};
    // Allows 24 steps per channel, because thin letters may not contain a single pixel of the full
    // ink colour.
    auto near = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= 24 && std::abs(GetGValue(a) - GetGValue(b)) <= 24 &&
               std::abs(GetBValue(a) - GetBValue(b)) <= 24;
    };
    DibButton themed, red;
    for (DibButton* button : {&themed, &red})
        ASSERT_TRUE(button->CreateFromSkin(DibButton::kCheckable, 107, 0, &_parent, _skin, kWhole, kToggle, nullptr,
                                           DibButton::kNoOffset, false, false));
    themed.RenderText("Caption");
    // All three colours are the same red, so the check holds whichever of them a state uses.
    red.RenderText("Caption", RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0));
    const POINT edge{4, 13};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.image);
        const COLORREF ink = CaptionInk(themed.GetStateImage(c.image), edge);
        EXPECT_TRUE(near(ink, GetThemeColor(c.role))) << std::hex << ink << " for " << c.role;
        EXPECT_TRUE(near(CaptionInk(red.GetStateImage(c.image), edge), RGB(255, 0, 0)));
    }
}

// The sign of the speed does not matter: 2 gives mode 1, 4 gives mode 2 and 10 gives mode 3 in
// either direction. Speeds without pictures of their own, such as 3 and 1, give mode 0.
TEST_F(KitControlsTest, TheFastButtonPicksItsSpeedPictures) {
    FastButton button;
    ASSERT_TRUE(button.CreateFromSkin(DibButton::kCheckable, 106, 0, &_parent, _skin, kWhole, kFast, nullptr, false));
    struct Case {
        double speed;
        int mode;
    } const kCases[] = {{2.0, 1}, {-4.0, 2}, {10.0, 3}, {3.0, 0}, {1.0, 0}, {-10.0, 3}};
    for (const auto& c : kCases) {
        button.SetSpeed(c.speed);
        EXPECT_EQ(button.SpeedMode(), c.mode) << c.speed;
    }
    // In the checked state, speed 3.0 must show the ordinary checked picture. For 2.0 it is merely
    // required that something was painted over the marker.
    button.SetChecked(true);
    const POINT edge{3, 13};
    button.SetSpeed(2.0);
    const COLORREF two = DrawnPixel(button, 0, edge);
    button.SetSpeed(3.0);
    const COLORREF plain = DrawnPixel(button, 0, edge);
    EXPECT_EQ(plain, ImagePixel(button.GetStateImage(DibButton::kChecked), edge));
    EXPECT_NE(two, RGB(1, 2, 3));
}

TEST_F(KitControlsTest, AStepButtonStepsAtOnceAndRepeatsWhileHeldInside) {
    StepButton button;
    ASSERT_TRUE(button.CreateFromSkin(0x1, 107, 0, &_parent, _skin, kWhole, kIconButton, nullptr,
                                      DibButton::kNoOffset, false, false));
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    EXPECT_EQ(_parent.Of(MSG_STEP).size(), 1u) << "a step at the press";
    // The repeats arrive while messages are pumped. The wait ends as soon as three steps have
    // come, or fails after three seconds.
    EXPECT_TRUE(test::PumpUntil([&] { return _parent.Of(MSG_STEP).size() >= 3; }, 3000));
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(300, 300));
    // Counted after the pointer has left, so steps made before that do not disturb the comparison.
    const size_t outside = _parent.Of(MSG_STEP).size();
    // The condition never comes true, so this simply pumps messages for the whole 450 milliseconds
    // and gives a wrong repeat time to show up.
    test::PumpUntil([] { return false; }, 450);
    EXPECT_EQ(_parent.Of(MSG_STEP).size(), outside) << "no steps while the pointer is off the button";
    // Released outside the button, yet the mouse capture must still be given up; otherwise other
    // windows would get no mouse input.
    button.SendMessage(WM_LBUTTONUP, 0, At(300, 300));
    EXPECT_EQ(::GetCapture(), nullptr);
}

// Goes through the input queue, unlike the test above, so press and release reach the button as
// they would from a user.
TEST_F(KitControlsTest, AClickOnAStepButtonStepsOnceAndStopsRepeating) {
    StepButton button;
    ASSERT_TRUE(button.CreateFromSkin(0x1, 107, 0, &_parent, _skin, kWhole, kIconButton, nullptr,
                                      DibButton::kNoOffset, false, false));
    button.ShowWindow(SW_SHOW);
    fw::input::Click(button.m_hWnd, POINT{5, 5});
    fw::PumpPending();
    EXPECT_EQ(_parent.Of(MSG_STEP).size(), 1u) << "a step at the press of a real click";
    EXPECT_EQ(::GetCapture(), nullptr) << "let go, the button holds the pointer no more";
    test::PumpUntil([] { return false; }, 450);
    EXPECT_EQ(_parent.Of(MSG_STEP).size(), 1u) << "no repeats after the release";
}

// ---- sliders ------------------------------------------------------------------------------------

TEST_F(KitControlsTest, SliderValuesAreSteppedClampedAndSnapped) {
    Slider slider;
    ASSERT_TRUE(slider.CreateFromSkin(201, &_parent, _skin, kSliderKey, kThumb, true, false, false, nullptr));
    EXPECT_EQ(ChildRect(slider), CRect(16, 60, 316, 80));
    // Given in reverse order; the results below show that the slider still works from 0 to 100.
    slider.SetRange(100, 0);
    slider.SetStep(10);
    // Values go down to a multiple of the step and stay within the range: 57 becomes 50, -5
    // becomes 0 and 250 becomes 100.
    for (const auto& [in, out] : std::vector<std::pair<int, int>>{{57, 50}, {-5, 0}, {250, 100}, {100, 100}}) {
        slider.SetPos(in);
        EXPECT_EQ(slider.GetPos(), out) << in;
    }
    // A step of 1 is needed to see the snap, because a step of 10 would already change most of the
    // values tried.
    slider.SetStep(1);
    slider.SetRange(0, 200);
    slider.EnableSnap(0);
    // The snap pulls in values up to 5 away from the middle of the range, both ends included. At
    // 94, 6 away, the value stays as set.
    for (int v = 95; v <= 105; ++v) {
        slider.SetPos(v);
        EXPECT_EQ(slider.GetPos(), 100) << v;
    }
    slider.SetPos(94);
    EXPECT_EQ(slider.GetPos(), 94);
    slider.SetPos(200);
    // At the maximum the thumb's left edge has covered the whole travel, which is the track's
    // length less the thumb's.
    EXPECT_EQ(slider.ThumbRect().left, slider.Travel());
}

// The parent hears the exact value the pointer asks for, while the slider itself rests on a step.
// An owner that needs the stepped value has to ask GetPos.
TEST_F(KitControlsTest, DraggingTheThumbReportsTheClampedRequestNotTheSteppedValue) {
    Slider slider;
    ASSERT_TRUE(slider.CreateFromSkin(202, &_parent, _skin, kSliderKey, kThumb, true, false, false, nullptr));
    slider.SetRange(0, 1000);
    slider.SetStep(100);
    slider.SetPos(0);
    const int travel = slider.Travel();
    ASSERT_GT(travel, 0);
    // With the position at 0 the thumb lies at the left end, so x = 5 takes hold of it and becomes
    // the drag's reference point.
    slider.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 10));
    EXPECT_TRUE(slider.IsDragging());
    slider.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(5 + travel / 2 + 3, 10));
    auto moved = _parent.Of(MSG_SLIDER_MOVED);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].wparam, 202u);
    // The extra 3 pixels keep the request off a step. With a travel of 286, (143 + 3) * 1000 / 286
    // gives 510, while the position becomes 500.
    const int requested = static_cast<int>(1000LL * (travel / 2 + 3) / travel);
    EXPECT_EQ(moved[0].lparam, requested);
    EXPECT_EQ(slider.GetPos(), requested / 100 * 100);
    // The release itself is treated as a last move, so a pointer far past the end reports the
    // maximum of 1000.
    slider.SendMessage(WM_LBUTTONUP, 0, At(5000, 10));
    moved = _parent.Of(MSG_SLIDER_MOVED);
    EXPECT_EQ(moved.back().lparam, 1000) << "clamped to the range";
    EXPECT_FALSE(slider.IsDragging());
}

TEST_F(KitControlsTest, AVerticalSliderHasItsMinimumAtTheBottom) {
    Slider slider;
    ASSERT_TRUE(slider.CreateFromSkin(203, &_parent, _skin, kMeterKey, kThumb, false, false, false, nullptr));
    slider.SetRange(0, 10);
    slider.SetPos(0);
    // Window coordinates grow downwards, so the minimum is where the thumb's top is greatest.
    EXPECT_EQ(slider.ThumbRect().top, slider.Travel());
    slider.SetPos(10);
    EXPECT_EQ(slider.ThumbRect().top, 0);
}

// Pressing the track beside the thumb asks the owner to page. The slider does not move by itself,
// so this test plays the owner and moves it with SetPos.
TEST_F(KitControlsTest, PagingRepeatsAndStopsWhenTheThumbReachesThePointer) {
    Slider slider;
    ASSERT_TRUE(slider.CreateFromSkin(204, &_parent, _skin, kSliderKey, kThumb, true, false, true, nullptr));
    slider.SetRange(0, 100);
    slider.SetPos(0);
    slider.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(200, 10));
    ASSERT_TRUE(slider.IsPaging());
    ASSERT_EQ(_parent.Of(MSG_SLIDER_PAGE).size(), 1u);
    EXPECT_EQ(_parent.Of(MSG_SLIDER_PAGE)[0].wparam, 1u) << "towards the maximum";
    // The owner pages by moving the thumb; once it covers the pointer the paging ends.
    for (int v = 10; v <= 100 && slider.IsPaging(); v += 10) slider.SetPos(v);
    // The thumb is 14 pixels wide with 286 to travel. At 60 it covers 171 to 185, still short of
    // the pointer; at 70 it starts at 200 and reaches it. The loop's upper limit keeps a failure
    // from running on.
    EXPECT_FALSE(slider.IsPaging());
    EXPECT_LE(slider.ThumbRect().left, 200);
    slider.SendMessage(WM_LBUTTONUP, 0, At(200, 10));
}

// The thumb's length is a fraction of the track: 1.0 fills it, 0.5 takes half, and small fractions
// stop at the length needed for the grip.
TEST_F(KitControlsTest, AStretchedThumbKeepsItsGripAndNeverGetsShorterThanIt) {
    Slider slider;
    const SIZE area{300, 20};
    ASSERT_TRUE(slider.CreateFromSkinEx(205, &_parent, _skin, kSliderKey, kThumb, POINT{0, 0}, true, 0, false, true,
                                        &area, nullptr, false));
    slider.SetRange(0, 100);
    slider.SetThumbLength(1.0);
    // With the thumb as long as the track there is no travel, and turning pixels into a value
    // would divide by zero. The drag below checks that this case is handled.
    EXPECT_EQ(slider.Travel(), 0);
    EXPECT_EQ(slider.ThumbImage().Width(), 300);
    _parent.sent.clear();
    slider.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 10));
    slider.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(90, 10));
    slider.SendMessage(WM_LBUTTONUP, 0, At(90, 10));
    EXPECT_TRUE(_parent.Of(MSG_SLIDER_MOVED).empty()) << "nothing moves with no travel";
    slider.SetThumbLength(0.0);
    // The whole 14-pixel thumb is its grip: 13 + 4.
    EXPECT_EQ(slider.ThumbImage().Width(), 17);
    EXPECT_EQ(slider.Travel(), 300 - 17);
    slider.SetThumbLength(0.5);
    // Half of the 300-pixel track, well above the minimum of 17.
    EXPECT_EQ(slider.ThumbImage().Width(), 150);
}

// Clicks one position twice and then an empty corner. In the report, wparam tells whether the
// selection changed and lparam which position was hit.
TEST_F(KitControlsTest, ADialSelectsThePositionClickedAndReportsMisses) {
    DibDial dial;
    ASSERT_TRUE(dial.Create(301, &_parent, _skin, 4, kDialKey, kFirstPosition, kDialBitmap));
    EXPECT_EQ(ChildRect(dial), CRect(440, 16, 560, 136));
    // Position 1 sits right of the centre at (536, 66) in the parent.
    dial.SendMessage(WM_LBUTTONUP, 0, At(536 - 440 + 5, 66 - 16 + 5));
    EXPECT_EQ(dial.GetSelection(), 1);
    auto clicks = _parent.Of(MSG_DIAL_CLICKED);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].wparam, 1u);
    EXPECT_EQ(clicks[0].lparam, 1);
    // The click is still reported, so the owner sees a second message, but with 0 for "changed".
    dial.SendMessage(WM_LBUTTONUP, 0, At(536 - 440 + 5, 66 - 16 + 5));
    EXPECT_EQ(_parent.Of(MSG_DIAL_CLICKED)[1].wparam, 0u) << "the same position again changes nothing";
    // The corner belongs to no position. With four positions numbered 0 to 3, a miss is reported
    // as 4 and the selection stays at 1.
    dial.SendMessage(WM_LBUTTONUP, 0, At(2, 2));
    clicks = _parent.Of(MSG_DIAL_CLICKED);
    EXPECT_EQ(clicks.back().wparam, 0u);
    EXPECT_EQ(clicks.back().lparam, 4) << "a miss reports n";
    EXPECT_EQ(dial.GetSelection(), 1);
}

TEST_F(KitControlsTest, AHandleSitsAtItsPlacementAndReportsDragsInParentCoordinates) {
    // The parent is 640 x 400 and the handle 10 x 10. Right and bottom edges therefore give 630
    // and 390, and the centred places give (640 - 10) / 2 = 315 and (400 - 10) / 2 = 195.
    struct Case {
        int placement;
        POINT at;
    } const kCases[] = {{0, {630, 0}}, {1, {0, 0}}, {2, {630, 390}}, {3, {0, 390}},
                        {4, {315, 0}}, {5, {315, 390}}, {6, {630, 195}}, {7, {0, 195}}};
    for (const auto& c : kCases) {
        DibHandle handle;
        ASSERT_TRUE(handle.Create(400 + c.placement, c.placement, &_parent, _skin, kHandleBitmap));
        EXPECT_EQ(ChildRect(handle).TopLeft(), CPoint(c.at.x, c.at.y)) << c.placement;
        handle.DestroyWindow();
    }
    DibHandle handle;
    // Placement 2 is the lower right corner, so the handle starts at (630, 390).
    ASSERT_TRUE(handle.Create(410, 2, &_parent, _skin, kHandleBitmap));
    _parent.sent.clear();
    handle.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(1, 1));
    // The coordinates are relative to the handle. In the parent the pointer is at 630 - 20 = 610
    // and 390 - 10 = 380. The handle itself stays put, so the release can use the same numbers.
    handle.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(-20, -10));
    handle.SendMessage(WM_LBUTTONUP, 0, At(-20, -10));
    ASSERT_EQ(_parent.Of(MSG_HANDLE_DRAG).size(), 1u);
    // at() throws when no drop was reported, where plain indexing would read past the end.
    const LPARAM drop = _parent.Of(MSG_HANDLE_DROP).at(0).lparam;
    // Read as signed 16-bit values, because a handle can be dragged beyond the parent's left or
    // top edge.
    EXPECT_EQ(GET_X_LPARAM(drop), 610);
    EXPECT_EQ(GET_Y_LPARAM(drop), 380);
}

// ---- progress and meters ------------------------------------------------------------------------

TEST_F(KitControlsTest, ProgressSmoothsClampsAndRevealsInProportion) {
    DibProgress bar;
    ASSERT_TRUE(bar.CreateFromSkin(_skin, kProgressKey, &_parent, 0, 0, false, 3));
    EXPECT_EQ(ChildRect(bar), CRect(16, 100, 316, 112));
    bar.SetPos(100, true);
    EXPECT_EQ(bar.GetPos(), 25);
    bar.SetPos(100, true);
    EXPECT_EQ(bar.GetPos(), 43);
    // Without the second argument there is no smoothing and the value applies at once.
    bar.SetPos(100);
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_EQ(bar.RevealedLength(), 300);
    bar.SetPos(50);
    // Half of the range reveals half of the 300-pixel bar.
    EXPECT_EQ(bar.RevealedLength(), 150);
    bar.SetPos(170);
    EXPECT_EQ(bar.GetPos(), 100) << "stored as the maximum";
    bar.SetPos(-20);
    EXPECT_EQ(bar.RevealedLength(), 0);
    // Start and end are equal, so the proportion would divide by zero; the bar has to treat this
    // case separately.
    bar.SetRange(5, 5);
    bar.SetPos(5);
    EXPECT_EQ(bar.RevealedLength(), 0) << "an empty range shows an empty bar";

    Meter meter;
    ASSERT_TRUE(meter.CreateFromSkin(_skin, kMeterKey, &_parent, 0, 0, true, 0));
    meter.SetPos(25);
    EXPECT_EQ(meter.RevealedLength(), 20);
    EXPECT_EQ(meter.GetWindowText(), "KestovaMeter");
    EXPECT_EQ(bar.GetWindowText(), "KestovaProgress");
}

// The frame index is advanced while the test waits, so the test does not expect a particular
// frame, just movement and then rest.
TEST_F(KitControlsTest, TheBusyAnimationStepsFramesFromItsWorkerAndStops) {
    DibProgress bar;
    ASSERT_TRUE(bar.CreateFromSkin(_skin, kProgressKey, &_parent, 0, 0, false, 0));
    ASSERT_TRUE(bar.HasAnimationFrames());
    const int first = bar.FrameIndex();
    bar.StartAnimation();
    // Waits for a frame that is neither the first nor the one after it, which takes at least two
    // steps. The index wraps after ten frames, hence the remainder.
    EXPECT_TRUE(test::PumpUntil([&] { return bar.FrameIndex() != first && bar.FrameIndex() != (first + 1) % 10; }, 3000));
    bar.StopAnimation();
    EXPECT_FALSE(bar.IsAnimating());
    // Read after StopAnimation returns. A step arriving later would change the index during the
    // 300 milliseconds of pumping below.
    const int stopped = bar.FrameIndex();
    test::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(bar.FrameIndex(), stopped);
    EXPECT_GE(stopped, 0);
    EXPECT_LT(stopped, 10);
}

// ---- caliper ------------------------------------------------------------------------------------

class CaliperTest : public KitControlsTest {
protected:
    void SetUp() override {
        // Must come first, since it creates the parent window and loads the skin that the caliper
        // is made from.
        KitControlsTest::SetUp();
        ASSERT_TRUE(_caliper.CreateFromSkin(501, &_parent, _skin, kWhole, kCaliperControl, kCaliperTrack, kInMarker,
                                            kOutMarker, kPositionMarker));
        _caliper.SetRange(0, 380);
        _caliper.SetOut(380);
    }
    Caliper _caliper;
};

// The in point stays below the out point. SetIn stops one short of it, while SetOut ignores a
// value below the in point and moves a value equal to it one further.
TEST_F(CaliperTest, InAndOutKeepTheirOrder) {
    EXPECT_EQ(ChildRect(_caliper), CRect(16, 140, 416, 184));
    _caliper.SetIn(100);
    _caliper.SetOut(200);
    _caliper.SetIn(200);
    EXPECT_EQ(_caliper.In(), 199);
    // The in point is 199 now, so 50 lies before it and the call changes nothing.
    _caliper.SetOut(50);
    EXPECT_EQ(_caliper.Out(), 200);
    _caliper.SetOut(199);
    EXPECT_EQ(_caliper.Out(), 200) << "out at the in point goes one past it";
    // Positions are limited to the end of the range.
    _caliper.SetPosition(1000);
    EXPECT_EQ(_caliper.Position(), 380);
}

// The caliper reports the wanted position with wparam 0 and leaves its marker alone; moving it is
// up to the owner.
TEST_F(CaliperTest, AClickInTheTrackSeeksAndMovesNothingByItself) {
    _caliper.SetPosition(300);
    _caliper.SetIn(20);
    _caliper.SetOut(360);
    const CRect track = _caliper.Track();
    // 190 pixels from the track's left edge, which the report turns into position 190. The markers
    // were set well away from there, so the press hits bare track.
    _caliper.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(track.left + 190, track.top + 2));
    _caliper.SendMessage(WM_LBUTTONUP, 0, At(track.left + 190, track.top + 2));
    const auto sent = _parent.Of(Caliper::kMessage);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].wparam, 0u);
    EXPECT_EQ(sent[0].lparam, 190);
    EXPECT_EQ(_caliper.Position(), 300);
    EXPECT_FALSE(_caliper.IsTracking());
}

TEST_F(CaliperTest, ThePositionMarkerWinsWhereItOverlapsTheInMarker) {
    _caliper.SetIn(100);
    _caliper.SetPosition(100);
    const CRect position = _caliper.PositionMarkerRect();
    const CRect in = _caliper.InMarkerRect();
    // Makes sure that the two markers really overlap at or below the track's top, because
    // otherwise the press would prove nothing about precedence.
    ASSERT_TRUE(CRect().IntersectRect(position, CRect(in.left, _caliper.Track().top, in.right, in.bottom)));
    const CPoint press(position.left + 1, position.top + 3);
    // Drags the marker 40 pixels to the right, from 100 to 140.
    _caliper.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    _caliper.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(press.x + 40, press.y));
    _caliper.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(press.x + 40, press.y));
    const auto sent = _parent.Of(Caliper::kMessage);
    // The messages come in the order 5 for the start, 1 for a step, 6 for the end and one more
    // step. Code that waits for the end must expect that last position after it.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent.front().wparam, 5u);
    EXPECT_EQ(sent[1].wparam, 1u);
    EXPECT_EQ(sent[1].lparam, 140);
    EXPECT_EQ(sent[sent.size() - 2].wparam, 6u) << "the drag's end comes before the last step";
    EXPECT_EQ(_caliper.Position(), 140);
    // The in marker lay under the pointer too, but did not move.
    EXPECT_EQ(_caliper.In(), 100);
}

TEST_F(CaliperTest, AMarkerAtTheStartIsCutAtTheTrack) {
    _caliper.SetPosition(0);
    CRect client;
    _caliper.GetClientRect(&client);
    _caliper.RedrawWindow();
    CClientDC dc(&_caliper);
    const CRect marker = _caliper.PositionMarkerRect();
    // At position 0 the marker's rectangle reaches beyond the track's start; without that there
    // would be nothing to cut off.
    ASSERT_LT(marker.left, _caliper.Track().left);
    const COLORREF beside = dc.GetPixel(_caliper.Track().left - 1, marker.top + 4);
    // Taken from the same row as the other pixel, so a background that changes from top to bottom
    // does not spoil the comparison.
    const COLORREF background_there = dc.GetPixel(2, marker.top + 4);
    EXPECT_EQ(beside, background_there) << "nothing of the marker left of the track";
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// The gallery: one of each control on the gallery skin's panel, in each state a user can see.
class Gallery : public CWnd {
public:
    Dib background;
    void OnPaint() override {
        CPaintDC dc(this);
        if (background.IsValid()) background.Draw(&dc);
    }
    // Reports the background as erased, because OnPaint covers the window with the picture;
    // erasing first would just add flicker.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

TEST_F(KitControlsTest, TheGalleryShowsEveryControlAndItsStates) {
    Gallery gallery;
    ASSERT_TRUE(gallery.CreateEx(0, WC_DEFAULT, "Kit gallery", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 400), nullptr, 0));
    ASSERT_TRUE(_skin.GetWindowImage("Background", kWhole, gallery.background, 24, false));
    DibButton normal, checked, disabled, pressed;
    const Dib* back = &gallery.background;
    ASSERT_TRUE(normal.CreateFromSkin(DibButton::kCheckable, 1, ids::kTroubleBoxOk, &gallery, _skin, kWhole, kToggle, back,
                                      DibButton::kNoOffset, false, false));
    normal.RenderText("Normal");
    // The same pictures, moved down the gallery in a column.
    DibButton* others[] = {&checked, &disabled, &pressed};
    const char* captions[] = {"Checked", "Disabled", "Pressed"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(others[i]->CreateFromSkin(DibButton::kCheckable, 2 + i, 0, &gallery, _skin, kWhole, kToggle, back,
                                              DibButton::kNoOffset, false, false));
        others[i]->RenderText(captions[i]);
        // The new size is ignored because of SWP_NOSIZE. Rows 34 pixels apart leave a gap of 8
        // between buttons 26 high.
        others[i]->SetWindowPos(nullptr, 16, 220 + 34 * i, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    checked.SetChecked(true);
    disabled.EnableWindow(FALSE);
    // Shows the button as pressed without a click, and so without a report to the parent.
    pressed.SendMessage(BM_SETSTATE, TRUE);
    DibButton play;
    ASSERT_TRUE(play.CreateFromSkin(0x1, 10, 0, &gallery, _skin, kWhole, kIconButton, back, DibButton::kNoOffset, false, false));
    Slider slider;
    ASSERT_TRUE(slider.CreateFromSkin(20, &gallery, _skin, kSliderKey, kThumb, true, false, false, nullptr));
    slider.SetRange(0, 100);
    slider.SetPos(40);
    DibProgress progress;
    ASSERT_TRUE(progress.CreateFromSkin(_skin, kProgressKey, &gallery, 0, 0, false, 0));
    progress.SetPos(65);
    Meter meter;
    ASSERT_TRUE(meter.CreateFromSkin(_skin, kMeterKey, &gallery, 0, 0, true, 0));
    meter.SetPos(70);
    Caliper caliper;
    ASSERT_TRUE(caliper.CreateFromSkin(30, &gallery, _skin, kWhole, kCaliperControl, kCaliperTrack, kInMarker, kOutMarker,
                                       kPositionMarker));
    // The range comes first, since the points set next are kept within it.
    caliper.SetRange(0, 100);
    caliper.SetOut(80);
    caliper.SetIn(20);
    caliper.SetPosition(45);
    DibDial dial;
    ASSERT_TRUE(dial.Create(40, &gallery, _skin, 4, kDialKey, kFirstPosition, kDialBitmap));
    dial.SetSelection(1);
    DibHandle handle;
    ASSERT_TRUE(handle.Create(50, 2, &gallery, _skin, kHandleBitmap));
    ChannelEdit channel;
    ASSERT_TRUE(channel.CreateFromSkin(_skin, &gallery));

    const std::string picture = ::testing::TempDir() + "kit_gallery.png";
    EXPECT_TRUE(ui::SaveWindowPicture(gallery.m_hWnd, picture));
    // Normal, checked, disabled and pressed faces are told apart at a glance.
    const POINT edge{4, 13};
    std::vector<COLORREF> faces = {DrawnPixel(normal, 0, edge), DrawnPixel(checked, 0, edge),
                                   DrawnPixel(disabled, 0, edge), DrawnPixel(pressed, ODS_SELECTED, edge)};
    // Puts the pointer over the normal button, so that its second drawing supplies the hover face
    // as the fifth colour.
    normal.SendMessage(WM_MOUSEMOVE, 0, At(4, 4));
    faces.push_back(DrawnPixel(normal, 0, edge));
    // Compares each face with those after it, ten pairs from five faces.
    for (size_t i = 0; i < faces.size(); ++i)
        for (size_t j = i + 1; j < faces.size(); ++j) EXPECT_NE(faces[i], faces[j]) << i << " " << j;
    gallery.DestroyWindow();
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Covers controls that already exist as windows, as in a dialog, and get their pictures attached
// later. Attaching also resizes the window to fit the pictures.
TEST_F(KitControlsTest, DialogButtonsAndSlidersTakeTheirBitmapsByName) {
    DibButton button;
    ASSERT_TRUE(button.Create("Close", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(20, 100, 60, 120), &_parent, 601));
    ASSERT_TRUE(button.AttachResourceImages(0x1, nullptr, 1, ""));
    // Created 40 x 20, the button grows to its picture's 88 x 26 while its upper left corner stays
    // in place.
    EXPECT_EQ(ChildRect(button), CRect(20, 100, 108, 126)) << "sized to its up picture";
    EXPECT_TRUE(button.GetStateImage(DibButton::kOver).IsValid());
    EXPECT_TRUE(button.GetStateImage(DibButton::kDisabled).IsValid());
    EXPECT_FALSE(button.GetStateImage(DibButton::kCheckedOver).IsValid()) << "no such bitmap";
    EXPECT_GT(button.CaptionWidth(), 0);
    // The corner lies outside the mask: the dialog's own background shows there.
    const Dib& background = TDialog::GetBackgroundDib();
    // The button's corner lies at (20, 100) in the parent, so that is the background pixel
    // expected in its place. The mask removes the top byte, which is no part of the colour.
    EXPECT_EQ(button.GetStateImage(DibButton::kNormal).GetPixelValue(0, 0) & 0xFFFFFF,
              background.GetPixelValue(20, 100) & 0xFFFFFF);

    DibButton missing;
    ASSERT_TRUE(missing.Create("", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 10, 10), &_parent, 602));
    // No bitmap has a name with this prefix. The call returns false and leaves the window as it
    // was.
    EXPECT_FALSE(missing.AttachResourceImages(0x1, nullptr, 6, "NO_SUCH_BTN_"));
    EXPECT_EQ(ChildRect(missing).Width(), 10) << "no picture, no new size";

    Slider slider;
    // Calls the base class's Create to make a bare window without skin pictures, the state in
    // which AttachDialogSlider has to take it over.
    ASSERT_TRUE(slider.CWnd::Create(WC_DEFAULT, "", WS_CHILD | WS_VISIBLE, CRect(300, 300, 340, 310), &_parent, 603));
    ASSERT_TRUE(slider.AttachDialogSlider(&_parent));
    EXPECT_EQ(ChildRect(slider), CRect(300, 300, 500, 320));
    slider.SetRange(0, 10);
    slider.SetPos(10);
    // At the maximum the thumb's right edge meets the end of the 200-pixel track, which shows that
    // the travel was worked out from the new width, not from the original 40.
    EXPECT_EQ(slider.ThumbRect().right, 200);
}

}  // namespace
}  // namespace fw
