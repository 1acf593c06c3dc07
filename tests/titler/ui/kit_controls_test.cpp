/*
 * Exercises skinned buttons, colour swatches, a picture static, a slider and an image grid on real
 * windows. Skins are built in memory from flat-coloured layers, so the colour of a pixel tells
 * which layer it came from, and marker colours in reference layers give the controls their
 * rectangles. The base fixture supplies a parent window and a skin document, which a test opens
 * before it creates a control from it. The grid fixture writes its skin to a file and points the
 * skin manager there before creating the grid. Input is either sent straight to a window as a
 * message or simulated, and then the pending messages are pumped before anything is checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/bitmap/dib.h"
#include "platform/ui/app.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "support/test_home.h"
#include "titler/ui/kit/dib_button.h"
#include "titler/ui/kit/dib_static.h"
#include "titler/ui/kit/image_list.h"
#include "titler/ui/kit/skin.h"
#include "titler/ui/kit/slider.h"
#include "titler/ui/skin_fixture.h"

namespace fw::titler {
namespace {

using test::SkinDocument;
using test::SkinLayer;

// The same value paints the button's rectangle in the reference layer and is passed to
// CreateFromSkin to find it. Its first component, 0xFF, leaves room to take 128 off for the swatch
// marker: 0xFF - 0x80 = 0x7F.
constexpr uint32_t kButtonKey = SkinColor(0xFF, 0x10, 0x00);

// A button's eight state layers, each a flat colour of its own, over a grey background.
std::vector<uint8_t> ButtonSkin(bool with_over = true) {
    const RECT button{10, 10, 50, 30};
    SkinLayer reference("Button reference", 80, 40);
    reference.Fill(button, kButtonKey);
    reference.Fill(RECT{20, 15, 30, 25}, SkinColor(0x7F, 0x10, 0x00));  // the swatch: low byte less 128
    // The list takes a copy of the layer, so everything must be painted on it before this line.
    std::vector<SkinLayer> layers{reference};
    SkinLayer background("Background", 80, 40);
    background.Fill(RECT{0, 0, 80, 40}, SkinColor(50, 50, 50));
    layers.push_back(background);
    for (int i = 0; i < DibButton::kStateCount; ++i) {
        // The layer is left out altogether, not painted blank, so the button has no image for this
        // state and must fall back to another.
        if (!with_over && i == DibButton::kOver) continue;
        SkinLayer state(DibButton::kStateLayers[i], 80, 40);
        // The red value names the state: index 0 gives 20, index 3 gives 80 and index 7 gives 160.
        state.Fill(button, SkinColor(20 * (i + 1), 0, 0));
        layers.push_back(state);
    }
    return SkinDocument(80, 40, layers);
}

// Controls that a test declares as locals are destroyed when its body ends, before TearDown
// removes the parent and before the skin they were created from goes.
class KitControls : public testing::Test {
protected:
    void SetUp() override {
        fw::test::StartTestUi();
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "Kit", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    }
    void TearDown() override { _parent.DestroyWindow(); }
    // A failed ASSERT in a helper leaves only the helper. The test body carries on, and its own
    // assertion on creating the control has to stop it.
    void Open(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(_skin.OpenFromBytes(bytes.data(), bytes.size())); }
    CWnd _parent;
    PhotoshopDoc _skin;
};

TEST_F(KitControls, ButtonStatesPickTheirImagesWithFallbacks) {
    Open(ButtonSkin(false));
    DibButton button;
    ASSERT_TRUE(button.CreateFromSkin("", 7, &_parent, 0, &_skin, kButtonKey, POINT{5, 5}));
    RECT r;
    button.GetWindowRect(&r);
    _parent.ScreenToClient(&r);
    // The marked rectangle 10,10 to 50,30 moved by the offset 5,5, in the parent's client
    // coordinates.
    EXPECT_EQ(CRect(r), CRect(15, 15, 55, 35));
    // Each layer is one flat colour, so a single pixel is enough to name the state. A missing
    // image gives -1, which matches no expected value.
    auto red = [](const Dib* image) { return image ? int(GetRValue(image->GetPixelValue(1, 1))) : -1; };
    EXPECT_EQ(red(button.ChooseImage(0)), 20);                 // Normal
    EXPECT_EQ(red(button.ChooseImage(ODS_SELECTED)), 40);      // Down
    // Hovering is set while the message is handled. Nothing is pumped before the checks, so no
    // posted leave message can end it in between, wherever the real pointer is.
    button.SendMessage(WM_MOUSEMOVE, 0, 0);
    EXPECT_TRUE(button.IsHovering());
    EXPECT_EQ(red(button.ChooseImage(0)), 20);                 // no Over layer: Normal
    button.SetChecked(true);
    EXPECT_EQ(red(button.ChooseImage(0)), 60);                 // Checked
    EXPECT_EQ(red(button.ChooseImage(ODS_SELECTED)), 140);     // Checked down
    EXPECT_EQ(red(button.ChooseImage(ODS_DISABLED)), 160);     // Checked disabled
    button.SetChecked(false);
    EXPECT_EQ(red(button.ChooseImage(ODS_DISABLED)), 80);      // Disabled
    // With its image freed, the disabled state has nothing of its own to show, and the next line
    // sees where the choice falls then.
    button.Image(DibButton::kDisabled).Free();
    EXPECT_EQ(red(button.ChooseImage(ODS_DISABLED)), 20);      // then Normal
}

TEST_F(KitControls, ScreenshotsOfAButtonDifferInEachState) {
    Open(ButtonSkin());
    DibButton button;
    ASSERT_TRUE(button.CreateFromSkin("", 7, &_parent, DibButton::kToggle, &_skin, kButtonKey));
    const auto folder = fw::test::ProcessHome().MakeFolder("shots");
    std::vector<std::string> shots;
    // Repaints at once and pumps before taking the picture, so a state set just before is already
    // on the screen. The bytes of the PNG file are kept for the comparison at the end.
    auto shoot = [&](const char* name) {
        button.Invalidate(FALSE);
        button.UpdateWindow();
        fw::PumpPending();
        const auto path = folder / (std::string(name) + ".png");
        ASSERT_TRUE(fw::ui::SaveWindowPicture(button.m_hWnd, path.string()));
        std::ifstream in(path, std::ios::binary);
        shots.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The pointer comes over the button, presses and lets go outside it, as the user's would.
    input::MoveTo(_parent.m_hWnd, POINT{200, 150});
    fw::PumpPending();
    shoot("normal");
    input::MoveTo(button.m_hWnd, POINT{10, 10});
    fw::PumpPending();
    input::MoveTo(button.m_hWnd, POINT{12, 10});
    fw::PumpPending();
    shoot("over");
    input::Press(button.m_hWnd, POINT{12, 10});
    fw::PumpPending();
    shoot("down");
    // The release gives the focus back to the title's view.
    CWnd view;
    ASSERT_TRUE(view.CreateEx(0, WC_DEFAULT, "View", WS_CHILD | WS_VISIBLE, CRect(100, 100, 200, 180), &_parent, 9));
    SetFocusReturnWindow(&view);
    // The focus is put on the button first, so finding it on the view afterwards proves that the
    // release moved it.
    button.SetFocus();
    input::MoveTo(_parent.m_hWnd, POINT{200, 150});
    input::Release(_parent.m_hWnd, POINT{200, 150});
    fw::PumpPending();
    EXPECT_EQ(view.m_hWnd, ::GetFocus());
    // The return window is a local of this test, so it is cleared before the object goes out of
    // scope and leaves a dangling pointer behind.
    SetFocusReturnWindow(nullptr);
    button.SetChecked(true);
    shoot("checked");
    button.SetChecked(false);
    button.EnableWindow(FALSE);
    shoot("disabled");
    // Every pair is compared, ten for five pictures. The indexes in a failure follow the order of
    // the shots: 0 is normal, 1 over, 2 down, 3 checked and 4 disabled.
    for (size_t i = 0; i < shots.size(); ++i)
        for (size_t j = i + 1; j < shots.size(); ++j) EXPECT_NE(shots[i], shots[j]) << i << " " << j;
}

TEST_F(KitControls, ColourSwatchFillsDisabledAtHalfAndShiftsWhenPressed) {
    Open(ButtonSkin());
    for (uint32_t flags : {0u, DibButton::kToggle}) {
        DibColorButton button;
        ASSERT_TRUE(button.CreateFromSkin("", 8, &_parent, flags, &_skin, kButtonKey));
        // The swatch is marked at 20,15 to 30,25 in the skin. Taken from the button's corner at
        // 10,10, that is 10,5 to 20,15 within the button's image.
        EXPECT_EQ(CRect(button.ColorRect()), CRect(10, 5, 20, 15));
        button.SetColor(RGB(64, 128, 255));
        EXPECT_EQ(button.Image(DibButton::kNormal).GetPixelValue(10, 5), RGB(64, 128, 255));
        // Each channel is halved and rounded down, so 255 becomes 127.
        EXPECT_EQ(button.Image(DibButton::kDisabled).GetPixelValue(10, 5), RGB(32, 64, 127));
        // Pressed, the swatch moves right and down by 2 on a toggle and by 1 on a plain button.
        // Testing the pixel just before the moved corner as well as the corner pins the distance
        // exactly: for 2, pixel 11,6 must not have the colour and 12,7 must.
        const int shift = flags ? 2 : 1;
        EXPECT_NE(button.Image(DibButton::kDown).GetPixelValue(10 + shift - 1, 5 + shift - 1), RGB(64, 128, 255));
        EXPECT_EQ(button.Image(DibButton::kDown).GetPixelValue(10 + shift, 5 + shift), RGB(64, 128, 255));
        // Destroyed before the next round creates another button with the same id.
        button.DestroyWindow();
    }
}

TEST_F(KitControls, GradientSwatchHasEachColourInItsCorner) {
    Open(ButtonSkin());
    DibColorButton button;
    ASSERT_TRUE(button.CreateFromSkin("", 8, &_parent, 0, &_skin, kButtonKey));
    const COLORREF top_left = RGB(250, 0, 0), top_right = RGB(0, 250, 0), bottom_left = RGB(0, 0, 250),
                   bottom_right = RGB(250, 250, 250);
    button.SetGradient(top_left, top_right, bottom_left, bottom_right);
    const Dib& normal = button.Image(DibButton::kNormal);
    const RECT r = button.ColorRect();
    struct Corner {
        int x, y;
        COLORREF expected;
    };
    // The right and bottom edges lie just outside the rectangle, so its last column and row are
    // one less.
    for (const Corner& c : {Corner{r.left, r.top, top_left}, Corner{r.right - 1, r.top, top_right},
                            Corner{r.left, r.bottom - 1, bottom_left}, Corner{r.right - 1, r.bottom - 1, bottom_right}}) {
        const COLORREF got = normal.GetPixelValue(c.x, c.y);
        // A pixel in the corner may already be blended a little towards its neighbours, hence the
        // margin of 40. It cannot hide swapped corners, because any two of the four colours differ
        // by 250 in at least one channel.
        EXPECT_NEAR(int(GetRValue(got)), int(GetRValue(c.expected)), 40) << c.x << "," << c.y;
        EXPECT_NEAR(int(GetGValue(got)), int(GetGValue(c.expected)), 40) << c.x << "," << c.y;
        EXPECT_NEAR(int(GetBValue(got)), int(GetBValue(c.expected)), 40) << c.x << "," << c.y;
    }
}

// The colour the screen shows at a point of the parent, which lies at the screen's origin.
COLORREF ScreenPixel(CWnd& window, int x, int y) {
    // The whole window with its children is repainted before the call returns, so the pixel read
    // below shows the present state and not an earlier picture.
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    fw::PumpPending();
    // FromHandle gives a wrapper that does not own the device context, so the context has to be
    // released by hand after the read.
    CDC* screen = CDC::FromHandle(::GetDC(nullptr));
    const COLORREF colour = screen->GetPixel(x, y);
    ::ReleaseDC(nullptr, screen->m_hDC);
    return colour;
}

TEST_F(KitControls, APictureStaticShowsItsLayerThenItsImageAndErasesWhenHidden) {
    constexpr uint32_t kMarker = SkinColor(0x40, 0x80, 0xC0);
    SkinLayer reference("Window reference", 80, 40);
    reference.Fill(RECT{10, 10, 50, 30}, kMarker);
    SkinLayer picture("Picture", 80, 40);
    picture.Fill(RECT{10, 10, 50, 30}, SkinColor(200, 40, 20));
    Open(SkinDocument(80, 40, {reference, picture}));
    DibStatic shown;
    ASSERT_TRUE(shown.CreateFromSkin(&_parent, &_skin, "Picture", kMarker, POINT{20, 30}));
    // The layer's rectangle at 10,10 moved by 20,30 puts the static at 30,40 to 70,60, so the
    // sampled point 40,50 lies inside it.
    EXPECT_EQ(ScreenPixel(_parent, 40, 50), RGB(200, 40, 20)) << "the layer, not the window text";
    Dib image;
    // The image has the same 40 by 20 size as the layer's rectangle, so it covers the sampled
    // point too.
    ASSERT_TRUE(image.Create(40, 20, 32));
    image.Set(RGB(30, 160, 90));
    ASSERT_TRUE(shown.SetImage(image));
    EXPECT_EQ(ScreenPixel(_parent, 40, 50), RGB(30, 160, 90));
    // Hidden, the picture is not painted, and the panel's eraser still paints the background.
    struct Counter : Eraser {
        int calls = 0;
        void EraseBackground() override { ++calls; }
    } eraser;
    shown.SetEraser(&eraser);
    shown.SetVisible(false);
    // Called for the repaint it forces; the colour is not used.
    ScreenPixel(_parent, 40, 50);
    EXPECT_GT(eraser.calls, 0);
    // The eraser was declared after the static and is destroyed before it. Removing the window
    // here ends its painting while the eraser it was given still exists.
    shown.DestroyWindow();
}

TEST_F(KitControls, DoubleClickCountsAsTwoPresses) {
    Open(ButtonSkin());
    // Serves as the button's parent, because a button reports its clicks to the parent as
    // WM_COMMAND. It counts only BN_CLICKED from id 9, so other notifications do not spoil the
    // count.
    struct Counter : CWnd {
        int clicks = 0;
        BOOL OnCommand(WPARAM wparam, LPARAM) override {
            if (LOWORD(wparam) == 9 && HIWORD(wparam) == BN_CLICKED) ++clicks;
            return TRUE;
        }
    } parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "P", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    DibButton button;
    ASSERT_TRUE(button.CreateFromSkin("", 9, &parent, 0, &_skin, kButtonKey));
    // For a window class with CS_DBLCLKS, the second press arrives as WM_LBUTTONDBLCLK and not as
    // another WM_LBUTTONDOWN. A button that acted only on the latter would report one click here.
    fw::input::DoubleClick(button.m_hWnd, POINT{3, 3});
    fw::PumpPending();
    EXPECT_EQ(parent.clicks, 2);
    button.DestroyWindow();
    parent.DestroyWindow();
}

TEST_F(KitControls, SliderRangeStepSnapAndThumbGeometry) {
    Slider slider;
    ASSERT_TRUE(slider.Create(&_parent, 30));
    slider.SetWindowPos(nullptr, 0, 0, 200, 10, SWP_NOZORDER);
    Dib background, thumb;
    ASSERT_TRUE(background.Create(200, 10, 24));
    ASSERT_TRUE(thumb.Create(20, 10, 32));
    thumb.Set(RGB(200, 0, 0));
    thumb.SetAlpha(255);
    const RECT grip{5, 0, 15, 10};
    slider.SetImages(background, thumb, nullptr, nullptr, true, true, true, nullptr, nullptr, false, &grip);
    slider.SetProportion(0.25);
    // A quarter of the 200 wide slider is 50, which leaves 200 - 50 = 150 for the thumb to travel.
    EXPECT_EQ(slider.ThumbRect().right - slider.ThumbRect().left, 50);
    EXPECT_EQ(slider.Travel(), 150);
    EXPECT_EQ(slider.ThumbImage().Width(), 50);
    // A hundredth of 200 would be 2, too narrow for the grip, which spans 5 to 15. The thumb stops
    // shrinking at 10 + 4 = 14.
    slider.SetProportion(0.01);
    EXPECT_EQ(slider.ThumbRect().right - slider.ThumbRect().left, 14);  // the grip and 4

    // The ends are given in reverse order and must come out sorted.
    slider.SetRange(10, 2);
    EXPECT_EQ(slider.GetMin(), 2);
    EXPECT_EQ(slider.GetMax(), 10);
    slider.SetRange(2, 100);
    // Steps count from the minimum, so with 2 and a step of 5 the possible places are 2, 7, 12, 17
    // and so on, and 13 lands on 12. Counted from 0 they would be multiples of 5.
    slider.SetStep(5);
    slider.SetPos(13);
    EXPECT_EQ(slider.GetPos(), 12);

    slider.SetRange(0, 100);
    // The step goes back to 1 first, so that only the snap can move a position in the checks
    // below.
    slider.SetStep(1);
    slider.SetSnap(0);
    // Both values lie 2 from the middle of the range and are pulled to 50. The 47 below lies 3
    // away and stays, which fixes how far the pull reaches.
    for (int v : {48, 52}) {
        slider.SetPos(v);
        EXPECT_EQ(slider.GetPos(), 50) << v;
    }
    slider.SetPos(47);
    EXPECT_EQ(slider.GetPos(), 47);
    slider.DestroyWindow();
}

TEST_F(KitControls, VerticalSliderPutsTheMinimumAtTheBottom) {
    Slider slider;
    ASSERT_TRUE(slider.Create(&_parent, 31));
    Dib background, thumb;
    ASSERT_TRUE(background.Create(10, 100, 24));
    ASSERT_TRUE(thumb.Create(10, 20, 32));
    slider.SetImages(background, thumb, nullptr, nullptr, false, false, false, nullptr, nullptr, false, nullptr);
    // No size is set on the window here; the travel is the background's height of 100 less the
    // thumb's 20.
    EXPECT_EQ(slider.Travel(), 80);
    slider.SetRange(0, 10);
    slider.SetPos(10);
    // Window coordinates grow downwards, so the maximum puts the thumb at y = 0 and the minimum
    // puts it at the full travel of 80.
    EXPECT_EQ(slider.ThumbRect().top, 0);
    slider.SetPos(0);
    EXPECT_EQ(slider.ThumbRect().top, 80);
    slider.DestroyWindow();
}

// A grid skin of 4 columns and 2 rows of 20 x 16 cells, with its scroller.
std::vector<uint8_t> GridSkin(int columns, int rows) {
    SkinLayer window("Window reference", 200, 100);
    window.Fill(RECT{0, 0, 200, 100}, SkinColor(255, 255, 0));
    SkinLayer snapshots_ref("Snapshot reference", 200, 100);
    // One counter runs through the rows, so the marker colour carries the cell's number: with 4
    // columns, the second row starts at 101 + 4 = 105.
    for (int row = 0, i = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column, ++i) {
            // Cells are 20 by 16 with gaps of 4, so each column lies 24 and each row 20 after the
            // last. The cell in column 1, row 1 runs from 28,24 to 48,40.
            const RECT cell{4 + column * 24, 4 + row * 20, 24 + column * 24, 20 + row * 20};
            snapshots_ref.Fill(cell, SkinColor(101 + i, 0, 0));
        }
    // The picture area lies inside the first cell; cell 1 (colour 102) gives the thumbnail size.
    snapshots_ref.Fill(RECT{6, 6, 22, 18}, SkinColor(200, 0, 0));
    SkinLayer buttons("Button reference", 200, 100);
    buttons.Fill(RECT{180, 0, 200, 10}, SkinColor(0, 90, 255)).Fill(RECT{180, 90, 200, 100}, SkinColor(0, 80, 255));
    buttons.Fill(RECT{180, 10, 200, 90}, SkinColor(0, 120, 0)).Fill(RECT{120, 70, 140, 90}, SkinColor(0, 200, 255));
    // This patch lies inside the one filled before it and must be painted later, or it would be
    // covered.
    buttons.Fill(RECT{124, 75, 136, 85}, SkinColor(0, 100, 255));
    SkinLayer background("Background", 200, 100);
    background.Fill(RECT{0, 0, 200, 100}, SkinColor(30, 30, 40));
    SkinLayer pictures("Snapshots", 200, 100);
    pictures.Fill(RECT{0, 0, 200, 100}, SkinColor(90, 90, 90));
    SkinLayer normal("Normal", 200, 100);
    normal.Fill(RECT{180, 0, 200, 100}, SkinColor(120, 120, 120));
    SkinLayer thumb("Slider thumb", 200, 100);
    thumb.Fill(RECT{120, 70, 140, 90}, SkinColor(200, 200, 200));
    return SkinDocument(200, 100, {window, snapshots_ref, buttons, background, pictures, normal, thumb});
}

class ImageGrid : public KitControls {
protected:
    void SetUp() override {
        KitControls::SetUp();
        _folder = fw::test::ProcessHome().MakeFolder("grid");
        const auto bytes = GridSkin(4, 2);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the manager has reason to read it.
        std::ofstream(_folder / "SkinPicture.psd", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The folder and the switch to file skins must be set before Create, which gets only the
        // skin's identifier and no document.
        GetSkinManager()->SetSkinFolderForTest(_folder.string());
        GetSkinManager()->SetFileSkinsForTest(1);
        ASSERT_TRUE(_grid.Create(&_parent, 40, kSkinPicture));
    }
    void TearDown() override {
        // The grid goes first, then the manager is put back, and the base fixture removes the
        // parent last. The manager outlives the fixture, so settings left in it would reach later
        // tests.
        _grid.DestroyWindow();
        GetSkinManager()->SetFileSkinsForTest(-1);
        GetSkinManager()->Reset();
        KitControls::TearDown();
    }
    std::filesystem::path _folder;
    XImageListCtrl _grid;
};

TEST_F(ImageGrid, NineItemsInFourByTwoShowFourToEightOnTheLastPage) {
    EXPECT_EQ(_grid.Columns(), 4);
    EXPECT_EQ(_grid.Rows(), 2);
    EXPECT_EQ(_grid.ThumbWidth(), 20);
    // The picture area 6,6 to 22,18 in the skin, taken from the first cell's corner at 4,4.
    EXPECT_EQ(CRect(_grid.PictureRect()), CRect(2, 2, 18, 14));
    _grid.SetItemCount(9);
    ASSERT_TRUE(_grid.IsReady());
    EXPECT_EQ(_grid.TotalRows(), 3);
    // Ten rows is more than there are, so scrolling stops with the last page full: 3 rows less 2
    // shown makes row 1 the top one. The first item is then 4, and the last is 8 because the page
    // is not filled to 11.
    _grid.ScrollRows(10);
    EXPECT_EQ(_grid.FirstVisible(), 4);
    EXPECT_EQ(_grid.LastVisible(), 8);
    // Item 8 is in the first cell of the second row.
    const RECT second_row = _grid.CellRect(4);
    // CellRect counts places on the page, while HitTest answers with an item: place 4 with item 4
    // at the top is item 8.
    EXPECT_EQ(_grid.HitTest(second_row.left + 1, second_row.top + 1), 8);
    EXPECT_EQ(_grid.GetItemText(-1), "Image 0");
}

TEST_F(ImageGrid, HandsOutVisibleItemsFirstAndEachOnce) {
    _grid.SetItemCount(10);
    _grid.SetTopRow(1);  // first visible 4
    std::vector<int> order;
    // Asking for an item marks it as handed out. No picture is ever set here, yet the loop ends
    // with -1 and no index comes twice.
    for (int i = _grid.GetNextToLoad(); i >= 0; i = _grid.GetNextToLoad()) order.push_back(i);
    EXPECT_EQ(order, (std::vector<int>{4, 5, 6, 7, 8, 9, 0, 1, 2, 3}));
    EXPECT_EQ(_grid.GetNextToLoad(), -1);
}

TEST_F(ImageGrid, WheelStepsAndDropsTheRemainder) {
    _grid.SetItemCount(40);  // 10 rows
    _grid.SetTopRow(5);
    // One wheel notch is 120, so 60 moves nothing yet but is remembered. The second 60 completes
    // the notch and goes back one row of four, from 20 to 16.
    _grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
    EXPECT_EQ(_grid.FirstVisible(), 20);
    _grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
    EXPECT_EQ(_grid.FirstVisible(), 16);  // one step back
    // The cast to WORD carries the negative delta into the high word, which is read back as
    // signed. In -250 there are two whole notches, so the first item goes from 16 to 24.
    _grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-250)), 0);
    EXPECT_EQ(_grid.FirstVisible(), 24);  // two steps on, the rest dropped
    _grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-60)), 0);
    EXPECT_EQ(_grid.FirstVisible(), 24);
}

TEST_F(ImageGrid, TheStepButtonsScrollOneRowAtAClick) {
    _grid.SetItemCount(40);  // 10 rows
    CWnd* down = _grid.GetDlgItem(XImageListCtrl::kDownButton);
    CWnd* up = _grid.GetDlgItem(XImageListCtrl::kUpButton);
    ASSERT_TRUE(down && up);
    ASSERT_TRUE(down->IsWindowVisible());
    // Clicks the middle of the button and pumps, so the click has been handled before the caller
    // looks at the first visible item.
    auto click = [](CWnd* button) {
        CRect r;
        button->GetClientRect(&r);
        fw::input::Click(button->m_hWnd, POINT{r.Width() / 2, r.Height() / 2});
        fw::PumpPending();
    };
    click(down);
    EXPECT_EQ(_grid.FirstVisible(), 4);
    click(down);
    EXPECT_EQ(_grid.FirstVisible(), 8);
    click(up);
    EXPECT_EQ(_grid.FirstVisible(), 4);
    // Let go, a button repeats no more: longer than its delay and several repeats.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    // Timer messages are handled only while this thread pumps. Sleeping through the whole wait
    // would leave a running repeat timer unnoticed.
    while (std::chrono::steady_clock::now() < until) {
        fw::PumpPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(_grid.FirstVisible(), 4);
}

TEST_F(ImageGrid, InsertingKeepsPicturesInTableOrderAndDeletingMovesTheSelection) {
    _grid.SetItemCount(0);
    Dib marks[6];
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(marks[i].Create(16, 12, 24));
        marks[i].Set(RGB(10 * (i + 1), 0, 0));
    }
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(_grid.InsertItem(std::string("n").append(std::to_string(i)), &marks[i], -1));
    // Inserting at 2 pushes the items from there on back by one, so n2 moves from 2 to 3.
    ASSERT_TRUE(_grid.InsertItem("middle", &marks[5], 2));
    EXPECT_EQ(_grid.GetItemCount(), 6);
    EXPECT_EQ(_grid.GetItemText(2), "middle");
    EXPECT_EQ(_grid.GetItemText(3), "n2");
    EXPECT_EQ(_grid.FindItem("n2"), 3);
    // The search starts behind the given index, so the match at 3 itself is not found again.
    EXPECT_EQ(_grid.FindItem("n2", 3), -1);
    _grid.SelectItem(5, false);
    // The deleted item was both selected and last, so the selection falls back to the new last
    // item, 4.
    ASSERT_TRUE(_grid.DeleteItem(5));
    EXPECT_EQ(_grid.GetSelection(), 4);
    // Emptied, the grid names no item under a click and paints none.
    while (_grid.GetItemCount() > 0) ASSERT_TRUE(_grid.DeleteItem(0));
    EXPECT_EQ(_grid.GetSelection(), -1);
    const RECT first = _grid.CellRect(0);
    EXPECT_EQ(_grid.HitTest(first.left + 1, first.top + 1), -1);
    EXPECT_EQ(_grid.LastVisible(), -1);
}

TEST_F(ImageGrid, PicturesOfOtherThreadsLandUnderTheLock) {
    _grid.SetItemCount(8);
    Dib picture;
    ASSERT_TRUE(picture.Create(16, 12, 24));
    // The worker takes items and hands in their pictures until none is left, while this thread
    // paints the same items.
    std::thread worker([&] {
        for (int i = _grid.GetNextToLoad(); i >= 0; i = _grid.GetNextToLoad()) EXPECT_TRUE(_grid.SetItemImage(i, &picture));
    });
    // Each round forces a paint at once, so painting and the worker's calls have many chances to
    // overlap.
    for (int i = 0; i < 20; ++i) {
        _grid.Invalidate();
        _grid.UpdateWindow();
    }
    // Joining comes before the items are read without the worker in play, and before the picture
    // it borrows by reference goes out of scope.
    worker.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(_grid.Item(i).loaded, 1);
    // Eight items are numbered 0 to 7, so 8 is the first index past the end and must be refused.
    EXPECT_FALSE(_grid.SetItemImage(8, &picture));
}

}  // namespace
}  // namespace fw::titler
