/*
 * Runs the kit's dialogs, windows and text keys against the real skin for a 1024 x 768 screen,
 * which the shared fixture loads. Dialog tests hand their steps to test::Script first and then
 * call DoModal; the steps run inside the modal loop, copy what they see into locals and end the
 * dialog, and the checks follow once DoModal has returned. The background and border pictures
 * belong to TDialog as a class and stay the same objects from one dialog to the next. The last
 * tests cover the keys under which window texts are named.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/uikit/message_box.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/skinned_window.h"
#include "app/foundation/trace_capture.h"
#include "platform/ui/tooltip.h"
#include "platform/text/resource_library.h"
#include "platform/ui/app.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "skinned_ui_fixture.h"

namespace fw {
namespace {

class SkinnedDialogTest : public test::SkinnedUiTest {};

// A dialog of the kit with nothing of its own, on the message box's template.
class PlainDialog : public TDialog {
public:
    PlainDialog() : TDialog(TMessageBox::kTemplate, nullptr) {}
    bool InitializeSkin() override { return TDialog::InitializeSkin(); }
};

// The accessors return references to shared pictures, so comparing addresses at the end shows that
// nothing was cut again, and not merely that an equal picture was made.
TEST_F(SkinnedDialogTest, TheSharedPiecesAreCutOnceFromTheDialogSkin) {
    const Dib& background = TDialog::GetBackgroundDib();
    const Dib& left = TDialog::GetLeftBorderDib();
    const Dib& right = TDialog::GetRightBorderDib();
    const Dib& bottom = TDialog::GetBottomBorderDib();
    ASSERT_TRUE(background.IsValid() && left.IsValid() && right.IsValid() && bottom.IsValid());
    EXPECT_EQ(background.Width(), 360);
    EXPECT_EQ(background.Height(), 200);
    // The borders are drawn once along a dialog's sides: as long as the largest dialog.
    EXPECT_EQ(left.Width(), 5);
    EXPECT_EQ(left.Height(), 1200);
    EXPECT_EQ(right.Width(), 5);
    EXPECT_EQ(bottom.Width(), 1600);
    EXPECT_EQ(bottom.Height(), 4);
    EXPECT_NE(left.GetPixelValue(1, 100), background.GetPixelValue(100, 100)) << "the border has a colour of its own";

    // Another screen's skin does not replace what was cut.
    ResourceModules other;
    other.SetScreenSizeForTest(SIZE{800, 600});
    ASSERT_TRUE(other.Load());
    // With the cache emptied, a second cut would have to read the 800 x 600 skin instead of
    // finding the old document.
    GetSkinCache()->Flush();
    PlainDialog later;
    EXPECT_EQ(&TDialog::GetBackgroundDib(), &background);
    EXPECT_EQ(TDialog::GetBackgroundDib().Width(), 360);
}

// The dialog ends with 42, which is neither IDOK nor IDCANCEL, so the result proves that neither
// key had closed it before the last step.
TEST_F(SkinnedDialogTest, EnterAndEscapeDoNotCloseTheDialog) {
    PlainDialog dialog;
    bool open_after_keys = false;
    test::Script({[] { input::Key(VK_ESCAPE); },
                  [] { input::Key(VK_RETURN); },
                  [&] {
                      // The handle is tested first, because a dialog that had closed would have no
                      // window to ask about.
                      open_after_keys = dialog.m_hWnd && ::IsWindowVisible(dialog.m_hWnd);
                      dialog.EndDialog(42);
                  }});
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_TRUE(open_after_keys);
}

TEST_F(SkinnedDialogTest, TheCloseMessageCancelsTheDialog) {
    PlainDialog dialog;
    // Posted rather than sent, so the step returns before the dialog handles the message in its
    // modal loop.
    test::Script({[&] { ::PostMessage(dialog.m_hWnd, TDialog::kCloseMessage, 0, 0); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// Also on a dialog larger than the background, the borders run down both sides and along the bottom
// to its corners.
TEST_F(SkinnedDialogTest, TheBackgroundIsTiledWithBordersAtTheSides) {
    PlainDialog dialog;
    COLORREF inside = 0, left_edge = 0, right_edge = 0, bottom_edge = 0;
    COLORREF left_low = 0, right_low = 0, bottom_far = 0;
    CRect client;
    test::Script({[&] {
        // At 560 x 640 the dialog exceeds the 360 x 200 background both ways, so it has to be
        // repeated across and down. SWP_NOMOVE makes the two zeros irrelevant.
        dialog.SetWindowPos(nullptr, 0, 0, 560, 640, SWP_NOMOVE | SWP_NOZORDER);
        dialog.GetClientRect(&client);
        CDC memory;
        // A new memory context has a bitmap of a single pixel, so nothing useful could be painted
        // before the canvas is selected into it.
        memory.CreateCompatibleDC(nullptr);
        CBitmap canvas;
        canvas.CreateBitmap(client.Width(), client.Height(), 1, 32, nullptr);
        CBitmap* old = memory.SelectObject(&canvas);
        ::SendMessage(dialog.m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory.GetSafeHdc()), 0);
        // The samples lie where the pieces must be: x = 1 is within the 5 pixels of the left
        // border, Width - 2 within the right one, and Height - 2 within the 4 rows of the bottom
        // one. The samples 12 pixels from a corner show that the borders reach that far.
        inside = memory.GetPixel(client.Width() / 2, client.Height() / 2);
        left_edge = memory.GetPixel(1, client.Height() / 2);
        right_edge = memory.GetPixel(client.Width() - 2, client.Height() / 2);
        bottom_edge = memory.GetPixel(client.Width() / 2, client.Height() - 2);
        left_low = memory.GetPixel(1, client.Height() - 12);
        right_low = memory.GetPixel(client.Width() - 2, client.Height() - 12);
        bottom_far = memory.GetPixel(client.Width() - 12, client.Height() - 2);
        // A bitmap must not be deleted while a context holds it, and canvas is destroyed before
        // memory, so the old bitmap goes back first.
        memory.SelectObject(old);
        dialog.EndDialog(IDOK);
    }});
    dialog.DoModal();
    const Dib& background = TDialog::GetBackgroundDib();
    // A 24-bit Dib's pixel value has the byte order of a COLORREF.
    const COLORREF expected = background.GetPixelValue(180, 100);
    EXPECT_EQ(expected, RGB(0x16, 0x18, 0x1D)) << "the theme's window colour, plain so that it tiles";
    EXPECT_EQ(inside, expected);
    EXPECT_NE(left_edge, expected);
    EXPECT_NE(right_edge, expected);
    EXPECT_NE(bottom_edge, expected);
    // Makes sure the resize took effect; in a small dialog the low samples would say nothing about
    // long borders.
    ASSERT_GT(client.Height(), 600);
    EXPECT_EQ(left_low, left_edge);
    EXPECT_EQ(right_low, right_edge);
    EXPECT_EQ(bottom_far, bottom_edge);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// A panel cut from the dialog skin's "Window reference" key, or one that forgets to load a skin.
class Panel : public SkinnedWnd {
public:
    explicit Panel(bool load, bool visible = false) : _load(load), _visible(visible) {}
    // The base class cuts the background out of whatever skin is loaded, so LoadSkin has to come
    // first and FreeSkin last. The result is kept in a local because the skin is already gone when
    // it is returned.
    bool InitializeSkin() override {
        if (_load) LoadSkin(TDialog::kDialogSkin);
        const bool done = SkinnedWnd::InitializeSkin();
        FreeSkin();
        return done;
    }
    bool IsInitiallyVisible() override { return _visible; }

private:
    bool _load, _visible;
};

// The caller gives an origin and no size: 10, 20 plus the 360 x 200 background makes the rectangle
// 10, 20, 370, 220. Visibility comes from IsInitiallyVisible, since the style passed here lacks
// WS_VISIBLE.
TEST_F(SkinnedDialogTest, ASkinnedWindowTakesItsSizeFromTheSkinAtItsOrigin) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "", "Host", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    for (const bool visible : {false, true}) {
        Panel panel(true, visible);
        ASSERT_TRUE(panel.Create(7, "", &parent, 10, 20, WS_CHILD));
        CRect rect;
        panel.GetWindowRect(&rect);
        // GetWindowRect answers in screen coordinates, while the origin was given in the parent's.
        parent.ScreenToClient(&rect);
        EXPECT_EQ(rect, CRect(10, 20, 370, 220));
        EXPECT_EQ((panel.GetStyle() & WS_VISIBLE) != 0, visible) << "shown only when it asks to be";
        EXPECT_TRUE(panel.BackgroundBitmap().IsValid()) << "the background outlives the freed skin";
        EXPECT_EQ(panel.BackgroundBitmap().Width(), 360);
        panel.DestroyWindow();
    }
    // Starts after the loop, so the count below covers the failing panel alone.
    test::TraceCapture trace;
    Panel forgetful(false);
    // Without a skin the creation itself fails: Create returns false and no window handle is left
    // behind.
    EXPECT_FALSE(forgetful.Create(8, "", &parent, 0, 0, WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(forgetful.m_hWnd, nullptr);
    EXPECT_EQ(trace.Count("SkinnedWnd::OnCreate() - Failed to intialize skin"), 1);
    parent.DestroyWindow();
}

TEST_F(SkinnedDialogTest, ToolTipsComeFromTheStringOfTheControlsId) {
    PlainDialog dialog;
    std::string tip, none;
    INT_PTR hit = 0;
    test::Script({[&] {
        CStatic named, low;
        named.Create("x", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &dialog, 52101);
        low.Create("y", WS_CHILD | WS_VISIBLE, CRect(20, 0, 30, 10), &dialog, 9);
        TOOLINFO info;
        // The point 5, 5 lies in the first control, which covers 0 to 10 both ways, and the answer
        // is that control's id.
        hit = dialog.OnToolHitTest(CPoint(5, 5), &info);
        for (CStatic* control : {&named, &low}) {
            NMTTDISPINFO request;
            request.hdr.code = TTN_NEEDTEXT;
            request.hdr.idFrom = reinterpret_cast<std::uintptr_t>(control->m_hWnd);
            // This flag says that idFrom holds a window handle and not an id, so the dialog has to
            // work out the id from the handle.
            request.uFlags = TTF_IDISHWND;
            ::SendMessage(dialog.m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request));
            (control == &named ? tip : none) = request.lpszText == request.szText ? request.szText : "";
        }
        dialog.EndDialog(IDOK);
    }});
    dialog.DoModal();
    EXPECT_EQ(hit, 52101);
    EXPECT_EQ(tip, "Framewell");
    EXPECT_EQ(none, "") << "ids up to 9 have no tips";
}

}  // namespace
}  // namespace fw

#include "app/uikit/window_texts.h"

namespace fw {
namespace {

// The source is the template, its number padded to five digits or its name as it is, and the
// module. In a key, the class index takes three hexadecimal digits and the control's id at least
// four: a Button with id 2 gives 0020002, a Static with id -1 gives 001FFFFFFFF. For a caption the
// first digit is C.
TEST(WindowTexts, KeysNameTheDialogTheModuleTheClassAndTheControl) {
    const std::string source = window_texts::Source(837, "FaceResUS.fwres");
    EXPECT_EQ(source, "SD '00837' [FaceResUS.fwres]");
    EXPECT_EQ(window_texts::Source("Album", "Main.fwres"), "SD 'Album' [Main.fwres]");
    EXPECT_EQ(window_texts::Key(source, false, 2, 2, "Cancel"), "~D" + source + "@0020002@Cancel");
    EXPECT_EQ(window_texts::Key(source, false, 1, -1, "Name"), "~D" + source + "@001FFFFFFFF@Name");
    EXPECT_EQ(window_texts::Key(source, true, 0, 0, "Title"), "~D" + source + "@C000000@Title");
    struct Row {
        const char* name;
        int index;
        bool translated;
    };
    for (const Row& row : {Row{"Caption", 0, true}, Row{"Static", 1, true}, Row{"Button", 2, true},
                           Row{"Edit", 3, false}, Row{"ComboBox", 5, false}, Row{"ScrollBar", 13, false},
                           Row{"SkinButton", -1, false}}) {
        // Starts as the opposite of what is expected, so a call that leaves it unwritten fails the
        // check.
        bool translated = !row.translated;
        EXPECT_EQ(window_texts::ClassIndex(row.name, &translated), row.index) << row.name;
        EXPECT_EQ(translated, row.translated) << row.name;
    }
    EXPECT_EQ(window_texts::StripToFileName("/opt/framewell/FaceResUS.fwres"), "FaceResUS.fwres");
}

// Needs the fixture, unlike the test above, because the template is looked up among the loaded
// libraries.
TEST_F(SkinnedDialogTest, TheMessageBoxTemplateIsFoundInItsModule) {
    EXPECT_EQ(window_texts::ModuleOf(TMessageBox::kTemplate), "FaceResUS.fwres");
}

}  // namespace
}  // namespace fw
