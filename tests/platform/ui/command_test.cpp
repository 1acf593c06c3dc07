/*
 * Checks how commands travel: from menus, accelerators and WM_COMMAND messages to the handlers a
 * frame has registered, and from update handlers back to the look of menu entries. EditorFrame
 * counts what reaches it, and EditMenu supplies entries for its commands and one it does not know.
 * The later tests cover menu editing, the frame's layout around its menu bar, and popup menus
 * answered by keys or by a chooser. Frames are made with new and go away through DestroyWindow, so
 * nothing may read them after that call.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/ui/docview.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/popup_menu_chooser.h"
#include "ui_test.h"

namespace {

constexpr UINT kUndo = 37000;
constexpr UINT kCut = 37001;
constexpr UINT kLoop = 37002;
// EditorFrame registers no handler for this one; the tests use it to see what happens to a command
// nobody takes.
constexpr UINT kUnhandled = 37003;

// Registers three commands, each with another way of updating: a yes-or-no question, a method that
// sets check and text, and a lambda that asks about its own command again. The counters are public
// so the tests can compare what ran with what was sent.
class EditorFrame : public CFrameWnd {
public:
    EditorFrame() {
        Commands().On(kUndo, &EditorFrame::OnUndo).EnabledWhen(&EditorFrame::CanUndo);
        Commands().On(kCut, &EditorFrame::OnCut).Update(&EditorFrame::UpdateCut);
        Commands().On(kLoop, [this] { ++loops; }).Update([this](CCmdUI* ui) {
            ++loop_updates;
            // Asking again from inside an update handler does not run it again.
            CCmdUI inner;
            inner.m_nID = kLoop;
            // If the nested question ran this handler again, it would never end; loop_updates
            // staying at 1 after one pass shows that it did not.
            inner.DoUpdate(this);
            ui->Enable(TRUE);
        });
    }
    bool can_undo = false;
    int undos = 0, cuts = 0, loops = 0, loop_updates = 0;

    void OnUndo() { ++undos; }
    bool CanUndo() const { return can_undo; }
    void OnCut() { ++cuts; }
    // Changes the check and the text but does not touch the enabled state, so Cut stays available.
    void UpdateCut(CCmdUI* ui) {
        ui->SetCheck(1);
        ui->SetText("Cut scene\tCtrl+X");
    }
};

// The fields of an entry are text, command, flags and sub-entries. Undo is at position 0, the
// separator at 1 and Cut at 2. "Other" starts greyed, so a test can see whether an update pass
// changed it.
fw::MenuTemplate EditMenu() {
    fw::MenuTemplate menu;
    fw::MenuTemplate::Item edit;
    edit.text = "&Edit";
    edit.items = {{"&Undo\tCtrl+Z", kUndo, 0, {}}, {"", 0, MF_SEPARATOR, {}}, {"Cu&t", kCut, 0, {}},
                  {"Loop", kLoop, 0, {}}, {"Other", kUnhandled, MF_GRAYED, {}}};
    menu.items.push_back(edit);
    return menu;
}

TEST(CommandRouting, UpdateHandlersEnableCheckAndNameEntries) {
    fw::test::StartTestUi();
    auto* frame = new EditorFrame;  // deletes itself with its window
    ASSERT_TRUE(frame->LoadFrame(0));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(EditMenu()));
    CMenu* edit = menu.GetSubMenu(0);
    ASSERT_NE(edit, nullptr);

    frame->UpdateMenuEntries(edit);
    // The state holds several flags at once, so one is masked out before it is compared.
    EXPECT_EQ(edit->GetMenuState(kUndo, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(edit->GetMenuState(kCut, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(edit->GetMenuString(kCut, MF_BYCOMMAND), "Cut scene\tCtrl+X");
    EXPECT_EQ(frame->loop_updates, 1);
    // An entry no handler speaks for keeps the state it was given.
    EXPECT_EQ(edit->GetMenuState(kUnhandled, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);

    frame->can_undo = true;
    // Runs over the same menu again: the state is asked for afresh, and the grey left by the first
    // pass must go.
    frame->UpdateMenuEntries(edit);
    EXPECT_EQ(edit->GetMenuState(kUndo, MF_BYCOMMAND) & MF_GRAYED, 0u);
    frame->DestroyWindow();
}

TEST(CommandRouting, DisabledCommandsDoNotRunAndUnhandledOnesStayEnabled) {
    fw::test::StartTestUi();
    auto* frame = new EditorFrame;
    ASSERT_TRUE(frame->LoadFrame(0));
    // SendMessage returns after the handler has run, so the counter can be read on the next line
    // without pumping messages.
    frame->SendMessage(WM_COMMAND, kUndo);
    EXPECT_EQ(frame->undos, 0);
    frame->can_undo = true;
    frame->SendMessage(WM_COMMAND, kUndo);
    EXPECT_EQ(frame->undos, 1);

    CCmdUI probe;
    probe.m_nID = kUnhandled;
    // With no handler DoUpdate answers false and leaves m_bEnableChanged unset, which lets a
    // caller tell "nobody spoke" from "disabled".
    EXPECT_FALSE(probe.DoUpdate(frame));
    EXPECT_FALSE(probe.m_bEnableChanged);
    frame->DestroyWindow();
}

TEST(CommandRouting, ExitIsEnabledAgainOnceABusyTimeThatGreyedItIsOver) {
    fw::test::StartTestUi();
    // EditorFrame has no handler for ID_APP_EXIT; the application object is there to answer for
    // that command.
    CWinApp app("Framewell");
    auto* frame = new EditorFrame;
    ASSERT_TRUE(frame->LoadFrame(0));
    fw::MenuTemplate bar;
    fw::MenuTemplate::Item file;
    file.text = "&File";
    file.items = {{"E&xit", ID_APP_EXIT, 0, {}}, {"Other", kUnhandled, 0, {}}};
    bar.items.push_back(file);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(bar));
    CMenu* entries = menu.GetSubMenu(0);
    ASSERT_NE(entries, nullptr);
    // A busy window greys every entry while it works.
    entries->EnableMenuItem(0, MF_BYPOSITION | MF_GRAYED);
    // Both entries are greyed the same way, so the handler alone makes the difference afterwards:
    // Exit has one and comes back, Other has none and stays grey.
    entries->EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED);

    frame->UpdateMenuEntries(entries);
    EXPECT_EQ(entries->GetMenuState(ID_APP_EXIT, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(entries->GetMenuState(kUnhandled, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    frame->DestroyWindow();
}

TEST(CommandRouting, ASentCommandAnswersWhetherTheWindowTookIt) {
    fw::test::StartTestUi();
    auto* frame = new EditorFrame;
    ASSERT_TRUE(frame->LoadFrame(0));
    // A window that hands commands on asks the next one only when this one did not take it.
    EXPECT_NE(frame->SendMessage(WM_COMMAND, kCut), 0);
    EXPECT_EQ(frame->cuts, 1);
    EXPECT_NE(frame->SendMessage(WM_COMMAND, kUndo), 0) << "a disabled command is taken, and does nothing";
    EXPECT_EQ(frame->undos, 0);
    // Zero means not taken. Undo above gives a nonzero answer although it did nothing, so a
    // disabled command is not handed on to another window.
    EXPECT_EQ(frame->SendMessage(WM_COMMAND, kUnhandled), 0);
    frame->DestroyWindow();
}

TEST(CommandRouting, AcceleratorsSendTheirCommandsThroughTheFrame) {
    fw::test::StartTestUi();
    auto* frame = new EditorFrame;
    ASSERT_TRUE(frame->LoadFrame(0));
    frame->can_undo = true;
    // FVIRTKEY makes the letter a virtual key code, and FCONTROL makes Ctrl part of the match.
    const ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'Z', static_cast<WORD>(kUndo)}, {FVIRTKEY | FCONTROL, 'X', static_cast<WORD>(kCut)}};
    frame->SetAccelerators(CreateAcceleratorTable(keys, 2));
    CWnd view;
    ASSERT_TRUE(view.Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100}, frame, AFX_IDW_PANE_FIRST));
    frame->ShowWindow(SW_SHOW);
    // The focus sits in a child, not in the frame, so the keys must find the frame's table from
    // there.
    view.SetFocus();
    fw::input::Key('Z', fw::input::kControl);
    fw::input::Key('X', fw::input::kControl);
    fw::input::Key('X');  // no Ctrl: not a command
    fw::test::PumpUntil([&] { return frame->cuts > 0; }, 2000);
    // The wait above ends at the first cut, so what is still queued is handled here. If the plain
    // X also counted as Cut, cuts would now be 2.
    fw::PumpPending();
    EXPECT_EQ(frame->undos, 1);
    EXPECT_EQ(frame->cuts, 1);
    EXPECT_EQ(GetKeyName(VK_NEXT), "Page Down");
    // The handle is read from the frame, so this has to come before DestroyWindow, with which the
    // frame deletes itself.
    DestroyAcceleratorTable(frame->m_hAccelTable);
    frame->DestroyWindow();
}

TEST(Menu, EditsByPositionAndCommand) {
    fw::test::StartTestUi();
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 1, "One");
    menu.AppendMenu(MF_STRING, 3, "Three");
    // Goes in before position 1, giving One, Two, Three. The next call finds command 3 wherever it
    // is and makes it command 30.
    menu.InsertMenu(1, MF_BYPOSITION | MF_STRING, 2, "Two");
    menu.ModifyMenu(3, MF_BYCOMMAND | MF_STRING, 30, "Thirty");
    EXPECT_EQ(menu.GetMenuItemCount(), 3u);
    EXPECT_EQ(menu.GetMenuItemID(1), 2u);
    EXPECT_EQ(menu.GetMenuString(2, MF_BYPOSITION), "Thirty");
    EXPECT_TRUE(menu.DeleteMenu(0, MF_BYPOSITION));
    // Positions close up after a deletion, so Two moves from 1 to 0.
    EXPECT_EQ(menu.GetMenuItemID(0), 2u);
    // An unknown command gives all bits set, so a caller has to compare the whole value before
    // testing single flags.
    EXPECT_EQ(menu.GetMenuState(99, MF_BYCOMMAND), static_cast<UINT>(-1));
}

// A frame sized while it is still hidden, as a main window is before it first shows, lays its
// view out below its menu bar, and keeps it there once shown.
TEST(Menu, AFrameLaysItsViewOutBelowItsMenuBarAlsoWhileHidden) {
    fw::test::StartTestUi();
    auto* frame = new EditorFrame;
    ASSERT_TRUE(frame->LoadFrame(0));
    ASSERT_FALSE(frame->IsWindowVisible());
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(EditMenu()));
    frame->SetMenu(&menu);
    CWnd view;
    ASSERT_TRUE(view.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, frame, AFX_IDW_PANE_FIRST));
    frame->SetWindowPos(nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    // Lays the frame out anew and gives the view's place in the frame's client coordinates.
    // GetWindowRect answers in screen coordinates, which would change with the frame's own
    // position.
    const auto view_place = [&] {
        frame->RecalcLayout();
        CRect r;
        view.GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    };
    const CRect hidden = view_place();
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_GE(hidden.top, 16) << "the view lies under the bar";
    EXPECT_EQ(hidden.bottom, client.bottom);
    frame->ShowWindow(SW_SHOW);
    fw::PumpPending();
    // Compares the whole rectangle, so a shift or a change of size on showing would fail as well.
    EXPECT_EQ(view_place(), hidden);
    frame->SetMenu(nullptr);
    EXPECT_EQ(view_place().top, 0) << "no bar, no room for one";
    view.DestroyWindow();
    frame->DestroyWindow();
}

TEST(Menu, PopupReturnsTheChosenCommand) {
    fw::test::StartTestUi();
    auto* frame = new EditorFrame;
    ASSERT_TRUE(frame->LoadFrame(0));
    frame->ShowWindow(SW_SHOW);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(EditMenu()));
    // Undo is disabled, so the first entry that can be chosen is Cut.
    fw::RunOnUiThread([] {
        fw::input::Key(VK_DOWN);
        fw::input::Key(VK_RETURN);
    });
    // TPM_RETURNCMD asks for the chosen command as the result instead of having it sent to the
    // frame.
    const UINT chosen = static_cast<UINT>(menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, 100, 100, frame));
    EXPECT_EQ(chosen, kCut);
    frame->DestroyWindow();
}

TEST(Menu, AChooserTakesTheUsersPlaceWithTheEntriesUpToDate) {
    fw::test::StartTestUi();
    auto* frame = new EditorFrame;
    ASSERT_TRUE(frame->LoadFrame(0));
    frame->ShowWindow(SW_SHOW);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(EditMenu()));
    std::vector<std::pair<UINT, bool>> seen;
    // The chooser stands in for the user: it gets the menu about to be shown, and the command it
    // returns becomes the choice. No keys are sent in this test.
    fw::SetPopupMenuChooser([&seen](CMenu& shown) -> UINT {
        for (UINT i = 0; i < shown.GetMenuItemCount(); ++i) {
            const UINT id = shown.GetMenuItemID(static_cast<int>(i));
            // The separator has command 0 and is left out. The bool is true for an entry that can
            // be chosen.
            if (id != 0) seen.emplace_back(id, !(shown.GetMenuState(i, MF_BYPOSITION) & MF_GRAYED));
        }
        return kCut;
    });
    const UINT chosen = static_cast<UINT>(menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, 100, 100, frame));
    // Taken out at once, because the chooser holds a reference to the local list and would
    // otherwise answer popups opened after this test.
    fw::SetPopupMenuChooser({});
    EXPECT_EQ(chosen, kCut);
    ASSERT_FALSE(seen.empty());
    // Undo is brought up to date through the frame's command route before the chooser sees it.
    EXPECT_EQ(seen.front(), std::make_pair(kUndo, false));
    frame->DestroyWindow();
}

}  // namespace
