/*
 * Drives modal dialogs and message boxes with synthetic keys and checks what the caller gets back.
 * DoModal and MessageBox block, so the input is queued beforehand, with Script, RunOnUiThread or a
 * Typist, and acts while the call is running. Steps write what they see into locals captured by
 * reference, and the test compares these after the call returns. The dialog under test ties three
 * members to its controls through one exchange routine, so an accepted run changes the members and
 * a cancelled one leaves them alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/docview.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "support/display_test.h"
#include "ui_test.h"

namespace {

constexpr int kName = 100;
constexpr int kCount = 101;
constexpr int kLoud = 102;

// Builds the template in memory. The order of the items matters: it is the tab order, and the
// mnemonic of a label goes to the control that follows it, so each label must stay directly before
// its field.
fw::DialogTemplate NameDialog() {
    fw::DialogTemplate t;
    t.caption = "Name the scene";
    t.cx = 200;
    t.cy = 90;
    auto item = [&](const char* cls, const char* text, int id, DWORD style, int x, int y, int cx, int cy) {
        t.items.push_back(fw::DialogItemTemplate{cls, text, id, WS_CHILD | WS_VISIBLE | style, 0, x, y, cx, cy});
    };
    item(WC_STATIC, "&Name:", IDC_STATIC, SS_LEFT, 8, 8, 40, 10);
    item(WC_EDIT, "", kName, WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 50, 6, 140, 14);
    item(WC_STATIC, "&Copies:", IDC_STATIC, SS_LEFT, 8, 28, 40, 10);
    item(WC_EDIT, "", kCount, WS_TABSTOP | WS_GROUP, 50, 26, 60, 14);
    item(WC_BUTTON, "&Loud", kLoud, WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 50, 46, 60, 12);
    item(WC_BUTTON, "OK", IDOK, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 90, 68, 50, 14);
    // Cancel has no WS_GROUP, so it belongs to the group that OK starts.
    item(WC_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 144, 68, 50, 14);
    return t;
}

class NameDialogObject : public CDialog {
public:
    // Sets the template without an owner. A test that needs an owner calls InitModalIndirect again
    // before DoModal.
    NameDialogObject() { InitModalIndirect(NameDialog()); }
    // These values fill the controls when the dialog opens, and tests rely on them: "Beach" has
    // five characters, which is the selection length expected below.
    std::string name = "Beach";
    int count = 2;
    int loud = 0;
    std::vector<std::string> focus_trail;

protected:
    // The same calls serve both directions: members to controls on opening, controls to members on
    // OK. The range check must follow the exchange of its own field, because a refusal returns the
    // focus to the field exchanged last.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kName, name);
        DDX_Text(dx, kCount, count);
        DDV_MinMaxInt(dx, count, 1, 99);
        DDX_Check(dx, kLoud, loud);
    }
};

using fw::test::Script;

// Reads the focus at the moment of the call, so it has to run inside a step, while the dialog is
// up.
int FocusId() { return GetDlgCtrlID(GetFocus()); }

TEST(Dialog, TakesTypingTabShiftTabAndEnter) {
    fw::test::StartTestUi();
    NameDialogObject dialog;
    std::vector<int> focus;
    DWORD selected = 0;
    // The steps are queued before DoModal blocks. "12" goes into the count, Tab and Space tick the
    // box, and Shift+Tab returns to the count with "12" selected, so "7" replaces it and the
    // result is 7, not 127.
    Script({
        [&] { focus.push_back(FocusId()); },
        [&] { selected = static_cast<DWORD>(SendMessage(GetFocus(), EM_GETSEL, 0, 0)); },
        [] { fw::input::Type("Harbour"); },
        [] { fw::input::Key(VK_TAB); },
        [&] { focus.push_back(FocusId()); },
        [] { fw::input::Type("12"); },
        [] { fw::input::Key(VK_TAB); },
        [] { fw::input::Key(VK_SPACE); },
        [] { fw::input::Key(VK_TAB, fw::input::kShift); },
        [&] { focus.push_back(FocusId()); },
        [] { fw::input::Type("7"); },
        [] { fw::input::Key(VK_RETURN); },
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The first field had the focus and its text selected, so typing replaced it; Tab moved on,
    // Shift+Tab came back and selected what was there.
    EXPECT_EQ(focus, (std::vector<int>{kName, kCount, kCount}));
    // EM_GETSEL packs the start into the low word and the end into the high word, so 0 and 5 cover
    // the whole of "Beach".
    EXPECT_EQ(selected, MAKELONG(0, 5)) << "the first field starts with its text selected";
    EXPECT_EQ(dialog.name, "Harbour");
    EXPECT_EQ(dialog.count, 7);
    EXPECT_EQ(dialog.loud, 1);
}

TEST(Dialog, AWindowBehindAModalDialogTakesNoFocusAndTheDialogStaysActive) {
    fw::test::StartTestUi();
    CWnd owner, field, other;
    ASSERT_TRUE(owner.CreateEx(0, WC_DEFAULT, "Owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    ASSERT_TRUE(field.CreateEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 100, 30), &owner, 7));
    // The owner is not the active window when its dialog opens.
    ASSERT_TRUE(other.CreateEx(0, WC_DEFAULT, "Other", WS_POPUP | WS_VISIBLE, CRect(400, 0, 500, 100), nullptr, 0));
    fw::PumpPending();
    NameDialogObject dialog;
    // Replaces the ownerless setup from the constructor, so that the dialog disables this owner
    // while it runs.
    dialog.InitModalIndirect(NameDialog(), &owner);
    // Starts as neither null nor a real window, so a step that never ran cannot pass. SetFocus
    // returning null stores the field's handle, which means refused; any other return stores null.
    HWND refused = reinterpret_cast<HWND>(1);
    std::string active, focus_in;
    // An empty step only takes up a turn. Four of them leave time for any late change of focus or
    // activation before the state is read.
    auto settle = [] {};
    Script({[&] { refused = ::SetFocus(field.m_hWnd) ? nullptr : field.m_hWnd; }, settle, settle, settle, settle,
            [&] {
                // With no active window the text stays empty, and the comparison with the caption
                // fails.
                active = ::GetActiveWindow() ? ::GetWindowText(::GetActiveWindow()) : "";
                // "dialog" stands for any focus other than the owner's field; the caption check
                // tells which window is active.
                focus_in = ::GetFocus() == field.m_hWnd ? "owner" : "dialog";
            },
            [&] { dialog.EndDialog(IDCANCEL); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(field.m_hWnd, refused) << "the field of the disabled owner refuses the focus";
    EXPECT_EQ("Name the scene", active);
    EXPECT_EQ("dialog", focus_in);
    // Once the dialog is gone the owner takes the focus again.
    ::SetFocus(field.m_hWnd);
    EXPECT_EQ(field.m_hWnd, ::GetFocus());
}

// A frame whose plain keys are commands: Space, L and K, as a player's keys are.
class PlayerFrame : public CFrameWnd {
public:
    PlayerFrame() {
        // The id is captured by value, because the loop variable is gone by the time a command
        // arrives.
        for (UINT id : {kPlay, kFaster, kStop}) Commands().On(id, [this, id] { commands.push_back(id); });
    }
    static constexpr UINT kPlay = 33003, kFaster = 33225, kStop = 33240;
    std::vector<UINT> commands;
};

TEST(Dialog, KeysTypedIntoADialogReachItsFieldsAndNotTheAcceleratorsOfItsOwner) {
    fw::test::StartTestUi();
    auto* frame = new PlayerFrame;  // deletes itself with its window
    ASSERT_TRUE(frame->LoadFrame(0));
    // The entries carry no modifier flags, so they match the plain keys, the very ones that typing
    // lower-case text produces.
    const ACCEL keys[] = {{FVIRTKEY, VK_SPACE, static_cast<WORD>(PlayerFrame::kPlay)},
                          {FVIRTKEY, 'L', static_cast<WORD>(PlayerFrame::kFaster)},
                          {FVIRTKEY, 'K', static_cast<WORD>(PlayerFrame::kStop)}};
    frame->SetAccelerators(CreateAcceleratorTable(keys, 3));
    frame->ShowWindow(SW_SHOW);
    NameDialogObject dialog;
    dialog.InitModalIndirect(NameDialog(), frame);
    // The text contains each accelerator key: two spaces, the "l" of "Album" and the "k" of
    // "Lake". Any of them taken by the owner would be missing from the name and show up in the
    // commands.
    Script({[] { fw::input::Type("Summer Album Lake"); }, [] { fw::input::Key(VK_RETURN); }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.name, "Summer Album Lake");
    EXPECT_TRUE(frame->commands.empty()) << frame->commands.size() << " keys went to the owner's commands";
    // The frame's own keys still work once the dialog is gone.
    frame->SetFocus();
    fw::input::Key('L');
    // The command arrives through the message loop, so the test must pump for it. A timeout is not
    // checked here, because the comparison below then fails on an empty list.
    fw::test::PumpUntil([&] { return !frame->commands.empty(); }, 2000);
    EXPECT_EQ(frame->commands, (std::vector<UINT>{PlayerFrame::kFaster}));
    // The table goes first: its handle is read from the frame, and destroying the window deletes
    // the frame.
    DestroyAcceleratorTable(frame->m_hAccelTable);
    frame->DestroyWindow();
}

TEST(Dialog, EscapeCancelsAndKeepsTheValues) {
    fw::test::StartTestUi();
    NameDialogObject dialog;
    // "Night" does reach the edit control, but Escape ends the dialog without copying the controls
    // back.
    Script({[] { fw::input::Type("Night"); }, [] { fw::input::Key(VK_ESCAPE); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.name, "Beach");
    EXPECT_EQ(dialog.count, 2);
}

TEST(Dialog, RefusedInputKeepsTheDialogOpenWithTheFocusOnTheField) {
    fw::test::StartTestUi();
    std::vector<std::string> shown;
    // Answers the message boxes in place of a user, so that a refusal does not block the script,
    // and keeps their texts in order.
    fw::SetMessageBoxAnswerer([&](const fw::MessageBoxRequest& request) -> std::optional<int> {
        shown.push_back(request.text);
        return IDOK;
    });
    NameDialogObject dialog;
    int focus_after = 0;
    // "many" is no number and brings the first message. "300" then replaces it, since the second
    // message is about the range and not about the number, and Escape leaves the dialog.
    Script({
        [] { fw::input::Key(VK_TAB); },
        [] { fw::input::Type("many"); },
        [] { fw::input::Key(VK_RETURN); },
        [&] { focus_after = FocusId(); },
        [] { fw::input::Type("300"); },
        [] { fw::input::Key(VK_RETURN); },
        [] { fw::input::Key(VK_ESCAPE); },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The answerer holds a reference to a local of this test, so it must be removed before the
    // test ends.
    fw::SetMessageBoxAnswerer({});
    EXPECT_EQ(shown, (std::vector<std::string>{"Enter a whole number.", "Enter a whole number from 1 to 99."}));
    EXPECT_EQ(focus_after, kCount);
}

TEST(Dialog, MnemonicMovesToTheLabelledField) {
    fw::test::StartTestUi();
    NameDialogObject dialog;
    int focus = 0;
    // Alt+C matches "&Copies:". A static label cannot take the focus, so it passes to the next
    // item, the count field.
    Script({[] { fw::input::Key('C', fw::input::kAlt); }, [&] { focus = FocusId(); }, [] { fw::input::Key(VK_ESCAPE); }});
    dialog.DoModal();
    EXPECT_EQ(focus, kCount);
}

TEST(MessageBox, AnswersWithTheButtonPressed) {
    fw::test::StartTestUi();
    struct Case {
        UINT type;
        UINT key;
        int expected;
    };
    // Return presses the default button, which is the first unless MB_DEFBUTTON2 moves it from Yes
    // to No. Escape answers a box that has only OK with IDOK, and a plain letter works as a
    // mnemonic without Alt.
    const Case cases[] = {
        {MB_YESNOCANCEL, VK_RETURN, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, VK_RETURN, IDNO},
        {MB_YESNOCANCEL, VK_ESCAPE, IDCANCEL},
        {MB_OK, VK_ESCAPE, IDOK},
        {MB_YESNO, 'N', IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const UINT key = c.key;
        // Queued before the box opens, because MessageBox does not return until it has been
        // answered.
        fw::RunOnUiThread([key] { fw::input::Key(key); });
        EXPECT_EQ(MessageBox(nullptr, "Save changes to Summer trip.fwm?", "Framewell", c.type), c.expected);
    }
}

}  // namespace

namespace {

// The same keys through a real display, typed by an outside tool.
FW_DISPLAY_TEST(Dialog, TakesKeysTypedOnTheDisplay) {
    if (!fw::test::DisplayReady()) GTEST_SKIP() << "needs a display and xdotool";
    fw::test::StartTestUi();
    struct Case {
        const char* keys;
        INT_PTR result;
        const char* name;
    };
    const Case cases[] = {
        // Shift+Tab goes back to the name and selects it, so "Sunset" replaces "Harbour".
        {"type Harbour;key Tab;type 12;key shift+Tab;type Sunset;key Return", IDOK, "Sunset"},
        {"type Night;key Escape", IDCANCEL, "Beach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        NameDialogObject dialog;
        std::vector<std::string> steps = {"sleep 0.3"};
        // Splits the keys at the semicolons: "type Night;key Escape" gives "type Night" and "key
        // Escape". After the last piece the pointer lands on the terminating zero, which ends the
        // loop.
        for (const char* step = c.keys; *step;) {
            const char* end = std::strchr(step, ';');
            const std::string one = end ? std::string(step, end) : std::string(step);
            steps.push_back(one);
            step = end ? end + 1 : step + one.size();
        }
        // Keys that do not reach the dialog end it as aborted, so that the case fails at once.
        fw::test::Typist typist("Name the scene", steps,
                                [&dialog] { fw::RunOnUiThread([&dialog] { dialog.EndDialog(IDABORT); }); });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_TRUE(typist.Join());
        fw::PumpPending();  // an end posted as the dialog closed by itself runs while the dialog is there
        EXPECT_EQ(dialog.name, c.name);
        if (c.result == IDOK) {
            EXPECT_EQ(dialog.count, 12);
        }
    }
}

}  // namespace

namespace {

TEST(MessageBox, AWorkersBoxIsShownByTheUiThreadAndItsAnswerReturned) {
    fw::test::StartTestUi();
    // Zero means not answered yet; no button has that id.
    std::atomic<int> answer{0};
    std::thread decoder([&] { answer = MessageBox(nullptr, "The video could not be decoded.", "Framewell", MB_RETRYCANCEL); });
    // The box runs in the UI thread's loop; once it is up, Escape answers it.
    auto press_when_shown = std::make_shared<std::function<void()>>();
    *press_when_shown = [press_when_shown] {
        // A key sent before the box is active would go elsewhere, so the caption is compared with
        // the title the worker gave.
        if (GetActiveWindow() && GetWindowText(GetActiveWindow()) == "Framewell") {
            fw::input::Key(VK_ESCAPE);
            *press_when_shown = nullptr;
            return;
        }
        // Queues itself again instead of waiting in place, which leaves the loop free to show the
        // box.
        fw::RunOnUiThread(*press_when_shown);
    };
    fw::RunOnUiThread(*press_when_shown);
    // Pumping has to come before the join. The worker waits for the UI thread to show its box, so
    // joining first would leave both threads waiting for each other.
    ASSERT_TRUE(fw::test::PumpUntil([&] { return answer.load() != 0; }));
    decoder.join();
    EXPECT_EQ(answer.load(), IDCANCEL);
}

}  // namespace
