/*
 * Gives the toolbox's tools their shared window behaviour and runs the column of buttons that
 * switches between them. A derived tool loads its skin, and the base then lays out the window,
 * adds the close button and routes its press to a close command. Keys pass through
 * PreTranslateMessage before the controls see them, and colour requests pass through OnCtlColor,
 * which hands out one brush shared by all tools. The selector column builds its buttons from a
 * static table, asks the toolbox which tools can be shown, and sends a press on to the main view.
 * The toolbox must record its new tool before it updates the column.
 */
#include "app/tools/tool.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/player_panel.h"
#include "app/tools/toolbox.h"
#include "app/tools/toolbox_commands.h"
#include "platform/object/trace.h"
#include "platform/ui/gdi.h"

namespace fw {

namespace {

// The theme's field and text colours for the edit and list boxes of every tool.
constexpr COLORREF kEditBack = RGB(0x16, 0x18, 0x1D);
constexpr COLORREF kEditText = RGB(0xE8, 0xEA, 0xEE);
constexpr UINT kCtlColorEdit = 1, kCtlColorListBox = 2, kCtlColorStatic = 6;
constexpr UINT kCancelCommand = 2;
constexpr int kEditLayout = 2;

// Holds the one brush behind a reference, so that EditBrush can fill it and the destructor can
// empty it. The function-local static is built on the first call, whatever the order in which
// other globals start.
std::unique_ptr<CBrush>& SharedBrush() {
    static std::unique_ptr<CBrush> brush;
    return brush;
}

bool IsMultiLineEdit(HWND window) {
    auto* edit = dynamic_cast<CEdit*>(CWnd::FromHandle(window));
    return edit && (edit->GetStyle() & ES_MULTILINE);
}

}  // namespace

Tool::Tool() {
    Settings* settings = GetSettings();
    _aspect = settings && settings->IsWideScreen() ? 1 : 0;
}

Tool::~Tool() {
    // Any tool's end drops the shared brush; the next edit box to paint makes it again.
    SharedBrush().reset();
}

BOOL Tool::Create(UINT id, const char* title, CWnd* parent, int x, int y) {
    // A second call changes nothing: its id, title, parent and position are ignored.
    if (m_hWnd) return TRUE;
    return SkinnedWnd::Create(id, title, parent, x, y, WS_CHILD | WS_CLIPSIBLINGS);
}

bool Tool::SetAspect(int aspect) {
    // Any value but 1 counts as 0, so SetAspect(2) on a tool already at 0 reports no change.
    const int value = aspect == 1 ? 1 : 0;
    if (value == _aspect) return false;
    _aspect = value;
    return true;
}

void Tool::Activate(bool active, bool /*following*/) {
    if (active) UpdateDisplay();
}

bool Tool::InitializeSkin() {
    // The skin has to stay loaded until this returns, because the close button is cut from _skin
    // after the base layout.
    if (!_skin.IsLoaded()) return false;
    if (!SkinnedWnd::InitializeSkin()) return false;
    if (!_close_button.CreateFromSkin(0, kCloseButton, kCloseCaption, this, _skin, GetReferenceKey(), kCloseKey,
                                      &_background_image, DibButton::kNoOffset, false, false))
        return false;
    EnableToolTips(TRUE);
    Commands().On(kCloseButton, [this] { OnCloseButton(); });
    return true;
}

void Tool::OnCloseButton() {
    if (MainViewTitleEditorActive()) CloseMainViewTitleEditor(false);
    if (PlayerPanel* player = MainViewPlayer()) player->SetMode(kEditLayout);
    CloseToolboxCommand command;
    command.Execute(true, false);
}

BOOL Tool::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL) &&
        IsMultiLineEdit(msg->hwnd)) {
        CWnd* cancel = GetDlgItem(kCancelCommand);
        // Without a cancel control the command is still sent; with a disabled one it is not.
        // Either way the key is swallowed, so the edit box never receives it.
        if (!cancel || cancel->IsWindowEnabled()) SendMessage(WM_COMMAND, kCancelCommand, 0);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && IsChild(CWnd::FromHandle(msg->hwnd))) {
        // Tab moves between the tool's controls, as in a dialog.
        const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        // When there is no next control the focus stays where it is, and the Tab is consumed all
        // the same.
        if (CWnd* next = GetNextDlgTabItem(CWnd::FromHandle(msg->hwnd), back)) next->SetFocus();
        return TRUE;
    }
    return SkinnedWnd::PreTranslateMessage(msg);
}

HBRUSH Tool::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_colour) {
    if (ctl_colour == kCtlColorStatic) {
        dc->SetBkMode(TRANSPARENT);
        // The hollow brush paints nothing, which leaves the skin visible behind static text.
        return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
    }
    if (ctl_colour == kCtlColorEdit || ctl_colour == kCtlColorListBox) {
        dc->SetTextColor(kEditText);
        dc->SetBkColor(kEditBack);
        return EditBrush();
    }
    return SkinnedWnd::OnCtlColor(dc, wnd, ctl_colour);
}

// The handle stays owned by the shared brush and dies with it when any tool is destroyed. Callers
// must neither delete it nor keep it, but ask again for each paint.
HBRUSH Tool::EditBrush() {
    auto& brush = SharedBrush();
    if (!brush) brush = std::make_unique<CBrush>(kEditBack);
    return static_cast<HBRUSH>(brush->GetSafeHandle());
}

bool Tool::HasEditBrush() { return SharedBrush() != nullptr; }

// ---- The selector buttons --------------------------------------------------------------------------

const ToolboxToolButtons::ButtonInfo ToolboxToolButtons::kButtons[kButtonCount] = {
    {1402, 3043, 0xFF6400, kVideoSet, 0},  {1405, 3045, 0xFF6E00, kVideoSet, 11}, {1399, 3068, 0xFF7800, kVideoSet, 10},
    {1415, 3046, 0xFF9600, kVideoSet, 13}, {1409, 3044, 0xFF8200, kVideoSet, 6},  {1411, 3047, 0xFF8C00, kVideoSet, 8},
    {2331, 3048, 0xFFA000, kVideoSet, 7},  {1403, 3049, 0xFF6400, kAudioSet, 0},  {1404, 3050, 0xFF6E00, kAudioSet, 1},
    {1406, 3051, 0xFF7800, kAudioSet, 3},  {1408, 3052, 0xFF8200, kAudioSet, 5},  {1407, 3053, 0xFF8C00, kAudioSet, 4},
    {2368, 3054, 0xFF9600, kAudioSet, 12},
};

BOOL ToolboxToolButtons::Create(CWnd* parent, int x, int y) {
    if (!SkinnedWnd::Create(kWindowId, "ToolboxToolButtons", parent, x, y, WS_CHILD | WS_CLIPSIBLINGS)) return FALSE;
    EnableToolTips(TRUE);
    return TRUE;
}

bool ToolboxToolButtons::CreateButtons(Set set) {
    for (int i = 0; i < kButtonCount; ++i) {
        // Buttons of the other set are left for the call made while their own skin is loaded. A
        // failure stops the loop and leaves the buttons made so far.
        if (kButtons[i].set != set) continue;
        if (!_buttons[i].CreateFromSkin(DibButton::kCheckable, kButtons[i].command, kButtons[i].caption, this, _skin,
                                        GetReferenceKey(), kButtons[i].key, &_background_image, DibButton::kNoOffset,
                                        false, false))
            return false;
        // The index is captured by value, so each handler keeps its own row of kButtons after the
        // loop ends.
        Commands().On(kButtons[i].command, [this, i] { OnButton(i); });
    }
    return true;
}

bool ToolboxToolButtons::InitializeSkin() {
    // One window takes buttons from two skins, loaded one after the other. Each set is created
    // while its skin is in _skin, and each path after a successful load frees that skin again.
    if (!LoadSkin(kVideoSkin)) {
        TracePrintf("ToolboxToolButtons::InitializeSkin - Failed to load skin 1\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin() || !CreateButtons(kVideoSet)) {
        FreeSkin();
        return false;
    }
    FreeSkin();
    if (!LoadSkin(kAudioSkin)) {
        TracePrintf("ToolboxToolButtons::InitializeSkin - Failed to load skin 2\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin() || !CreateButtons(kAudioSet)) {
        FreeSkin();
        return false;
    }
    FreeSkin();
    return true;
}

void ToolboxToolButtons::ApplySet(int set) {
    Toolbox* toolbox = GetToolbox(false);
    // While the title editor is current no button shows, whichever set is asked for. This reads
    // the toolbox's current id, so that id must be up to date before the call.
    const bool title_editor = toolbox && toolbox->GetCurrentToolId() == Toolbox::kTitleEditor;
    for (int i = 0; i < kButtonCount; ++i) {
        if (!_buttons[i].m_hWnd) continue;
        const bool show = kButtons[i].set == set && !title_editor;
        _buttons[i].ShowWindow(show ? SW_SHOW : SW_HIDE);
        // CanShowTool may create the tool to find its answer, so showing a set can build tool
        // windows.
        if (show && toolbox) _buttons[i].EnableWindow(toolbox->CanShowTool(kButtons[i].tool));
    }
    if (m_hWnd) {
        Invalidate();
        UpdateWindow();
    }
}

void ToolboxToolButtons::ShowSet(int set) {
    if (set == _shown_set) return;
    _shown_set = set;
    ApplySet(set);
}

void ToolboxToolButtons::SetPressed(int tool) {
    // _shown_set is left alone here, so the next call with another tool brings the same set back
    // through ApplySet.
    if (tool == Toolbox::kTitleEditor) {
        for (DibButton& button : _buttons)
            if (button.m_hWnd) button.ShowWindow(SW_HIDE);
    } else {
        ApplySet(_shown_set);
        // Hidden buttons are checked or cleared too, so the other set is already right when it
        // appears. A tool without a button clears them all.
        for (int i = 0; i < kButtonCount; ++i)
            if (_buttons[i].m_hWnd) _buttons[i].SetChecked(kButtons[i].tool == tool);
    }
    if (m_hWnd) {
        Invalidate();
        UpdateWindow();
    }
}

void ToolboxToolButtons::OnButton(int index) {
    Toolbox* toolbox = GetToolbox(false);
    const int tool = kButtons[index].tool;
    // The id alone is not enough: closing the toolbox drops the current tool but keeps its id, and
    // a press must then open that tool again.
    if (toolbox && toolbox->HasCurrentTool() && toolbox->GetCurrentToolId() == tool) return;
    SelectMainViewTool(tool);
}

}  // namespace fw
