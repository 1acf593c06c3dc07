/*
 * Ties an outputter's video window to the player around it: picking the window to notify, showing
 * or hiding the picture, and making a graph controller for that window.
 */
#include "app/capture/boards/player_link.h"

#include "app/capture/capture_window_link.h"
#include "app/graph/graph_controller.h"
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

std::unique_ptr<GraphController> MakePlayerController(CWnd* video_window) {
    auto controller = std::make_unique<GraphController>();
    try {
        if (!controller->Create(PlayerWindowOf(video_window)))
            return nullptr;
    } catch (ComException* error) {
        // The exception is thrown as a heap pointer, so it is deleted here; the caller sees null
        // both for a refusal and for a COM error.
        delete error;
        return nullptr;
    }
    return controller;
}

}  // namespace fw
