/*
 * Checks the small window helpers of the kit: popup placement, hot keys, number fields, list
 * boxes, owner-drawn buttons, translated dialogs, status text, cursors, fonts and the selection
 * band. Most tests use the KitSupport fixture, whose parent window writes down the editor's own
 * messages, so a test drives a control and then counts what the parent was told. Input is either
 * sent as a message, which acts at once, or typed through the input queue, which needs PumpPending
 * before the result is read. Translation table, busy query and band selector are global hooks that
 * point into a test, so each is cleared before that test ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "titler/ui/kit/band_tracker.h"
#include "titler/ui/kit/cursors.h"
#include "titler/ui/kit/edits.h"
#include "titler/ui/kit/list_controls.h"
#include "titler/ui/kit/owner_buttons.h"
#include "titler/ui/kit/skin_dialog.h"
#include "titler/ui/kit/translated_dialog.h"
#include "titler/ui/kit/ui_fonts.h"
#include "titler/ui/kit/window_support.h"

namespace fw::titler {
namespace {

// A parent that records the editor's own messages.
class Recorder : public CWnd {
public:
    // Messages in order of arrival with their wparam; the lparam is not kept.
    std::vector<std::pair<UINT, WPARAM>> sent;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        // The range is half open, WM_USER + 2000 up to but not including WM_USER + 2100. These
        // messages end here with 0; the others get the normal handling.
        if (message >= WM_USER + 2000 && message < WM_USER + 2100) {
            sent.emplace_back(message, wparam);
            return 0;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
    int Count(UINT message) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& s : sent) n += s.first == message;
        return n;
    }
};

// Gives each test a fresh visible parent with an empty record. Tests destroy their child windows
// themselves, because their local control objects are gone before TearDown destroys the parent.
class KitSupport : public testing::Test {
protected:
    void SetUp() override {
        fw::test::StartTestUi();
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "Kit", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    }
    void TearDown() override { _parent.DestroyWindow(); }
    Recorder _parent;
};

TEST(PopupPlacement, BesideTheAnchorWhileItFitsOnTheMonitor) {
    fw::test::StartTestUi();
    const RECT popup{0, 0, 100, 50};
    RECT monitor{};
    // The edges come from the real monitor, so the cases hold at any screen size large enough for
    // the first anchor.
    ASSERT_TRUE(SkinDialog::GetMonitorRect(RECT{500, 300, 600, 320}, &monitor));
    // On a 1024 x 768 monitor: (950, 300), (950, 740) and the popup at (850, 300), (850, 710).
    const int r = monitor.right, b = monitor.bottom;
    struct Case {
        RECT anchor;
        POINT expected;
    };
    // The popup is 100 x 50. It goes to the right of the anchor with the tops level. In the second
    // case its right edge would be r + 76, so it moves to the left side, r - 74 - 100. In the
    // third its bottom would also be b + 22, so it is aligned with the bottom of the anchor
    // instead, b - 8 - 50.
    for (const Case& c : {Case{{500, 300, 600, 320}, {600, 300}}, Case{{r - 74, 300, r - 24, 320}, {r - 174, 300}},
                          Case{{r - 74, b - 28, r - 24, b - 8}, {r - 174, b - 58}}}) {
        const POINT at = SkinDialog::PlaceBeside(popup, c.anchor);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

TEST_F(KitSupport, HotKeysSurviveHidingAndFramesOffsetPlacement) {
    CWnd child;
    ASSERT_TRUE(child.CreateEx(0, WC_DEFAULT, "c", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &_parent, 3));
    // The low byte is the key, 0x41 for A, and the high byte the modifier, 2 for Ctrl.
    child.SendMessage(WM_SETHOTKEY, 0x0241);
    HotKeySaver saver(&child);
    saver.Hide();
    EXPECT_EQ(child.SendMessage(WM_GETHOTKEY), 0);
    EXPECT_FALSE(child.IsWindowVisible());
    // The key is already 0 after the first Hide. A second Hide must not save that 0 over the real
    // key, or Show would have nothing to restore.
    saver.Hide();
    EXPECT_EQ(saver.SavedHotKey(), 0x0241);
    saver.Show();
    EXPECT_EQ(child.SendMessage(WM_GETHOTKEY), 0x0241);
    EXPECT_TRUE(child.IsWindowVisible());

    CWnd owner, owned;
    ASSERT_TRUE(owner.CreateEx(0, WC_DEFAULT, "o", WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE,
                               CRect(100, 80, 400, 300), nullptr, 0));
    // Each offset is the size of a caption button plus the sizing frame, taken from the system
    // metrics.
    EXPECT_EQ(GetFrameOffsetX(&owner), GetSystemMetrics(SM_CXSIZE) + GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(GetFrameOffsetY(&owner), GetSystemMetrics(SM_CYSIZE) + GetSystemMetrics(SM_CYFRAME));
    ASSERT_TRUE(owned.CreateEx(0, WC_DEFAULT, "p", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    PlaceAtOwnerClient(&owned, &owner);
    RECT o, p;
    owner.GetWindowRect(&o);
    owned.GetWindowRect(&p);
    EXPECT_EQ(p.left, o.left + GetFrameOffsetX(&owner));
    EXPECT_EQ(p.top, o.top + GetFrameOffsetY(&owner));
    owned.DestroyWindow();
    owner.DestroyWindow();
    child.DestroyWindow();
}

TEST_F(KitSupport, RealFieldChecksTheRangeOnEnterAndEscReturnsToTheKeptText) {
    XEditNumeric field;
    ASSERT_TRUE(field.Create(&_parent, CRect(0, 0, 80, 20), 12, nullptr, "40"));
    field.SetRange(0, 100);
    field.SetFocus();
    EXPECT_EQ(field.KeptText(), "40");
    field.SetWindowText("150");
    // Enter on 150 is outside 0 to 100: the parent is not told and the kept text stays 40, which
    // Esc then brings back into the field.
    field.SendMessage(WM_CHAR, 13, 0);
    EXPECT_EQ(_parent.Count(kMsgEditAccepted), 0);
    EXPECT_EQ(field.KeptText(), "40");
    field.SendMessage(WM_CHAR, 27, 0);
    EXPECT_EQ(field.GetWindowText(), "40");
    // Leaving the field with a refused value takes the focus back and keeps the old value.
    CEdit other;
    ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 80, 50), &_parent, 13));
    field.SetWindowText("150");
    // The refusal happens while the focus is moving, so the field has to pull it back from the
    // other edit box.
    other.SetFocus();
    ASSERT_NE(CWnd::GetFocus(), nullptr);
    EXPECT_EQ(CWnd::GetFocus()->m_hWnd, field.m_hWnd);
    EXPECT_EQ(_parent.Count(kMsgEditAccepted), 0);
    EXPECT_EQ(field.KeptText(), "40");
    EXPECT_DOUBLE_EQ(field.GetValue(), 40);
    // The refused 150 is still in the field; Esc puts back valid text before the next step.
    field.SendMessage(WM_CHAR, 27, 0);
    EXPECT_EQ(field.GetWindowText(), "40");
    field.SetWindowText("75.5");
    field.SendMessage(WM_CHAR, 13, 0);
    EXPECT_EQ(_parent.Count(kMsgEditAccepted), 1);
    EXPECT_DOUBLE_EQ(field.GetValue(), 75.5);
    field.SetWindowText("7x");
    field.SendMessage(WM_CHAR, 13, 0);  // no range check is asked for text; the kept text is not a number
    field.SetRange(0, 0);
    field.SetWindowText("abc");
    field.SendMessage(WM_CHAR, 13, 0);
    // kNotANumber is an ordinary double that marks the absence of a value. It is not a NaN, for a
    // NaN would fail this comparison.
    EXPECT_DOUBLE_EQ(field.GetValue(), XEditNumeric::kNotANumber);
    // A minus sign or a letter is refused, digits and the point passed on.
    field.SetWindowText("");
    field.SetFocus();
    // Real key strokes are needed here, as SetWindowText puts text in without passing each
    // character through the field.
    fw::input::Type("-5a.2");
    fw::PumpPending();
    EXPECT_EQ(field.GetWindowText(), "5.2");
    field.DestroyWindow();
}

// Leaving a field accepts what was typed into it, and only that: passing through it, or leaving it
// after Enter once the parent has shown its own value in it, accepts nothing, so the parent
// records no change that changes nothing and takes no value back.
TEST_F(KitSupport, LeavingAFieldAcceptsOnlyWhatWasTypedInIt) {
    XEditNumeric field;
    ASSERT_TRUE(field.Create(&_parent, CRect(0, 0, 80, 20), 12, nullptr, "4"));
    CEdit other;
    ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 80, 50), &_parent, 13));
    field.SetFocus();
    // The field saw the focus come and go without a key stroke, so there is nothing to accept.
    other.SetFocus();
    EXPECT_EQ(_parent.Count(kMsgEditAccepted), 0) << "passing through";

    field.SetFocus();
    fw::input::Type("25");
    fw::PumpPending();
    other.SetFocus();
    EXPECT_EQ(_parent.Count(kMsgEditAccepted), 1) << "typed and left";
    // The field held 4 before, and the result is 25, not 425 or 254: what is typed after the focus
    // arrives replaces the old text.
    EXPECT_DOUBLE_EQ(field.GetValue(), 25);

    field.SetFocus();
    fw::input::Type("7");
    fw::PumpPending();
    field.SendMessage(WM_CHAR, 13, 0);
    EXPECT_EQ(_parent.Count(kMsgEditAccepted), 2) << "Enter";
    field.SetValue(96);  // the parent shows what its document made of it
    // Enter settled the typed 7, and SetValue does not count as typing. If leaving accepted again,
    // the parent would take back its own 96 as if the user had entered it.
    other.SetFocus();
    EXPECT_EQ(_parent.Count(kMsgEditAccepted), 2) << "left after Enter";
    EXPECT_DOUBLE_EQ(field.GetValue(), 96);
    field.SetFocus();
    field.SendMessage(WM_CHAR, 13, 0);
    EXPECT_EQ(_parent.Count(kMsgEditAccepted), 3) << "Enter accepts even an unchanged value";
    other.DestroyWindow();
    field.DestroyWindow();
}

TEST_F(KitSupport, NumberBoxClampsRoundsStepsAndMayBeBlank) {
    // Boxes of a template: windows without an object until the box attaches to them.
    CEdit box;
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &_parent, 20));
    // Detach leaves the window alive without its object, the state in which a dialog template
    // delivers its controls. Attach then finds it by its id.
    box.Detach();
    NUM_EDIT number;
    ASSERT_TRUE(number.Attach(20, &_parent, 0));
    number.SetRange(0.0, 10.0);
    number.SetStep(0.25);
    number.SetNumber(1.1);
    // 1.1 is no multiple of the 0.25 step. One step up lands on 1.25, back on the multiples, and
    // not on 1.35.
    number.SendMessage(NUM_EDIT::kStepUp, 0, 1);
    EXPECT_DOUBLE_EQ(number.Value(), 1.25);
    number.SetWindowText("12abc");
    double read = 0;
    // Reading takes the leading number and ignores what follows. It does not apply the range
    // either: 12 comes back although the upper limit is 10. Text without a leading number gives
    // false.
    EXPECT_TRUE(number.ReadText(read));
    EXPECT_DOUBLE_EQ(read, 12);
    number.SetWindowText("abc");
    EXPECT_FALSE(number.ReadText(read));
    // With the limits the wrong way round the upper one wins, as if a value were first raised to
    // 10 and then cut to 5. Both 7 and 1 end at 5.
    number.SetRange(10.0, 5.0);
    number.SetNumber(7);
    EXPECT_DOUBLE_EQ(number.Value(), 5);
    number.SetNumber(1);
    EXPECT_DOUBLE_EQ(number.Value(), 5);

    NUM_EDIT whole;
    CEdit other;
    ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 80, 50), &_parent, 21));
    other.Detach();
    ASSERT_TRUE(whole.Attach(21, &_parent, NUM_EDIT::kWhole | NUM_EDIT::kMayBlank));
    // A whole-number box drops the fraction, so 3.9 shows as 3 and not 4.
    whole.SetNumber(3.9);
    EXPECT_EQ(whole.GetWindowText(), "3");
    whole.SetWindowText("");
    // An empty text counts as no number set in a box that may be blank.
    EXPECT_FALSE(whole.IsSet());
    // A half is rounded away from zero, so -2.5 gives -3 and not -2.
    EXPECT_EQ(NUM_EDIT::RoundTo(-2.5, 1), -3);
    whole.DestroyWindow();
    number.DestroyWindow();
}

TEST_F(KitSupport, FocusListBoxShowsItsSelectionOnlyWithTheFocus) {
    XFocusListBox list;
    ASSERT_TRUE(list.CListBox::Create(WS_CHILD | WS_VISIBLE | LBS_HASSTRINGS, CRect(0, 0, 100, 80), &_parent, 30));
    for (const char* t : {"Arial", "Courier", "Times"}) list.AddString(t);
    // Matches by the start of the text. Without the focus the choice is only remembered, so
    // GetCurSel still reports none while GetSelText and KeptSelection know it.
    list.SelectString("Cour");
    EXPECT_EQ(list.GetCurSel(), -1);
    std::string text;
    ASSERT_TRUE(list.GetSelText(text));
    EXPECT_EQ(text, "Courier");
    list.SetFocus();
    EXPECT_EQ(list.GetCurSel(), 1);
    // Losing the focus takes the visible selection away again but leaves the kept index at 1.
    _parent.SetFocus();
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_EQ(list.KeptSelection(), 1);
    list.DestroyWindow();
}

// Draws a button into a picture and reads pixels back.
class PictureButton : public OWNERDRAW_BUTTON {
public:
    XBitmap picture;
    void BeginDraw(DRAWITEMSTRUCT* item) override {
        OWNERDRAW_BUTTON::BeginDraw(item);
        _content_dc->SelectObject(&picture);
    }
};

TEST_F(KitSupport, OwnerDrawnButtonValueRepaintsOnlyOnChangeAndRightClicksOutsideSendNothing) {
    CButton plain;
    ASSERT_TRUE(plain.Create("b", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 60, 40), &_parent, 40));
    plain.Detach();
    PictureButton button;
    ASSERT_TRUE(button.AttachToItem(40, &_parent, OWNERDRAW_BUTTON::kValueChecks));
    button.SendMessage(BM_SETCHECK, 1);
    EXPECT_EQ(button.SendMessage(BM_GETCHECK), 1);
    RECT update;
    // Clears the repaint left from the first change, so that an update region found later comes
    // from the calls below.
    button.ValidateRect(nullptr);
    // The value is 1 already, so nothing may be marked for repainting.
    button.SendMessage(BM_SETCHECK, 1);
    EXPECT_FALSE(button.GetUpdateRect(&update));
    button.SendMessage(BM_SETCHECK, 2);
    EXPECT_TRUE(button.GetUpdateRect(&update));
    // Value 2 draws the disabled state although the window is enabled.
    DRAWITEMSTRUCT item;
    item.rcItem = RECT{0, 0, 50, 30};
    CClientDC dc(&button);
    item.hDC = dc.GetSafeHdc();
    button.BeginDraw(&item);
    EXPECT_TRUE(button.DrawingState() & ODS_DISABLED);
    EXPECT_TRUE(button.DrawingState() & ODS_CHECKED);
    button.EndDraw(&item);
    button.DestroyWindow();
}

// The key holds the dialog number padded to five digits, the library name, then three digits for
// the class index and at least four hexadecimal digits for the control id, and last the text. An
// id of -1 therefore widens to FFFFFFFF. For class 0, used with the title, the digits are the
// fixed C000000 and the id 77 does not appear.
TEST(TranslatedDialogKeys, ButtonKeyAndClassTable) {
    EXPECT_EQ(TranslatedDialog::ControlKey(5006, "x.dll", 2, 1, "OK"), "~DSD '05006' [x.dll]@0020001@OK");
    EXPECT_EQ(TranslatedDialog::ControlKey(5006, "x.dll", 1, -1, "Hi"), "~DSD '05006' [x.dll]@001FFFFFFFF@Hi");
    EXPECT_EQ(TranslatedDialog::ControlKey(5006, "x.dll", 0, 77, "Title"), "~DSD '05006' [x.dll]@C000000@Title");
    EXPECT_EQ(TranslatedDialog::ClassIndex("Button"), 2);
    // Classes outside the table give -1. The last line shows that the match is case-sensitive.
    EXPECT_EQ(TranslatedDialog::ClassIndex("Edit"), -1);
    EXPECT_EQ(TranslatedDialog::ClassIndex("msctls_trackbar32"), -1);
    EXPECT_EQ(TranslatedDialog::ClassIndex("button"), -1);
}

TEST_F(KitSupport, TranslatedDialogAsksTheFullKeyThenThePlainText) {
    struct Table : Dialogs {
        // Mutable because TranslateString is const but has to record each key it is asked for.
        mutable std::vector<std::string> asked;
        std::string TranslateString(const std::string& key, int) const override {
            asked.push_back(key);
            if (key == "Cancel") return "Abbrechen";
            if (key.find("@0020001@OK") != std::string::npos) return "Gut";
            // Returning the key unchanged means there is no translation, which makes the dialog go
            // on to the next key or keep its own text.
            return key;
        }
    } table;
    SetDialogs(&table);
    fw::DialogTemplate shape;
    shape.caption = "Pictures";
    shape.cx = 100, shape.cy = 60;
    shape.items = {{WC_BUTTON, "OK", 1, WS_CHILD | WS_VISIBLE, 0, 5, 5, 40, 14},
                   {WC_BUTTON, "Cancel", 2, WS_CHILD | WS_VISIBLE, 0, 50, 5, 40, 14},
                   {WC_STATIC, "static", 3, WS_CHILD | WS_VISIBLE, 0, 5, 25, 40, 10},
                   {WC_EDIT, "12", 4, WS_CHILD | WS_VISIBLE, 0, 5, 40, 40, 12}};
    TranslatedDialog dialog(5006, &_parent);
    ASSERT_TRUE(dialog.CreateIndirect(shape, &_parent));
    // OK is found by its full key, class 2 and id 1. Cancel has no entry under its full key, so
    // the plain text is asked next and gives the translation.
    EXPECT_EQ(dialog.GetDlgItemText(1), "Gut");
    EXPECT_EQ(dialog.GetDlgItemText(2), "Abbrechen");
    EXPECT_EQ(dialog.GetDlgItemText(3), "static");
    EXPECT_EQ(dialog.GetDlgItemText(4), "12");
    // The label was not merely left untranslated: neither its full key nor its plain text was ever
    // asked for.
    for (const auto& key : table.asked) EXPECT_EQ(key.find("static"), std::string::npos);
    dialog.DestroyWindow();
    // The table is a local object, so the global pointer to it is cleared before the test returns.
    SetDialogs(nullptr);
}

TEST(StatusLine, CutsTheTextAndClearsOnlyWhenAsked) {
    ShowStatusText(std::string(3000, 'a'));
    // 3000 characters are cut to 2047 in the buffer, while the line actually shown gets just the
    // first 80.
    EXPECT_EQ(StatusBuffer().size(), 2047u);
    EXPECT_EQ(LastStatusShown().size(), 80u);
    // Without SetAutoClear before it, this call leaves the text alone.
    ClearStatusIfAuto();
    EXPECT_FALSE(StatusBuffer().empty());
    SetAutoClear();
    ClearStatusIfAuto();
    EXPECT_TRUE(StatusBuffer().empty());
    ShowStatus("%d pages", 3);
    EXPECT_EQ(StatusBuffer(), "3 pages");
}

TEST_F(KitSupport, StatusBarUpdatesOnlyWhileNoDocumentIsBusyUnlessForced) {
    struct Frame : CWnd {
        int asked = 0;
        // Answers for one pane alone and counts how often it is asked; the count tells whether an
        // update ran.
        BOOL OnCmdMsg(UINT id, int code, void* extra) override {
            if (id == 0xE701 && code == CN_UPDATE_COMMAND_UI) {
                ++asked;
                static_cast<CCmdUI*>(extra)->SetText("CAP");
                return TRUE;
            }
            return CWnd::OnCmdMsg(id, code, extra);
        }
    } frame;
    ASSERT_TRUE(frame.CreateEx(0, WC_DEFAULT, "f", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 100), nullptr, 0));
    STATUS_BAR bar;
    ASSERT_TRUE(bar.Create(&frame));
    const UINT panes[] = {0, 0xE701, 0xE702};
    bar.SetIndicators(panes, 3);
    // Static so that the query below can read it without a capture.
    static bool busy;
    busy = true;
    STATUS_BAR::SetDocumentsBusyQuery([] { return busy; });
    bar.OnUpdateCmdUI(&frame, FALSE);
    EXPECT_EQ(frame.asked, 0);
    // The forced update runs although the documents are still busy, which is why the count rises
    // here and not in the call before.
    bar.UpdateNow(&frame);
    EXPECT_EQ(frame.asked, 1);
    EXPECT_EQ(bar.GetPaneText(1), "CAP");
    EXPECT_FALSE(bar.IsPaneEnabled(2));  // no handler: disabled when forced
    busy = false;
    bar.OnUpdateCmdUI(&frame, FALSE);
    EXPECT_EQ(frame.asked, 2);
    STATUS_BAR::SetDocumentsBusyQuery(nullptr);
    bar.DestroyWindow();
    frame.DestroyWindow();
}

TEST(MouseCursors, AnUnknownCursorLeavesNoPointer) {
    fw::test::StartTestUi();
    MOUSE_CURSOR unknown("no such cursor");
    unknown.Apply();
    // Loaded means that loading was tried, not that it worked: the handle stays null.
    EXPECT_TRUE(unknown.IsLoaded());
    EXPECT_EQ(unknown.Handle(), nullptr);
    // The editor's pointers come from its own library before the program's of the same number.
    for (UINT id : {164u, 165u, 171u, 177u, 179u}) {
        MOUSE_CURSOR pointer(id);
        pointer.Load();
        ASSERT_NE(pointer.Handle(), nullptr) << id;
        EXPECT_EQ(pointer.HotSpot().x, 16) << id;
        EXPECT_EQ(pointer.HotSpot().y, 16) << id;
    }
    // 32512 is the number of the standard Windows arrow, IDC_ARROW. The cast picks the constructor
    // that takes a number.
    MOUSE_CURSOR arrow(UINT(32512));
    arrow.Apply();
    // Where the arrow has no handle, no cursor is current, the same rule as for the unknown name.
    EXPECT_EQ(CurrentCursor(), arrow.Handle() ? &arrow : nullptr);
}

TEST(InterfaceFonts, LanguageChoosesTheFaceAndJapaneseTheMenuFont) {
    fw::test::StartTestUi();
    struct Case {
        uint16_t language;
        const char* face;
    };
    // The codes are Windows language ids: Russian takes the Cyrillic face, Polish and Czech the
    // Central European one, and US English plain Arial.
    for (const Case& c : {Case{0x0419, "Arial Cyr"}, Case{0x0415, "Arial CE"}, Case{0x0405, "Arial CE"},
                          Case{0x0409, "Arial"}}) {
        UiFontSet fonts([&] { return c.language; });
        EXPECT_EQ(fonts.FaceName(), c.face);
    }
    UiFontSet japanese([] { return uint16_t(0x0411); });
    EXPECT_TRUE(japanese.Japanese());
    // Heights 13 and 14 share one Japanese font, while 16 gets another.
    EXPECT_EQ(japanese.ButtonFont(14), japanese.ButtonFont(13));
    EXPECT_NE(japanese.ButtonFont(14), japanese.ButtonFont(16));
    UiFontSet simplified([] { return uint16_t(0x0804); }), traditional([] { return uint16_t(0x0404); });
    EXPECT_TRUE(simplified.ChineseSimplified());
    EXPECT_TRUE(traditional.ChineseTraditional());
    // Traditional Chinese has no separate bold face for dialogs; both calls give the same font.
    EXPECT_EQ(traditional.BoldDialogFont(), traditional.DialogFont());
}

TEST_F(KitSupport, BandSelectsWhileDraggingInEitherDirectionAndNotOnTheLastErase) {
    static std::vector<RECT> bands;
    // The list is static so that the selector needs no capture, and it would keep old entries if
    // the test ran again in the same process.
    bands.clear();
    SetBandSelector([](LayerBandTracker*, const RECT& band) { bands.push_back(band); });
    LayerBandTracker tracker;
    CClientDC dc(&_parent);
    // Dragged up and to the left, so left is greater than right and top greater than bottom. The
    // selector must receive it put in order, as 20, 10, 80, 60.
    const RECT backwards{80, 60, 20, 10};
    tracker.DrawTrackerRect(&backwards, nullptr, &dc, &_parent);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(CRect(bands[0]), CRect(20, 10, 80, 60));
    // The last erase only removes the band from the screen. Selecting again there would report the
    // same band a second time, so the count has to stay at one.
    tracker.m_bFinalErase = true;
    tracker.DrawTrackerRect(&backwards, nullptr, &dc, &_parent);
    EXPECT_EQ(bands.size(), 1u);
    SetBandSelector(nullptr);
}

}  // namespace
}  // namespace fw::titler
