#include "app/capture/boards/player_link.h"

#include "app/capture/capture_window_link.h"
#include "platform/ui/wnd.h"

namespace fw {

CWnd* PlayerWindowOf(CWnd* video_window) {
    if (!video_window)
        return nullptr;
    CWnd* parent = video_window->GetParent();
    return parent ? parent : video_window;
}

void ShowPlayerVideo(CWnd* video_window, bool show) {
    if (CaptureShell* shell = GetCaptureShell())
        shell->ShowPlayerVideo(show);
    else if (video_window && video_window->GetSafeHwnd())
        video_window->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
}

}  // namespace fw
