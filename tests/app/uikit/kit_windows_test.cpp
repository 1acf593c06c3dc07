/*
 * Runs the kit's top bar, caption painter, skin change dialog and property sheets as real windows
 * and checks their layout, texts, states and commands. The fixture adds a 1024 by 768 main window
 * to the skinned set-up; the bars and sheets are created under it, and it records commands instead
 * of acting on them. Tests send messages or call handlers directly, then read back rectangles,
 * pictures and flags. A bar needs its window created before its skin is initialised, as layout
 * depends on both. Tests that install a local settings object remove it again before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/uikit/caption_painter.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/skin_change.h"
#include "app/uikit/top_bar.h"
#include "app/uikit/ui_colors.h"
#include "platform/text/resource_library.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"
#include "skinned_ui_fixture.h"
#include "support/contrast.h"

namespace fw {
namespace {

// The main window the top bar lives in; it records the commands that reach it.
class MainWindow : public CWnd {
public:
    std::vector<UINT> commands;
    // The low word of wparam is the command number and the high word the notification code, so
    // just the number is kept. TRUE reports the command as handled.
    BOOL OnCommand(WPARAM wparam, LPARAM) override {
        commands.push_back(LOWORD(wparam));
        return TRUE;
    }
};

class KitWindowsTest : public test::SkinnedUiTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base set-up returns from that function alone. The wrapper
        // stops this one too, so that no window is made on a half-prepared base.
        ASSERT_NO_FATAL_FAILURE(SkinnedUiTest::SetUp());
        GetUi()->LoadColors();
        // The fixed positions expected of the top bar follow from this width of 1024. A popup
        // without a frame has a client area as large as the window.
        ASSERT_TRUE(_main.CreateEx(0, WC_DEFAULT, "Framewell", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1024, 768), nullptr, 0));
    }
    void TearDown() override {
        _main.DestroyWindow();
        SkinnedUiTest::TearDown();
    }
    // Goes through screen coordinates, so it gives the child's place in the parent's client area
    // even when the child is not a direct child.
    static CRect RectIn(CWnd& child, CWnd& parent) {
        CRect r;
        child.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }
    // Asks for a tip as the tooltip control would, by handing the bar a TTN_NEEDTEXT notification.
    // TTF_IDISHWND says that idFrom holds the tool's window handle and not a number.
    std::string Tip(CWnd& bar, CWnd& tool, bool* handled) {
        NMTTDISPINFO tip;
        tip.hdr.hwndFrom = bar.m_hWnd;
        tip.hdr.idFrom = reinterpret_cast<UINT_PTR>(tool.m_hWnd);
        tip.hdr.code = TTN_NEEDTEXT;
        tip.uFlags = TTF_IDISHWND;
        tip.lpszText = nullptr;
        LRESULT result = 0;
        *handled = bar.OnNotify(0, reinterpret_cast<LPARAM>(&tip), &result) != FALSE;
        // An unhandled request and a handled one without text both give an empty string, so
        // callers tell them apart by the flag.
        return *handled && tip.lpszText ? std::string(tip.lpszText) : std::string();
    }

    MainWindow _main;
};

TEST_F(KitWindowsTest, TheTopBarLaysItsButtonsAndLogoOutFromItsSkins) {
    TopBar bar(nullptr);
    ASSERT_TRUE(bar.Create(TopBar::kTemplate, &_main));
    EXPECT_EQ(GetTopBar(), &bar);
    ASSERT_TRUE(bar.InitializeSkin());
    EXPECT_EQ(RectIn(bar, _main), CRect(0, 0, 1024, 48));
    EXPECT_EQ(bar.GetWindowText(), "TopBar");
    CRect m[3];
    for (int i = 0; i < 3; ++i) {
        m[i] = RectIn(bar.ModeButton(i), bar);
        EXPECT_GE(m[i].Width(), 120) << "never narrower than its pieces";
        // The width must satisfy both limits: a caption of 60 needs 92 and is held up by the
        // minimum of 120, while one of 100 needs 132.
        EXPECT_GE(m[i].Width(), bar.ModeButton(i).CaptionWidth() + 32);
        EXPECT_EQ(m[i].Height(), 48);
        EXPECT_TRUE(bar.ModeButton(i).GetStateImage(DibButton::kCheckedOver).IsValid());
    }
    // Makes sure the caption was really measured, since a width of zero would meet the limits
    // above without proving anything.
    EXPECT_GT(bar.ModeButton(0).CaptionWidth(), 20) << bar.ModeButton(0).GetWindowText();
    EXPECT_EQ(m[0].left, 16) << "after the left end piece";
    EXPECT_EQ(m[1].left, m[0].right);
    EXPECT_EQ(m[2].left, m[1].right);
    // The logo is centred between the mode end piece and the undo lead-in.
    const int expected_logo = (904 - 24 + m[2].right + 16) / 2 - 144 / 2;  // undo at 904 after a 24-wide lead-in
    // With the last mode button ending at 400, the free space runs from 416 to 880. Its middle is
    // 648, so the 144-wide logo starts at 576.
    EXPECT_EQ(bar.LogoLeft(), expected_logo);
    EXPECT_FALSE(bar.LogoOverlaps());
    EXPECT_EQ(bar.ModeButton(0).CaptionFont(), GetFonts()->GetTitle15Bold());
    EXPECT_EQ(RectIn(bar.UndoButton(), bar).TopLeft(), CPoint(904, 11));
    EXPECT_EQ(RectIn(bar.RedoButton(), bar).TopLeft(), CPoint(938, 11));
    EXPECT_EQ(RectIn(bar.HelpButton(), bar).TopLeft(), CPoint(982, 11));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(bar.m_hWnd, TopBar::kHotSpot)));

    // Mode numbers count from one while the buttons count from zero, so mode 2 checks button 1. A
    // number that fits no button, such as 7, clears all three.
    bar.UpdateModeButtons(2);
    EXPECT_FALSE(bar.ModeButton(0).IsChecked());
    EXPECT_TRUE(bar.ModeButton(1).IsChecked());
    EXPECT_FALSE(bar.ModeButton(2).IsChecked());
    bar.UpdateModeButtons(7);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(bar.ModeButton(i).IsChecked());
    bar.UpdateUndoRedo();
    EXPECT_FALSE(bar.UndoButton().IsWindowEnabled()) << "nothing to undo";

    // Clicks reach the main view as its mode commands.
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(TopBar::kEditButton, BN_CLICKED), 0);
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(TopBar::kMakeMovieButton, BN_CLICKED), 0);
    // The whole record is compared, so the order counts, and a stray command sent during layout or
    // by UpdateModeButtons would fail here as well.
    EXPECT_EQ(_main.commands, (std::vector<UINT>{TopBar::kEditModeCommand, TopBar::kMakeMovieModeCommand}));
    ui::SaveWindowPicture(_main.m_hWnd, ::testing::TempDir() + "top_bar.png");
}

// The look is flat: the shadow drawn under a mode button's caption is the face's own colour, not a
// light copy of the caption that reads as a second outline beside it.
TEST_F(KitWindowsTest, TheModeCaptionsShadowDoesNotStandOutFromTheFace) {
    TopBar bar(nullptr);
    ASSERT_TRUE(bar.Create(TopBar::kTemplate, &_main));
    ASSERT_TRUE(bar.InitializeSkin());
    const Dib& normal = bar.ModeButton(0).GetStateImage(DibButton::kNormal);
    ASSERT_TRUE(normal.IsValid());
    // The face is sampled in row 3, near the top edge, to keep clear of the caption in the middle.
    const uint32_t face = normal.GetPixelValue(normal.Width() / 2, 3);
    // A contrast ratio of 1 means two equally light colours, so a limit of 1.5 allows a slight
    // difference but no visible outline.
    EXPECT_LT(test::ContrastRatio(GetUi()->ColorOf(0x003C3C), face), 1.5) << std::hex << GetUi()->ColorOf(0x003C3C);
}

TEST_F(KitWindowsTest, LongCaptionsWidenTheirButtonsPushTheLogoAndShrinkTheFont) {
    TopBar bar(nullptr);
    ASSERT_TRUE(bar.Create(TopBar::kTemplate, &_main));
    // A language whose caption is long: the template's text, as the language library gives it.
    const std::string long_caption = "A very long caption for the capture mode of this program, long enough to reach the logo";
    ::DefWindowProc(bar.ModeButton(0).m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(long_caption.c_str()));
    // The caption must be in place before this call, which measures it and lays out the bar. The
    // text was stored through DefWindowProc, which bypasses the button's own handling of
    // WM_SETTEXT.
    ASSERT_TRUE(bar.InitializeSkin());
    const CRect first = RectIn(bar.ModeButton(0), bar);
    EXPECT_EQ(first.Width(), bar.ModeButton(0).CaptionWidth() + 32);
    EXPECT_EQ(RectIn(bar.ModeButton(1), bar).left, first.right);
    EXPECT_TRUE(bar.LogoOverlaps()) << "still overlapping at 13";
    // The 15 font is used while the logo has room. Here the bar falls back to 13 and stays there,
    // although the caption still reaches the logo.
    EXPECT_EQ(bar.ModeButton(0).CaptionFont(), GetFonts()->GetTitle13Bold());
}

TEST_F(KitWindowsTest, TheTopBarTipsNameTheStepAndStopWhenTipsAreOff) {
    TopBar bar(nullptr);
    ASSERT_TRUE(bar.Create(TopBar::kTemplate, &_main));
    ASSERT_TRUE(bar.InitializeSkin());
    bool handled = false;
    // The expected text is read from the string resources, so the comparison holds in whatever
    // language is loaded.
    AString nothing;
    nothing.LoadString(ids::kTopBarNothingToUndo);
    EXPECT_EQ(Tip(bar, bar.UndoButton(), &handled), nothing);
    EXPECT_TRUE(handled);
    const std::string help = Tip(bar, bar.HelpButton(), &handled);
    // The placeholder must have been replaced before the text is shown. An empty tip would pass
    // this check too, hence the next one.
    EXPECT_EQ(help.find("PRODUCT_TOKEN"), std::string::npos);
    EXPECT_FALSE(help.empty());

    Settings settings;
    settings.Load();
    SetSettings(&settings);
    // The bar is already laid out and the settings are already installed, so this also shows that
    // the bar looks at the tip setting when it is asked for a tip.
    settings.SetToolTips(0);
    Tip(bar, bar.UndoButton(), &handled);
    EXPECT_FALSE(handled);
    settings.SetToolTips(1);
    // The settings object is local, so it is taken out before it goes out of scope and leaves a
    // dangling pointer behind.
    SetSettings(nullptr);
}

TEST_F(KitWindowsTest, AHookedCaptionPainterDrawsTheStripAndItsCloseButtonCancels) {
    class Dialog : public TDialog {
    public:
        Dialog() : TDialog(SkinChangeDlg::kTemplate, nullptr) {}
        bool InitializeSkin() override { return TDialog::InitializeSkin(); }
    };
    Dialog dialog;
    CaptionPainter* painter = dialog.GetCaptionPainter();
    ASSERT_NE(painter, nullptr) << "every kit dialog prepares one";
    EXPECT_FALSE(painter->IsHooked()) << "but keeps the system's caption";
    // No window exists yet at this point: the pictures are ready as soon as the dialog has been
    // constructed.
    EXPECT_TRUE(painter->ActiveImage().IsValid());
    EXPECT_TRUE(painter->InactiveImage().IsValid());
    EXPECT_TRUE(painter->CloseImage(0).IsValid());
    EXPECT_NE(painter->ActiveImage().GetPixelValue(10, 10), painter->InactiveImage().GetPixelValue(10, 10));

    INT_PTR result = 0;
    std::string strip_text;
    // DoModal blocks, so the steps are scripted to run while the dialog is open. The second is a
    // way out: if the click did not close the dialog, it would end with 42 and the result check
    // would fail instead of the test hanging.
    test::Script({[&] {
                      painter->HookWindow(&dialog);
                      dialog.SetWindowText("Changing the look");
                      strip_text = painter->Text();
                      // The close button's place is asked for once the painter is hooked. The
                      // click lands 3 pixels inside its corner, and press and release use the same
                      // point.
                      const CRect close = painter->CloseRect();
                      const LPARAM at = MAKELPARAM(close.left + 3, close.top + 3);
                      dialog.SendMessage(WM_MOUSEMOVE, 0, at);
                      dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
                      dialog.SendMessage(WM_LBUTTONUP, 0, at);
                  },
                  [&] { dialog.EndDialog(42); }});
    result = dialog.DoModal();
    // Unhooks the painter while the dialog object still exists.
    painter->HookWindow(nullptr);
    EXPECT_EQ(strip_text, "Changing the look");
    EXPECT_EQ(result, IDCANCEL) << "a release over the close button cancels";
}

TEST_F(KitWindowsTest, ASkinSwitchStepsItsProgressLaysTheTopBarOutAndCloses) {
    TopBar bar(nullptr);
    // InitializeSkin is deliberately not called on this bar, so the layout and button pictures
    // checked below can have come from nothing but the skin switch.
    ASSERT_TRUE(bar.Create(TopBar::kTemplate, &_main));
    Settings settings;
    settings.Load();
    SetSettings(&settings);
    settings.SetSkinNumber(0);
    SkinChangeDlg dialog(1, &_main);
    // No script is needed here: the dialog works through its steps and closes itself with IDOK.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.Started());
    EXPECT_EQ(settings.GetSkinNumber(), 1);
    EXPECT_EQ(RectIn(bar, _main).Width(), 1024) << "the bar was laid out";
    EXPECT_TRUE(bar.ModeButton(0).GetStateImage(DibButton::kNormal).IsValid());
    settings.SetSkinNumber(0);
    // From here on no settings are installed, so the switch below also shows that the steps run
    // without them.
    SetSettings(nullptr);

    // Without a dialog the same steps run.
    SkinCache::ChangeSkin(0, nullptr);
    EXPECT_TRUE(bar.ModeButton(0).GetStateImage(DibButton::kNormal).IsValid());
}

}  // namespace
}  // namespace fw

#include "app/uikit/property_page.h"
#include "app/uikit/property_sheet.h"

namespace fw {
namespace {

TEST_F(KitWindowsTest, APropertyPageGivesTheSheetsButtonsTheProgramsTexts) {
    // The page is declared before the sheet, so it is destroyed after it and the sheet does not
    // outlive its page. The borrowed template supplies the progress control used as a reference
    // further down.
    TPropertyPage page(SkinChangeDlg::kTemplate);
    // A plain library sheet is used on purpose: the button texts can then come from the page and
    // not from the program's own sheet class.
    CPropertySheet sheet("Options", &_main);
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create(&_main));
    EXPECT_TRUE(page.Initialised());
    AString ok, cancel;
    ok.LoadString(TPropertyPage::kOkText);
    cancel.LoadString(TPropertyPage::kCancelText);
    EXPECT_EQ(sheet.GetDlgItem(IDOK)->GetWindowText(), ok);
    EXPECT_EQ(sheet.GetDlgItem(IDCANCEL)->GetWindowText(), cancel);
    EXPECT_FALSE(page.LeftByNext());
    // The handlers are called directly, as the sheet would call them: moving on sets the flag, and
    // becoming the active page again clears it.
    page.OnWizardNext();
    EXPECT_TRUE(page.LeftByNext());
    page.OnSetActive();
    EXPECT_FALSE(page.LeftByNext());

    CWnd marker;
    // Created without WS_VISIBLE, so the last check proves that placing the control also shows it.
    ASSERT_TRUE(marker.Create(WC_DEFAULT, "", WS_CHILD, CRect(0, 0, 8, 8), &page, 77));
    page.PlaceBelowRight(SkinChangeDlg::kProgressControl, &marker);
    CRect reference, placed;
    page.GetDlgItem(SkinChangeDlg::kProgressControl)->GetWindowRect(&reference);
    marker.GetWindowRect(&placed);
    // Both rectangles are in screen coordinates and need no conversion. A reference ending at
    // right 200 and bottom 60 puts the marker at (174, 62).
    EXPECT_EQ(placed.left, reference.right - 26);
    EXPECT_EQ(placed.top, reference.bottom + 2);
    EXPECT_TRUE(marker.GetStyle() & WS_VISIBLE) << "shown";
    sheet.DestroyWindow();
}

TEST_F(KitWindowsTest, TheProgramsSheetShowsHelpInPlaceOfApplyWithSkinnedButtonsAndDrawnTabs) {
    class Sheet : public TPropertySheet {
    public:
        using TPropertySheet::TPropertySheet;
        // Records the argument of each call, so a test can check both how often a page change is
        // reported and with what value.
        void OnPageActivated(int index) override { activations.push_back(index); }
        std::vector<int> activations;
    };
    TPropertyPage first(SkinChangeDlg::kTemplate), second(SkinChangeDlg::kTemplate);
    Sheet sheet(TPropertyPage::kOkText, &_main);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ASSERT_TRUE(sheet.Create(&_main));
    // The style bit is read instead of calling IsWindowVisible, which would also depend on whether
    // the parent windows are shown.
    EXPECT_FALSE(sheet.GetDlgItem(ID_APPLY_NOW)->GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(sheet.HelpButton().GetStyle() & WS_VISIBLE);
    AString help;
    help.LoadString(TPropertyPage::kHelpText);
    EXPECT_EQ(sheet.HelpButton().GetWindowText(), help);
    for (DibButton* button : {&sheet.OkButton(), &sheet.CancelButton(), &sheet.HelpButton()}) {
        EXPECT_EQ(button->Kind(), 1);
        EXPECT_TRUE(button->GetStateImage(0).IsValid()) << button->GetDlgCtrlID();
    }
    CRect ok, cancel, help_rect;
    sheet.OkButton().GetWindowRect(&ok);
    sheet.CancelButton().GetWindowRect(&cancel);
    sheet.HelpButton().GetWindowRect(&help_rect);
    EXPECT_LT(ok.right, cancel.left);
    EXPECT_LT(cancel.right, help_rect.left) << "OK, Cancel and Help in their slots";
    EXPECT_TRUE(sheet.GetTabControl()->GetStyle() & TCS_OWNERDRAWFIXED);
    EXPECT_FALSE(sheet.activations.empty());
    // Creating the sheet already activates a page, so the record is cleared to leave just the
    // switch that follows.
    sheet.activations.clear();
    sheet.SetActivePage(1);
    // The switch to page 1 is reported once, and with -1 rather than the page's index, so an
    // override cannot take this argument for the new page number.
    EXPECT_EQ(sheet.activations, std::vector<int>{-1});
    ui::SaveWindowPicture(sheet.m_hWnd, ::testing::TempDir() + "option_sheet.png");
    sheet.SendMessage(TPropertySheet::kCloseMessage, 0, 0);
    // Holds whether closing destroys the window or merely hides it.
    EXPECT_FALSE(::IsWindow(sheet.m_hWnd) && sheet.IsWindowVisible());
}

}  // namespace
}  // namespace fw
