#pragma once

// How a developer or a test looks at a window that runs offscreen: a picture of it as it is on the
// screen now, children included, written to a PNG file, and the tool tip it shows under the pointer.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/win_types.h"

namespace fw::ui {

// False when the window is gone or the file cannot be written.
bool SaveWindowPicture(HWND hwnd, const std::string& png_path);

// A picture's pixels, 0xAARRGGBB, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// What the modal dialog in front shows now, ours or one of the toolkit's own (such as the file
// dialog), or only its child that the toolkit names `part`; empty when there is none.
Picture PictureOfModalDialog(const std::string& part = {});

// The tool tip that the pointer resting at `point` (client coordinates of `hwnd`) brings up, as the
// toolkit asks for it; empty when no tip shows there.
std::string ToolTipAt(HWND hwnd, POINT point);
// The tool tip on the screen now, however it came up; empty when none shows.
std::string ShownToolTip();

}  // namespace fw::ui
