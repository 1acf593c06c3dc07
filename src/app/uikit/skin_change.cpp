/*
 * Runs a switch to another skin from inside a small dialog. Idle time starts a timer, its WM_TIMER
 * calls SkinCache::ChangeSkin, and that reports its steps back through SetProgress and ends the
 * dialog once the windows are laid out. ChangeSkin also runs without a dialog. The windows above
 * the kit are reached through one global pointer, which may be null.
 */
#include "app/uikit/skin_change.h"

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/uikit/top_bar.h"
#include "app/uikit/ui_colors.h"

namespace fw {

namespace {

SkinSwitchWindows* g_switch_windows = nullptr;

}  // namespace

void InstallSkinSwitchWindows(SkinSwitchWindows* windows) { g_switch_windows = windows; }

SkinChangeDlg::SkinChangeDlg(int skin_number, CWnd* parent) : TDialog(kTemplate, parent), _skin_number(skin_number) {}

BOOL SkinChangeDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    InitializeSkin();
    UpdateData(FALSE);
    return TRUE;
}

void SkinChangeDlg::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, kProgressControl, _progress); }

bool SkinChangeDlg::InitializeSkin() {
    // With the skin already loaded here, the base neither loads nor frees it, so it is freed
    // below.
    if (!LoadSkin(kDialogSkin)) return false;
    const bool done = TDialog::InitializeSkin();
    FreeSkin();
    return done;
}

BOOL SkinChangeDlg::PreTranslateMessage(MSG* msg) {
    // Enter and Escape must not end the switch half way.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
    return TDialog::PreTranslateMessage(msg);
}

LRESULT SkinChangeDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_KICKIDLE) {
        // Set once: _timer stays nonzero after KillTimer, so later idle messages do not restart
        // the switch.
        if (!_started && !_timer) _timer = SetTimer(kStartTimer, 200);
        return 0;
    }
    if (message == WM_TIMER) {
        _started = true;
        if (wparam == kStartTimer) {
            KillTimer(kStartTimer);
            SkinCache::ChangeSkin(_skin_number, this);
        }
        return 0;
    }
    return TDialog::WindowProc(message, wparam, lparam);
}

void SkinChangeDlg::SetProgress(int position) {
    if (!_progress.m_hWnd) return;
    _progress.SetRange32(0, 100);
    _progress.SetPos(position);
    // The switch runs inside one WM_TIMER message, so the loop delivers no paint until it ends;
    // UpdateWindow paints the bar now.
    _progress.UpdateWindow();
}

void SkinCache::ChangeSkin(int number, SkinChangeDlg* dialog) {
    auto step = [dialog](int position) {
        if (dialog) dialog->SetProgress(position);
    };
    if (Settings* settings = GetSettings()) settings->SetSkinNumber(number);
    step(5);
    GetUi()->LoadColors();
    step(15);
    if (g_switch_windows) g_switch_windows->ReskinLibraryPanel();
    step(25);
    step(50);
    step(75);
    if (TopBar* bar = GetTopBar()) bar->InitializeSkin();
    step(80);
    step(85);
    if (g_switch_windows) g_switch_windows->ReskinMovieMaker();
    step(90);
    step(98);
    if (dialog) dialog->EndDialog(IDOK);
    // Flushed last, so that no document read during the new layout stays in the cache.
    GetSkinCache()->Flush();
}

}  // namespace fw
