/*
 * Opens real message boxes and checks what they show and which button id they answer with.
 * ShowMessageBox returns only once the box is answered, so each test first queues steps with
 * test::Script, which then run while the box is open. A step that looks at the box finds it
 * through GetOpenMessageBox and stores what it saw in a local variable, and a later step presses a
 * key to end it. The expectations follow after the call has returned. Other tests end the box
 * without a key, or answer the request before a box is made.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/uikit/message_box.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/text/resource_library.h"
#include "platform/ui/input.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/app.h"
#include "platform/ui/ui_test.h"
#include "app/foundation/trace_capture.h"
#include "skinned_ui_fixture.h"
#include "platform/ui/input.h"

namespace fw {
namespace {

// The program's libraries for a 1024 x 768 screen, so that the box's template and skin are found.
class MessageBoxTest : public test::SkinnedUiTest {};

// Copied out while the box is open, because its windows are gone when the expectations run. If no
// box was open the defaults stay, and a height of 0 fails the checks for at least 120.
struct Seen {
    bool visible_yes = false, visible_no = false, visible_ok = false, visible_cancel = false;
    int height = 0;
    std::string caption;
    bool skinned_buttons = false;  // every button owner-drawn at the dialog skin's button size
};

// The size of the dialog skin's button picture.
CSize SkinButtonSize() {
    Skin skin;
    RECT rect{};
    // An empty size stands for a skin or button reference that could not be found; Look counts
    // that as a failure.
    if (!skin.Load(TDialog::kDialogSkin) || !skin.GetButtonReference(0xFF1400, rect)) return CSize(0, 0);
    return CSize(rect.right - rect.left, rect.bottom - rect.top);
}

Seen Look() {
    Seen seen;
    HWND box = GetOpenMessageBox();
    if (!box) return seen;
    seen.visible_yes = ::IsWindowVisible(::GetDlgItem(box, IDYES));
    seen.visible_no = ::IsWindowVisible(::GetDlgItem(box, IDNO));
    seen.visible_ok = ::IsWindowVisible(::GetDlgItem(box, IDOK));
    seen.visible_cancel = ::IsWindowVisible(::GetDlgItem(box, IDCANCEL));
    CWnd* wnd = CWnd::FromHandle(box);
    CRect rect;
    wnd->GetWindowRect(&rect);
    seen.height = rect.Height();
    seen.caption = wnd->GetWindowText();
    const CSize button = SkinButtonSize();
    // Starting from the skin's width keeps a missing skin from passing: without it, buttons of no
    // size would match the empty size.
    seen.skinned_buttons = button.cx > 0;
    // Hidden buttons are checked too, since GetDlgItem finds them whether or not they are visible.
    for (int id : {IDYES, IDNO, IDOK, IDCANCEL}) {
        HWND item = ::GetDlgItem(box, id);
        CRect at;
        ::GetWindowRect(item, &at);
        // The button type is a number in the low bits, not a flag, so it is masked and compared
        // whole. BS_OWNERDRAW is 0xB and shares bits with other types, such as BS_AUTOCHECKBOX,
        // which is 3.
        seen.skinned_buttons = seen.skinned_buttons && (::GetWindowLongPtr(item, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW &&
                               at.Size() == button;
    }
    return seen;
}

TEST_F(MessageBoxTest, YesNoAnswersEscapeWithCancelAndEnterOnNoWithNo) {
    Seen seen;
    test::Script({[&] { seen = Look(); }, [] { input::Key(VK_ESCAPE); }});
    // Escape answers IDCANCEL even though this box shows no Cancel button, so callers of a Yes/No
    // box must expect a third answer.
    EXPECT_EQ(ShowMessageBox("Keep the changes?", "", MB_YESNO | MB_ICONQUESTION), IDCANCEL);
    EXPECT_TRUE(seen.visible_yes && seen.visible_no);
    EXPECT_FALSE(seen.visible_ok || seen.visible_cancel);
    EXPECT_GE(seen.height, 120);
    EXPECT_EQ(seen.caption, "Framewell") << "an empty caption shows the product's name";
    EXPECT_TRUE(seen.skinned_buttons);
    EXPECT_EQ(GetOpenMessageBox(), nullptr);

    // Tab moves the focus from Yes to No, and Return then presses the button that has it.
    test::Script({[] { input::Key(VK_TAB); }, [] { input::Key(VK_RETURN); }});
    EXPECT_EQ(ShowMessageBox("Keep the changes?", "Album", MB_YESNO), IDNO);
    test::Script({[] { input::Key(VK_RETURN); }});
    EXPECT_EQ(ShowMessageBox("Keep the changes?", "Album", MB_YESNO), IDYES) << "Yes is the default";
}

TEST_F(MessageBoxTest, ButtonKindsShowTheirButtonsAndEnterPicksTheDefault) {
    struct Case {
        UINT flags;
        bool yes, no, ok, cancel;
        int enter;
    };
    const Case cases[] = {
        {MB_OK, false, false, true, false, IDOK},
        {MB_OKCANCEL, false, false, true, true, IDOK},
        {MB_YESNOCANCEL, true, true, false, true, IDYES},
        // The template's buttons, with the focus on its first one.
        {MB_ABORTRETRYIGNORE, true, true, true, true, IDYES},
    };
    for (const Case& c : cases) {
        Seen seen;
        test::Script({[&] { seen = Look(); }, [] { input::Key(VK_RETURN); }});
        EXPECT_EQ(ShowMessageBox("Text", "Caption", c.flags), c.enter) << c.flags;
        EXPECT_EQ(seen.visible_yes, c.yes) << c.flags;
        EXPECT_EQ(seen.visible_no, c.no) << c.flags;
        EXPECT_EQ(seen.visible_ok, c.ok) << c.flags;
        EXPECT_EQ(seen.visible_cancel, c.cancel) << c.flags;
    }
}

TEST_F(MessageBoxTest, LongTextMakesTheBoxTaller) {
    int short_height = 0, long_height = 0;
    test::Script({[&] { short_height = Look().height; }, [] { input::Key(VK_ESCAPE); }});
    ShowMessageBox("Short.", "Caption", MB_OK);
    std::string text;
    // Gives 40 x 54 = 2160 characters without a line break, so the added height has to come from
    // wrapping.
    for (int i = 0; i < 40; ++i) text += "The movie could not be saved to the folder you chose. ";
    test::Script({[&] { long_height = Look().height; }, [] { input::Key(VK_ESCAPE); }});
    EXPECT_EQ(ShowMessageBox(text, "Caption", MB_OK), IDCANCEL);
    EXPECT_GE(short_height, 120);
    EXPECT_GT(long_height, short_height + 60);
}

class CloseAfter : public MessageBoxCloseCondition {
public:
    // Says no when asked first and yes the second time, so a count of exactly 2 shows that the box
    // stops asking once it is told to close.
    bool ShouldClose() override { return ++asked >= 2; }
    int asked = 0;
};

TEST_F(MessageBoxTest, CloseConditionAndCloseOpenBoxEndTheBox) {
    CloseAfter condition;
    // No keys are scripted, so only the condition can end this box. It then answers IDOK, whereas
    // CloseOpenMessageBox below gives IDCANCEL.
    EXPECT_EQ(ShowMessageBox("Waiting for the camera", "Capture", MB_OKCANCEL, nullptr, &condition), IDOK);
    EXPECT_EQ(condition.asked, 2);

    test::Script({[] { CloseOpenMessageBox(); }});
    EXPECT_EQ(ShowMessageBox("Capturing", "Capture", MB_YESNO), IDCANCEL);
}

TEST_F(MessageBoxTest, AnswererAnswersWithoutShowing) {
    MessageBoxRequest asked;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        asked = request;
        return IDNO;
    });
    EXPECT_EQ(ShowMessageBox("Delete it?", "", MB_YESNO), IDNO);
    // The answerer refers to the local `asked` and would go on answering for later tests, so it is
    // taken off before the test ends.
    SetMessageBoxAnswerer({});
    // The default caption is filled in before the answerer is asked, so it sees the name and not
    // the empty string.
    EXPECT_EQ(asked.caption, "Framewell");
    EXPECT_EQ(asked.text, "Delete it?");
    EXPECT_EQ(asked.type, UINT(MB_YESNO));
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// The widths of the captions drawn into the Yes and No buttons of the open box.
std::pair<int, int> YesNoCaptionWidths() {
    HWND box = GetOpenMessageBox();
    auto width = [&](int id) {
        // The cast gives null for a control that is not a DibButton; the -1 then fails the check
        // that the plain width is above 0.
        auto* button = dynamic_cast<DibButton*>(CWnd::FromHandle(::GetDlgItem(box, id)));
        return button ? button->CaptionWidth() : -1;
    };
    return {width(IDYES), width(IDNO)};
}

TEST_F(MessageBoxTest, TroubleBoxOffersOkAndHelpAndHelpOpensTheTopic) {
    // The buttons' pictures carry their captions: OK and Help are drawn where a plain box has Yes and No.
    std::pair<int, int> plain, trouble;
    test::Script({[&] { plain = YesNoCaptionWidths(); }, [] { input::Key(VK_ESCAPE); }});
    ShowMessageBox("The camera stopped.", "", MB_YESNO);
    test::Script({[&] { trouble = YesNoCaptionWidths(); },
                  [] { input::Key(VK_TAB); },
                  [] { input::Key(VK_RETURN); }});
    // Starts before the first trouble box and lasts through the second, so a count still at 1 at
    // the end proves that OK added nothing.
    test::TraceCapture trace;
    EXPECT_EQ(ShowTroubleBox("The camera stopped.", "", 4711), IDNO);
    EXPECT_GT(plain.first, 0);
    EXPECT_LT(trouble.first, plain.first) << "OK is narrower than Yes";
    EXPECT_GT(trouble.second, plain.second) << "Help is wider than No";
    EXPECT_EQ(trace.Count("topic 4711"), 1) << "Help asks for the topic";

    test::Script({[] { input::Key(VK_RETURN); }});
    EXPECT_EQ(ShowTroubleBox("The camera stopped.", "Capture", 4711), IDYES);
    EXPECT_EQ(trace.Count("topic 4711"), 1) << "OK opens nothing";
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// The icon's colour low on its left, away from its mark, read back from the icon's surface.
COLORREF IconFace() {
    HWND box = GetOpenMessageBox();
    CWnd* icon = box ? CWnd::FromHandle(box)->GetDlgItem(TMessageBox::kIconId) : nullptr;
    // CLR_INVALID equals none of the expected colours, so a missing box or icon fails the
    // comparison.
    if (!icon) return CLR_INVALID;
    CClientDC dc(icon);
    return dc.GetPixel(10, 26);
}

TEST_F(MessageBoxTest, ShowsTheIconItsFlagsName) {
    struct Case {
        UINT flags;
        COLORREF face;
    };
    // The program's own icon (icon 1 of the resources) and the question and information signs are
    // the theme's accent colour, the error sign its error colour, and anything else its warning.
    const COLORREF accent = RGB(0x2f, 0xc6, 0xa8), error = RGB(0xff, 0x6b, 0x5e), warning = RGB(0xff, 0xd1, 0x66);
    // The icon kinds are numbers, not separate bits: MB_ICONEXCLAMATION (0x30) is MB_ICONHAND
    // (0x10) and MB_ICONQUESTION (0x20) together, so testing single bits would pick the wrong
    // icon. The last case has no icon flag at all.
    const Case cases[] = {{MB_USERICON, accent},         {MB_ICONHAND, error}, {MB_ICONQUESTION, accent},
                          {MB_ICONASTERISK, accent},     {MB_ICONEXCLAMATION, warning}, {0, warning}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        COLORREF seen = CLR_INVALID;
        // When this variable is set, each box is also saved as a picture, named by its value
        // followed by the flags in decimal: "box" with MB_ICONHAND gives box16.png.
        const char* shot = std::getenv("FW_MESSAGE_BOX_PICTURE");
        test::Script({[&] {
                          seen = IconFace();
                          if (shot) ui::SaveWindowPicture(GetOpenMessageBox(), std::string(shot) + std::to_string(c.flags) + ".png");
                      },
                      [] { input::Key(VK_ESCAPE); }});
        ShowMessageBox("The movie was saved.", "Saving", MB_OK | c.flags);
        EXPECT_EQ(seen, c.face);
    }
}

}  // namespace
}  // namespace fw
