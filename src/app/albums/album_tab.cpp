/*
 * Runs a strip of tab buttons in which a tab's position in kTabIds is also its album type.
 * InitializeSkin must succeed before there are buttons to see, and it ends by checking the tab
 * that the view state names. A click arrives as a command id, is turned into a position and goes
 * through SelectTab, which moves the check mark and then executes the album switch.
 */
#include "app/albums/album_tab.h"

#include <algorithm>

#include "app/albums/library.h"
#include "app/model/commands/album_commands.h"
#include "app/model/view_state.h"
#include "app/uikit/skin.h"
#include "app/uikit/tip_text.h"
#include "common/bitmap/dib.h"
#include "platform/object/trace.h"
#include "platform/ui/gdi.h"

namespace fw {

AlbumTab::AlbumTab(CWnd* parent) {
    if (!CWnd::Create(nullptr, "AlbumTab", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, 1, 1}, parent,
                      kControlId)) {
        TracePrintf("AlbumTab - the tab strip cannot be made\n");
        return;
    }
    EnableToolTips(TRUE);
}

AlbumTab::~AlbumTab() {
    // Done here, while the members still exist and messages sent during the destruction still
    // reach this class's handlers.
    if (m_hWnd) DestroyWindow();
}

bool AlbumTab::InitializeSkin() {
    Skin skin;
    if (!skin.Load(kSkin)) {
        TracePrintf("Library::InitializeSkin - Failed to load skin\n");
        return false;
    }
    RECT window{};
    skin.GetWindowReference(kWindowKey, window);
    // The window was made one pixel in size; the skin's reference rectangle gives it its real
    // place.
    if (m_hWnd)
        SetWindowPos(nullptr, window.left, window.top, window.right - window.left, window.bottom - window.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    Dib background;
    // The layer is read twice: the local copy serves the buttons as their background, the member
    // is kept for OnPaint.
    skin.GetLayerImage("Background", background, window, 24, false);
    skin.GetLayerBitmap("Background", _background, window, 24, false);
    for (int i = 0; i < kTabs; ++i) {
        if (!_tab_buttons[i].CreateFromSkin(DibButton::kCheckable, kTabIds[i], 0, this, skin, kWindowKey, kTabKeys[i],
                                            background.IsValid() ? &background : nullptr, DibButton::kNoOffset, false,
                                            true))
            TracePrintf("AlbumTab::InitializeSkin - no tab %u\n", kTabIds[i]);
    }
    skin.Unload();
    UpdateTabs();
    return true;
}

void AlbumTab::ShowTabs(bool show) {
    _tabs_visible = show;
    for (DibButton& tab : _tab_buttons)
        if (tab.m_hWnd) tab.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// All marks are set before anything is redrawn, and UpdateWindow paints at once instead of waiting
// for the message queue. A type outside 0 to 5 leaves no tab checked.
void AlbumTab::HighlightTab(int type) {
    for (int i = 0; i < kTabs; ++i) _tab_buttons[i].SetChecked(i == type);
    for (DibButton& tab : _tab_buttons)
        if (tab.m_hWnd) tab.Invalidate(FALSE);
    for (DibButton& tab : _tab_buttons)
        if (tab.m_hWnd) tab.UpdateWindow();
}

void AlbumTab::UpdateTabs() { HighlightTab(GetViewState().GetAlbumType()); }

void AlbumTab::SelectTab(int type) {
    HighlightTab(type);
    SetAlbumTypeCommand(type).Execute(true);
}

BOOL AlbumTab::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    const auto it = std::find(kTabIds.begin(), kTabIds.end(), id);
    // The ids are not consecutive, so the position is searched for: 1124 is found at 4 and selects
    // album type 4.
    if (it != kTabIds.end()) {
        SelectTab(static_cast<int>(it - kTabIds.begin()));
        return TRUE;
    }
    return CWnd::OnCommand(wparam, lparam);
}

LRESULT AlbumTab::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        if (header && header->code == TTN_NEEDTEXT) return AnswerToolTip(lparam, ControlIdTip);
    }
    return CWnd::WindowProc(message, wparam, lparam);
}

// OnEraseBkgnd reports the erasing as done, so this drawing is what fills the strip.
void AlbumTab::OnPaint() {
    CPaintDC dc(this);
    if (_background.IsValid()) {
        const POINT origin{0, 0};
        _background.Draw(&dc, nullptr, &origin);
    }
}

}  // namespace fw
