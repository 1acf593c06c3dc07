#pragma once

#include <memory>

class CWnd;

namespace fw {

class GraphController;

// The player around an outputter's video window: the window that hears of the end of the movie
// (the video window's parent, else the video window itself), and the showing and hiding of the
// player's video window.
CWnd* PlayerWindowOf(CWnd* video_window);
void ShowPlayerVideo(CWnd* video_window, bool show);
// A graph controller made for the player around the video window; null when it cannot be made.
std::unique_ptr<GraphController> MakePlayerController(CWnd* video_window);

}  // namespace fw
